#include "protection/scan/RunPlaces.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QXmlStreamReader>

#include <algorithm>
#include <utility>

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

// The strings of the array the reader stands at, up to its end.
QStringList strings(QXmlStreamReader& reader)
{
    QStringList found;
    while (!reader.atEnd() && !reader.hasError()) {
        const QXmlStreamReader::TokenType inner = reader.readNext();
        if (inner == QXmlStreamReader::EndElement && reader.name() == u"array")
            break;
        if (inner == QXmlStreamReader::StartElement && reader.name() == u"string")
            found.append(elementText(reader));
    }
    return found;
}

// The strings of a property-list value written as XML: an array's, or the one string.
QStringList xmlStrings(const QString& text)
{
    QXmlStreamReader reader(text);
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == u"array")
            return strings(reader);
        if (reader.name() == u"string")
            return {elementText(reader)};
    }
    return {};
}

// The strings of a value written as JSON: an array's, or the one string.
QStringList jsonStrings(const QString& text)
{
    // A bare string is read as the one element of an array.
    const QJsonDocument document = QJsonDocument::fromJson((u'[' + text + u']').toUtf8());
    if (!document.isArray() || document.array().size() != 1)
        return {};
    const QJsonValue value = document.array().at(0);
    if (value.isString())
        return {value.toString()};
    QStringList found;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array) {
        if (element.isString())
            found.append(element.toString());
    }
    return found;
}

// A PlistBuddy command's words: blanks part them, quotes group them, a backslash keeps
// the next character.
QStringList plistBuddyWords(QStringView command)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype at = 0; at < command.size(); ++at) {
        const QChar c = command[at];
        if (c == u'\\' && at + 1 < command.size()) {
            word += command[++at];
            inWord = true;
        } else if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            inWord = true;
        } else if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            if (inWord)
                words.append(std::exchange(word, QString()));
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

enum class Change { insert, replace, remove };

// How far beyond the arguments the edits know a place may be set: those of the list
// before the edits, which this reading cannot know.
constexpr qsizetype farthestPlace = 64;

// A change of what a property list runs at the keys of an entry: Program, the list of
// ProgramArguments, or one place of it (an index, or an empty key for its end).
void change(RunPlaces::LaunchProgram& item, const QStringList& keys, Change how, const QString& value)
{
    if (keys.size() == 1 && keys.constFirst() == u"Program"_s) {
        if (how == Change::remove)
            item.program.reset();
        else
            item.program = value;
        return;
    }
    if (keys.isEmpty() || keys.constFirst() != u"ProgramArguments"_s || keys.size() > 2)
        return;
    QStringList& arguments = item.arguments;
    if (keys.size() == 1) {
        if (how == Change::remove) {
            arguments.clear();
            item.wholeList = true;
        }
        return;
    }
    const QString& place = keys.at(1);
    bool isIndex = false;
    const qsizetype index = place.isEmpty() ? arguments.size() : qsizetype(place.toUInt(&isIndex));
    if (!place.isEmpty() && !isIndex)
        return;
    if (how != Change::remove) {
        // A place after one this reading does not know: an empty one, one beyond the
        // list, or the end of a list it does not see whole.
        const bool blind = index > arguments.size() || (place.isEmpty() && !item.wholeList)
                           || arguments.first(std::min(index, arguments.size())).contains(QString());
        if (blind)
            item.placed.append(value);
    }
    // A place far beyond those the edits know names no argument of what the list holds.
    if (index > arguments.size() + farthestPlace)
        return;
    switch (how) {
    case Change::insert:
        // The places before it that the edits have not filled hold what this reading
        // cannot know.
        while (arguments.size() < index)
            arguments.append(QString());
        arguments.insert(index, value);
        break;
    case Change::replace:
        // A place the edits have not filled holds what this reading cannot know.
        while (arguments.size() <= index)
            arguments.append(QString());
        arguments[index] = value;
        break;
    case Change::remove:
        if (index < arguments.size())
            arguments.removeAt(index);
        break;
    }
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

bool RunPlaces::isLaunchFolder(QStringView path)
{
    while (path.endsWith(u'/'))
        path.chop(1);
    return endsWithComponents(path, u"LaunchAgents") || endsWithComponents(path, u"LaunchDaemons");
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

QStringList RunPlaces::LaunchProgram::run() const
{
    // launchd runs the Program, given the arguments after the first.
    QStringList words = arguments;
    if (program) {
        if (words.isEmpty())
            words.append(*program);
        else
            words[0] = *program;
    }
    return words;
}

RunPlaces::LaunchProgram RunPlaces::launchProgram(QStringView text)
{
    // The keys of the top-level dictionary, each followed by its value; a reading error
    // (a list cut short, or not XML) ends the reading with what came before it.
    QXmlStreamReader reader(text.toString());
    LaunchProgram item;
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
            item.program = elementText(reader);
            --depth;
        } else if (key == u"ProgramArguments" && name == u"array") {
            item.arguments = strings(reader);
            --depth;
        }
        key.clear();
    }
    return item;
}

QStringList RunPlaces::launchItemRun(QStringView text)
{
    return launchProgram(text).run();
}

RunPlaces::PlistBuddyCall RunPlaces::plistBuddyCall(const QStringList& arguments)
{
    PlistBuddyCall call;
    bool fileNamed = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if (word == u"-c"_s) {
            if (i + 1 < arguments.size())
                call.commands.append(arguments.at(++i));
        } else if (word.startsWith(u"-c"_s)) {
            call.commands.append(word.mid(2));
        } else if (!word.startsWith(u'-') && !fileNamed) {
            call.file = word;
            fileNamed = true;
        }
    }
    return call;
}

void RunPlaces::editWithPlistBuddy(LaunchProgram& item, QStringView command)
{
    const QStringList words = plistBuddyWords(command);
    if (words.isEmpty())
        return;
    const QString verb = words.constFirst().toLower();
    if (verb == u"clear"_s) {
        item = LaunchProgram();
        item.wholeList = true;
        return;
    }
    // An entry is its keys, each after a colon; ":ProgramArguments:" names the end of
    // the list.
    QStringList keys = words.value(1).split(u':');
    if (keys.size() > 1 && keys.constFirst().isEmpty())
        keys.removeFirst();
    if (verb == u"add"_s) {
        // "Add :ProgramArguments array" makes the list, which the edits start empty.
        // Made where the list is there already, it fails and leaves that list.
        if (words.size() > 3 || words.value(2).compare(u"array"_s, Qt::CaseInsensitive) != 0)
            change(item, keys, Change::insert, words.mid(3).join(u' '));
    } else if (verb == u"set"_s) {
        change(item, keys, Change::replace, words.mid(2).join(u' '));
    } else if (verb == u"delete"_s) {
        change(item, keys, Change::remove, QString());
    }
}

std::optional<RunPlaces::PlutilEdit> RunPlaces::plutilEdit(const QStringList& arguments)
{
    std::optional<PlutilEdit> edit;
    std::optional<QString> output;
    QStringList files;
    bool operands = false;  // after "--"
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if (operands || word == u"-"_s || !word.startsWith(u'-')) {
            files.append(word);
            continue;
        }
        if (word == u"--"_s) {
            operands = true;
        } else if (!edit && (word == u"-insert"_s || word == u"-replace"_s || word == u"-remove"_s)) {
            PlutilEdit made;
            made.verb = word == u"-insert"_s ? PlutilEdit::Verb::insert
                        : word == u"-replace"_s ? PlutilEdit::Verb::replace
                                                : PlutilEdit::Verb::remove;
            made.keyPath = arguments.value(++i);
            if (made.verb != PlutilEdit::Verb::remove) {
                made.type = arguments.value(++i);
                const bool empty = made.verb == PlutilEdit::Verb::insert
                                   && (made.type == u"-array"_s || made.type == u"-dictionary"_s);
                if (!empty)
                    made.value = arguments.value(++i);
            }
            edit = made;
        } else if (word == u"-append"_s) {
            if (edit)
                edit->append = true;
        } else if (word == u"-o"_s || word == u"-e"_s) {
            const QString value = arguments.value(++i);
            if (word == u"-o"_s)
                output = value;
        }
    }
    if (!edit)
        return std::nullopt;
    files.removeAll(u"-"_s);
    edit->files = output ? QStringList{*output} : files;
    return edit;
}

void RunPlaces::editWithPlutil(LaunchProgram& item, const PlutilEdit& edit)
{
    QStringList keys = edit.keyPath.split(u'.');
    if (edit.verb == PlutilEdit::Verb::remove) {
        change(item, keys, Change::remove, QString());
        return;
    }
    QStringList values;
    if (edit.type == u"-json"_s)
        values = jsonStrings(edit.value);
    else if (edit.type == u"-xml"_s)
        values = xmlStrings(edit.value);
    else if (edit.type != u"-array"_s && edit.type != u"-dictionary"_s)
        values = {edit.value};
    if (keys.size() == 1 && keys.constFirst() == u"ProgramArguments"_s && !edit.append) {
        item.arguments = values;  // the list given whole
        // Inserted where the list is there already, it fails and leaves that list.
        item.wholeList = item.wholeList || edit.verb == PlutilEdit::Verb::replace;
        return;
    }
    if (edit.append)
        keys.append(QString());
    // A list given for one place fills the places from there on.
    for (const QString& value : std::as_const(values)) {
        change(item, keys, edit.verb == PlutilEdit::Verb::insert ? Change::insert : Change::replace, value);
        if (keys.size() > 1 && !keys.constLast().isEmpty())
            keys.last() = QString::number(keys.constLast().toULongLong() + 1);
    }
}
