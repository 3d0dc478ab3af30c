/*
 * Keeps two lists, trusted findings and trusted download hosts, each as a JSON array in its own
 * file behind its own store. The helpers at the top turn bytes into lists and back and describe
 * the difference between two lists; itemsFormat() and hostsFormat() bundle them for the stores. A
 * change travels as a function to the store, which applies it to the file's list, and the member
 * list is then read back from the store. The static readers use the same decoders but go past the
 * stores, so they work without a TrustStore.
 */
#include "protection/scan/TrustStore.h"

#include "platform/StoreFiles.h"
#include "protection/signatures/JsonStoreFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

// The largest store file that is read.
constexpr qint64 maxStoreBytes = 64 << 20;

std::optional<QJsonArray> arrayOf(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON is not enough: `{}` parses without an error but is refused here, while `[]` gives
    // an empty array, which is a list and not a failure.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array();
}

// The file's JSON array: an empty array for a missing file, or for one that holds no JSON
// array (the store sets such a file aside and starts empty); nothing when it cannot be read
// now, with why.
std::optional<QJsonArray> readArray(const QString& path, QString* why)
{
    const StoreRead read = StoreFiles::read(path, maxStoreBytes);
    // One handler runs for each outcome of the read. Each spells out its return type because an
    // array and std::nullopt would otherwise deduce different types.
    return read.answer([](StoreRead::Missing) -> std::optional<QJsonArray> { return QJsonArray(); },
                       [](const StoreRead::Bytes& file) -> std::optional<QJsonArray> {
                           return arrayOf(file.bytes).value_or(QJsonArray());
                       },
                       [why](const StoreRead::Unreadable& file) -> std::optional<QJsonArray> {
                           // An unusable file counts as an empty list, like a missing one. Only
                           // the remaining case reaches `why`, so the caller's string stays
                           // untouched whenever an array is returned.
                           if (file.unusable())
                               return QJsonArray();
                           if (why)
                               *why = file.why;
                           return std::nullopt;
                       });
}

// All or nothing: one element that is no object, or that does not convert, refuses the whole
// array. `[good, 5]` gives nothing rather than one item, since a list read in part and saved again
// would drop the rest.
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

// Follows the same rule as itemsOf(): a single element that is not a string refuses the array,
// while an empty array gives an empty list.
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

// An element as the file holds it.
QJsonValue elementJson(const TrustedItem& item)
{
    // The two overloads let changesBetween() and heldIn() be written once for both kinds of list.
    return toJson(item);
}

QJsonValue elementJson(const QString& host)
{
    return host;
}

// What a list not on disk adds to the one on disk and takes from it, in the words given,
// for the mark of a quit that could not save it: each with the element as the file holds
// it ("added" or "removed"), so that the next start can tell whether a list holds it since.
template <typename Element, typename Name>
QJsonArray changesBetween(const QList<Element>& onDisk, const QList<Element>& current, Name name,
                          const QString& added, const QString& removed)
{
    QJsonArray changes;
    // Two passes, one in each direction, and order does not count. With [a, b] on disk and [b, c]
    // now, the first pass records c as added, the second records a as removed, and b leaves no
    // entry.
    for (const Element& element : current) {
        if (!onDisk.contains(element))
            changes.append(QJsonObject{{u"text"_s, added.arg(name(element))}, {u"added"_s, elementJson(element)}});
    }
    for (const Element& element : onDisk) {
        if (!current.contains(element))
            changes.append(
                QJsonObject{{u"text"_s, removed.arg(name(element))}, {u"removed"_s, elementJson(element)}});
    }
    return changes;
}

// Whether the list holds a change that changesBetween() described: the element it added is
// in it, or the one it removed is not. A change that names no element is not judged held.
template <typename Element>
bool heldIn(const QList<Element>& list, const QJsonObject& change)
{
    // Compares in JSON form because the change carries its element as JSON; each list element is
    // converted by the same elementJson() that wrote it.
    const auto listed = [&list](const QJsonValue& element) {
        return std::any_of(list.cbegin(), list.cend(),
                           [&element](const Element& each) { return elementJson(each) == element; });
    };
    if (change.contains(u"added"_s))
        return listed(change.value(u"added"_s));
    if (change.contains(u"removed"_s))
        return !listed(change.value(u"removed"_s));
    return false;
}

// The four functions are, in order: decode the file's bytes, encode the list, describe what is not
// on disk, and tell whether a described change is held. Decoder and encoder must stay in step, or
// the store could not read back what it saved.
Store<QList<TrustedItem>>::Format itemsFormat()
{
    return {[](const QByteArray& bytes) -> std::optional<QList<TrustedItem>> {
                const std::optional<QJsonArray> array = arrayOf(bytes);
                // Nothing here means that the content is no list of items; an empty array still
                // gives an empty list.
                return array ? itemsOf(*array) : std::nullopt;
            },
            [](const QList<TrustedItem>& items) {
                QJsonArray array;
                for (const TrustedItem& item : items)
                    array.append(toJson(item));
                return QJsonDocument(array).toJson(QJsonDocument::Compact);
            },
            [](const QList<TrustedItem>& onDisk, const QList<TrustedItem>& current) {
                return changesBetween(onDisk, current, [](const TrustedItem& item) { return item.displayName; },
                                      QCoreApplication::translate("TrustStore", "trusting “%1”"),
                                      QCoreApplication::translate("TrustStore", "no longer trusting “%1”"));
            },
            heldIn<TrustedItem>};
}

Store<QStringList>::Format hostsFormat()
{
    return {[](const QByteArray& bytes) -> std::optional<QStringList> {
                const std::optional<QJsonArray> array = arrayOf(bytes);
                return array ? hostsOf(*array) : std::nullopt;
            },
            [](const QStringList& hosts) {
                return QJsonDocument(QJsonArray::fromStringList(hosts)).toJson(QJsonDocument::Compact);
            },
            [](const QStringList& onDisk, const QStringList& current) {
                // A host is its own display name, so the name function returns it unchanged.
                return changesBetween(onDisk, current, [](const QString& host) { return host; },
                                      QCoreApplication::translate("TrustStore", "trusting the download host %1"),
                                      QCoreApplication::translate("TrustStore", "no longer trusting the download host %1"));
            },
            heldIn<QString>};
}

} // namespace

// The static local is built once, on the first call, so the default path is worked out then and
// not again.
TrustStore& TrustStore::shared()
{
    static TrustStore store(defaultFileURL());
    return store;
}

QString TrustStore::defaultFileURL(const PathRoots& roots)
{
    return roots.applicationSupport() + u"/trusted.json"_s;
}

// Members are initialised in the order the class declares them. Both paths are declared before the
// stores, which matters because the stores' options are built from them. Without a hosts file,
// "/a/trusted.json" leads to "/a/trusted-hosts.json".
TrustStore::TrustStore(const QString& fileURL, const std::optional<QString>& hostsFileURL)
    : m_fileURL(fileURL),
      m_hostsFileURL(hostsFileURL.value_or(QFileInfo(fileURL).path() + u"/trusted-hosts.json"_s)),
      m_itemsStore(JsonStoreFile::options(m_fileURL, u"the trusted items"_s, maxStoreBytes), itemsFormat()),
      m_hostsStore(JsonStoreFile::options(m_hostsFileURL, u"the trusted download hosts"_s, maxStoreBytes),
                   hostsFormat())
{
    // Either list is left without a value if its file cannot be read yet; the handlers below fill
    // it in later.
    m_items = m_itemsStore.read();
    m_trustedHosts = m_hostsStore.read();
    // A retry that read or saved a file brings in what it holds, with what other copies
    // wrote meanwhile.
    m_itemsStore.onChange = [this] { m_items = m_itemsStore.read(); };
    // Both handlers hold `this`, so they are valid only while the object stays at the address
    // where it was built.
    m_hostsStore.onChange = [this] { m_trustedHosts = m_hostsStore.read(); };
}

std::optional<QList<TrustedItem>> TrustStore::readItems(const QString& fileURL, QString* why)
{
    const std::optional<QJsonArray> array = readArray(fileURL, why);
    if (!array)
        return std::nullopt;
    // Nothing is returned only when the read itself failed, above. An array with an element that
    // is no item ends as an empty list.
    return itemsOf(*array).value_or(QList<TrustedItem>());
}

std::optional<QStringList> TrustStore::readHosts(const QString& hostsFileURL, QString* why)
{
    const std::optional<QJsonArray> array = readArray(hostsFileURL, why);
    if (!array)
        return std::nullopt;
    return hostsOf(*array).value_or(QStringList());
}

std::optional<TrustedLists> TrustStore::lists() const
{
    // One list alone is not handed out, so a caller cannot mistake an unread file for an empty
    // list.
    if (!m_items || !m_trustedHosts)
        return std::nullopt;
    return TrustedLists{*m_items, *m_trustedHosts};
}

// Tests the same two members as lists(), so the result is empty exactly when lists() has a value.
QStringList TrustStore::unreadFiles() const
{
    QStringList files;
    if (!m_items)
        files.append(m_fileURL);
    if (!m_trustedHosts)
        files.append(m_hostsFileURL);
    return files;
}

void TrustStore::trust(const ProtectionFinding& finding, const QString& displayName)
{
    // The id and hash are taken now and captured by value, since the change may be made again
    // after `finding` is gone.
    const TrustedItem trusted{finding.id(), finding.contentHash(), displayName};
    changeItems([trusted](QList<TrustedItem>& items) {
        // Removing before appending keeps one item per id and makes a repeated run give the same
        // list. An item trusted again moves to the end.
        items.removeIf([&trusted](const TrustedItem& item) { return item.id == trusted.id; });
        items.append(trusted);
    });
}

void TrustStore::stopTrusting(const QString& id)
{
    // Removes by id alone, whatever content hash was recorded; an id that is not listed leaves the
    // list as it is.
    changeItems([id](QList<TrustedItem>& items) {
        items.removeIf([&id](const TrustedItem& item) { return item.id == id; });
    });
}

void TrustStore::trustHost(const QString& host)
{
    const QString lower = host.toLower();
    // A shortcut that applies only once the list was read. While it is unread, the change still
    // goes to the store.
    if (m_trustedHosts && m_trustedHosts->contains(lower))
        return;
    changeHosts([lower](QStringList& hosts) {
        // Checked again because this runs on the file's list, to which another copy may have added
        // the host meanwhile.
        if (!hosts.contains(lower))
            hosts.append(lower);
    });
}

void TrustStore::stopTrustingHost(const QString& host)
{
    const QString lower = host.toLower();
    // There is no shortcut here: the file may hold a host that the list in memory does not show
    // yet.
    changeHosts([lower](QStringList& hosts) { hosts.removeAll(lower); });
}

bool TrustStore::isTrusted(const ProtectionFinding& finding, const QList<TrustedItem>& items)
{
    // Uses nothing but its arguments, which is what lets a scan on another thread call it with a
    // copy of the items.
    return std::any_of(items.cbegin(), items.cend(), [&finding](const TrustedItem& item) {
        return item.id == finding.id() && item.contentHash == finding.contentHash();
    });
}

// The change may run more than once, on lists that differ from m_items, so it must own what it
// captures and bear repeating.
void TrustStore::changeItems(std::function<void(QList<TrustedItem>&)> change)
{
    m_itemsStore.change(std::move(change));
    // Reading back, instead of applying the change to m_items directly, also brings in what other
    // copies wrote.
    m_items = m_itemsStore.read();
}

void TrustStore::changeHosts(std::function<void(QStringList&)> change)
{
    m_hostsStore.change(std::move(change));
    m_trustedHosts = m_hostsStore.read();
}
