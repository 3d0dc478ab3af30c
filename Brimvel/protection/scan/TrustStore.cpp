#include "protection/scan/TrustStore.h"

#include "protection/signatures/JsonStoreFile.h"
#include "shared/RootedPaths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

// The largest store file that is read.
constexpr qint64 maxStoreBytes = 64 << 20;

// The file's JSON array; an empty array for a missing file; absent when the file exists
// but is no readable regular file holding a JSON array.
std::optional<QJsonArray> readArray(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QJsonArray();
    const std::optional<QByteArray> bytes = RootedPaths::readRegularFile(path, maxStoreBytes);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array();
}

std::optional<QList<TrustedItem>> itemsOf(const QJsonArray& array)
{
    QList<TrustedItem> items;
    for (const QJsonValue& value : array) {
        const std::optional<TrustedItem> item = value.isObject() ? fromJson<TrustedItem>(value.toObject())
                                                                 : std::nullopt;
        if (!item)
            return std::nullopt;
        items.append(*item);
    }
    return items;
}

std::optional<QStringList> hostsOf(const QJsonArray& array)
{
    QStringList hosts;
    for (const QJsonValue& value : array) {
        if (!value.isString())
            return std::nullopt;
        hosts.append(value.toString());
    }
    return hosts;
}

// A failed write leaves the file as it was and is written to the operation log; the
// list in memory keeps its value.
void writeArray(const QString& path, const QJsonArray& array, const QString& what)
{
    JsonStoreFile::writeAtomically(path, QJsonDocument(array).toJson(QJsonDocument::Compact), what);
}

} // namespace

TrustStore& TrustStore::shared()
{
    static TrustStore store(defaultFileURL());
    return store;
}

QString TrustStore::defaultFileURL(const PathRoots& roots)
{
    return roots.applicationSupport() + u"/trusted.json"_s;
}

TrustStore::TrustStore(const QString& fileURL, const std::optional<QString>& hostsFileURL)
    : m_fileURL(fileURL),
      m_hostsFileURL(hostsFileURL.value_or(QFileInfo(fileURL).path() + u"/trusted-hosts.json"_s))
{
    const std::optional<QJsonArray> itemsArray = readArray(m_fileURL);
    const std::optional<QList<TrustedItem>> items = itemsArray ? itemsOf(*itemsArray) : std::nullopt;
    if (items)
        m_items = *items;
    else
        JsonStoreFile::moveAside(m_fileURL);  // "trusted.json.unreadable"
    const std::optional<QJsonArray> hostsArray = readArray(m_hostsFileURL);
    const std::optional<QStringList> hosts = hostsArray ? hostsOf(*hostsArray) : std::nullopt;
    if (hosts)
        m_trustedHosts = *hosts;
    else
        JsonStoreFile::moveAside(m_hostsFileURL);
}

QList<TrustedItem> TrustStore::readItems(const QString& fileURL)
{
    const std::optional<QJsonArray> array = readArray(fileURL);
    return array ? itemsOf(*array).value_or(QList<TrustedItem>()) : QList<TrustedItem>();
}

QStringList TrustStore::readHosts(const QString& hostsFileURL)
{
    const std::optional<QJsonArray> array = readArray(hostsFileURL);
    return array ? hostsOf(*array).value_or(QStringList()) : QStringList();
}

void TrustStore::trust(const ProtectionFinding& finding, const QString& displayName)
{
    m_items.removeIf([&finding](const TrustedItem& item) { return item.id == finding.id(); });
    m_items.append(TrustedItem{finding.id(), finding.contentHash(), displayName});
    writeItems();
}

void TrustStore::stopTrusting(const QString& id)
{
    m_items.removeIf([&id](const TrustedItem& item) { return item.id == id; });
    writeItems();
}

void TrustStore::trustHost(const QString& host)
{
    const QString lower = host.toLower();
    if (m_trustedHosts.contains(lower))
        return;
    m_trustedHosts.append(lower);
    writeHosts();
}

void TrustStore::stopTrustingHost(const QString& host)
{
    m_trustedHosts.removeAll(host.toLower());
    writeHosts();
}

bool TrustStore::isTrusted(const ProtectionFinding& finding, const QList<TrustedItem>& items)
{
    return std::any_of(items.cbegin(), items.cend(), [&finding](const TrustedItem& item) {
        return item.id == finding.id() && item.contentHash == finding.contentHash();
    });
}

void TrustStore::writeItems() const
{
    QJsonArray array;
    for (const TrustedItem& item : m_items)
        array.append(toJson(item));
    writeArray(m_fileURL, array, QStringLiteral("the trusted items"));
}

void TrustStore::writeHosts() const
{
    writeArray(m_hostsFileURL, QJsonArray::fromStringList(m_trustedHosts), QStringLiteral("the trusted download hosts"));
}
