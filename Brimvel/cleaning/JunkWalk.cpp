#include "cleaning/JunkWalk.h"

#include "cleaning/JunkPaths.h"
#include "cleaning/ThreadSlots.h"
#include "platform/DirWalker.h"
#include "platform/PathText.h"
#include "shared/PackageFolders.h"
#include "shared/PrivacySkip.h"
#include "shared/ProtectedPaths.h"

#include <QFile>
#include <QUuid>

#include <algorithm>
#include <unordered_map>

namespace JunkWalk {

namespace {

constexpr quint64 kFlushEvery = 256;

enum class Verdict { skip, exclude, package, enter, count, ignore };

// What every walk of one root needs to judge an entry, worked out once.
class Judge {
public:
    Judge(const QString& root, const Rules& rules) : m_rules(rules)
    {
        // Only entries that can match an entry below this root are worth testing.
        for (const QString& entry : rules.whitelist) {
            if (!entry.isEmpty() && (entry.startsWith(root) || root.startsWith(entry)))
                m_whitelist.append(entry);
        }
        for (const QString& own : JunkPaths::ownFolders()) {
            if (JunkPaths::isUnder(own, root))
                m_own.insert(own);
        }
        m_rootIsMedia = PrivacySkip::isMediaLibraryFolder(root);
        m_rootIsAppleMedia = rules.skipAppleMediaCaches && PrivacySkip::isAppleMediaCache(root);
    }

    bool rootLeftOut() const { return m_rootIsAppleMedia; }
    const QStringList& whitelist() const { return m_whitelist; }

    Verdict judge(const DirWalker::Entry& entry, QString* fragment) const
    {
        const QStringView name = entry.name();
        if (name.startsWith(u'.'))
            return Verdict::skip;
        if (!m_whitelist.isEmpty() && ProtectedPaths::hasTextPrefix(entry.path, m_whitelist))
            return Verdict::exclude;
        if (!m_own.isEmpty() && entry.isDirectory() && m_own.contains(entry.path))
            return Verdict::exclude;
        if (!m_rootIsMedia && (entry.isDirectory() || name.endsWith(u"library", Qt::CaseInsensitive))
            && PrivacySkip::isMediaLibraryFolder(entry.path))
            return Verdict::exclude;
        for (const QString& candidate : m_rules.runningFragments) {
            if (entry.path.contains(candidate, Qt::CaseInsensitive)) {
                *fragment = candidate;
                return Verdict::exclude;
            }
        }
        if (m_rules.skipAppleMediaCaches && isAppleMediaCacheName(name))
            return Verdict::skip;
        if (entry.isDirectory()) {
            if (!m_rules.prunedFolders.isEmpty() && m_rules.prunedFolders.contains(entry.path))
                return Verdict::skip;
            return PackageFolders::isPackage(name) ? Verdict::package : Verdict::enter;
        }
        return entry.isFile() ? Verdict::count : Verdict::ignore;
    }

    // A protected path inside a package keeps the package from being taken whole.
    bool holdsProtected(const QString& path) const { return JunkPaths::holdsAnyOf(path, m_whitelist); }

private:
    // The names PrivacySkip::isAppleMediaCache looks for; the folders above the entry
    // were tested when they were met, and the root once, above.
    static bool isAppleMediaCacheName(QStringView name)
    {
        static const QStringView prefixes[] = {u"com.apple.music", u"com.apple.amp", u"com.apple.tv",
                                               u"com.apple.applemediaservices"};
        return std::any_of(std::begin(prefixes), std::end(prefixes),
                           [&](QStringView prefix) { return name.startsWith(prefix, Qt::CaseInsensitive); });
    }

    const Rules& m_rules;
    QStringList m_whitelist;
    QSet<QString> m_own;
    bool m_rootIsMedia = false;
    bool m_rootIsAppleMedia = false;
};

// Everything in a package folder: the allocated bytes of its regular files.
quint64 packageBytes(const QString& path)
{
    quint64 bytes = 0;
    DirWalker::Options options;
    options.countHardLinksOnce = false;
    DirWalker::walk(
        path,
        [&bytes](const DirWalker::Entry& entry) {
            if (entry.isFile())
                bytes += entry.allocatedBytes;
            return DirWalker::Action::Continue;
        },
        options);
    return bytes;
}

DirWalker::Options walkOptions(const Rules& rules)
{
    DirWalker::Options options;
    options.threads = rules.threads;
    options.countHardLinksOnce = false;
    options.isCancelled = rules.expired;
    return options;
}

// Per-thread progress, handed to the shared counters every few hundred files.
struct Tally {
    quint64 items = 0;
    quint64 bytes = 0;

    void add(quint64 fileBytes, ScanCounters* counters)
    {
        ++items;
        bytes += fileBytes;
        if (counters && items >= kFlushEvery)
            flush(counters);
    }
    void flush(ScanCounters* counters)
    {
        if (counters) {
            counters->items.fetch_add(items, std::memory_order_relaxed);
            counters->bytes.fetch_add(bytes, std::memory_order_relaxed);
        }
        items = 0;
        bytes = 0;
    }
};

struct SizingSlot {
    quint64 total = 0;
    // By the child's name as bytes: two names that show alike stay two children.
    std::unordered_map<QByteArray, quint64> byChild;
    std::unordered_map<QByteArray, std::pair<FileIdentity, quint32>> identities;
    QByteArray lastChild;
    quint64* lastCounter = nullptr;
    QStringList excluded;
    QStringList fragments;
    Tally tally;

    void add(const QByteArray& path, qsizetype rootLength, quint64 bytes)
    {
        total += bytes;
        const qsizetype start = rootLength + 1;
        const qsizetype slash = path.indexOf('/', start);
        const QByteArray child =
            QByteArray::fromRawData(path.constData() + start, (slash < 0 ? path.size() : slash) - start);
        if (!lastCounter || child != lastChild) {
            lastChild = QByteArray(child.constData(), child.size());
            lastCounter = &byChild[lastChild];
        }
        *lastCounter += bytes;
    }
    void meet(const DirWalker::Entry& entry, qsizetype rootLength)
    {
        identities.emplace(entry.pathBytes.mid(rootLength + 1), std::pair{entry.identity, entry.mode});
    }
};

struct CollectSlot {
    std::deque<CleanupItem> items;
    Tally tally;
};

} // namespace

Sizing size(const QString& rawRoot, const Rules& rules)
{
    const QString root = PathText::withoutTrailingSlashes(rawRoot);
    const Judge judge(root, rules);
    const QByteArray rootBytes = RemovalTarget::rootBytes(root);
    const qsizetype rootLength = rootBytes == "/" ? 0 : rootBytes.size();
    ThreadSlots<SizingSlot> perThread;

    const DirWalker::Summary summary = DirWalker::walk(
        root,
        [&](const DirWalker::Entry& entry) {
            if (entry.depth == 0)
                return DirWalker::Action::Continue;
            QString fragment;
            switch (judge.judge(entry, &fragment)) {
            case Verdict::skip:
                return DirWalker::Action::SkipChildren;
            case Verdict::exclude: {
                SizingSlot& slot = perThread.local();
                slot.excluded.append(entry.path);
                if (!fragment.isEmpty())
                    slot.fragments.append(fragment);
                return DirWalker::Action::SkipChildren;
            }
            case Verdict::package: {
                const quint64 bytes = judge.holdsProtected(entry.path) ? 0 : packageBytes(entry.path);
                SizingSlot& slot = perThread.local();
                if (entry.depth == 1)
                    slot.meet(entry, rootLength);
                slot.add(entry.pathBytes, rootLength, bytes);
                slot.tally.add(bytes, rules.counters);
                return DirWalker::Action::SkipChildren;
            }
            case Verdict::count: {
                SizingSlot& slot = perThread.local();
                if (entry.depth == 1)
                    slot.meet(entry, rootLength);
                slot.add(entry.pathBytes, rootLength, entry.allocatedBytes);
                slot.tally.add(entry.allocatedBytes, rules.counters);
                return DirWalker::Action::Continue;
            }
            case Verdict::enter:
                if (entry.depth == 1)
                    perThread.local().meet(entry, rootLength);
                break;
            case Verdict::ignore:
                break;
            }
            return DirWalker::Action::Continue;
        },
        walkOptions(rules));

    Sizing sizing;
    sizing.root = rootBytes;
    sizing.expired = summary.outcome == DirWalker::Outcome::Cancelled;
    std::unordered_map<QByteArray, quint64> children;
    std::unordered_map<QByteArray, std::pair<FileIdentity, quint32>> identities;
    for (const auto& slot : perThread.all()) {
        sizing.total += slot->total;
        for (const auto& [name, bytes] : slot->byChild)
            children[name] += bytes;
        identities.insert(slot->identities.begin(), slot->identities.end());
        sizing.excluded += slot->excluded;
        for (const QString& fragment : std::as_const(slot->fragments)) {
            if (!sizing.matchedFragments.contains(fragment))
                sizing.matchedFragments.append(fragment);
        }
        slot->tally.flush(rules.counters);
    }
    const QString prefixText = root == u"/" ? QString() : root;
    for (const auto& [name, bytes] : children) {
        const auto identity = identities.find(name);
        if (bytes > 0 && identity != identities.end())
            sizing.children.append({prefixText + u'/' + QFile::decodeName(name), name, identity->second.first,
                                    identity->second.second, bytes});
    }
    std::sort(sizing.children.begin(), sizing.children.end(),
              [](const Child& a, const Child& b) { return a.name < b.name; });
    // Protected paths under the root that the walk did not meet (hidden ones, those in
    // packages) must keep the root from being taken whole all the same.
    const QString prefix = root + u'/';
    for (const QString& entry : judge.whitelist()) {
        if (entry.startsWith(prefix) && !sizing.excluded.contains(entry) && JunkPaths::existsAt(entry))
            sizing.excluded.append(entry);
    }
    return sizing;
}

bool collect(const QString& rawRoot, const Rules& rules, std::deque<CleanupItem>& items)
{
    const QString root = PathText::withoutTrailingSlashes(rawRoot);
    const Judge judge(root, rules);
    if (judge.rootLeftOut())
        return true;
    const QByteArray rootBytes = RemovalTarget::rootBytes(root);
    ThreadSlots<CollectSlot> perThread;
    const auto item = [&rootBytes](const DirWalker::Entry& entry, quint64 bytes) {
        return CleanupItem{QUuid::createUuid(), entry.path, bytes,
                           {RemovalPart{RemovalTarget::fromWalk(rootBytes, entry.pathBytes, entry.identity, entry.mode), bytes}}};
    };

    const DirWalker::Summary summary = DirWalker::walk(
        root,
        [&](const DirWalker::Entry& entry) {
            if (entry.depth == 0)
                return DirWalker::Action::Continue;
            QString fragment;
            switch (judge.judge(entry, &fragment)) {
            case Verdict::skip:
            case Verdict::exclude:
                return DirWalker::Action::SkipChildren;
            case Verdict::package: {
                if (judge.holdsProtected(entry.path))
                    return DirWalker::Action::SkipChildren;
                const quint64 bytes = packageBytes(entry.path);
                if (bytes > 0) {
                    CollectSlot& slot = perThread.local();
                    slot.items.push_back(item(entry, bytes));
                    slot.tally.add(bytes, rules.counters);
                }
                return DirWalker::Action::SkipChildren;
            }
            case Verdict::count:
                if (entry.allocatedBytes > 0) {
                    CollectSlot& slot = perThread.local();
                    slot.items.push_back(item(entry, entry.allocatedBytes));
                    slot.tally.add(entry.allocatedBytes, rules.counters);
                }
                return DirWalker::Action::Continue;
            case Verdict::enter:
            case Verdict::ignore:
                break;
            }
            return DirWalker::Action::Continue;
        },
        walkOptions(rules));

    for (const auto& slot : perThread.all()) {
        slot->tally.flush(rules.counters);
        while (!slot->items.empty()) {
            items.push_back(std::move(slot->items.front()));
            slot->items.pop_front();
        }
    }
    return summary.outcome != DirWalker::Outcome::RootUnreadable;
}

} // namespace JunkWalk
