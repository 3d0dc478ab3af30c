/*
 * Holds scan results in a hash by content digest and keeps them in a JSON file through the nested
 * File store. Lookups and counts call loadOnce before they take m_lock; store only takes the lock
 * and numbers the new result in m_fresh. When the file is read, adoptRead merges it beneath the
 * fresh results; for writing, replayed encodes a copy of the entries, and committed drops the
 * fresh marks that have reached the disk. m_clock orders entries by use, so trim can drop those
 * unused for longest.
 */
#include "protection/signatures/SignatureScanCache.h"

#include "platform/StoreEngine.h"
#include "protection/signatures/JsonStoreFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <utility>
#include <vector>

// The cache's file as a store of the engine: the operations are the results stored since
// the last save, all of them already among the entries held.
class SignatureScanCache::File : public FileStore {
public:
    File(SignatureScanCache& cache, const QString& path)
        : FileStore(JsonStoreFile::options(path, QStringLiteral("the signature scan results"), qint64(1) << 30, nullptr,
                                           true)),
          m_cache(cache)
    {
        // Read at first use; what the last quit lost is said at the start all the same.
        sayMarkedAtStart();
        enlist();
    }
    // Called here and not left to the base class, because virtual calls made from the base
    // destructor would no longer reach the overrides below.
    ~File() override { retire(); }

    void loadNow() { load(); }

private:
    // Merges the file's entries into those held. Decoding comes before any change, so bytes that
    // cannot be decoded return false and leave the cache as it was.
    bool adoptRead(const QByteArray& bytes) override
    {
        const std::optional<QList<Entry>> decoded = decode(bytes);
        if (!decoded)
            return false;
        const std::lock_guard guard(m_cache.m_lock);
        // What the file holds, save what was found anew here since the last save.
        for (const Entry& entry : *decoded) {
            // The clock moves up to the highest time read, so the next use gets a higher one: with
            // 7 held and 12 in the file, the next is 13.
            m_cache.m_clock = std::max(m_cache.m_clock, entry.t);
            if (!m_cache.m_fresh.contains(entry.h))
                m_cache.m_entries.insert(entry.h, entry);
        }
        m_cache.trimIfOver();
        return true;
    }

    // The count is not needed, since the stores are already in m_entries. The lock covers just the
    // copying; lookups need not wait for the trimming and encoding of the copy.
    QByteArray replayed(std::size_t) override
    {
        QHash<QString, Entry> entries;
        int limit = 0;
        {
            const std::lock_guard guard(m_cache.m_lock);
            entries = m_cache.m_entries;
            limit = m_cache.m_limit;
        }
        trim(entries, limit);
        return encode(entries);
    }

    // Marks the next count stores as saved. A content keeps the number of its latest store, so
    // with 2 saved and a count of 2, marks 3 and 4 go, while a content stored again as number 5
    // stays fresh.
    void committed(std::size_t count) override
    {
        const std::lock_guard guard(m_cache.m_lock);
        m_cache.m_saved += count;
        const quint64 saved = m_cache.m_saved;
        m_cache.m_fresh.removeIf([saved](const QHash<QString, quint64>::iterator& it) { return it.value() <= saved; });
    }

    std::size_t operationCount() const override
    {
        const std::lock_guard guard(m_cache.m_lock);
        return std::size_t(m_cache.m_stores - m_cache.m_saved);
    }

    SignatureScanCache& m_cache;
};

SignatureScanCache::SignatureScanCache(QString filePath, int limit)
    : m_limit(limit), m_file(std::make_unique<File>(*this, filePath))
{
}

// Defined here because unique_ptr needs the complete File to delete it. As the last member, m_file
// is destroyed first, while the lock and entries it uses are still alive.
SignatureScanCache::~SignatureScanCache() = default;

// All or nothing: one bad entry or match rejects the whole file. A time of 1.5 fails because
// toInteger then gives its default 0, which differs from 1.5.
std::optional<QList<SignatureScanCache::Entry>> SignatureScanCache::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()
        || !document.object().value(QStringLiteral("entries")).isArray())
        return std::nullopt;
    QList<Entry> decoded;
    for (const QJsonValue& value : document.object().value(QStringLiteral("entries")).toArray()) {
        const QJsonObject object = value.toObject();
        const QJsonValue h = object.value(QStringLiteral("h"));
        const QJsonValue k = object.value(QStringLiteral("k"));
        const QJsonValue m = object.value(QStringLiteral("m"));
        const QJsonValue t = object.value(QStringLiteral("t"));
        // "t" must be a whole number.
        if (!value.isObject() || !h.isString() || !k.isString() || !m.isArray() || !t.isDouble()
            || t.toDouble() != static_cast<double>(t.toInteger()))
            return std::nullopt;
        Entry entry{h.toString(), k.toString(), {}, t.toInteger()};
        for (const QJsonValue& match : m.toArray()) {
            const std::optional<SignatureMatch> decodedMatch =
                match.isObject() ? fromJson<SignatureMatch>(match.toObject()) : std::nullopt;
            if (!decodedMatch)
                return std::nullopt;
            entry.m.append(*decodedMatch);
        }
        decoded.append(std::move(entry));
    }
    return decoded;
}

QByteArray SignatureScanCache::encode(const QHash<QString, Entry>& entries)
{
    QJsonArray array;
    for (const Entry& entry : entries) {
        QJsonArray matches;
        for (const SignatureMatch& match : entry.m)
            matches.append(toJson(match));
        array.append(QJsonObject{{QStringLiteral("h"), entry.h},
                                 {QStringLiteral("k"), entry.k},
                                 {QStringLiteral("m"), matches},
                                 {QStringLiteral("t"), entry.t}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("entries"), array}}).toJson(QJsonDocument::Compact);
}

void SignatureScanCache::loadOnce()
{
    // Never under the cache's lock: a save under way holds the file's and takes this one.
    std::call_once(m_loadOnce, [this] { m_file->loadNow(); });
}

void SignatureScanCache::trimIfOver()
{
    trim(m_entries, m_limit);
}

// Does nothing up to the limit; past it, cuts to trimTarget so that the next store need not trim
// again. With a limit of 50000, 50001 entries lose the 5001 oldest and 45000 stay. A limit below
// trimTarget is itself the number kept.
void SignatureScanCache::trim(QHash<QString, Entry>& entries, int limit)
{
    if (entries.size() <= limit)
        return;
    std::vector<std::pair<qint64, QString>> order;
    order.reserve(static_cast<size_t>(entries.size()));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        order.emplace_back(it->t, it.key());
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const int keep = std::min(trimTarget, limit);
    const size_t remove = order.size() - static_cast<size_t>(keep);
    for (size_t i = 0; i < remove; ++i)
        entries.remove(order[i].second);
}

// An entry under another key counts as absent but is not removed here. A hit renews the entry's
// time but is no store, so it adds nothing to operationCount.
std::optional<QList<SignatureMatch>> SignatureScanCache::lookup(const QString& sha256, const QString& rulesKey)
{
    loadOnce();
    const std::lock_guard guard(m_lock);
    auto it = m_entries.find(sha256);
    if (it == m_entries.end() || it->k != rulesKey)
        return std::nullopt;
    it->t = ++m_clock;
    return it->m;
}

void SignatureScanCache::store(const QString& sha256, const QString& rulesKey, const QList<SignatureMatch>& matches)
{
    // Nothing is read for it: the file's entries, whenever they are read, never replace a
    // result stored here since, and the save reads the file under its lock.
    const std::lock_guard guard(m_lock);
    m_entries.insert(sha256, Entry{sha256, rulesKey, matches, ++m_clock});
    m_fresh.insert(sha256, ++m_stores);
    trimIfOver();
}

int SignatureScanCache::checkedCount(const QString& rulesKey)
{
    loadOnce();
    const std::lock_guard guard(m_lock);
    int count = 0;
    for (const Entry& entry : std::as_const(m_entries))
        count += entry.k == rulesKey ? 1 : 0;
    return count;
}

int SignatureScanCache::size()
{
    loadOnce();
    const std::lock_guard guard(m_lock);
    return static_cast<int>(m_entries.size());
}

void SignatureScanCache::save()
{
    m_file->saveSoon();
}
