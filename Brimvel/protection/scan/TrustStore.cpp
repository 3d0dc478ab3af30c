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

QJsonArray itemsArray(const QList<TrustedItem>& items)
{
    QJsonArray array;
    for (const TrustedItem& item : items)
        array.append(toJson(item));
    return array;
}

QJsonArray hostsArray(const QStringList& hosts)
{
    return QJsonArray::fromStringList(hosts);
}

// Makes the change on the list as the file holds it now, read again under the store's
// lock, so that what another copy of the program wrote meanwhile stays; a file that
// cannot be read then is moved aside, and the change goes on the list as this store knew
// it, as it does when the file is gone. A failed write leaves the file as it was and is written to the operation log; the
// list in memory has the change all the same. Returns the list changed.
template <typename List>
List changed(const QString& path, const QString& what, const List& known,
             std::optional<List> (*decode)(const QJsonArray&), QJsonArray (*encode)(const List&),
             const std::function<void(List&)>& change)
{
    std::optional<List> result;
    JsonStoreFile::writeMerged(path, what, [&]() -> std::optional<QByteArray> {
        const QFileInfo file(path);
        if (!file.exists() && !file.isSymLink()) {
            result = known;  // gone meanwhile: written anew from what this store knew
        } else {
            const std::optional<QJsonArray> array = readArray(path);
            std::optional<List> stored = array ? decode(*array) : std::nullopt;
            if (!stored)
                JsonStoreFile::moveAside(path);
            result = stored.value_or(known);
        }
        change(*result);
        return QJsonDocument(encode(*result)).toJson(QJsonDocument::Compact);
    });
    if (!result) {  // the folder could not be made: nothing was read
        result = known;
        change(*result);
    }
    return *result;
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
    changeItems([&finding, &displayName](QList<TrustedItem>& items) {
        items.removeIf([&finding](const TrustedItem& item) { return item.id == finding.id(); });
        items.append(TrustedItem{finding.id(), finding.contentHash(), displayName});
    });
}

void TrustStore::stopTrusting(const QString& id)
{
    changeItems([&id](QList<TrustedItem>& items) {
        items.removeIf([&id](const TrustedItem& item) { return item.id == id; });
    });
}

void TrustStore::trustHost(const QString& host)
{
    const QString lower = host.toLower();
    if (m_trustedHosts.contains(lower))
        return;
    changeHosts([&lower](QStringList& hosts) {
        if (!hosts.contains(lower))
            hosts.append(lower);
    });
}

void TrustStore::stopTrustingHost(const QString& host)
{
    const QString lower = host.toLower();
    changeHosts([&lower](QStringList& hosts) { hosts.removeAll(lower); });
}

bool TrustStore::isTrusted(const ProtectionFinding& finding, const QList<TrustedItem>& items)
{
    return std::any_of(items.cbegin(), items.cend(), [&finding](const TrustedItem& item) {
        return item.id == finding.id() && item.contentHash == finding.contentHash();
    });
}

void TrustStore::changeItems(const std::function<void(QList<TrustedItem>&)>& change)
{
    m_items = changed<QList<TrustedItem>>(m_fileURL, QStringLiteral("the trusted items"), m_items, itemsOf, itemsArray,
                                          change);
}

void TrustStore::changeHosts(const std::function<void(QStringList&)>& change)
{
    m_trustedHosts = changed<QStringList>(m_hostsFileURL, QStringLiteral("the trusted download hosts"), m_trustedHosts,
                                          hostsOf, hostsArray, change);
}
