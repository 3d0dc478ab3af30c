#include "protection/scan/RunPlaces.h"

#include <QDir>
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

// Whether a path begins with a folder, letter case aside (as the Mac's disks compare
// names), and ends there or goes on below it.
bool beginsWithFolder(QStringView path, QStringView folder)
{
    return path.startsWith(folder, Qt::CaseInsensitive) && (path.size() == folder.size() || path[folder.size()] == u'/');
}

// How long the part of a path is that names a home folder, as a command names one ("~",
// "~name", "$HOME", "${HOME}", "/Users/name", root's home); -1 when it names none.
qsizetype homeLength(QStringView path)
{
    if (path.startsWith(u'~')) {
        const qsizetype slash = path.indexOf(u'/');
        return slash < 0 ? path.size() : slash;
    }
    for (const QStringView home : {QStringView(u"$HOME"), QStringView(u"${HOME}"), QStringView(u"/var/root"),
                                   QStringView(u"/private/var/root")}) {
        if (beginsWithFolder(path, home))
            return home.size();
    }
    const QStringView users(u"/Users/");
    if (!path.startsWith(users, Qt::CaseInsensitive))
        return -1;
    qsizetype end = path.indexOf(u'/', users.size());
    if (end < 0)
        end = path.size();
    const QStringView name = path.sliced(users.size(), end - users.size());
    // /Users/Shared is a folder every user shares, no one's home.
    if (name.isEmpty() || name.compare(u"Shared", Qt::CaseInsensitive) == 0)
        return -1;
    return end;
}

// How long the part of a cleaned path is that names a launch folder launchd reads: the
// home's LaunchAgents, the computer's LaunchAgents and LaunchDaemons, or the system's own;
// -1 when the path begins with none. Any other folder of such a name is none.
qsizetype launchFolderLength(QStringView path)
{
    static const QStringView computer[] = {
        u"/Library/LaunchAgents",        u"/Library/LaunchDaemons",
        u"/System/Library/LaunchAgents", u"/System/Library/LaunchDaemons",
        u"/Library/Apple/System/Library/LaunchAgents", u"/Library/Apple/System/Library/LaunchDaemons"};
    for (const QStringView folder : computer) {
        if (beginsWithFolder(path, folder))
            return folder.size();
    }
    const qsizetype home = homeLength(path);
    const QStringView agents(u"/Library/LaunchAgents");
    if (home < 0 || !beginsWithFolder(path.sliced(home), agents))
        return -1;
    return home + agents.size();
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

// A value written as a property list's text, the old form "defaults" reads and prints:
// a string (bare or quoted), an array "( a, b )" or a dictionary "{ key = value; }".
struct TextValue {
    enum class Kind { string, array, dictionary } kind = Kind::string;
    QString text;
    QList<TextValue> items;
    QList<std::pair<QString, TextValue>> entries;

    QStringList strings() const
    {
        QStringList found;
        for (const TextValue& item : items) {
            if (item.kind == Kind::string)
                found.append(item.text);
        }
        return found;
    }
    const TextValue* entry(QStringView key) const
    {
        for (const auto& [name, value] : entries) {
            if (name == key)
                return &value;
        }
        return nullptr;
    }
};

// Reads such a text; nothing where it is not one. Nesting is followed a few levels deep.
class TextValueReader {
public:
    explicit TextValueReader(QStringView text) : m_text(text) {}

    std::optional<TextValue> read()
    {
        std::optional<TextValue> value = next(0);
        skipBlanks();
        if (m_at < m_text.size())
            return std::nullopt;
        return value;
    }

private:
    static constexpr int deepest = 8;

    void skipBlanks()
    {
        while (m_at < m_text.size() && m_text[m_at].isSpace())
            ++m_at;
    }

    bool take(QChar c)
    {
        skipBlanks();
        if (m_at >= m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }

    std::optional<TextValue> next(int depth)
    {
        skipBlanks();
        if (m_at >= m_text.size() || depth > deepest)
            return std::nullopt;
        const QChar c = m_text[m_at];
        TextValue value;
        if (c == u'(') {
            ++m_at;
            value.kind = TextValue::Kind::array;
            if (take(u')'))
                return value;
            for (;;) {
                std::optional<TextValue> item = next(depth + 1);
                if (!item)
                    return std::nullopt;
                value.items.append(std::move(*item));
                if (take(u')'))
                    return value;
                if (!take(u','))
                    return std::nullopt;
                if (take(u')'))
                    return value;  // after a last comma
            }
        }
        if (c == u'{') {
            ++m_at;
            value.kind = TextValue::Kind::dictionary;
            for (;;) {
                if (take(u'}'))
                    return value;
                const std::optional<TextValue> key = next(depth + 1);
                if (!key || key->kind != TextValue::Kind::string || !take(u'='))
                    return std::nullopt;
                std::optional<TextValue> entry = next(depth + 1);
                if (!entry)
                    return std::nullopt;
                value.entries.append({key->text, std::move(*entry)});
                if (take(u'}'))
                    return value;  // a last entry without its ";"
                if (!take(u';'))
                    return std::nullopt;
            }
        }
        if (c == u'"') {
            // Quoted: a backslash keeps the next character (\n and \t are a line feed and a tab).
            for (++m_at; m_at < m_text.size() && m_text[m_at] != u'"'; ++m_at) {
                QChar character = m_text[m_at];
                if (character == u'\\' && m_at + 1 < m_text.size()) {
                    character = m_text[++m_at];
                    if (character == u'n')
                        character = u'\n';
                    else if (character == u't')
                        character = u'\t';
                }
                value.text += character;
            }
            if (m_at >= m_text.size())
                return std::nullopt;
            ++m_at;
            return value;
        }
        // Bare: up to a blank or a mark of the form.
        const qsizetype start = m_at;
        while (m_at < m_text.size() && !m_text[m_at].isSpace() && !QStringView(u"(){}=,;\"").contains(m_text[m_at]))
            ++m_at;
        if (m_at == start)
            return std::nullopt;
        value.text = m_text.sliced(start, m_at - start).toString();
        return value;
    }

    QStringView m_text;
    qsizetype m_at = 0;
};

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
    if (!path.contains(u"Launch", Qt::CaseInsensitive))
        return false;
    const QString clean = QDir::cleanPath(path.toString());
    const qsizetype folder = launchFolderLength(clean);
    return folder > 0 && clean.size() > folder + 1 && clean[folder] == u'/' && clean.indexOf(u'/', folder + 1) < 0;
}

bool RunPlaces::isLaunchFolder(QStringView path)
{
    if (!path.contains(u"Launch", Qt::CaseInsensitive))
        return false;
    const QString clean = QDir::cleanPath(path.toString());
    return launchFolderLength(clean) == clean.size();
}

bool RunPlaces::isCrontabFile(QStringView path)
{
    if (path.size() < 14 || path[0] != u'/' || !path.contains(u"tabs", Qt::CaseInsensitive))
        return false;
    const QString clean = QDir::cleanPath(path.toString());
    for (const QStringView folder : {QStringView(u"/usr/lib/cron/tabs"), QStringView(u"/var/at/tabs"),
                                     QStringView(u"/private/var/at/tabs")}) {
        if (clean.size() > folder.size() + 1 && beginsWithFolder(clean, folder) && clean.indexOf(u'/', folder.size() + 1) < 0)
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

std::optional<RunPlaces::DefaultsEdit> RunPlaces::defaultsEdit(const QStringList& arguments)
{
    qsizetype at = 0;
    // Options before the verb: -currentHost, -host NAME.
    while (at < arguments.size() && arguments.at(at).startsWith(u'-'))
        at += arguments.at(at) == u"-host"_s ? 2 : 1;
    const QString verb = arguments.value(at++);
    if (verb != u"write"_s && verb != u"delete"_s)
        return std::nullopt;
    // A domain of preferences (com.example.x, -g, -app NAME) names no path.
    QString file = arguments.value(at++);
    if (!file.contains(u'/'))
        return std::nullopt;
    if (!file.endsWith(u".plist"_s, Qt::CaseInsensitive))
        file += u".plist"_s;
    DefaultsEdit edit;
    edit.file = file;
    if (verb == u"delete"_s) {
        edit.verb = DefaultsEdit::Verb::remove;
        edit.key = arguments.value(at);
        return edit;
    }
    if (at + 1 == arguments.size()) {
        edit.values = {arguments.at(at)};  // the whole list, as a dictionary's text
        return edit;
    }
    edit.key = arguments.value(at++);
    static const QStringList types{u"-string"_s, u"-data"_s,  u"-int"_s,       u"-integer"_s, u"-float"_s,
                                   u"-bool"_s,   u"-boolean"_s, u"-date"_s,    u"-array"_s,   u"-array-add"_s,
                                   u"-dict"_s,   u"-dict-add"_s};
    if (at < arguments.size() && types.contains(arguments.at(at)))
        edit.type = arguments.at(at++);
    edit.values = arguments.mid(at);
    return edit;
}

void RunPlaces::editWithDefaults(LaunchProgram& item, const DefaultsEdit& edit)
{
    const auto wholeList = [&item](const TextValue* value) {
        item = LaunchProgram();
        item.wholeList = true;
        if (!value || value->kind != TextValue::Kind::dictionary)
            return;
        if (const TextValue* program = value->entry(u"Program"); program && program->kind == TextValue::Kind::string)
            item.program = program->text;
        if (const TextValue* arguments = value->entry(u"ProgramArguments"))
            item.arguments = arguments->strings();
    };
    if (edit.key.isEmpty()) {
        const std::optional<TextValue> written =
            edit.verb == DefaultsEdit::Verb::write ? TextValueReader(edit.values.value(0)).read() : std::nullopt;
        wholeList(written ? &*written : nullptr);
        return;
    }
    if (edit.verb == DefaultsEdit::Verb::remove) {
        change(item, {edit.key}, Change::remove, QString());
        return;
    }
    if (edit.type == u"-array-add"_s) {
        for (const QString& value : edit.values)
            change(item, {edit.key, QString()}, Change::insert, value);
        return;
    }
    if (edit.type == u"-array"_s) {
        if (edit.key == u"ProgramArguments"_s) {
            item.arguments = edit.values;
            item.wholeList = true;
        }
        return;
    }
    if (!edit.type.isEmpty() && edit.type != u"-string"_s)
        return;
    // A string, or a value written as a property list's text.
    const std::optional<TextValue> value =
        edit.type.isEmpty() ? TextValueReader(edit.values.value(0)).read() : std::nullopt;
    if (edit.key == u"Program"_s) {
        if (!value)
            change(item, {edit.key}, Change::replace, edit.values.value(0));
        else if (value->kind == TextValue::Kind::string)
            change(item, {edit.key}, Change::replace, value->text);
    } else if (edit.key == u"ProgramArguments"_s && value && value->kind == TextValue::Kind::array) {
        item.arguments = value->strings();
        item.wholeList = true;
    }
}
