#include "protection/scan/RunPlaces.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

bool endsWithComponents(QStringView path, QStringView components)
{
    if (path.size() == components.size())
        return path.compare(components, Qt::CaseInsensitive) == 0;
    return path.size() > components.size() && path[path.size() - components.size() - 1] == u'/'
           && path.last(components.size()).compare(components, Qt::CaseInsensitive) == 0;
}

// The text of the element the reader stands at, an empty text for one that is cut short.
QString elementText(QXmlStreamReader& reader)
{
    return reader.readElementText(QXmlStreamReader::IncludeChildElements);
}

} // namespace

const QStringList& RunPlaces::shellFileNames()
{
    static const QStringList names{u".zshenv"_s,  u".zprofile"_s, u".zshrc"_s,      u".zlogin"_s,
                                   u".zlogout"_s, u".profile"_s,  u".bash_profile"_s, u".bash_login"_s,
                                   u".bashrc"_s,  u".bash_logout"_s, u".config/fish/config.fish"_s};
    return names;
}

const QStringList& RunPlaces::systemShellFileNames()
{
    static const QStringList paths{u"/etc/zshenv"_s, u"/etc/zprofile"_s, u"/etc/zshrc"_s, u"/etc/zlogin"_s,
                                   u"/etc/zlogout"_s, u"/etc/profile"_s, u"/etc/bashrc"_s};
    return paths;
}

bool RunPlaces::isShellStartupFile(QStringView path)
{
    const QStringView system = path.startsWith(u"/private/etc/") ? path.mid(8) : path;
    const QStringList& systemNames = systemShellFileNames();
    if (std::any_of(systemNames.cbegin(), systemNames.cend(),
                    [system](const QString& name) { return system.compare(name, Qt::CaseInsensitive) == 0; }))
        return true;
    const QStringList& names = shellFileNames();
    return std::any_of(names.cbegin(), names.cend(), [path](const QString& name) { return endsWithComponents(path, name); });
}

bool RunPlaces::isLaunchItemFile(QStringView path)
{
    for (const QStringView folder : {QStringView(u"LaunchAgents/"), QStringView(u"LaunchDaemons/")}) {
        const qsizetype at = path.indexOf(folder, 0, Qt::CaseInsensitive);
        if (at >= 0 && (at == 0 || path[at - 1] == u'/') && at + folder.size() < path.size())
            return true;
    }
    return false;
}

std::optional<QString> RunPlaces::crontabCommand(QStringView line)
{
    qsizetype at = 0;
    const auto isBlank = [&line](qsizetype i) { return line[i] == u' ' || line[i] == u'\t'; };
    const auto skipBlanks = [&] {
        while (at < line.size() && isBlank(at))
            ++at;
    };
    skipBlanks();
    if (at >= line.size())
        return std::nullopt;
    // "@reboot command", or five time fields and the command; a line that gives a
    // variable its value (SHELL=/bin/bash) runs nothing.
    const bool special = line[at] == u'@';
    const int fields = special ? 1 : 5;
    for (int field = 0; field < fields; ++field) {
        skipBlanks();
        if (at >= line.size())
            return std::nullopt;
        const qsizetype start = at;
        while (at < line.size() && !isBlank(at))
            ++at;
        if (field == 0 && line.sliced(start, at - start).contains(u'='))
            return std::nullopt;
    }
    skipBlanks();
    if (at >= line.size())
        return std::nullopt;
    return line.sliced(at).toString();
}

QStringList RunPlaces::launchItemRun(QStringView text)
{
    // The keys of the top-level dictionary, each followed by its value; a reading error
    // (a list cut short, or not XML) ends the reading with what came before it.
    QXmlStreamReader reader(text.toString());
    std::optional<QString> program;
    QStringList arguments;
    QString key;
    int depth = 0;
    while (!reader.atEnd() && !reader.hasError()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const QStringView name = reader.name();
        // <plist> is depth 1, its <dict> depth 2, the dictionary's keys and values depth 3.
        if (depth != 3)
            continue;
        if (name == u"key") {
            key = elementText(reader);
            --depth;
            continue;
        }
        if (key == u"Program" && name == u"string") {
            program = elementText(reader);
            --depth;
        } else if (key == u"ProgramArguments" && name == u"array") {
            arguments.clear();
            while (!reader.atEnd() && !reader.hasError()) {
                const QXmlStreamReader::TokenType inner = reader.readNext();
                if (inner == QXmlStreamReader::EndElement && reader.name() == u"array")
                    break;
                if (inner == QXmlStreamReader::StartElement && reader.name() == u"string")
                    arguments.append(elementText(reader));
            }
            --depth;
        }
        key.clear();
    }
    // launchd runs the Program, given the arguments after the first.
    if (program) {
        if (arguments.isEmpty())
            arguments.append(*program);
        else
            arguments[0] = *program;
    }
    return arguments;
}
