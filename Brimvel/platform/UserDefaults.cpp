#include "platform/UserDefaults.h"


#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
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

bool readJson(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QVariant value = fromJson(it.value());
        if (value.isValid())
            map.insert(it.key(), value);
    }
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return device.write(bytes) == bytes.size();
}

QSettings::Format jsonFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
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

// Whether the bytes hold settings the defaults can read: nothing but white space, or one
// JSON object.
bool parses(const QByteArray& bytes)
{
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

// The file's bytes; absent when it cannot be opened (or is not there).
std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// True when the file is there but cannot be read, or holds something that is not a JSON
// object: QSettings would read it as empty and then write over it.
bool unreadableFile(const QString& path)
{
    if (!exists(path))
        return false;  // nothing to lose
    const std::optional<QByteArray> bytes = readFile(path);
    return !bytes || !parses(*bytes);
}

// Renames the file to "<name>.unreadable-<UTC time>" beside it, never over an earlier
// one; the new name, or nothing when it could not be renamed.
std::optional<QString> setAside(const QString& path)
{
    const QString stem =
        path + QStringLiteral(".unreadable-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    QString aside = stem;
    for (int counter = 2; exists(aside); ++counter)
        aside = stem + u'-' + QString::number(counter);
    if (!QFile::rename(path, aside))
        return std::nullopt;
    return aside;
}

// Writes the bytes to the path in one step (a new file renamed over the old one).
bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QString unreadableText(const QString& path)
{
    return QStringLiteral("The settings file %1 could not be read").arg(path);
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath, Notice notice)
    : m_notice(notice ? std::move(notice) : [](const QString& sentence) { qWarning("%s", qPrintable(sentence)); })
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    if (unreadableFile(filePath)) {
        const std::optional<QString> aside = setAside(filePath);
        const QString copy = lastGoodPath(filePath);
        const std::optional<QByteArray> good = readFile(copy);
        if (!aside) {
            m_notice(unreadableText(filePath)
                     + QStringLiteral(" nor set aside; the settings start from their defaults."));
        } else if (good && parses(*good) && writeWhole(filePath, *good)) {
            m_notice(unreadableText(filePath)
                     + QStringLiteral(", so it was kept as %1 and the settings were read from its last good copy, %2.")
                           .arg(*aside, copy));
        } else {
            m_notice(unreadableText(filePath)
                     + QStringLiteral(", so it was kept as %1; there is no good copy of it, so the settings start from "
                                      "their defaults.")
                           .arg(*aside));
        }
    }
    openSettings(filePath);
    keepLastGoodCopy();
}

QString UserDefaults::lastGoodPath(const QString& filePath)
{
    return filePath + QStringLiteral(".last-good");
}

void UserDefaults::openSettings(const QString& filePath)
{
    m_settings = std::make_unique<QSettings>(filePath, jsonFormat());
    m_settings->setFallbacksEnabled(false);
}

void UserDefaults::keepLastGoodCopy()
{
    if (m_settings->status() != QSettings::NoError)
        return;
    const QString path = m_settings->fileName();
    const std::optional<QByteArray> bytes = readFile(path);
    if (!bytes || bytes->trimmed().isEmpty() || !parses(*bytes))
        return;
    const QString copy = lastGoodPath(path);
    if (readFile(copy) == bytes)
        return;
    writeWhole(copy, *bytes);  // a copy that cannot be written keeps the older one
}

void UserDefaults::keepUnreadableFileAside()
{
    const QString path = m_settings->fileName();
    if (!unreadableFile(path))
        return;
    // What was last read (and set since) is written again into a new file, so nothing the
    // program knew is lost with the broken one.
    QSettings::SettingsMap known;
    for (const QString& key : m_settings->allKeys())
        known.insert(key, m_settings->value(key));
    const std::optional<QString> aside = setAside(path);
    if (aside) {
        m_notice(unreadableText(path)
                 + QStringLiteral(", so it was kept as %1 and the settings Brimvel had read were written anew.")
                       .arg(*aside));
    } else {
        m_notice(unreadableText(path)
                 + QStringLiteral(" nor set aside; the settings Brimvel had read were written over it."));
    }
    openSettings(path);
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        m_settings->setValue(it.key(), it.value());
    m_settings->sync();
    keepLastGoodCopy();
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
    return m_settings->fileName();
}

QVariant UserDefaults::object(const QString& key) const
{
    return m_settings->value(key);
}

bool UserDefaults::contains(const QString& key) const
{
    return m_settings->contains(key);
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
    // Pick up what another process wrote, then leave the file alone when the key already
    // holds this value: settings are set again on every launch, and rewriting the file
    // each time is work for nothing.
    keepUnreadableFileAside();
    m_settings->sync();
    if (m_settings->contains(key)) {
        const QVariant current = m_settings->value(key);
        if (current.metaType() == value.metaType() && current == value)
            return;
    }
    m_settings->setValue(key, value);
    m_settings->sync();
    keepLastGoodCopy();
}

void UserDefaults::remove(const QString& key)
{
    keepUnreadableFileAside();
    m_settings->remove(key);
    m_settings->sync();
    keepLastGoodCopy();
}

QStringList UserDefaults::keys() const
{
    return m_settings->allKeys();
}

void UserDefaults::reload()
{
    m_settings->sync();
}
