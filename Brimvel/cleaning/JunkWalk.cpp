#include "cleaning/JunkWalk.h"

#include "cleaning/JunkPaths.h"
#include "shared/ThreadSlots.h"
#include "platform/DirWalker.h"
#include "platform/PathText.h"
#include "shared/PackageFolders.h"
#include "shared/PrivacySkip.h"
#include "shared/ProtectedPaths.h"

#include <QFile>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <optional>
#include <unordered_map>

namespace JunkWalk {

namespace {

constexpr quint64 kFlushEvery = 256;

enum class Verdict { skip, exclude, package, enter, count, ignore };

// A folder's tag (DirWalker::Item::setTag) when nothing in it needs testing against the
// protected paths; every other folder, the root too, has tag 0.
constexpr quint64 kNoneProtectedIn = 1;

// The text of a walked entry's path, made on the first ask and kept for the entry.
class LazyPath {
public:
    explicit LazyPath(const DirWalker::Item& item) : m_item(item) {}
    const QString& operator()()
    {
        if (!m_text)
            m_text = QFile::decodeName(QByteArray::fromRawData(m_item.path().data(), m_item.path().size()));
        return *m_text;
    }

private:
    const DirWalker::Item& m_item;
    std::optional<QString> m_text;
};

// What every walk of one root needs to judge an entry, worked out once.
class Judge {
public:
    Judge(const QString& root, const Rules& rules)
        : m_rules(rules), m_whitelist(entriesFor(root, rules.whitelist)), m_protected(m_whitelist)
    {
        for (const QString& own : JunkPaths::ownFolders()) {
            if (JunkPaths::isUnder(own, root))
                m_own.insert(own);
        }
        m_rootIsMedia = m_isMediaLibrary(root);
        m_rootIsAppleMedia = rules.skipAppleMediaCaches && PrivacySkip::isAppleMediaCache(root);
    }

    bool rootLeftOut() const { return m_rootIsAppleMedia; }
    const QStringList& whitelist() const { return m_whitelist; }

    // Most entries are judged by their name and type alone; the path's text is made only
    // for the tests that need it.
    Verdict judge(const DirWalker::Item& item, LazyPath& path, QString* fragment) const
    {
        const QByteArrayView name = item.name();
        if (name.startsWith('.'))
            return Verdict::skip;
        if (item.parentTag() != kNoneProtectedIn && m_protected.matches(item.path()))
            return Verdict::exclude;
        if (!m_own.isEmpty() && item.isDirectory() && m_own.contains(path()))
            return Verdict::exclude;
        if (!m_rootIsMedia && (item.isDirectory() || endsWithLibrary(name)) && m_isMediaLibrary(path()))
            return Verdict::exclude;
        for (const QString& candidate : m_rules.runningFragments) {
            if (path().contains(candidate, Qt::CaseInsensitive)) {
                *fragment = candidate;
                return Verdict::exclude;
            }
        }
        if (m_rules.skipAppleMediaCaches && isAppleMediaCacheName(name))
            return Verdict::skip;
        if (item.isDirectory()) {
            if (!m_rules.prunedFolders.isEmpty() && m_rules.prunedFolders.contains(path()))
                return Verdict::skip;
            return PackageFolders::isPackage(PathText::lastComponent(path())) ? Verdict::package : Verdict::enter;
        }
        return item.isFile() ? Verdict::count : Verdict::ignore;
    }

    // The tag of a folder the walk enters: kNoneProtectedIn when no protected path can
    // begin the path of anything in it, so its entries are not tested. The walk tests a
    // folder before it enters it, so no protected path begins the folder's own path (or its
    // entries are not tested either): one that begins an entry's begins with the folder's
    // path and "/".
    quint64 folderTag(const DirWalker::Item& folder) const
    {
        return folder.parentTag() == kNoneProtectedIn || !m_protected.mayMatchIn(folder.path()) ? kNoneProtectedIn : 0;
    }

    // A protected path inside a package keeps the package from being taken whole.
    bool holdsProtected(const QString& path) const { return JunkPaths::holdsAnyOf(path, m_whitelist); }

private:
    // Only entries that can match an entry below the root are worth testing.
    static QStringList entriesFor(const QString& root, const QStringList& whitelist)
    {
        QStringList entries;
        for (const QString& entry : whitelist) {
            if (!entry.isEmpty() && (entry.startsWith(root) || root.startsWith(entry)))
                entries.append(entry);
        }
        return entries;
    }

    static bool endsWithLibrary(QByteArrayView name)
    {
        // "library" in any case; a name with other bytes is left to the full test.
        if (name.size() < 7)
            return false;
        for (const char c : name) {
            if (uchar(c) >= 0x80)
                return true;
        }
        return QLatin1StringView(name.last(7)).compare(QLatin1StringView("library"), Qt::CaseInsensitive) == 0;
    }

    // The names PrivacySkip::isAppleMediaCache looks for; the folders above the entry
    // were tested when they were met, and the root once, above.
    static bool isAppleMediaCacheName(QByteArrayView name)
    {
        static const QStringView prefixes[] = {u"com.apple.music", u"com.apple.amp", u"com.apple.tv",
                                               u"com.apple.applemediaservices"};
        bool ascii = true;
        for (const char c : name)
            ascii = ascii && uchar(c) < 0x80;
        if (!ascii) {
            const QString text = QString::fromUtf8(name);
            return std::any_of(std::begin(prefixes), std::end(prefixes),
                               [&](QStringView prefix) { return text.startsWith(prefix, Qt::CaseInsensitive); });
        }
        const QLatin1StringView latin(name);
        return std::any_of(std::begin(prefixes), std::end(prefixes),
                           [&](QStringView prefix) { return latin.startsWith(prefix, Qt::CaseInsensitive); });
    }

    const Rules& m_rules;
    const PrivacySkip::MediaLibraryTest m_isMediaLibrary;
    const QStringList m_whitelist;
    const ProtectedPaths::TextPrefixes m_protected;  // the whitelist's test, on a path's bytes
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
    DirWalker::walkItems(
        path,
        [&bytes](DirWalker::Item& item) {
            if (item.isFile()) {
                if (const DirWalker::Attributes* attributes = item.attributes())
                    bytes += attributes->allocatedBytes;
            }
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
    int entries = 0;            // met directly in the root
    QList<QByteArray> unread;   // entries directly in the root whose listing failed

    void add(QByteArrayView path, qsizetype rootLength, quint64 bytes)
    {
        total += bytes;
        const qsizetype start = rootLength + 1;
        const qsizetype slash = path.indexOf('/', start);
        const QByteArray child =
            QByteArray::fromRawData(path.data() + start, (slash < 0 ? path.size() : slash) - start);
        if (!lastCounter || child != lastChild) {
            lastChild = QByteArray(child.constData(), child.size());
            lastCounter = &byChild[lastChild];
        }
        *lastCounter += bytes;
    }
    void meet(QByteArrayView path, const DirWalker::Attributes& attributes, qsizetype rootLength)
    {
        identities.emplace(path.sliced(rootLength + 1).toByteArray(), std::pair{attributes.identity, attributes.mode});
    }
};

struct CollectSlot {
    CleanupItems items;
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

    std::atomic<int> rootError = 0;
    const DirWalker::Summary summary = DirWalker::walkItems(
        root,
        [&](DirWalker::Item& item) {
            if (item.depth() == 0)
                return DirWalker::Action::Continue;
            if (item.depth() == 1)
                ++perThread.local().entries;
            LazyPath path(item);
            QString fragment;
            const Verdict verdict = judge.judge(item, path, &fragment);
            switch (verdict) {
            case Verdict::skip:
            case Verdict::ignore:
                break;
            case Verdict::exclude: {
                SizingSlot& slot = perThread.local();
                slot.excluded.append(path());
                if (!fragment.isEmpty())
                    slot.fragments.append(fragment);
                return DirWalker::Action::SkipChildren;
            }
            case Verdict::package:
            case Verdict::count:
            case Verdict::enter: {
                const DirWalker::Attributes* attributes = item.attributes();
                if (!attributes)
                    return DirWalker::Action::SkipChildren;
                SizingSlot& slot = perThread.local();
                if (item.depth() == 1)
                    slot.meet(item.path(), *attributes, rootLength);
                if (verdict == Verdict::enter) {
                    item.setTag(judge.folderTag(item));
                    return DirWalker::Action::Continue;
                }
                const quint64 bytes = verdict == Verdict::count ? attributes->allocatedBytes
                                      : judge.holdsProtected(path())  ? 0
                                                                      : packageBytes(path());
                slot.add(item.path(), rootLength, bytes);
                slot.tally.add(bytes, rules.counters);
                return verdict == Verdict::count ? DirWalker::Action::Continue : DirWalker::Action::SkipChildren;
            }
            }
            return verdict == Verdict::skip ? DirWalker::Action::SkipChildren : DirWalker::Action::Continue;
        },
        walkOptions(rules),
        [&](const DirWalker::FolderError& error) {
            // The root's own listing, or that of an entry directly in it.
            if (error.depth == 0)
                rootError.store(error.error);
            else if (error.depth == 1)
                perThread.local().unread.append(QFile::encodeName(PathText::lastComponent(error.path).toString()));
        });

    Sizing sizing;
    sizing.root = rootBytes;
    sizing.expired = summary.outcome == DirWalker::Outcome::Cancelled;
    sizing.rootError = summary.outcome == DirWalker::Outcome::RootUnreadable ? summary.rootError : rootError.load();
    QList<QByteArray> unread;
    std::unordered_map<QByteArray, quint64> children;
    std::unordered_map<QByteArray, std::pair<FileIdentity, quint32>> identities;
    for (const auto& slot : perThread.all()) {
        sizing.total += slot->total;
        for (const auto& [name, bytes] : slot->byChild)
            children[name] += bytes;
        identities.insert(slot->identities.begin(), slot->identities.end());
        sizing.excluded += slot->excluded;
        sizing.entries += slot->entries;
        unread += slot->unread;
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
    for (const QByteArray& name : std::as_const(unread)) {
        if (children.find(name) == children.end() || children.at(name) == 0)
            ++sizing.unreadable;
    }
    // Protected paths under the root that the walk did not meet (hidden ones, those in
    // packages) must keep the root from being taken whole all the same.
    const QString prefix = root + u'/';
    for (const QString& entry : judge.whitelist()) {
        if (entry.startsWith(prefix) && !sizing.excluded.contains(entry) && JunkPaths::existsAt(entry))
            sizing.excluded.append(entry);
    }
    return sizing;
}

bool collect(const QString& rawRoot, const Rules& rules, CleanupItems& items)
{
    const QString root = PathText::withoutTrailingSlashes(rawRoot);
    const Judge judge(root, rules);
    if (judge.rootLeftOut())
        return true;
    const QByteArray rootBytes = RemovalTarget::rootBytes(root);
    ThreadSlots<CollectSlot> perThread;
    const auto found = [&rootBytes, &rules, &perThread](const DirWalker::Item& item,
                                                        const DirWalker::Attributes& attributes, quint64 bytes) {
        CollectSlot& slot = perThread.local();
        slot.items.appendWalked(rootBytes, QByteArrayView(item.path().data(), item.path().size()), attributes.identity,
                                attributes.mode, bytes);
        slot.tally.add(bytes, rules.counters);
    };

    const DirWalker::Summary summary = DirWalker::walkItems(
        root,
        [&](DirWalker::Item& item) {
            if (item.depth() == 0)
                return DirWalker::Action::Continue;
            LazyPath path(item);
            QString fragment;
            switch (judge.judge(item, path, &fragment)) {
            case Verdict::skip:
            case Verdict::exclude:
                return DirWalker::Action::SkipChildren;
            case Verdict::package: {
                if (judge.holdsProtected(path()))
                    return DirWalker::Action::SkipChildren;
                const DirWalker::Attributes* attributes = item.attributes();
                const quint64 bytes = attributes ? packageBytes(path()) : 0;
                if (bytes > 0)
                    found(item, *attributes, bytes);
                return DirWalker::Action::SkipChildren;
            }
            case Verdict::count: {
                const DirWalker::Attributes* attributes = item.attributes();
                if (attributes && attributes->allocatedBytes > 0)
                    found(item, *attributes, attributes->allocatedBytes);
                return DirWalker::Action::Continue;
            }
            case Verdict::enter:
                item.setTag(judge.folderTag(item));
                break;
            case Verdict::ignore:
                break;
            }
            return DirWalker::Action::Continue;
        },
        walkOptions(rules));

    // Each thread's list grows in place; the longest becomes the result when there is
    // none yet, and the others are moved onto it.
    std::vector<std::unique_ptr<CollectSlot>>& threads = perThread.all();
    std::sort(threads.begin(), threads.end(), [](const auto& a, const auto& b) { return a->items.size() > b->items.size(); });
    for (const auto& slot : threads) {
        slot->tally.flush(rules.counters);
        items.append(slot->items);
        slot->items = {};
    }
    return summary.outcome != DirWalker::Outcome::RootUnreadable;
}

} // namespace JunkWalk
