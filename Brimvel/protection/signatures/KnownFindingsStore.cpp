/*
 * Keeps a map from the key of a finding to the hash of its source, and decides with it what to
 * announce. evaluate() changes nothing itself: from a scan and a map it works out the new findings
 * and the next map, which update() can store. Edits go through change(), which hands them to the
 * store and then refreshes m_known, the copy that the early exits compare against. The formats of
 * key() and sourceHash() are part of the stored data: if they change, findings already recorded
 * look new.
 */
#include "protection/signatures/KnownFindingsStore.h"

#include "platform/PathRoots.h"
#include "protection/signatures/JsonStoreFile.h"
#include "shared/DisplayText.h"
#include "shared/Sha256.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace {

QString h(const QString& text)
{
    return Sha256::hexOfText(text);
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives an empty string.
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString lastComponent(const QString& path)
{
    return path.section(u'/', -1);
}

} // namespace

namespace {

using Known = KnownFindingsStore::Known;

// The map and flag the bytes hold; absent when they cannot be decoded.
std::optional<Known> decode(const QByteArray& bytes)
{
    QJsonParseError error;
    // object() is empty for a document that is no object, so calling it before the checks is
    // harmless.
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject object = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject()
        || !object.value(QStringLiteral("known")).isObject() || !object.value(QStringLiteral("seeded")).isBool())
        return std::nullopt;
    Known stored;
    const QJsonObject map = object.value(QStringLiteral("known")).toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // One value of the wrong type refuses the whole map; skipping just that entry would lose a
        // key, and its finding would count as new again.
        if (!it.value().isString())
            return std::nullopt;
        stored.keys.insert(it.key(), it.value().toString());
    }
    stored.seeded = object.value(QStringLiteral("seeded")).toBool();
    return stored;
}

// Writes the two members that decode() requires, "known" as an object of strings and "seeded" as a
// boolean; the two functions have to change together.
QByteArray encode(const Known& stored)
{
    QJsonObject known;
    for (auto it = stored.keys.cbegin(); it != stored.keys.cend(); ++it)
        known.insert(it.key(), it.value());
    const QJsonObject object{{QStringLiteral("known"), known}, {QStringLiteral("seeded"), stored.seeded}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// m_filePath is declared before m_store and so is ready when the options read it. The limit 64 <<
// 20 is 67,108,864 bytes. The callback holds `this`, so the object must stay at its address for as
// long as the store can call it.
KnownFindingsStore::KnownFindingsStore(QString filePath)
    : m_filePath(std::move(filePath)),
      m_store(JsonStoreFile::options(m_filePath, QStringLiteral("the findings the watch for threats announced"),
                                     64 << 20, nullptr, true),
              Store<Known>::Format{decode, encode})
{
    adopt();
    m_store.onChange = [this] { adopt(); };
}

KnownFindingsStore& KnownFindingsStore::shared()
{
    // Built on the first call, with the roots current at that moment; a later change of the roots
    // does not move the file.
    static KnownFindingsStore store(PathRoots::current().applicationSupport() + QStringLiteral("/protection-known.json"));
    return store;
}

void KnownFindingsStore::adopt()
{
    m_known = m_store.read();
}

void KnownFindingsStore::change(std::function<void(QHash<QString, QString>& known, bool& seeded)> change)
{
    // Made on the map as the file holds it at each save, read again under the store's
    // lock, so that what another copy of the program remembered meanwhile stays.
    m_store.change([change = std::move(change)](Known& stored) { change(stored.keys, stored.seeded); });
    // Refreshed at once, so that the next update() works out its differences from a map that
    // includes this change.
    adopt();
}

void KnownFindingsStore::update(const QHash<QString, QString>& known, bool seeded)
{
    // Without a map that was read there is nothing to take differences from, and an unchanged map
    // and flag cause no save.
    if (!m_known || (known == m_known->keys && seeded == m_known->seeded))
        return;
    // What this store changed of the map it knew, made on the map as it is stored now.
    const QHash<QString, QString> before = m_known->keys;
    // The lambda owns copies of both maps, as it can run after this method has returned. Example:
    // this store knew A and B and is given B and C, while the file meanwhile holds A, B and D. A
    // is removed, C is inserted and D, unknown here, stays, which leaves B, C and D.
    change([before, known, seeded](QHash<QString, QString>& stored, bool& storedSeeded) {
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!known.contains(it.key()))
                stored.remove(it.key());
        }
        for (auto it = known.cbegin(); it != known.cend(); ++it) {
            // value() gives an empty string for a missing key, so contains() is needed to notice a
            // new key whose value is empty.
            if (before.value(it.key()) != it.value() || !before.contains(it.key()))
                stored.insert(it.key(), it.value());
        }
        // The flag only rises: passing false does not undo a first scan that is already recorded.
        storedSeeded = storedSeeded || seeded;
    });
}

void KnownFindingsStore::remember(const QStringList& keys)
{
    // An empty list also ends here, once the map was read. Before that the change is handed over
    // in any case, since what is missing is not known.
    if (m_known && std::all_of(keys.cbegin(), keys.cend(),
                               [this](const QString& key) { return m_known->keys.contains(key); }))
        return;
    change([keys](QHash<QString, QString>& known, bool&) {
        for (const QString& key : keys) {
            // A key already there keeps its source hash. New ones get the hash that sourceHash()
            // gives a file finding.
            if (!known.contains(key))
                known.insert(key, h(QStringLiteral("file")));
        }
    });
}

// Once the key is gone, evaluate() treats the finding as new when a later scan meets it again.
void KnownFindingsStore::forget(const ProtectionFinding& finding)
{
    const QString forgotten = key(finding);
    if (m_known && !m_known->keys.contains(forgotten))
        return;
    change([forgotten](QHash<QString, QString>& known, bool&) { known.remove(forgotten); });
}

// Launch items, shell lines and crontab lines are keyed by place and content, so edited content
// makes a new key. A file is keyed by its content hash alone: the same bytes in two folders share
// one key and are announced once. evaluate() relies on the "f:" prefix and on "history:", so a new
// kind of key must not start with either by accident.
QString KnownFindingsStore::key(const ProtectionFinding& finding)
{
    const ProtectionSource& source = finding.source();
    if (const auto* item = source.as<ProtectionSource::LaunchItem>())
        return QStringLiteral("k:") + h(item->item.plistPath + u'|' + finding.contentHash());
    if (const auto* line = source.as<ProtectionSource::ShellLine>())
        return QStringLiteral("k:") + h(line->path + u'|' + finding.contentHash());
    if (source.as<ProtectionSource::CronLine>())
        return QStringLiteral("k:") + h(QStringLiteral("crontab|") + finding.contentHash());
    if (const auto* file = source.as<ProtectionSource::File>())
        return QStringLiteral("f:") + file->sha256;
    return finding.id();  // history commands and processes
}

// The value stored beside a key, which evaluate() compares with the hashes of the unreadable
// paths. A launch item counts under its folder, not its own property list, so one unreadable
// folder covers all the items recorded from it.
QString KnownFindingsStore::sourceHash(const ProtectionFinding& finding)
{
    const ProtectionSource& source = finding.source();
    if (const auto* item = source.as<ProtectionSource::LaunchItem>())
        return h(folderOf(item->item.plistPath));
    if (const auto* line = source.as<ProtectionSource::ShellLine>())
        return h(line->path);
    if (source.as<ProtectionSource::CronLine>())
        return h(QStringLiteral("crontab"));
    if (const auto* history = source.as<ProtectionSource::HistoryCommand>())
        return h(history->path);
    if (source.as<ProtectionSource::Process>())
        return h(QStringLiteral("process"));
    return h(QStringLiteral("file"));
}

NewFindings KnownFindingsStore::evaluate(const WatchScan& scan, const QHash<QString, QString>& known, bool seeded,
                                         ScanScope scope)
{
    NewFindings result;
    // Trusted findings are recorded too. Once this map is stored, a finding that loses its trust
    // later is not announced, unless forget() removed its key.
    for (const WatchScan::Flagged& flagged : scan.findings)
        result.known.insert(key(flagged.finding), sourceHash(flagged.finding));
    // The first scan only records what is there: nothing is announced, and entries of the map
    // passed in are not carried over.
    if (!seeded)
        return result;
    QSet<QString> unreadableSources;
    // Hashed the same way as in sourceHash(), or the comparison with the stored values would never
    // match.
    for (const QString& path : scan.unreadable)
        unreadableSources.insert(h(path));
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        if (result.known.contains(it.key()))
            continue;
        // Decides about keys this scan did not find. File keys always stay; a history scan says
        // nothing about the other kinds, so those stay; and keys of a source that could not be
        // read stay, as their absence proves nothing. Others are dropped: a launch item missing
        // from a full scan that could read its folder leaves the map, and is announced as new if
        // it returns.
        const bool carry = it.key().startsWith(QLatin1String("f:")) ||
                           (scope == ScanScope::historyOnly && !it.key().startsWith(QLatin1String("history:"))) ||
                           (!unreadableSources.isEmpty() && unreadableSources.contains(it.value()));
        if (carry)
            result.known.insert(it.key(), it.value());
    }
    // One announcement per key, also when two findings of one scan share it.
    QSet<QString> announced;
    for (const WatchScan::Flagged& flagged : scan.findings) {
        if (flagged.trusted)
            continue;
        const QString findingKey = key(flagged.finding);
        if (known.contains(findingKey) || announced.contains(findingKey))
            continue;
        announced.insert(findingKey);
        result.anyNew = true;
        if (flagged.finding.level() == ProtectionLevel::dangerous)
            result.dangerous.append(flagged.finding);
    }
    return result;
}

QString KnownFindingsStore::displayPath(const QString& path, const QString& home)
{
    return DisplayText::path(path, PathRoots{home, PathRoots::current().root, QString()});
}

QString KnownFindingsStore::notificationBody(const QList<ProtectionFinding>& findings, const QString& home)
{
    // An empty list takes this branch as well, so front() below has exactly one finding to return.
    if (findings.size() != 1)
        return DisplayText::counted(findings.size(), QStringLiteral("Brimvel found %1 new dangerous item"),
                                    QStringLiteral("Brimvel found %1 new dangerous items"));
    const ProtectionFinding& finding = findings.front();
    const ProtectionSource& source = finding.source();
    if (const auto* item = source.as<ProtectionSource::LaunchItem>())
        return QStringLiteral("A dangerous startup item appeared: ") + item->item.label;
    if (const auto* line = source.as<ProtectionSource::ShellLine>())
        return QStringLiteral("A dangerous line was added to ") + displayPath(line->path, home);
    if (source.as<ProtectionSource::CronLine>())
        return QStringLiteral("A dangerous line was added to your crontab");
    if (source.as<ProtectionSource::HistoryCommand>())
        return QStringLiteral("A command that downloaded and ran code was pasted into Terminal");
    if (source.as<ProtectionSource::Process>()) {
        // The order matters for a process that matches both rules: the sentence about the fake
        // window wins.
        if (finding.rules().contains(ProtectionRule::d5))
            return QStringLiteral("A program is asking for your password in a fake window");
        if (finding.rules().contains(ProtectionRule::d6))
            return QStringLiteral("A program is reading the key to your browser passwords");
        return QStringLiteral("A command that downloads and runs code is running now");
    }
    // What gets this far is taken to be a file and is used without a check, so a new kind of
    // source needs its own branch above.
    const auto* file = source.as<ProtectionSource::File>();
    const std::optional<QString> folder = file->origin.folderName();
    // An origin without a folder name falls back to the path of the file's folder, written for
    // display.
    const QString place = folder ? *folder : displayPath(folderOf(file->path), home);
    return QStringLiteral("Known malware found: ") + lastComponent(file->path) + QStringLiteral(" in ") + place;
}
