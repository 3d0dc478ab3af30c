#include "platform/UserDefaults.h"

#include "platform/FileSave.h"
#include "platform/PathRoots.h"
#include "platform/StoreEngine.h"
#include "platform/StoreLock.h"

#include <QCoreApplication>

#include <QByteArray>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

// Dates and bytes have no JSON type of their own; they are written as one-key objects.
constexpr auto dateTag = "$date";
constexpr auto dataTag = "$data";

QVariant fromJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const QVariant number = value.toVariant();
        return number;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        const QJsonArray array = value.toArray();
        list.reserve(array.size());
        for (const QJsonValue& element : array)
            list.append(fromJson(element));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.contains(QLatin1String(dateTag))) {
            const QDateTime date =
                QDateTime::fromString(object.value(QLatin1String(dateTag)).toString(), Qt::ISODateWithMs);
            if (date.isValid())
                return date.toUTC();
        }
        if (object.size() == 1 && object.contains(QLatin1String(dataTag)))
            return QByteArray::fromBase64(object.value(QLatin1String(dataTag)).toString().toLatin1());
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

QJsonValue toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        return qint64(std::min<qulonglong>(unsignedValue, qulonglong(std::numeric_limits<qint64>::max())));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDateTime:
        return QJsonObject{{QLatin1String(dateTag), value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QByteArray:
        return QJsonObject{{QLatin1String(dataTag), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QString& text : value.toStringList())
            array.append(text);
        return array;
    }
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& element : value.toList())
            array.append(toJson(element));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    default:
        break;
    }
    if (value.canConvert<QString>())
        return value.toString();
    return QJsonValue::Null;
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QVariantList repeatedValues(const QByteArray& bytes, const QString& key);

// The settings a file's bytes hold: only one JSON object is settings. A file with nothing
// in it (or only white space) is not: it is what a write cut short leaves. The protected
// paths written twice (a hand edit) are one list of both: a reader keeps every path.
std::optional<QVariantMap> parse(const QByteArray& bytes)
{
    if (bytes.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QVariantMap values;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QVariant value = fromJson(it.value());
        if (value.isValid())
            values.insert(it.key(), value);
    }
    if (bytes.count(UserDefaults::protectedListKey.toUtf8()) > 1) {
        const QVariantList both = repeatedValues(bytes, UserDefaults::protectedListKey);
        if (!both.isEmpty())
            values.insert(UserDefaults::protectedListKey, both);
    }
    return values;
}

QByteArray serialize(const QVariantMap& values)
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Whether two values are written alike (the same number under another type is not).
bool sameStored(const QVariant& a, const QVariant& b)
{
    return toJson(a) == toJson(b) && toJson(a).type() == toJson(b).type();
}

QString emptyText()
{
    return QStringLiteral("it is empty");
}

// Why a change was refused.
QString tooLargeChangeText()
{
    return QStringLiteral("it would make the settings larger than %1 MB").arg(UserDefaults::maxFileBytes >> 20);
}

// Why a change is not saved, where nothing more particular is known.
QString notSavedText()
{
    return QStringLiteral("the settings file could not be written");
}

QString lockBusyText()
{
    return QStringLiteral("another program holds the settings lock");
}

// The last good copy as it is read now: not there, its bytes, or why it could not be read
// now. Bytes that do not parse (none, for a copy too large to read) are a broken copy,
// which is kept as it is while the notice names it. One that is no regular file is none:
// it is set aside, when `mayMove` (under the lock), and said, so that a new copy can take
// its place.
ReadAnswer<QByteArray> readLastGoodCopy(const QString& copyPath, const UserDefaults::Notice& notice, bool mayMove)
{
    const StoreRead copy = StoreFiles::read(copyPath, UserDefaults::maxFileBytes);
    return copy.answer(
        [](FileMissing missing) -> ReadAnswer<QByteArray> { return missing; },
        [](const FileBytes& file) -> ReadAnswer<QByteArray> { return file.bytes; },
        [&](const FileUnreadable& unread) -> ReadAnswer<QByteArray> {
            switch (unread.cause) {
            case FileUnreadable::Cause::now:
                return unread;
            case FileUnreadable::Cause::tooLarge:
                return QByteArray();
            case FileUnreadable::Cause::notRegular:
                break;
            }
            if (mayMove) {
                if (const Fallible<QString> aside = StoreFiles::setAside(copyPath, StoreFiles::asideStem(copyPath)))
                    notice(QStringLiteral("The last good copy of the settings, %1, could not be read (%2), so it was "
                                          "kept as %3.")
                               .arg(copyPath, unread.why, aside.value()));
            }
            return FileMissing{};
        });
}

// Takes what a reading found into `into` (left empty when the file is not there); why it
// could not be read now, when it could not.
template <typename Value>
std::optional<QString> takeInto(const ReadAnswer<Value>& read, std::optional<Value>& into)
{
    return read.answer([](FileMissing) -> std::optional<QString> { return std::nullopt; },
                       [&into](const Value& found) -> std::optional<QString> {
                           into = found;
                           return std::nullopt;
                       },
                       [](const FileUnreadable& unread) -> std::optional<QString> { return unread.why; });
}

// Writes the settings' bytes, or says why not: a file larger than a reader takes is not
// written either.
Fallible<FileSave::Staged> stageSettings(const QString& path, const QByteArray& bytes)
{
    if (bytes.size() > UserDefaults::maxFileBytes)
        return Failure{Failure::systemDomain(), EFBIG,
                       QStringLiteral("the settings would be larger than %1 MB").arg(UserDefaults::maxFileBytes >> 20)};
    return FileSave::stage(path, bytes);
}

QString unreadableText(const QString& path, const QString& why)
{
    return QStringLiteral("The settings file %1 could not be read").arg(path)
           + (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
}

// The record of a set-aside settings file beside it, until the user dismisses it.
QString notePath(const QString& filePath)
{
    return filePath + QStringLiteral(".set-aside");
}

QStringList textsOf(const QJsonArray& array)
{
    QStringList texts;
    for (const QJsonValue& element : array) {
        if (element.isString())
            texts.append(element.toString());
    }
    return texts;
}

// The largest record read back. It names a few paths and the protected paths kept from a
// broken file and its last good copy, each at most maxFileBytes, written once more with
// an indent a line: whatever the settings may hold, the record is read whole.
constexpr qint64 maxNoteBytes = 16 * UserDefaults::maxFileBytes;

// The record as read: not there, the record, or why it could not be read now. What names
// no file and where it went, or is no regular file or too large, is no record this program
// wrote: none.
ReadAnswer<UserDefaults::SetAside> readNote(const QString& filePath)
{
    using Answer = ReadAnswer<UserDefaults::SetAside>;
    const StoreRead note = StoreFiles::read(notePath(filePath), maxNoteBytes);
    return note.answer([](FileMissing missing) -> Answer { return missing; },
                       [](const FileBytes& file) -> Answer {
                           const QJsonObject object = QJsonDocument::fromJson(file.bytes).object();
                           if (!object.value(QLatin1String("file")).isString()
                               || !object.value(QLatin1String("keptAs")).isString())
                               return FileMissing{};
                           return UserDefaults::SetAside{object.value(QLatin1String("file")).toString(),
                                                         object.value(QLatin1String("keptAs")).toString(),
                                                         object.value(QLatin1String("fromLastGoodCopy")).toBool(),
                                                         object.value(QLatin1String("wasMissing")).toBool(),
                                                         textsOf(object.value(QLatin1String("kept")).toArray()),
                                                         object.value(QLatin1String("brokenCopy")).toString()};
                       },
                       [](const FileUnreadable& unread) -> Answer {
                           if (unread.unusable())
                               return FileMissing{};
                           return unread;
                       });
}

Fallible<> writeNote(const QString& filePath, const UserDefaults::SetAside& record)
{
    QJsonObject object{{QLatin1String("file"), record.file},
                       {QLatin1String("keptAs"), record.keptAs},
                       {QLatin1String("fromLastGoodCopy"), record.fromLastGoodCopy},
                       {QLatin1String("wasMissing"), record.wasMissing},
                       {QLatin1String("kept"), QJsonArray::fromStringList(record.kept)}};
    if (!record.brokenCopy.isEmpty())
        object.insert(QLatin1String("brokenCopy"), record.brokenCopy);
    return FileSave::write(notePath(filePath), QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// Whether the record is gone (or was not there).
bool removeNote(const QString& filePath)
{
    return StoreFiles::remove(notePath(filePath));
}

// Adds the texts not yet in the list.
void addNew(QStringList& list, const QStringList& more)
{
    for (const QString& text : more) {
        if (!list.contains(text))
            list.append(text);
    }
}

// Sets the broken file aside as `record` says, the record first: it names the new name
// and is written whole before the file is renamed to it, so that no stop of the program
// leaves a file set aside that nothing records. What cannot be recorded is not set aside.
// The new name, set in the record too, or why nothing was set aside (the record is then
// gone again).
Fallible<QString> setAsideRecorded(const QString& path, UserDefaults::SetAside& record)
{
    bool noted = false;
    const Fallible<QString> aside =
        StoreFiles::setAside(path, StoreFiles::asideStem(path), [&](const QString& name) -> Fallible<> {
            record.keptAs = name;
            const Fallible<> written = writeNote(path, record);
            noted = noted || written.ok();
            return written;
        });
    if (aside)
        return aside;
    // A record written for a rename that did not happen goes again.
    if (noted)
        removeNote(path);
    record.keptAs.clear();
    return aside.error();
}

// The end of the JSON string that begins at `at` (its opening quote): the index after its
// closing quote, or -1 when the bytes end first.
qsizetype stringEnd(const QByteArray& bytes, qsizetype at)
{
    for (qsizetype index = at + 1; index < bytes.size(); ++index) {
        if (bytes.at(index) == '\\')
            ++index;
        else if (bytes.at(index) == '"')
            return index + 1;
    }
    return -1;
}

qsizetype skipSpace(const QByteArray& bytes, qsizetype at)
{
    while (at < bytes.size() && (bytes.at(at) == ' ' || bytes.at(at) == '\t' || bytes.at(at) == '\n' || bytes.at(at) == '\r'))
        ++at;
    return at;
}

// The end of the JSON list that begins at `at` (its "["): the index after its "]", or -1
// when the bytes end first.
qsizetype listEnd(const QByteArray& bytes, qsizetype at)
{
    int depth = 0;
    for (qsizetype index = at; index < bytes.size(); ++index) {
        const char c = bytes.at(index);
        if (c == '"') {
            index = stringEnd(bytes, index);
            if (index < 0)
                return -1;
            --index;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 0)
                return index + 1;
        }
    }
    return -1;
}

// Calls `onValue` with the index where each value under `key` in the outer object of
// `bytes` starts (a value is there), in the order written; `onValue` gives the index just
// past what it read, or -1 to stop.
template <typename OnValue>
void forEachOuterValue(const QByteArray& bytes, const QString& key, OnValue onValue)
{
    int depth = 0;
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        const char c = bytes.at(index);
        if (c == '{' || c == '[') {
            ++depth;
            continue;
        }
        if (c == '}' || c == ']') {
            --depth;
            continue;
        }
        if (c != '"')
            continue;
        const qsizetype end = stringEnd(bytes, index);
        if (end < 0)
            break;
        const QJsonArray name = QJsonDocument::fromJson('[' + bytes.mid(index, end - index) + ']').array();
        index = end - 1;
        if (depth != 1 || name.size() != 1 || name.first().toString() != key)
            continue;
        qsizetype at = skipSpace(bytes, end);
        if (at >= bytes.size() || bytes.at(at) != ':')
            continue;
        at = skipSpace(bytes, at + 1);
        if (at >= bytes.size())
            break;
        const qsizetype next = onValue(at);
        if (next < 0)
            break;
        index = next - 1;
    }
}

// The texts of the list under `key` in the bytes of a settings file that does not parse,
// where that list still reads whole: the key in the file's outer object, then a list that
// ends within the bytes and parses (a stray comma after its last element let pass). A key
// written twice gives both lists' texts. Nothing when no such list reads whole.
QStringList keptList(const QByteArray& bytes, const QString& key)
{
    QStringList kept;
    forEachOuterValue(bytes, key, [&](qsizetype at) -> qsizetype {
        if (bytes.at(at) != '[')
            return at;  // read on from the value itself
        const qsizetype close = listEnd(bytes, at);
        if (close < 0)
            return -1;
        // A comma left after the last element by a hand edit lies outside any string.
        QByteArray inner = bytes.mid(at + 1, close - at - 2).trimmed();
        if (inner.endsWith(','))
            inner.chop(1);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson('[' + inner + ']', &error);
        if (error.error == QJsonParseError::NoError && document.isArray()) {
            for (const QString& text : textsOf(document.array())) {
                if (!kept.contains(text))
                    kept.append(text);
            }
        }
        return close;
    });
    return kept;
}

// The elements of each value under `key` in the outer object of a settings file that
// parses, a list's elements one by one, in the order written: more than one when the key
// is written more than once (the parse keeps only the last).
QVariantList repeatedValues(const QByteArray& bytes, const QString& key)
{
    QVariantList elements;
    int found = 0;
    forEachOuterValue(bytes, key, [&](qsizetype at) -> qsizetype {
        qsizetype close = -1;
        if (bytes.at(at) == '[' || bytes.at(at) == '{') {
            close = listEnd(bytes, at);
        } else if (bytes.at(at) == '"') {
            close = stringEnd(bytes, at);
        } else {
            close = at;
            while (close < bytes.size() && !QByteArrayView(",}] \t\r\n").contains(bytes.at(close)))
                ++close;
        }
        if (close <= at)
            return -1;
        const QJsonArray value = QJsonDocument::fromJson('[' + bytes.mid(at, close - at) + ']').array();
        if (value.size() == 1) {
            ++found;
            // A text both lists hold is one path.
            const QVariantList more = value.first().isArray() ? fromJson(value.first()).toList()
                                                              : QVariantList{fromJson(value.first())};
            for (const QVariant& element : more) {
                if (element.typeId() != QMetaType::QString || !elements.contains(element))
                    elements.append(element);
            }
        }
        return close;
    });
    return found > 1 ? elements : QVariantList();
}

// The protected paths `kept` from a broken file, added to those of the settings read;
// whatever else the list holds stays as it is.
void addKept(QVariantMap& values, const QStringList& kept)
{
    if (kept.isEmpty())
        return;
    const QVariant stored = values.value(UserDefaults::protectedListKey);
    QVariantList list;
    if (stored.typeId() == QMetaType::QStringList) {
        for (const QString& text : stored.toStringList())
            list.append(text);
    } else if (stored.typeId() == QMetaType::QVariantList) {
        list = stored.toList();
    } else if (stored.isValid()) {
        list.append(stored);
    }
    for (const QString& path : kept) {
        if (!list.contains(QVariant(path)))
            list.append(path);
    }
    values.insert(UserDefaults::protectedListKey, list);
}

// What the notice adds about the protected paths kept from a broken file.
QString keptText(const QStringList& kept)
{
    if (kept.isEmpty())
        return {};
    return QStringLiteral(" Its protected items could still be read and were kept (%1); the rest of it could not be read.")
        .arg(kept.join(QStringLiteral(", ")));
}

} // namespace

// The lock every read and write of the file is made under: the stores' lock on
// "<file>.lock" (StoreLock), waited for up to the time given. On the window's thread it is
// not taken at all (nothing is written there): a save on the stores' threads takes it.
// What stood at the lock file's name and was no regular file was set aside and a new one
// made; that is said in the settings' words.
class UserDefaults::SettingsLock {
public:
    // `wait` empty: not taken.
    SettingsLock(const QString& filePath, const Notice& notice, std::optional<std::chrono::milliseconds> wait)
    {
        if (!wait)
            return;
        m_lock.emplace(filePath, *wait);
        if (m_lock->setAsideAs())
            notice(QStringLiteral("The settings lock file %1 could not be used (it is not a regular file), so it was "
                                  "kept as %2.")
                       .arg(lockPath(filePath), *m_lock->setAsideAs()));
    }

    // Not taken: the reading writes nothing, and leaves what it would write to a save.
    bool deferred() const { return !m_lock; }
    // Another process held the lock all the time it was waited for.
    bool busy() const { return m_lock && m_lock->busy(); }
    // The file system has no locks (ENOLCK): the settings are written without.
    bool noLocks() const { return m_lock && m_lock->noLocks(); }
    // Why the lock could not be taken (out of descriptors, a folder that cannot be
    // written), which is a failed save, never an unlocked write.
    std::optional<QString> failure() const
    {
        if (!m_lock || m_lock->state() != StoreLock::State::failed)
            return std::nullopt;
        return m_lock->failure() ? m_lock->failure()->localizedDescription : notSavedText();
    }
    // Whether the file may be set aside and written now.
    bool usable() const { return m_lock && (m_lock->held() || m_lock->noLocks()); }
    // Why changes cannot be saved under it: a lock that failed or another program held;
    // nothing where it may be written, or where it was not taken.
    std::optional<QString> unwritable() const
    {
        if (busy())
            return lockBusyText();
        return failure();
    }

private:
    std::optional<StoreLock> m_lock;
};

struct UserDefaults::Loaded {
    QVariantMap values;
    bool writable = true;
    bool read = true;                // the file was read (found missing, or set aside): loaded()
    bool readNow = true;             // this load read it (false: what was read before stands in)
    std::optional<SetAside> setAside;
    bool dismissed = false;          // the user dismissed setAside already
    bool dismissalUnsaved = false;   // dismissed, but its record could not go yet
    std::optional<FileIdentity> brokenFile;  // the broken file setAside is about, still in place
    std::optional<QString> unsaved;  // why the settings read cannot be saved now
    std::optional<QString> refused;  // why a change was refused and undone
    bool told = false;               // the notice function was told why (or had been)
    // Read without the lock on the window's thread, it left the file to be set aside,
    // written anew or its copy renewed: a save does it.
    bool repair = false;
    // A save's reading under the lock that did what such a reading left.
    bool repaired = false;
    // A reading without the lock: adopted only while no save or reading under the lock
    // was adopted since it began (their count then).
    std::optional<quint64> unlessLoadedSince;
};

// The settings' part in the store engine: the engine runs their saves (one at a time, off
// the window's thread from it), retries and quit; the settings' own pass does the work.
class UserDefaults::Saves : public StoreEngine {
public:
    Saves(UserDefaults& defaults, Options options) : StoreEngine(std::move(options)), m_defaults(defaults) {}
    ~Saves() override { retire(); }

    using StoreEngine::retire;
    using StoreEngine::sayMarkedAtStart;
    using StoreEngine::scheduleRetry;
    using StoreEngine::setLoaded;
    using StoreEngine::setProblem;
    using StoreEngine::underSaveLock;

private:
    std::size_t operationCount() const override { return m_defaults.waiting(); }

    Outcome savePass(std::chrono::milliseconds lockWait, bool atQuit) override
    {
        switch (m_defaults.saveNow(lockWait, atQuit)) {
        case Saved::written:
            return Outcome::saved;
        case Saved::nothing:
            return Outcome::nothing;
        case Saved::busy:
            return Outcome::busy;
        case Saved::failed:
            break;
        }
        return Outcome::failed;
    }

    bool readPass() override { return m_defaults.readNow(); }

    void leftAtQuit(const QString& why) override { m_defaults.leftAtQuit(why); }

    QJsonArray unsavedChanges() const override { return m_defaults.unsavedChanges(); }

    UserDefaults& m_defaults;
};

UserDefaults::UserDefaults(const QString& filePath, Notice notice)
    : UserDefaults(filePath, notice ? SortedNotice([notice = std::move(notice)](const QString& sentence, About) {
                                          notice(sentence);
                                      })
                                    : SortedNotice())
{
}

UserDefaults::UserDefaults(const QString& filePath, SortedNotice notice)
    : m_path(filePath),
      m_notice(notice ? std::move(notice)
                      : [](const QString& sentence, About) { qWarning("%s", qPrintable(sentence)); })
{
    // A folder that cannot be made is said at the first write.
    static_cast<void>(FileSave::makeFolders(QFileInfo(filePath).absolutePath()));
    StoreEngine::Options options;
    options.path = m_path;
    options.what = QCoreApplication::translate("UserDefaults", "the settings");
    options.maxBytes = maxFileBytes;
    options.notice = [this](const QString& sentence, bool) { m_notice(sentence, About::saving); };
    options.background = &StoreEngine::inBackground;
    m_saves = std::make_unique<Saves>(*this, std::move(options));
    // What could not be saved when the program last quit is said now.
    m_saves->sayMarkedAtStart();
    Loaded loaded = read(true);
    if (loaded.unsaved && !loaded.told)
        tellUnsaved(*loaded.unsaved);
    const bool retrying = loaded.unsaved.has_value();
    const bool repair = loaded.repair;
    m_saves->setProblem(loaded.unsaved);
    adopt(std::move(loaded));  // no one observes yet
    if (retrying)
        m_saves->scheduleRetry(m_lockBusy);
    if (repair)
        m_saves->saveSoon();
}

UserDefaults::Loaded UserDefaults::read(bool atStart)
{
    // Never taken on the window's thread: what must be written is left to a save.
    const SettingsLock lock(m_path, readingNotice(),
                            StoreEngine::mayWait() ? std::optional(lockWaitFor(lockWait)) : std::nullopt);
    Loaded loaded = load(atStart, lock);
    afterLock(lock, loaded);
    return loaded;
}

UserDefaults::Notice UserDefaults::readingNotice() const
{
    return [this](const QString& sentence) { m_notice(sentence, About::reading); };
}

void UserDefaults::saySetAside(const QString& side, const QString& aside)
{
    m_notice(QStringLiteral("%1 could not be used (it is not a regular file), so it was kept as %2.").arg(side, aside),
             About::saving);
}

void UserDefaults::afterLock(const SettingsLock& lock, Loaded& loaded)
{
    if (const std::optional<QString> failure = lock.failure()) {
        loaded.writable = false;
        loaded.unsaved = *failure;
    }
    if (lock.noLocks() && !std::exchange(m_toldNoLocks, true))
        m_notice(QStringLiteral("The file system of %1 has no locks, so Brimvel saves the settings without one.")
                     .arg(m_path),
                 About::saving);
}

bool UserDefaults::dismissalUnsaved() const
{
    const std::lock_guard guard(m_mutex);
    return m_dismissalUnsaved;
}

std::size_t UserDefaults::waiting() const
{
    const std::lock_guard guard(m_mutex);
    return m_unsavedChanges.size() + (m_dismissalUnsaved ? 1 : 0) + (m_repairPending ? 1 : 0);
}

void UserDefaults::flush()
{
    m_saves->flush();
}

bool UserDefaults::readNow()
{
    // Settings not read yet are read first (a save then makes what waits on them); read
    // ones only where a reload was asked for while a save ran, or where they were read
    // without the lock another program held and nothing waits (a save reads the file
    // itself).
    bool again = false;
    {
        const std::lock_guard guard(m_mutex);
        again = std::exchange(m_readAgain, false);
    }
    if (loaded() && !again && (pending() || !unsaved()))
        return false;
    return reloadLocked();
}

void UserDefaults::leftAtQuit(const QString& why)
{
    if (valuesPending()) {
        const QString sentence = QStringLiteral("Brimvel is quitting with changes to the settings that could not be "
                                                "saved to %1 (%2); they are lost.")
                                     .arg(m_path, why);
        std::fprintf(stderr, "brimvel: %s\n", qPrintable(sentence));
        // The mark first: the next start says from it, in the window too, which changes.
        if (const std::optional<QString> aside = StoreEngine::markUnsaved(
                m_path, QCoreApplication::translate("UserDefaults", "the settings"), unsavedChanges()))
            saySetAside(StoreEngine::markPath(m_path), *aside);
        m_notice(sentence, About::saving);
        return;
    }
    if (!dismissalUnsaved())
        return;
    // The record stays on disk: the notice it tells of shows again at the next start.
    const QString sentence = QStringLiteral("Brimvel is quitting without having saved that the notice about the settings "
                                            "file was dismissed (%1 could not be removed: %2); it shows again at the next "
                                            "start.")
                                 .arg(m_path + QStringLiteral(".set-aside"), why);
    m_notice(sentence, About::saving);
    std::fprintf(stderr, "brimvel: %s\n", qPrintable(sentence));
}

namespace {

// The texts of a stored protected-paths value, as its readers take them.
QStringList pathTexts(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    QStringList texts;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() == QMetaType::QString)
            texts.append(element.toString());
    }
    return texts;
}

} // namespace

QJsonArray UserDefaults::unsavedChanges() const
{
    const std::lock_guard guard(m_mutex);
    QJsonArray changes;
    QStringList keys;
    for (const Change& change : m_unsavedChanges) {
        if (!keys.contains(change.key))
            keys.append(change.key);
    }
    for (const QString& key : keys) {
        const QVariant stored = m_stored.value(key);
        const QVariant now = m_values.value(key);
        QJsonObject entry{{QLatin1String("key"), key}};
        if (key == protectedListKey) {
            // An edit of the list: the paths it added and those it removed.
            const QStringList before = pathTexts(stored);
            const QStringList after = pathTexts(now);
            QJsonArray added;
            QJsonArray removed;
            for (const QString& path : after) {
                if (!before.contains(path))
                    added.append(path);
            }
            for (const QString& path : before) {
                if (!after.contains(path))
                    removed.append(path);
            }
            if (added.isEmpty() && removed.isEmpty())
                continue;
            entry.insert(QLatin1String("added"), added);
            entry.insert(QLatin1String("removed"), removed);
        } else {
            if (sameStored(stored, now) && stored.isValid() == now.isValid())
                continue;
            entry.insert(QLatin1String("value"), now.isValid() ? toJson(now) : QJsonValue(QJsonValue::Null));
        }
        changes.append(entry);
    }
    return changes;
}

void UserDefaults::tellUnsaved(const QString& why)
{
    {
        const std::lock_guard guard(m_mutex);
        if (m_unsavedTold == why)
            return;
        m_unsavedTold = why;
    }
    if (why == lockBusyText())
        m_notice(QStringLiteral("The settings lock %1 is held by another program, so the settings were read without "
                                "it, and changes to them are not saved until it is let go.")
                     .arg(lockPath(m_path)),
                 About::saving);
    else
        m_notice(QStringLiteral("The settings could not be saved to %1 (%2); the file keeps what it held, and Brimvel "
                                "keeps the changes and saves them with the next change that can be saved.")
                     .arg(m_path, why),
                 About::saving);
}

QString UserDefaults::lastGoodPath(const QString& filePath)
{
    return filePath + QStringLiteral(".last-good");
}

QString UserDefaults::lockPath(const QString& filePath)
{
    return StoreLock::pathFor(filePath);
}

std::chrono::milliseconds UserDefaults::lockWaitFor(std::chrono::milliseconds wait) const
{
    const std::lock_guard guard(m_mutex);
    return m_lockBusy ? std::min(wait, lockRetryWait) : wait;
}

UserDefaults::Loaded UserDefaults::notReadNow(const QString& what, const QString& path, const QString& why)
{
    // Not read now: nothing is set aside or written; what was read before stays, and the
    // file is read again in a moment. Not read since the start, the settings are not taken
    // as read (loaded()).
    Loaded loaded;
    {
        const std::lock_guard guard(m_mutex);
        loaded.values = m_stored;
        loaded.setAside = m_setAside;
        loaded.brokenFile = m_brokenFile;
        loaded.read = m_loaded;
    }
    loaded.readNow = false;
    loaded.writable = false;
    // Named where it is a side file: the window says that the settings could not be read.
    loaded.unsaved = path == m_path ? why : QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), why);
    bool tell = false;
    {
        const std::lock_guard guard(m_mutex);
        tell = m_unsavedTold != *loaded.unsaved;
        m_unsavedTold = *loaded.unsaved;
    }
    if (tell)
        m_notice(QStringLiteral("%1 could not be read now (%2), so nothing was set aside; Brimvel reads it again in a "
                                "moment, and changes to the settings wait until they can be saved.")
                     .arg(what.arg(path), why),
                 About::reading);
    loaded.told = true;
    return loaded;
}

namespace {

// How the notice names the files a reading needs.
QString fileText()
{
    return QStringLiteral("The settings file %1");
}

QString copyText()
{
    return QStringLiteral("The last good copy of the settings, %1,");
}

QString recordText()
{
    return QStringLiteral("The record of the set-aside settings file, %1,");
}

} // namespace

UserDefaults::Loaded UserDefaults::load(bool atStart, const SettingsLock& lock)
{
    const StoreRead file = StoreFiles::read(m_path, maxFileBytes);
    const bool locked = lock.usable();
    return file.answer(
        [&](FileMissing) { return loadMissing(lock); },
        [&](const FileBytes& read) {
            std::optional<QVariantMap> values = parse(read.bytes);
            if (!values)
                return loadBroken(atStart, lock, read.bytes.trimmed().isEmpty() ? emptyText() : QString(), read.bytes);
            Loaded loaded;
            loaded.values = std::move(*values);
            // Which notice stands: a record that could not be read now is no answer.
            if (const std::optional<QString> recordUnread = takeInto(readNote(m_path), loaded.setAside))
                return notReadNow(recordText(), notePath(m_path), *recordUnread);
            if (locked) {
                keepLastGoodCopy(read.bytes);
            } else {
                // Where the lock could not be had, nothing is written: why, for the settings
                // read. Not taken (the window's thread), a save renews the copy.
                loaded.writable = false;
                loaded.unsaved = lock.unwritable();
                loaded.repair = lock.deferred() && lastGoodCopyWants(read.bytes, false);
            }
            return loaded;
        },
        [&](const FileUnreadable& unread) {
            if (unread.unusable())
                return loadBroken(atStart, lock, unread.why, {});
            return notReadNow(fileText(), m_path, unread.why);
        });
}

UserDefaults::Loaded UserDefaults::loadMissing(const SettingsLock& lock)
{
    const bool locked = lock.usable();
    Loaded loaded;
    if (!locked) {
        loaded.writable = false;
        loaded.unsaved = lock.unwritable();
    }
    // Whether the file went (a stop while it was set aside, or someone removed it) or never
    // was: the record and the copy say, and one that could not be read now says nothing.
    std::optional<SetAside> record;
    if (const std::optional<QString> recordUnread = takeInto(readNote(m_path), record))
        return notReadNow(recordText(), notePath(m_path), *recordUnread);
    const QString copyPath = lastGoodPath(m_path);
    std::optional<QByteArray> copy;
    if (const std::optional<QString> copyUnread = takeInto(readLastGoodCopy(copyPath, readingNotice(), locked), copy))
        return notReadNow(copyText(), copyPath, *copyUnread);
    // Neither the file nor a copy nor a record of either: a first start.
    if (!copy && !record)
        return loaded;

    // The file went where its settings had been: they come from the copy, and the notice
    // says so.
    const std::optional<QVariantMap> good = copy ? parse(*copy) : std::nullopt;
    SetAside note = record.value_or(SetAside{m_path, {}, good.has_value(), true, {}, {}});
    // A copy that cannot be read either still gives the protected paths its bytes hold
    // whole, and is not written over while the notice names it.
    if (copy && !good) {
        addNew(note.kept, keptList(*copy, protectedListKey));
        note.brokenCopy = copyPath;
    }
    loaded.values = good.value_or(QVariantMap());
    addKept(loaded.values, note.kept);
    loaded.setAside = note;
    std::optional<SetAside> earlier;
    {
        const std::lock_guard guard(m_mutex);
        earlier = m_setAside;
    }
    // Another program holds the lock: said as such; it is written anew once it can be. Not
    // taken (the window's thread): a save writes it, and says so.
    if (lock.busy() || lock.deferred()) {
        loaded.repair = lock.deferred();
        return loaded;
    }

    // The record goes first: once the file is written anew, it is the only trace.
    std::optional<Failure> failed;
    if (!locked)
        failed = Failure{Failure::systemDomain(), 0, *loaded.unsaved};
    if (!failed && record != note) {
        if (const Fallible<> noted = writeNote(m_path, note); !noted)
            failed = noted.error();
    }
    if (!failed) {
        Fallible<FileSave::Staged> staged = stageSettings(m_path, serialize(loaded.values));
        const Fallible<> written = staged ? staged.value().commit() : Fallible<>(staged.error());
        if (!written)
            failed = written.error();
    }
    if (failed) {
        loaded.writable = false;
        loaded.unsaved = failed->localizedDescription;
    }
    loaded.told = true;
    if (earlier == note)
        return loaded;
    QString sentence = note.wasMissing
                           ? QStringLiteral("The settings file %1 was missing").arg(m_path)
                           : QStringLiteral("The settings file %1 was set aside as %2 and not yet written anew").arg(m_path, note.keptAs);
    sentence += good ? QStringLiteral(", so the settings were read from its last good copy, %1.").arg(copyPath)
                : note.brokenCopy.isEmpty()
                    ? QStringLiteral(", and its last good copy could not be read, so the settings start from their "
                                     "defaults.")
                    : QStringLiteral(", and its last good copy, %1, could not be read either, so the settings start "
                                     "from their defaults; the copy is kept as it is until the notice is dismissed.")
                          .arg(note.brokenCopy);
    sentence += keptText(note.kept);
    if (failed)
        sentence += QStringLiteral(" It could not be written anew (%1), and changes to the settings are not saved until "
                                   "it can be.")
                        .arg(failed->localizedDescription);
    m_notice(sentence, About::reading);
    return loaded;
}

UserDefaults::Loaded UserDefaults::loadBroken(bool atStart, const SettingsLock& lock, const QString& why,
                                              const QByteArray& bytes)
{
    const Notice say = readingNotice();
    const bool locked = lock.usable();
    // The file cannot be read: it is set aside, never written over, and the settings
    // come from its last good copy, else from what this instance had read; the protected
    // paths its bytes still hold whole are kept too.
    std::optional<SetAside> earlier;
    std::optional<FileIdentity> dismissedFile;
    QVariantMap known;
    bool read = false;
    {
        const std::lock_guard guard(m_mutex);
        earlier = m_setAside;
        dismissedFile = m_dismissedFile;
        known = m_stored;
        read = m_loaded;
    }
    // Nothing was read before (a first read that failed for a moment): a start.
    atStart = atStart || !read;
    // The settings come from the copy: one that could not be read now is no missing one,
    // and nothing is set aside or written until it reads.
    const QString copyPath = lastGoodPath(m_path);
    std::optional<QByteArray> copy;
    if (const std::optional<QString> copyUnread = takeInto(readLastGoodCopy(copyPath, readingNotice(), locked), copy))
        return notReadNow(copyText(), copyPath, *copyUnread);
    const std::optional<QVariantMap> good = copy ? parse(*copy) : std::nullopt;
    QVariantMap values;
    const bool fromCopy = good.has_value();
    if (fromCopy)
        values = *good;
    else if (!atStart)
        values = known;
    QStringList kept = keptList(bytes, protectedListKey);
    // A copy that cannot be read either gives the protected paths its bytes hold whole
    // too, and is not written over while the notice names it.
    const bool brokenCopy = copy && !good;
    if (brokenCopy)
        addNew(kept, keptList(*copy, protectedListKey));
    addKept(values, kept);

    const QString problem = unreadableText(m_path, why);
    SetAside record{m_path, {}, fromCopy, false, kept, brokenCopy ? copyPath : QString()};
    // The broken file as it is now: a notice of it that the user dismissed while it could
    // not be set aside stays dismissed once it is.
    const std::optional<FileIdentity> brokenFile = StoreFiles::identity(m_path);
    bool dismissed = false;
    bool dismissalUnsaved = false;
    std::optional<Failure> notWritten;
    if (!locked) {
        if (const std::optional<QString> failure = lock.failure())
            notWritten = Failure{Failure::systemDomain(), 0, *failure};
    } else {
        const Fallible<QString> aside = setAsideRecorded(m_path, record);
        if (!aside) {
            notWritten = aside.error();
        } else {
            // Written in the file's place only whole: what cannot be written puts the
            // broken file back where it was, so nothing is lost and the next try starts
            // over; its record goes with it, the file itself being the trace. A file that
            // cannot go back keeps its record, and is read from the copy next time.
            Fallible<FileSave::Staged> staged = stageSettings(m_path, serialize(values));
            const Fallible<> written = staged ? staged.value().commit() : Fallible<>(staged.error());
            if (!written) {
                notWritten = written.error();
                if (StoreFiles::putBack(aside.value(), m_path)) {
                    removeNote(m_path);
                    record.keptAs.clear();
                }
            } else if (brokenFile && brokenFile == dismissedFile) {
                // The user dismissed its notice already: the record goes as a dismissal
                // does (with the next write under the lock, where it cannot now).
                dismissed = true;
                dismissalUnsaved = !removeNote(m_path);
            }
        }
    }

    Loaded loaded;
    loaded.values = std::move(values);
    loaded.setAside = record;
    loaded.dismissed = dismissed;
    loaded.dismissalUnsaved = dismissalUnsaved;
    if (record.keptAs.isEmpty())
        loaded.brokenFile = brokenFile;
    loaded.writable = locked && !notWritten;
    if (!locked)
        loaded.unsaved = lock.unwritable();
    else if (notWritten)
        loaded.unsaved = notWritten->localizedDescription;
    // Not taken (the window's thread): a save sets the file aside, and says so.
    loaded.repair = lock.deferred();
    const bool said = earlier == loaded.setAside || lock.deferred();
    loaded.told = true;
    if (!loaded.writable) {
        if (!said) {
            const QString left =
                lock.busy() ? QStringLiteral(" while another program held the settings lock, so it was left as it is")
                : record.keptAs.isEmpty()
                    ? QStringLiteral(", and it could not be set aside and replaced (%1), so it was left as it is")
                          .arg(notWritten->localizedDescription)
                    : QStringLiteral(", and nothing could be written in its place (%1), so it was kept as %2")
                          .arg(notWritten->localizedDescription, record.keptAs);
            say(problem + left
                     + (fromCopy ? QStringLiteral("; the settings were read from its last good copy, %1, and changes to "
                                                  "them are not saved.")
                                       .arg(copyPath)
                                 : atStart ? QStringLiteral("; the settings start from their defaults, and changes to them "
                                                            "are not saved.")
                                           : QStringLiteral("; the settings Brimvel had read stay, and changes to them are "
                                                            "not saved."))
                     + keptText(kept));
        }
        return loaded;
    }
    if (fromCopy) {
        say(problem + QStringLiteral(", so it was kept as %1 and the settings were read from its last good copy, %2.")
                               .arg(record.keptAs, copyPath)
                 + keptText(kept));
    } else if (atStart) {
        say(problem + QStringLiteral(", so it was kept as %1; there is no good copy of it, so the settings start from "
                                          "their defaults.")
                               .arg(record.keptAs)
                 + keptText(kept)
                 + (brokenCopy ? QStringLiteral(" Its last good copy, %1, could not be read either and is kept as it is "
                                                "until the notice is dismissed.")
                                     .arg(copyPath)
                               : QString()));
    } else {
        say(problem + QStringLiteral(", so it was kept as %1 and the settings Brimvel had read were written anew.")
                               .arg(record.keptAs)
                 + keptText(kept));
    }
    return loaded;
}

bool UserDefaults::apply(QVariantMap& values, const Change& change)
{
    const QVariant stored = values.value(change.key);
    const QVariant next = change.next(stored);
    if (!next.isValid())
        return values.remove(change.key) > 0;
    if (stored.isValid() && sameStored(stored, next))
        return false;
    values.insert(change.key, next);
    return true;
}

UserDefaults::Shown UserDefaults::shown() const
{
    const std::lock_guard guard(m_mutex);
    return shownLocked();
}

UserDefaults::Shown UserDefaults::shownLocked() const
{
    return Shown{m_setAside == m_dismissed ? std::nullopt : m_setAside, m_unsaved, m_refused, m_loaded,
                 !m_unsavedChanges.empty() || m_repairPending, m_dismissalUnsaved, m_values};
}

void UserDefaults::tell()
{
    // Held while they are told: an observer that stopped observing is never called after.
    const std::lock_guard telling(m_telling);
    std::vector<std::function<void()>> observers;
    {
        const std::lock_guard guard(m_mutex);
        for (const auto& [number, observer] : m_observers)
            observers.push_back(observer);
    }
    for (const std::function<void()>& observer : observers)
        observer();
}

bool UserDefaults::adopt(Loaded loaded, std::optional<Shown> shownBefore)
{
    const std::lock_guard guard(m_mutex);
    // A reading without the lock that a save or a reading under the lock overtook: what
    // that one adopted is newer.
    if (loaded.unlessLoadedSince && *loaded.unlessLoadedSince != m_loads)
        return false;
    ++m_loads;
    const Shown before = shownBefore ? std::move(*shownBefore) : shownLocked();
    m_stored = loaded.values;
    for (const Change& change : m_unsavedChanges)
        apply(loaded.values, change);
    m_values = std::move(loaded.values);
    m_lockBusy = loaded.unsaved == lockBusyText();
    // Done with what it shows (the record of the file set aside): no reader sees nothing
    // waiting beside the notice of before.
    m_repairPending = (m_repairPending && !loaded.repaired) || loaded.repair;
    m_loaded = m_loaded || loaded.read;
    if (m_loaded)
        m_saves->setLoaded();  // the engine's retry then saves what waits
    m_setAside = std::move(loaded.setAside);
    m_brokenFile = loaded.brokenFile;
    if (loaded.dismissed && m_setAside) {
        // A notice the user dismissed before its file could be set aside stays
        // dismissed; a record that could not go yet goes with the next save.
        m_dismissed = m_setAside;
        m_dismissedFile.reset();
        m_dismissalUnsaved = m_dismissalUnsaved || loaded.dismissalUnsaved;
    }
    if (!m_setAside) {
        m_dismissed.reset();
        m_dismissedFile.reset();
        m_dismissalUnsaved = false;
    }
    // What is not on disk is always said once a save failed: a reading that finds nothing
    // in the way now leaves the reason until a save takes it to the disk. A change on its
    // way to the disk is no failure, and is not said.
    if (loaded.unsaved || (m_unsavedChanges.empty() && !m_dismissalUnsaved))
        m_unsaved = std::move(loaded.unsaved);
    if (loaded.refused)
        m_refused = std::move(loaded.refused);
    return shownLocked() != before;
}

void UserDefaults::change(Change change)
{
    bool heard = false;
    {
        const std::lock_guard guard(m_mutex);
        const Shown before = shownLocked();
        change.id = m_nextChange++;
        // A later set or remove of a key replaces the unsaved ones before it.
        if (change.absolute)
            std::erase_if(m_unsavedChanges, [&change](const Change& earlier) { return earlier.key == change.key; });
        // The readers see it at once; the save makes it on what the file holds then.
        apply(m_values, change);
        m_unsavedChanges.push_back(std::move(change));
        heard = shownLocked() != before;
    }
    if (heard)
        tell();
    m_saves->saveSoon();
}

UserDefaults::Saved UserDefaults::saveNow(std::chrono::milliseconds wait, bool atQuit)
{
    bool heard = false;
    bool retrying = false;
    Saved outcome = Saved::nothing;
    {
        // What the observers were shown before this pass: a change it takes to the disk is
        // heard of, whatever else stays.
        const Shown before = shown();
        bool repairing = false;
        {
            const std::lock_guard guard(m_mutex);
            repairing = m_repairPending;
        }
        // At quit the lock is waited for all the time given, however long another program
        // held it before.
        const SettingsLock lock(m_path, readingNotice(), atQuit ? wait : lockWaitFor(wait));
        // What a reading on the window's thread left (a start's: said as at a start) is done
        // now, under the lock.
        Loaded loaded = load(repairing, lock);
        afterLock(lock, loaded);
        loaded.repaired = repairing && loaded.writable;
        const std::optional<QString> dismissalLeft = saveDismissal(loaded);
        std::vector<Change> changes;
        {
            const std::lock_guard guard(m_mutex);
            changes = m_unsavedChanges;
        }
        QVariantMap values = loaded.values;
        bool changed = false;
        for (const Change& each : changes)
            changed = apply(values, each) || changed;
        QByteArray bytes = changed ? serialize(values) : QByteArray();
        // A change that would make the file larger than a reader takes can never be saved:
        // it alone is refused and undone, and the others are made and saved without it.
        QList<quint64> refusedChanges;
        QStringList refusedKeys;
        if (bytes.size() > maxFileBytes) {
            values = loaded.values;
            changed = false;
            for (const Change& each : changes) {
                QVariantMap next = values;
                if (!apply(next, each))
                    continue;
                if (serialize(next).size() > maxFileBytes) {
                    refusedChanges.append(each.id);
                    if (!refusedKeys.contains(each.key))
                        refusedKeys.append(each.key);
                    continue;
                }
                values = std::move(next);
                changed = true;
            }
            bytes = changed ? serialize(values) : QByteArray();
            const std::lock_guard guard(m_mutex);
            std::erase_if(m_unsavedChanges,
                          [&refusedChanges](const Change& earlier) { return refusedChanges.contains(earlier.id); });
        }
        if (!refusedChanges.isEmpty()) {
            loaded.refused = tooLargeChangeText();
            m_notice(QStringLiteral("A change to the settings (%1) was not saved and was undone: %2. Other changes are "
                                    "saved as usual.")
                         .arg(refusedKeys.join(QStringLiteral(", ")), tooLargeChangeText()),
                     About::saving);
        }
        // The changes this save made: on disk once the file holds them. Those made since it
        // read them wait for the next.
        const auto onDisk = [this, &changes] {
            const std::lock_guard guard(m_mutex);
            std::erase_if(m_unsavedChanges, [&changes](const Change& change) {
                return std::any_of(changes.cbegin(), changes.cend(),
                                   [&change](const Change& made) { return made.id == change.id; });
            });
        };
        // A file that could not be read now is no empty one: a change that would change
        // nothing in what was read before is kept all the same, and made on the file once
        // it reads.
        if (!changed && loaded.readNow) {
            // The file holds every change made.
            if (loaded.writable)
                onDisk();
        } else {
            std::function<void()> hook;
            {
                const std::lock_guard guard(m_mutex);
                hook = m_writeHook;
            }
            if (hook)
                hook();
            bool saved = false;
            if (loaded.writable) {
                const Fallible<> written = save(bytes, onDisk);
                saved = written.ok();
                if (saved) {
                    {
                        const std::lock_guard guard(m_mutex);
                        m_unsavedTold.clear();
                    }
                    outcome = Saved::written;
                    loaded.values = std::move(values);
                    loaded.unsaved.reset();
                } else {
                    loaded.unsaved = written.error().localizedDescription;
                }
            }
            if (!saved) {
                if (!loaded.unsaved)
                    loaded.unsaved = notSavedText();
                if (!loaded.told)
                    tellUnsaved(*loaded.unsaved);
            }
        }
        // A dismissal whose record could not go is said as a change not on disk is, and
        // tried again the same way. A save of the dismissal alone that left nothing behind
        // says nothing of what keeps the file from being written: no change waits for it.
        if (dismissalLeft && !loaded.unsaved)
            loaded.unsaved = dismissalLeft;
        else if (changes.empty() && !dismissalLeft && loaded.readNow)
            loaded.unsaved.reset();
        retrying = loaded.unsaved.has_value();
        if (retrying)
            outcome = loaded.unsaved == lockBusyText() ? Saved::busy : Saved::failed;
        m_saves->setProblem(loaded.unsaved);
        heard = adopt(std::move(loaded), before);
    }
    // Told once the lock is let go: an observer may change the settings.
    if (heard)
        tell();
    if (retrying)
        m_saves->scheduleRetry(outcome == Saved::busy);  // when room comes back, the lock is let go or the folder can be written
    return outcome;
}

std::optional<QString> UserDefaults::saveDismissal(Loaded& loaded)
{
    std::optional<SetAside> dismissed;
    {
        const std::lock_guard guard(m_mutex);
        if (!m_dismissalUnsaved)
            return std::nullopt;
        dismissed = m_dismissed;
    }
    if (!loaded.writable) {
        // A record never written (a broken file that could not be set aside) leaves nothing
        // to save: the notice stays dismissed in this process, and once the file is set
        // aside its record goes (m_dismissedFile).
        // A record that could not be read now may be there: the dismissal waits.
        const bool recorded = readNote(m_path).answer([](FileMissing) { return false; },
                                                      [](const SetAside&) { return true; },
                                                      [](const FileUnreadable&) { return true; });
        if (recorded)
            return loaded.unsaved.value_or(notSavedText());
        const std::lock_guard guard(m_mutex);
        m_dismissalUnsaved = false;
        return std::nullopt;
    }
    // Only the record the user dismissed: one another copy of the program wrote since
    // (another file set aside) stands.
    bool done = loaded.setAside != dismissed;
    std::optional<QString> left;
    if (!done) {
        if (removeNote(m_path)) {
            loaded.setAside.reset();
            done = true;
        } else {
            left = Failure::fromErrno(errno).localizedDescription;
        }
    }
    const std::lock_guard guard(m_mutex);
    if (done)
        m_dismissalUnsaved = false;
    return left;
}

Fallible<> UserDefaults::save(const QByteArray& bytes, const std::function<void()>& inPlace)
{
    Fallible<FileSave::Staged> settings = stageSettings(m_path, bytes);
    if (!settings)
        return settings.error();
    // The file goes in first: the changes are on disk from then on (a quit that ends
    // meanwhile lost nothing), before the copy is staged; the copy goes in only after it,
    // and one sync of the folder then serves both.
    const QString target = settings.value().target();
    if (Fallible<> committed = settings.value().commit(false); !committed)
        return committed;
    inPlace();
    const QString copyPath = lastGoodPath(m_path);
    std::optional<FileSave::Staged> copy = stageLastGoodCopy(bytes);
    if (copy)
        copy->commit(false);
    FileSave::syncFolder(target);
    if (copy && QFileInfo(target).absolutePath() != QFileInfo(copyPath).absolutePath())
        FileSave::syncFolder(copyPath);
    return {};
}

bool UserDefaults::lastGoodCopyWants(const QByteArray& bytes, bool underLock)
{
    // A copy that could not be read stays as it is while the record names it (until the
    // user dismisses the notice that points at it), whichever copy of the program wrote
    // it; while the record cannot be read now, the copy is not written over either.
    const bool kept = readNote(m_path).answer([](FileMissing) { return false; },
                                              [](const SetAside& record) { return !record.brokenCopy.isEmpty(); },
                                              [](const FileUnreadable&) { return true; });
    if (kept)
        return false;
    // Only good bytes come here: a copy that could not be read now is renewed with them.
    return readLastGoodCopy(lastGoodPath(m_path), readingNotice(), underLock)
        .answer([](FileMissing) { return true; }, [&bytes](const QByteArray& copy) { return copy != bytes; },
                [](const FileUnreadable&) { return true; });
}

std::optional<FileSave::Staged> UserDefaults::stageLastGoodCopy(const QByteArray& bytes)
{
    if (!lastGoodCopyWants(bytes, true))
        return std::nullopt;
    const QString copyPath = lastGoodPath(m_path);
    Fallible<FileSave::Staged> staged = FileSave::stage(copyPath, bytes);
    if (!staged)
        return std::nullopt;  // a copy that cannot be written keeps the older one
    return std::move(staged).value();
}

void UserDefaults::keepLastGoodCopy(const QByteArray& bytes)
{
    if (std::optional<FileSave::Staged> copy = stageLastGoodCopy(bytes))
        copy->commit();
}

UserDefaults::~UserDefaults()
{
    // A pass under way in the background ends first (it still reaches the engine's part);
    // a retry it asks for never runs, the timer going with that part.
    m_saves->retire();
    m_saves.reset();
}

QString UserDefaults::standardFilePath()
{
    const QString overridePath = qEnvironmentVariable("BRIMVEL_DEFAULTS_FILE");
    if (!overridePath.isEmpty())
        return overridePath;
    return PathRoots::configHome() + QStringLiteral("/brimvel/defaults.json");
}

namespace {

UserDefaults::SortedNotice& standardNotice()
{
    static UserDefaults::SortedNotice notice;
    return notice;
}

} // namespace

void UserDefaults::setStandardNotice(SortedNotice notice)
{
    standardNotice() = std::move(notice);
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(standardFilePath(), standardNotice());
    return defaults;
}

QString UserDefaults::filePath() const
{
    return m_path;
}

QVariant UserDefaults::object(const QString& key) const
{
    const std::lock_guard guard(m_mutex);
    return m_values.value(key);
}

bool UserDefaults::contains(const QString& key) const
{
    const std::lock_guard guard(m_mutex);
    return m_values.contains(key);
}

namespace {

bool boolOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0.0;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == u"yes" || text == u"true")
            return true;
        bool ok = false;
        const qlonglong number = text.toLongLong(&ok);
        return ok && number != 0;
    }
    return false;
}

} // namespace

bool UserDefaults::boolValue(const QString& key) const
{
    return boolOf(object(key));
}

bool UserDefaults::peekBool(const QString& filePath, const QString& key)
{
    // A look only: a file not there and one that cannot be read now both read as false.
    const StoreRead file = StoreFiles::read(filePath, maxFileBytes);
    return file.answer([](FileMissing) { return false; },
                       [&key](const FileBytes& read) {
                           const std::optional<QVariantMap> values = parse(read.bytes);
                           return values && boolOf(values->value(key));
                       },
                       [](const FileUnreadable&) { return false; });
}

qint64 UserDefaults::integer(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (isNumber(value)) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return 0;
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return qint64(std::clamp(number, double(std::numeric_limits<qint64>::min()),
                                     double(std::numeric_limits<qint64>::max())));
        return value.toLongLong();
    }
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const qlonglong number = value.toString().trimmed().toLongLong(&ok);
        return ok ? number : 0;
    }
    return 0;
}

double UserDefaults::doubleValue(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (isNumber(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? number : 0.0;
    }
    return 0.0;
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (isNumber(value))
        return value.toString();
    return std::nullopt;
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList list;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime();
    return std::nullopt;
}

void UserDefaults::set(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    // Settings are set again on every launch: a key that already holds the value leaves
    // the file alone.
    change(Change{key, [value](const QVariant&) { return value; }, true});
}

void UserDefaults::remove(const QString& key)
{
    change(Change{key, [](const QVariant&) { return QVariant(); }, true});
}

QVariant UserDefaults::update(const QString& key, std::function<QVariant(const QVariant& stored)> next)
{
    change(Change{key, std::move(next), false});
    return object(key);
}

QStringList UserDefaults::keys() const
{
    const std::lock_guard guard(m_mutex);
    return m_values.keys();
}

void UserDefaults::reload()
{
    // Never beside a save of this process on the window's thread: the save under way
    // reads the file itself (and its lock, held by it, is no other program's), and the
    // retry that comes back once it ended reads the file again.
    if (m_saves->underSaveLock([this] { reloadLocked(); }))
        return;
    const std::lock_guard guard(m_mutex);
    m_readAgain = true;
}

bool UserDefaults::reloadLocked()
{
    bool heard = false;
    bool retrying = false;
    bool busy = false;
    bool repair = false;
    {
        Loaded loaded = read(false);
        retrying = loaded.unsaved.has_value();
        busy = loaded.unsaved == lockBusyText();
        repair = loaded.repair;
        m_saves->setProblem(loaded.unsaved);
        heard = adopt(std::move(loaded));
    }
    // Told once the lock is let go: an observer may change the settings.
    if (heard)
        tell();
    if (retrying)
        m_saves->scheduleRetry(busy);
    if (repair)
        m_saves->saveSoon();
    return heard;
}

bool UserDefaults::refresh()
{
    // Settings not read yet are read as at a start.
    if (!loaded()) {
        reload();
        return loaded();
    }
    quint64 loads = 0;
    {
        const std::lock_guard guard(m_mutex);
        loads = m_loads;
    }
    // Missing: what was read before stands. Not read whole and parsed now: no answer.
    std::optional<QVariantMap> values;
    const bool answered = StoreFiles::read(m_path, maxFileBytes)
                              .answer([](FileMissing) { return true; },
                                      [&values](const FileBytes& file) {
                                          values = parse(file.bytes);
                                          return values.has_value();
                                      },
                                      [](const FileUnreadable&) { return false; });
    if (!values)
        return answered;
    Loaded loaded;
    loaded.values = std::move(*values);
    // The notice as the record stands; a record that could not be read now is no answer.
    if (takeInto(readNote(m_path), loaded.setAside))
        return false;
    loaded.unlessLoadedSince = loads;
    {
        const std::lock_guard guard(m_mutex);
        loaded.unsaved = m_unsaved;
    }
    if (adopt(std::move(loaded)))
        tell();
    return true;
}

std::optional<UserDefaults::SetAside> UserDefaults::setAside() const
{
    const std::lock_guard guard(m_mutex);
    if (m_setAside == m_dismissed)
        return std::nullopt;
    return m_setAside;
}

std::optional<QString> UserDefaults::unsaved() const
{
    const std::lock_guard guard(m_mutex);
    return m_unsaved;
}

bool UserDefaults::pending() const
{
    return m_saves->pending();
}

bool UserDefaults::valuesPending() const
{
    const std::lock_guard guard(m_mutex);
    return !m_unsavedChanges.empty();
}

std::optional<QString> UserDefaults::refused() const
{
    const std::lock_guard guard(m_mutex);
    return m_refused;
}

bool UserDefaults::loaded() const
{
    const std::lock_guard guard(m_mutex);
    return m_loaded;
}

void UserDefaults::dismissNotice()
{
    bool heard = false;
    {
        const std::lock_guard guard(m_mutex);
        // Never while a change is not on disk: the notice goes on saying what waits.
        if (!m_unsavedChanges.empty() || m_dismissalUnsaved)
            return;
        const Shown before = shownLocked();
        // The notice goes at once. Its record goes as a change does: right after (on the
        // stores' thread, from the window's), said while it cannot, and tried again. A
        // file that still cannot be set aside is recorded again by that save: the user has
        // seen it, so it is not shown again in this process (m_dismissedFile).
        m_dismissed = m_setAside;
        m_dismissedFile = m_setAside ? m_brokenFile : std::nullopt;
        m_dismissalUnsaved = m_setAside.has_value();
        m_refused.reset();
        m_unsaved.reset();
        heard = shownLocked() != before;
    }
    if (heard)
        tell();
    if (dismissalUnsaved())
        m_saves->saveSoon();
}

int UserDefaults::observeNotice(std::function<void()> observer)
{
    const std::lock_guard guard(m_mutex);
    const int number = m_nextObserver++;
    m_observers.emplace_back(number, std::move(observer));
    return number;
}

void UserDefaults::stopObserving(int observer)
{
    const std::lock_guard telling(m_telling);
    const std::lock_guard guard(m_mutex);
    std::erase_if(m_observers, [observer](const auto& entry) { return entry.first == observer; });
}

void UserDefaults::setWriteHook(std::function<void()> hook)
{
    const std::lock_guard guard(m_mutex);
    m_writeHook = std::move(hook);
}
