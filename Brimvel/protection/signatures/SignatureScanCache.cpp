#include "protection/signatures/SignatureScanCache.h"

#include "platform/FileIdentity.h"
#include "platform/StoreEngine.h"
#include "protection/signatures/JsonStoreFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <utility>
#include <vector>

SignatureScanCache::SignatureScanCache(QString filePath, int limit) : m_filePath(std::move(filePath)), m_limit(limit)
{
}

std::optional<QList<SignatureScanCache::Entry>> SignatureScanCache::readEntries(const QString& path, bool& failed)
{
    // A file that cannot be opened or read now (out of descriptors) is no broken file.
    const StoreRead read = StoreFiles::read(path, qint64(1) << 30);
    failed = read.kind == StoreRead::failed || read.kind == StoreRead::missing;
    if (read.kind != StoreRead::read)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(read.bytes, &error);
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

void SignatureScanCache::loadIfNeeded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    // By the path's own bytes: the cache lies in the home, whose name need not be UTF-8.
    if (!FileIdentity::ofTarget(m_filePath))
        return;
    const std::optional<FileIdentity> read = FileIdentity::ofTarget(m_filePath);
    bool failed = false;
    const std::optional<QList<Entry>> decoded = readEntries(m_filePath, failed);
    if (failed) {
        m_loaded = false;  // read again at the next use
        return;
    }
    if (!decoded) {
        JsonStoreFile::moveAside(m_filePath);
        return;
    }
    m_file = read;
    for (const Entry& entry : *decoded) {
        m_clock = std::max(m_clock, entry.t);
        m_entries.insert(entry.h, entry);
    }
    trimIfOver();
}

void SignatureScanCache::trimIfOver()
{
    trim(m_entries, m_limit);
}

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

std::optional<QList<SignatureMatch>> SignatureScanCache::lookup(const QString& sha256, const QString& rulesKey)
{
    std::lock_guard guard(m_lock);
    loadIfNeeded();
    auto it = m_entries.find(sha256);
    if (it == m_entries.end() || it->k != rulesKey)
        return std::nullopt;
    it->t = ++m_clock;
    return it->m;
}

void SignatureScanCache::store(const QString& sha256, const QString& rulesKey, const QList<SignatureMatch>& matches)
{
    std::lock_guard guard(m_lock);
    loadIfNeeded();
    m_entries.insert(sha256, Entry{sha256, rulesKey, matches, ++m_clock});
    m_fresh.insert(sha256);
    m_dirty = true;
    trimIfOver();
}

int SignatureScanCache::checkedCount(const QString& rulesKey)
{
    std::lock_guard guard(m_lock);
    loadIfNeeded();
    int count = 0;
    for (const Entry& entry : std::as_const(m_entries))
        count += entry.k == rulesKey ? 1 : 0;
    return count;
}

int SignatureScanCache::size()
{
    std::lock_guard guard(m_lock);
    loadIfNeeded();
    return static_cast<int>(m_entries.size());
}

void SignatureScanCache::save()
{
    QHash<QString, Entry> entries;
    QSet<QString> fresh;
    std::optional<FileIdentity> seen;
    {
        std::lock_guard guard(m_lock);
        if (!m_dirty)
            return;
        m_dirty = false;
        entries = m_entries;
        fresh = std::exchange(m_fresh, {});
        seen = m_file;
    }
    // Under the cache's lock, on what the file holds now: another copy of the program (or
    // the driver) may have stored results since this one last read or wrote it. Its
    // results stay, save those this one found anew since.
    qint64 clock = 0;
    bool readFailed = false;
    bool written = JsonStoreFile::writeMerged(
        m_filePath, QStringLiteral("the signature scan results"), [&]() -> std::optional<QByteArray> {
            const std::optional<FileIdentity> current = FileIdentity::ofTarget(m_filePath);
            if (current && current != seen) {
                bool failed = false;
                if (const std::optional<QList<Entry>> stored = readEntries(m_filePath, failed)) {
                    for (const Entry& entry : *stored) {
                        if (!fresh.contains(entry.h))
                            entries.insert(entry.h, entry);
                    }
                } else if (failed && FileIdentity::ofTarget(m_filePath)) {
                    readFailed = true;  // not written over what could not be read
                    return std::nullopt;
                } else if (!failed) {
                    JsonStoreFile::moveAside(m_filePath);
                }
            }
            for (const Entry& entry : std::as_const(entries))
                clock = std::max(clock, entry.t);
            trim(entries, m_limit);
            QJsonArray array;
            for (const Entry& entry : std::as_const(entries)) {
                QJsonArray matches;
                for (const SignatureMatch& match : entry.m)
                    matches.append(toJson(match));
                array.append(QJsonObject{{QStringLiteral("h"), entry.h},
                                         {QStringLiteral("k"), entry.k},
                                         {QStringLiteral("m"), matches},
                                         {QStringLiteral("t"), entry.t}});
            }
            return QJsonDocument(QJsonObject{{QStringLiteral("entries"), array}}).toJson(QJsonDocument::Compact);
        });
    written = written && !readFailed;
    std::lock_guard guard(m_lock);
    if (!written) {
        m_dirty = true;
        m_fresh.unite(fresh);
        return;
    }
    m_file = FileIdentity::ofTarget(m_filePath);
    m_clock = std::max(m_clock, clock);
    // What the file holds now, save what was stored here while it was written.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (!m_fresh.contains(it.key()))
            m_entries.insert(it.key(), it.value());
    }
    trimIfOver();
}
