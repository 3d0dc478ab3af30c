/*
 * Turns arbitrary text into words for a POSIX-style shell line. quote() always encloses the text,
 * join() does so for a whole list, and word() leaves plain text bare.
 */
#include "shared/ShellQuote.h"

#include <algorithm>

namespace ShellQuote {

QString quote(QStringView text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(u'\'');
    for (const QChar character : text) {
        // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
        // written and the quoting reopened: it's becomes 'it'\''s'.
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

bool isMetacharacter(QChar character)
{
    switch (character.unicode()) {
    case u'\'':
    case u'"':
    case u'\\':
    case u'$':
    case u'`':
    case u'|':
    case u'&':
    case u';':
    case u'<':
    case u'>':
    case u'(':
    case u')':
    case u'*':
    case u'?':
    case u'[':
    case u']':
    case u'{':
    case u'}':
    case u'!':
    case u'#':
    case u'~':
        return true;
    default:
        return false;
    }
}

QString word(QStringView text)
{
    // QChar::isSpace is exactly the Unicode White_Space property.
    const bool plain = !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar character) {
        return character.isSpace() || isMetacharacter(character);
    });
    return plain ? text.toString() : quote(text);
}

} // namespace ShellQuote
