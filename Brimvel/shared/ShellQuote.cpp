#include "shared/ShellQuote.h"

namespace ShellQuote {

QString quote(QStringView text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(u'\'');
    for (const QChar character : text) {
        if (character == u'\'')
            quoted.append(QStringLiteral("'\\''"));
        else
            quoted.append(character);
    }
    quoted.append(u'\'');
    return quoted;
}

QString join(const QStringList& words)
{
    QStringList quoted;
    quoted.reserve(words.size());
    for (const QString& word : words)
        quoted.append(quote(word));
    return quoted.join(u' ');
}

} // namespace ShellQuote
