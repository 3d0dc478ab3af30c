#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The settings a file's bytes hold: nothing but white space is no settings; anything but
// one JSON object is not settings at all.
std::optional<QVariantMap> parse(const QByteArray& bytes)
{
    if (bytes.trimmed().isEmpty())
        return QVariantMap();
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

QString notRegularText()
{
    return QStringLiteral("it is not a regular file");
}

// What reading a settings file gave.
struct FileRead {
    enum Kind { Missing, Read, Unreadable };
    Kind kind = Missing;
    QByteArray bytes;
    QString why;  // why it could not be read
};

// Reads the file without waiting on it: opened non-blocking, and read only when the open
// descriptor is a regular file (a pipe would wait for a writer, a device never end).
// A link is followed, so settings kept elsewhere through a link are read there.
FileRead readFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        struct stat entry {};
        if (error == ENOENT && ::lstat(name.constData(), &entry) != 0)
            return {};
        return {FileRead::Unreadable, {}, QString::fromLocal8Bit(std::strerror(error))};
    }
    FileRead result{FileRead::Read, {}, {}};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result = {FileRead::Unreadable, {}, QString::fromLocal8Bit(std::strerror(errno))};
    } else if (!S_ISREG(info.st_mode)) {
        result = {FileRead::Unreadable, {}, notRegularText()};
    } else {
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                result = {FileRead::Unreadable, {}, QString::fromLocal8Bit(std::strerror(errno))};
                break;
            }
            if (got == 0)
                break;
            result.bytes.append(buffer, qsizetype(got));
        }
    }
    ::close(fd);
    return result;
}

// Renames the item at the path (whatever it is: a file, a pipe, a dangling link) to
// "<name>.unreadable-<UTC time>" beside it, never over an earlier one; the new name, or
// nothing when it could not be renamed.
std::optional<QString> setAsideFile(const QString& path)
{
    const QString stem =
        path + QStringLiteral(".unreadable-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    const QByteArray from = QFile::encodeName(path);
    for (int counter = 1; counter < 1000; ++counter) {
        const QString aside = counter == 1 ? stem : stem + u'-' + QString::number(counter);
        const QByteArray to = QFile::encodeName(aside);
#ifdef RENAME_NOREPLACE
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return std::nullopt;
#endif
        struct stat taken {};
        if (::lstat(to.constData(), &taken) == 0)
            continue;
        return ::rename(from.constData(), to.constData()) == 0 ? std::optional<QString>(aside) : std::nullopt;
    }
    return std::nullopt;
}

// Writes the bytes to the path in one step (a new file renamed over the old one).
bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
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

std::optional<UserDefaults::SetAside> readNote(const QString& filePath)
{
    const FileRead note = readFile(notePath(filePath));
    if (note.kind != FileRead::Read)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(note.bytes);
    const QJsonObject object = document.object();
    if (!object.value(QLatin1String("file")).isString() || !object.value(QLatin1String("keptAs")).isString())
        return std::nullopt;
    return UserDefaults::SetAside{object.value(QLatin1String("file")).toString(),
                                  object.value(QLatin1String("keptAs")).toString(),
                                  object.value(QLatin1String("fromLastGoodCopy")).toBool()};
}

void writeNote(const QString& filePath, const UserDefaults::SetAside& record)
{
    const QJsonObject object{{QLatin1String("file"), record.file},
                             {QLatin1String("keptAs"), record.keptAs},
                             {QLatin1String("fromLastGoodCopy"), record.fromLastGoodCopy}};
    writeWhole(notePath(filePath), QJsonDocument(object).toJson(QJsonDocument::Indented));
}

} // namespace

// The lock every read and write of the file is made under: an exclusive lock on
// "<file>.lock", which the system lets go when the descriptor closes, also when the
// process ends without letting go itself. A lock file that is no regular file is set
// aside and a new one made; where none can be made (a folder that cannot be written),
// there is no lock, and nothing can be written there either.
class UserDefaults::WriteLock {
public:
    WriteLock(const QString& filePath, const Notice& notice)
    {
        const QString path = lockPath(filePath);
        const QByteArray name = QFile::encodeName(path);
        for (int attempt = 0; attempt < 2 && m_fd < 0; ++attempt) {
            const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                                  0600);
            struct stat info {};
            if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
                m_fd = fd;
                break;
            }
            if (fd >= 0)
                ::close(fd);
            // Only something that is there and no regular file is set aside.
            if (::lstat(name.constData(), &info) != 0 || S_ISREG(info.st_mode))
                break;
            const std::optional<QString> aside = setAsideFile(path);
            if (!aside)
                break;
            notice(QStringLiteral("The settings lock file %1 could not be used (%2), so it was kept as %3.")
                       .arg(path, notRegularText(), *aside));
        }
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~WriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int m_fd = -1;
};

struct UserDefaults::Loaded {
    QVariantMap values;
    bool writable = true;
    std::optional<SetAside> setAside;
};

UserDefaults::UserDefaults(const QString& filePath, Notice notice)
    : m_path(filePath),
      m_notice(notice ? std::move(notice) : [](const QString& sentence) { qWarning("%s", qPrintable(sentence)); })
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    const WriteLock lock(m_path, m_notice);
    adopt(load(true));
}

QString UserDefaults::lastGoodPath(const QString& filePath)
{
    return filePath + QStringLiteral(".last-good");
}

QString UserDefaults::lockPath(const QString& filePath)
{
    return filePath + QStringLiteral(".lock");
}

UserDefaults::Loaded UserDefaults::load(bool atStart)
{
    const FileRead file = readFile(m_path);
    QString why = file.why;
    if (file.kind == FileRead::Missing)
        return {QVariantMap(), true, readNote(m_path)};
    if (file.kind == FileRead::Read) {
        if (std::optional<QVariantMap> values = parse(file.bytes)) {
            keepLastGoodCopy(file.bytes);
            return {std::move(*values), true, readNote(m_path)};
        }
    }

    // The file cannot be read: it is set aside, never written over, and the settings
    // come from its last good copy, else from what this instance had read.
    std::optional<SetAside> earlier;
    bool writable = true;
    QVariantMap known;
    {
        const std::lock_guard guard(m_mutex);
        earlier = m_setAside;
        writable = m_writable;
        known = m_values;
    }
    const std::optional<QString> aside = setAsideFile(m_path);
    QVariantMap values;
    bool fromCopy = false;
    if (!aside && !writable && earlier) {
        // Still neither readable nor set aside: what this instance holds stands in, as before.
        values = known;
        fromCopy = earlier->fromLastGoodCopy;
    } else {
        const QString copyPath = lastGoodPath(m_path);
        const FileRead copy = readFile(copyPath);
        if (copy.kind == FileRead::Read && !copy.bytes.trimmed().isEmpty()) {
            if (std::optional<QVariantMap> good = parse(copy.bytes)) {
                values = std::move(*good);
                fromCopy = true;
            }
        } else if (copy.kind == FileRead::Unreadable && copy.why == notRegularText()) {
            if (const std::optional<QString> copyAside = setAsideFile(copyPath))
                m_notice(QStringLiteral("The last good copy of the settings, %1, could not be read (%2), so it was kept as %3.")
                             .arg(copyPath, copy.why, *copyAside));
        }
        if (!fromCopy && !atStart)
            values = known;
    }

    const SetAside record{m_path, aside.value_or(QString()), fromCopy};
    const bool said = earlier == record;
    const QString problem = unreadableText(m_path, why);
    if (!aside) {
        if (!said) {
            m_notice(problem
                     + (fromCopy ? QStringLiteral(" nor set aside, so the settings were read from its last good copy, %1; "
                                                  "changes to them are not saved.")
                                       .arg(lastGoodPath(m_path))
                                 : atStart ? QStringLiteral(" nor set aside; the settings start from their defaults, and "
                                                            "changes to them are not saved.")
                                           : QStringLiteral(" nor set aside; the settings Brimvel had read stay, and changes "
                                                            "to them are not saved.")));
        }
        writeNote(m_path, record);
        return {std::move(values), false, record};
    }
    const QByteArray bytes = serialize(values);
    if (writeWhole(m_path, bytes))
        keepLastGoodCopy(bytes);
    writeNote(m_path, record);
    if (fromCopy) {
        m_notice(problem + QStringLiteral(", so it was kept as %1 and the settings were read from its last good copy, %2.")
                               .arg(*aside, lastGoodPath(m_path)));
    } else if (atStart) {
        m_notice(problem + QStringLiteral(", so it was kept as %1; there is no good copy of it, so the settings start from "
                                          "their defaults.")
                               .arg(*aside));
    } else {
        m_notice(problem + QStringLiteral(", so it was kept as %1 and the settings Brimvel had read were written anew.")
                               .arg(*aside));
    }
    return {std::move(values), true, record};
}

void UserDefaults::adopt(Loaded loaded)
{
    std::vector<std::function<void()>> observers;
    {
        const std::lock_guard guard(m_mutex);
        m_values = std::move(loaded.values);
        m_writable = loaded.writable;
        if (m_setAside != loaded.setAside) {
            m_setAside = std::move(loaded.setAside);
            for (const auto& [number, observer] : m_observers)
                observers.push_back(observer);
        }
    }
    for (const std::function<void()>& observer : observers)
        observer();
}

void UserDefaults::write(const std::function<bool(QVariantMap& values)>& change)
{
    const WriteLock lock(m_path, m_notice);
    Loaded loaded = load(false);
    if (!change(loaded.values)) {
        adopt(std::move(loaded));
        return;
    }
    std::function<void()> hook;
    {
        const std::lock_guard guard(m_mutex);
        hook = m_writeHook;
    }
    if (hook)
        hook();
    if (loaded.writable) {
        const QByteArray bytes = serialize(loaded.values);
        if (writeWhole(m_path, bytes))
            keepLastGoodCopy(bytes);
    }
    adopt(std::move(loaded));
}

void UserDefaults::keepLastGoodCopy(const QByteArray& bytes)
{
    if (bytes.trimmed().isEmpty())
        return;
    const QString copy = lastGoodPath(m_path);
    const FileRead current = readFile(copy);
    if (current.kind == FileRead::Read && current.bytes == bytes)
        return;
    if (current.kind == FileRead::Unreadable && current.why == notRegularText()) {
        if (const std::optional<QString> aside = setAsideFile(copy))
            m_notice(QStringLiteral("The last good copy of the settings, %1, could not be read (%2), so it was kept as %3.")
                         .arg(copy, current.why, *aside));
    }
    writeWhole(copy, bytes);  // a copy that cannot be written keeps the older one
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::standardFilePath()
{
    const QString overridePath = qEnvironmentVariable("BRIMVEL_DEFAULTS_FILE");
    if (!overridePath.isEmpty())
        return overridePath;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/brimvel/defaults.json");
}

namespace {

UserDefaults::Notice& standardNotice()
{
    static UserDefaults::Notice notice;
    return notice;
}

} // namespace

void UserDefaults::setStandardNotice(Notice notice)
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

bool UserDefaults::boolValue(const QString& key) const
{
    const QVariant value = object(key);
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
    write([&](QVariantMap& values) {
        const auto found = values.constFind(key);
        if (found != values.cend() && sameStored(*found, value))
            return false;
        values.insert(key, value);
        return true;
    });
}

void UserDefaults::remove(const QString& key)
{
    write([&](QVariantMap& values) { return values.remove(key) > 0; });
}

QVariant UserDefaults::update(const QString& key, const std::function<QVariant(const QVariant& stored)>& change)
{
    write([&](QVariantMap& values) {
        const QVariant stored = values.value(key);
        const QVariant next = change(stored);
        if (!next.isValid())
            return values.remove(key) > 0;
        if (stored.isValid() && sameStored(stored, next))
            return false;
        values.insert(key, next);
        return true;
    });
    return object(key);
}

QStringList UserDefaults::keys() const
{
    const std::lock_guard guard(m_mutex);
    return m_values.keys();
}

void UserDefaults::reload()
{
    const WriteLock lock(m_path, m_notice);
    adopt(load(false));
}

std::optional<UserDefaults::SetAside> UserDefaults::setAside() const
{
    const std::lock_guard guard(m_mutex);
    return m_setAside;
}

void UserDefaults::dismissSetAside()
{
    const WriteLock lock(m_path, m_notice);
    ::unlink(QFile::encodeName(notePath(m_path)).constData());
    Loaded loaded = load(false);
    // A file that still cannot be set aside is said again at once.
    adopt(std::move(loaded));
}

int UserDefaults::observeSetAside(std::function<void()> observer)
{
    const std::lock_guard guard(m_mutex);
    const int number = m_nextObserver++;
    m_observers.emplace_back(number, std::move(observer));
    return number;
}

void UserDefaults::stopObserving(int observer)
{
    const std::lock_guard guard(m_mutex);
    std::erase_if(m_observers, [observer](const auto& entry) { return entry.first == observer; });
}

void UserDefaults::setWriteHook(std::function<void()> hook)
{
    const std::lock_guard guard(m_mutex);
    m_writeHook = std::move(hook);
}
