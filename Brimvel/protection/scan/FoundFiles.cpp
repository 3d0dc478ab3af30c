#include "protection/scan/FoundFiles.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QStringList FoundFiles::foundNames(const QStringList& words)
{
    constexpr qsizetype mostNames = 4;
    QStringList names;
    for (qsizetype i = 0; i + 1 < words.size() && names.size() < mostNames; ++i) {
        if (words.at(i) != u"-name"_s && words.at(i) != u"-iname"_s)
            continue;
        const QString& name = words.at(++i);
        const bool pattern = std::any_of(name.cbegin(), name.cend(), [](QChar c) {
            return c == u'*' || c == u'?' || c == u'[' || c == u'\\' || c == u'/';
        });
        if (!name.isEmpty() && !pattern && !names.contains(name))
            names.append(name);
    }
    return names;
}

QList<QStringList> FoundFiles::withFoundFiles(const QStringList& command, const QStringList& names)
{
    if (names.isEmpty() || std::none_of(command.cbegin(), command.cend(), [](const QString& word) { return word.contains(u"{}"_s); }))
        return {command};
    QList<QStringList> commands;
    for (const QString& name : names) {
        QStringList words = command;
        for (QString& word : words)
            word.replace(u"{}"_s, name);
        commands.append(words);
    }
    return commands;
}
