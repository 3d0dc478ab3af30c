#include "protection/signatures/SignatureScanCache.h"

#include "protection/signatures/JsonStoreFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

SignatureScanCache::SignatureScanCache(QString filePath, int limit) : m_filePath(std::move(filePath)), m_limit(limit)
{
}

void SignatureScanCache::loadIfNeeded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (!QFileInfo::exists(m_filePath))
        return;
    QFile file(m_filePath);
    bool ok = file.open(QIODevice::ReadOnly);
    QList<Entry> decoded;
    if (ok) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        ok = error.error == QJsonParseError::NoError && document.isObject() &&
             document.object().value(QStringLiteral("entries")).isArray();
        if (ok) {
            for (const QJsonValue& value : document.object().value(QStringLiteral("entries")).toArray()) {
                const QJsonObject object = value.toObject();
                const QJsonValue h = object.value(QStringLiteral("h"));
                const QJsonValue k = object.value(QStringLiteral("k"));
                const QJsonValue m = object.value(QStringLiteral("m"));
                const QJsonValue t = object.value(QStringLiteral("t"));
                // "t" must be a whole number.
                if (!value.isObject() || !h.isString() || !k.isString() || !m.isArray() || !t.isDouble() ||
                    t.toDouble() != static_cast<double>(t.toInteger())) {
                    ok = false;
                    break;
                }
                Entry entry{h.toString(), k.toString(), {}, t.toInteger()};
                for (const QJsonValue& match : m.toArray()) {
                    const std::optional<SignatureMatch> decodedMatch =
                        match.isObject() ? fromJson<SignatureMatch>(match.toObject()) : std::nullopt;
                    if (!decodedMatch) {
                        ok = false;
                        break;
                    }
                    entry.m.append(*decodedMatch);
                }
                if (!ok)
                    break;
                decoded.append(std::move(entry));
            }
        }
    }
    file.close();
    if (!ok) {
        JsonStoreFile::moveAside(m_filePath);
        return;
    }
    for (Entry& entry : decoded) {
        m_clock = std::max(m_clock, entry.t);
        const QString key = entry.h;
        m_entries.insert(key, std::move(entry));
    }
    trimIfOver();
}

void SignatureScanCache::trimIfOver()
{
    if (m_entries.size() <= m_limit)
        return;
    std::vector<std::pair<qint64, QString>> order;
    order.reserve(static_cast<size_t>(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        order.emplace_back(it->t, it.key());
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const int keep = std::min(trimTarget, m_limit);
    const size_t remove = order.size() - static_cast<size_t>(keep);
    for (size_t i = 0; i < remove; ++i)
        m_entries.remove(order[i].second);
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
    QList<Entry> entries;
    {
        std::lock_guard guard(m_lock);
        if (!m_dirty)
            return;
        m_dirty = false;
        entries = m_entries.values();
    }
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
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("entries"), array}}).toJson(QJsonDocument::Compact);
    if (!JsonStoreFile::writeAtomically(m_filePath, bytes, QStringLiteral("the signature scan results"))) {
        std::lock_guard guard(m_lock);
        m_dirty = true;
    }
}
