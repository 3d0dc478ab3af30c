/*
 * Scans a folder into a size tree on a worker thread, publishes it as browsable nodes, and moves
 * one confirmed item at a time to the Trash. A scan installs a tree; opening folders then makes
 * nodes from it, and two maps tie tree indexes to those nodes. A move is asked for first, which
 * records the target, and then confirmed, which checks it again before the worker runs. Removals
 * told by a shared notice go through the same path that takes an entry out of the tree, the nodes,
 * the largest-files list and the trail. The coroutines resume after a wait and must recheck that
 * the core still exists and, for scans and openings, that they were not overtaken.
 */
#include "disk/DiskCore.h"

#include "platform/PathRoots.h"
#include "platform/WorkPool.h"
#include "shared/AppSettings.h"
#include "shared/ByteCount.h"
#include "shared/ProtectedPathMatching.h"
#include "shared/RemovalHold.h"
#include "shared/RemovalText.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace {

// Two null nodes count as equal, a null and a non-null one do not; otherwise the ids decide, so
// two objects with the same id are the same node here.
bool sameNode(const FileNodePtr& a, const FileNodePtr& b)
{
    if (!a || !b)
        return !a && !b;
    return a->id() == b->id();
}

// Order matters: the same nodes in another order make the lists differ.
bool sameNodes(const FileNodeList& a, const FileNodeList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameNode(a[i], b[i]))
            return false;
    }
    return true;
}

// The check keeps the file-system root from giving a double slash: "/" and "usr" give "/usr",
// while "/data" and "usr" give "/data/usr".
QString childPath(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The size test keeps "/" itself: "/data//" becomes "/data", "/" stays "/" and an empty path stays
// empty.
QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The node for an entry of the tree, made on a worker thread and handed to `home`.
FileNodePtr makeNode(const QString& name, const QString& path, bool isDirectory, quint64 size, QThread* home)
{
    FileNodePtr node = FileNode::make(name, path, isDirectory);
    node->setSize(size);
    // Qt lets an object be moved only from the thread it lives in, so the worker that made the
    // node must hand it over; the main thread could not fetch it later.
    if (home && node->thread() != home)
        node->moveToThread(home);
    return node;
}

// A free function has no tr(), so the context is named by hand to share the translations of the
// class.
QString crossDeviceSentence(const QString& name)
{
    return QCoreApplication::translate(
               "DiskCore", "“%1” is on a volume without a Trash that Brimvel can use, so it was left in place.")
        .arg(name);
}

// The result line of a move to the Trash, worded as the confirmation asked it.
QString movedSentence(const QString& name, quint64 bytes)
{
    // Sizes are unsigned 64-bit; one above the largest signed value is shown as that value, so
    // that it cannot turn negative in a signed conversion.
    const quint64 shown = std::min<quint64>(bytes, quint64(std::numeric_limits<qint64>::max()));
    // Both values go into one arg() call, which replaces the markers in a single pass: a file
    // named "a%2" keeps its "%2" instead of having the size put there.
    return QCoreApplication::translate("DiskCore", "Moved “%1” (%2) to Trash.").arg(name, ByteCount::fileStyle(shown));
}

} // namespace

// Custom leaves the switch without a default label, so the compiler can still warn when a new
// scope is not handled.
QString DiskScanScopes::rawValue(DiskScanScope scope)
{
    switch (scope) {
    case DiskScanScope::macintoshHD:
        return QStringLiteral("Macintosh HD");
    case DiskScanScope::home:
        return QStringLiteral("Home");
    case DiskScanScope::custom:
        break;
    }
    return QStringLiteral("Custom");
}

// Looks the text up through rawValue, so the two directions cannot drift apart. The match is
// case-sensitive: "Home" gives home, "home" gives nothing. A new scope must be added to this list
// too.
std::optional<DiskScanScope> DiskScanScopes::fromRawValue(const QString& text)
{
    for (DiskScanScope scope : {DiskScanScope::macintoshHD, DiskScanScope::home, DiskScanScope::custom}) {
        if (rawValue(scope) == text)
            return scope;
    }
    return std::nullopt;
}

// A field added to DiskState must be compared here as well, or a change of it alone goes unnoticed
// by whoever compares snapshots.
bool DiskState::operator==(const DiskState& other) const
{
    return scope == other.scope && customPath == other.customPath && sameNode(rootNode, other.rootNode)
           && sameNode(currentNode, other.currentNode) && sameNodes(breadcrumbs, other.breadcrumbs)
           && isScanning == other.isScanning && sameNodes(topLargestFiles, other.topLargestFiles)
           && sameNode(pendingTrash, other.pendingTrash) && showConfirm == other.showConfirm
           && trashError == other.trashError && trashResult == other.trashResult
           && removalHold == other.removalHold && heldNotice == other.heldNotice
           && protectedPass == other.protectedPass;
}

DiskCore::DiskCore(QObject* parent) : DiskCore(Deps{}, parent) {}

// Fills each dependency left empty with its default, so the rest of the class uses them without
// null checks. The pointers are borrowed, not owned, and must outlive the core. The default paths
// are functions, so they are read at each use and not frozen here.
DiskCore::DiskCore(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.remover)
        m_deps.remover = &SystemSafeRemover::shared();
    if (!m_deps.analyze) {
        m_deps.analyze = [](const QString& path, DiskScanProgress* progress) {
            return DiskAnalyzer::scan(path, DiskAnalyzer::Options{}, progress);
        };
    }
    if (!m_deps.homePath)
        m_deps.homePath = [] { return PathRoots::current().home; };
    if (!m_deps.volumePath)
        m_deps.volumePath = [] { return PathRoots::current().system(u"/"); };
    if (!m_deps.notice)
        m_deps.notice = &RemovalNotice::shared();
    if (!m_deps.protectedPaths)
        m_deps.protectedPaths = [] { return AppSettings::shared().protectedPathsNow(); };
    if (!m_deps.hold)
        m_deps.hold = &RemovalHold::shared();
    if (!m_deps.protectedList)
        m_deps.protectedList = [] { return AppSettings::shared().whitelist(); };
    if (!m_deps.protectedNotice)
        m_deps.protectedNotice = &ProtectedPathsNotice::shared();
    // The connections use this core as their context, so Qt drops them when it is destroyed.
    connect(m_deps.notice, &RemovalNotice::itemsRemoved, this, &DiskCore::forgetRemovedPaths);
    connect(m_deps.protectedNotice, &ProtectedPathsNotice::protectedPathsChanged, this,
            [this](const ProtectedCover& cover) {
                // The cover that comes with the signal replaces the kept one; the raised pass
                // number makes the new state differ from the old, although no other field changed.
                m_cover = cover;
                ++m_state.protectedPass;
                notify();
            });
    // The signal tells later changes only, so a hold already in force is read once here.
    m_state.removalHold = m_deps.hold->sentence().value_or(QString());
    connect(m_deps.hold, &RemovalHold::changed, this, [this] {
        const QString held = m_deps.hold->sentence().value_or(QString());
        const QString notice = m_deps.hold->follow(m_state.heldNotice);
        // Both fields are set together with one notification, and a signal that changes neither
        // text stays silent.
        if (held != m_state.removalHold || notice != m_state.heldNotice) {
            m_state.removalHold = held;
            m_state.heldNotice = notice;
            notify();
        }
    });
}

// Groups the removed paths by folder, finds each folder in the tree by walking down from the root,
// then forgets the named entries. With the root "/data", "/data/x/y.txt" is the name "y.txt" in
// folder "x", and "/data/z" is the name "z" in folder "". Paths outside the root, and names the
// tree does not hold, are skipped.
void DiskCore::forgetRemovedPaths(const RemovedItems& removed)
{
    // The walk may already have counted these items, so they are kept and applied again once the
    // new tree is in place.
    if (m_state.isScanning)
        m_removedDuringScan = m_removedDuringScan.joined(removed);
    if (!m_tree)
        return;
    // The closing slash makes the match stop at a folder boundary: with the root "/data", the path
    // "/database/x" must not count as inside.
    QString prefix = m_tree->rootPath();
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    // The removed names by the folder that holds them, relative to the tree's root.
    QHash<QString, QList<QByteArray>> byFolder;
    for (const RemovedItems::Item& item : removed.items()) {
        if (!item.path.startsWith(prefix))
            continue;
        const QString relative = item.path.mid(prefix.size());
        const qsizetype slash = relative.lastIndexOf(u'/');
        // The tree holds names as bytes, so the name is encoded before it is compared.
        byFolder[slash < 0 ? QString() : relative.left(slash)].append(QFile::encodeName(relative.mid(slash + 1)));
    }
    const auto childNamed = [this](quint32 folder, const QByteArray& name) -> quint32 {
        for (const DiskTree::Child& child : m_tree->children(folder)) {
            if (child.name == name)
                return child.index;
        }
        return DiskTree::kNone;
    };
    // The empty path stands for the root and ends the recursion below.
    QHash<QString, quint32> folders{{QString(), m_tree->root()}};
    // Resolves a folder by first resolving its parent: "x/y" asks for "x", which asks for "".
    // Results are remembered, so folders with a common parent look it up once.
    const std::function<quint32(const QString&)> folderAt = [&](const QString& relative) -> quint32 {
        if (const auto known = folders.constFind(relative); known != folders.cend())
            return *known;
        const qsizetype slash = relative.lastIndexOf(u'/');
        const quint32 parent = folderAt(slash < 0 ? QString() : relative.left(slash));
        const quint32 index =
            parent == DiskTree::kNone ? DiskTree::kNone : childNamed(parent, QFile::encodeName(relative.mid(slash + 1)));
        // A folder that was not found is remembered as well, so everything below it fails without
        // another search.
        folders.insert(relative, index);
        return index;
    };
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
        const quint32 folder = folderAt(it.key());
        if (folder == DiskTree::kNone)
            continue;
        // One listing of the folder serves every name removed from it.
        QHash<QByteArray, quint32> children;
        // The indexes are gathered before the first removal of this folder, so the loop below
        // relies on a removal leaving the indexes of other entries unchanged.
        for (const DiskTree::Child& child : m_tree->children(folder))
            children.insert(child.name, child.index);
        for (const QByteArray& name : it.value()) {
            if (const auto found = children.constFind(name); found != children.cend())
                forgetRemoved(*found);
        }
    }
}

DiskCore::~DiskCore()
{
    // A walk still running for this core has no one to hand its tree to.
    if (m_progress)
        m_progress->cancelled = true;
}

DiskState DiskCore::state() const
{
    return m_state;
}

// Runs the handler at once, inside the caller. When a method changes several fields in turn, the
// handler sees the states in between, so the order of the assignments matters.
void DiskCore::notify()
{
    if (onChange)
        onChange();
}

void DiskCore::setScanScope(DiskScanScope scope)
{
    m_state.scope = scope;
    notify();
}

void DiskCore::setCustomPath(const QString& path)
{
    m_state.customPath = path;
    notify();
}

void DiskCore::setShowConfirm(bool show)
{
    m_state.showConfirm = show;
    notify();
}

// The node and its recorded target belong together and are dropped together; only the node is
// published, so one notification is enough.
void DiskCore::clearPendingTrash()
{
    m_state.pendingTrash.reset();
    m_pendingRemoval.reset();
    notify();
}

void DiskCore::clearTrashError()
{
    m_state.trashError.reset();
    notify();
}

// A custom path is returned as it stands, also when it is empty.
QString DiskCore::scanPath() const
{
    switch (m_state.scope) {
    case DiskScanScope::macintoshHD:
        return m_deps.volumePath();
    case DiskScanScope::home:
        return m_deps.homePath();
    case DiskScanScope::custom:
        break;
    }
    return m_state.customPath;
}

// Runs on a worker thread and is static, so it touches no member of the core. An entry in
// `existing` comes back with a null node but keeps its place in the list; adopt() later fills in
// the node made before.
QList<DiskCore::Made> DiskCore::makeChildren(const std::shared_ptr<DiskTree>& tree, quint32 folder,
                                             const QString& folderPath, const QSet<quint32>& existing, QThread* home)
{
    QList<Made> made;
    const QList<DiskTree::Child> children = tree->children(folder);
    made.reserve(children.size());
    for (const DiskTree::Child& child : children) {
        if (existing.contains(child.index)) {
            made.append(Made{child.index, nullptr});
            continue;
        }
        const QString name = QFile::decodeName(child.name);
        made.append(Made{child.index, makeNode(name, childPath(folderPath, name),
                                               child.kind == DiskTree::Kind::Folder, child.size, home)});
    }
    return made;
}

// Makes everything a new tree needs on the worker thread. Without a tree, or when cancelled, it
// returns without a root, which scan() tests for.
DiskCore::ScanResult DiskCore::makeScanResult(const Analyze& analyze, const QString& path,
                                              std::shared_ptr<DiskScanProgress> progress, QThread* home)
{
    ScanResult result;
    result.tree = analyze(path, progress.get());
    if (!result.tree || progress->cancelled)
        return result;
    const DiskTree& tree = *result.tree;
    result.root = makeNode(tree.rootName(), path, true, tree.total(), home);

    const QString rootPath = withoutTrailingSlashes(path);
    // A largest file may lie directly in the root. Its index is passed on as existing, so the
    // folder and the largest-files list share one node instead of getting two with different ids.
    QSet<quint32> largest;
    for (quint32 index : tree.largestFiles(kLargestFiles)) {
        largest.insert(index);
        const QString name = QFile::decodeName(tree.name(index));
        const QString relative = QFile::decodeName(tree.relativePath(index));
        const DiskTree::Node node = tree.node(index);
        result.largest.append(Made{index, makeNode(name, childPath(rootPath, relative), false, node.size, home)});
    }
    result.rootChildren = makeChildren(result.tree, tree.root(), rootPath, largest, home);
    return result;
}

// Registers new nodes in both maps, on the main thread. `m_nodeAt` holds the owning pointer, which
// keeps the raw pointers used as keys in `m_indexOf` valid. An entry with neither a new nor a
// known node is left out of the result.
FileNodeList DiskCore::adopt(const QList<Made>& made)
{
    FileNodeList nodes;
    nodes.reserve(made.size());
    for (const Made& item : made) {
        if (item.node) {
            m_nodeAt.insert(item.index, item.node);
            m_indexOf.insert(item.node.get(), item.index);
            nodes.append(item.node);
        } else if (FileNodePtr existing = m_nodeAt.value(item.index)) {
            nodes.append(existing);
        }
    }
    return nodes;
}

QCoro::Task<> DiskCore::scan()
{
    // The core can be destroyed while the coroutine waits; this pointer then turns null.
    const QPointer<DiskCore> self(this);
    const quint64 generation = ++m_scanGeneration;
    ++m_openGeneration;  // an opening still under way belongs to the tree being replaced
    if (m_progress)
        m_progress->cancelled = true;  // overtaken: its tree would be dropped anyway
    auto progress = std::make_shared<DiskScanProgress>();
    m_progress = progress;
    // The folders of the new tree are resolved anew through their links.
    m_cover.reset();

    m_state.trashError.reset();
    notify();
    m_state.trashResult.reset();
    notify();
    m_state.isScanning = true;
    // Starts empty for this walk; forgetRemovedPaths() fills it while `isScanning` is set.
    m_removedDuringScan = {};
    notify();
    m_state.rootNode.reset();
    notify();
    m_state.currentNode.reset();
    notify();
    m_state.breadcrumbs.clear();
    notify();
    m_state.topLargestFiles.clear();
    notify();

    // Read before the worker starts, so a scope changed during the walk takes effect at the next
    // scan.
    const QString path = scanPath();
    auto future = QtConcurrent::run(&WorkPool::shared(),
        &DiskCore::makeScanResult, m_deps.analyze, path, progress, thread());
    ScanResult result = co_await future;
    // `self` must be tested first, because the generation is a member and cannot be read once the
    // core is gone. An overtaken scan leaves all fields to the newer one.
    if (!self || generation != m_scanGeneration)
        co_return;

    m_progress.reset();
    m_tree = result.tree;
    // Indexes have a meaning only within one tree, so nothing recorded for the old one may
    // survive.
    m_nodeAt.clear();
    m_indexOf.clear();
    m_largestIndexes.clear();
    const RemovedItems removedMeanwhile = m_removedDuringScan;
    m_removedDuringScan = {};
    FileNodePtr root = result.root;
    if (!root) {
        // Without a result the room still gets a root: a folder node for the path, with no
        // children and no index in the maps.
        root = FileNode::make(path, path, true);
    } else if (m_tree) {
        m_nodeAt.insert(m_tree->root(), root);
        m_indexOf.insert(root.get(), m_tree->root());
        // Must come before the root's children are adopted, since those may refer by index to
        // nodes registered here.
        FileNodeList largest = adopt(result.largest);
        for (const Made& item : result.largest)
            m_largestIndexes.insert(item.index);
        // A root that was not listed keeps its children unset, which differs from an empty list.
        if (m_tree->isListed(m_tree->root()))
            root->setChildren(adopt(result.rootChildren));
        m_state.topLargestFiles = largest;  // published below, in its turn
    }
    const FileNodeList largest = m_state.topLargestFiles;
    m_state.topLargestFiles.clear();

    m_state.rootNode = root;
    notify();
    m_state.currentNode = root;
    notify();
    m_state.breadcrumbs = FileNodeList{root};
    notify();
    m_state.topLargestFiles = largest;
    notify();
    // Cleared last, so a handler that sees the scan ended finds the root, the trail and the
    // largest files in place.
    m_state.isScanning = false;
    notify();
    // What a room removed while the walk ran leaves the new tree at once.
    forgetRemovedPaths(removedMeanwhile);
}

QCoro::Task<> DiskCore::drillDown(FileNodePtr node)
{
    if (!node || !node->isDirectory())
        co_return;
    const QPointer<DiskCore> self(this);
    // Raised even when the folder needs no loading, so an earlier opening that is still under way
    // cannot take the view away afterwards.
    const quint64 generation = ++m_openGeneration;

    const auto indexed = m_indexOf.constFind(node.get());
    // Children are made once: a folder that has them, or that the tree does not know or did not
    // list, is shown as it is.
    if (!node->children() && indexed != m_indexOf.constEnd() && m_tree && m_tree->isListed(*indexed)) {
        const quint32 index = *indexed;
        // Collected here because the maps belong to the main thread; the worker gets its own copy
        // of the set and a shared pointer that keeps the tree alive.
        QSet<quint32> existing;
        for (quint32 largest : std::as_const(m_largestIndexes)) {
            if (m_nodeAt.contains(largest))
                existing.insert(largest);
        }
        auto future = QtConcurrent::run(&WorkPool::shared(),
            &DiskCore::makeChildren, m_tree, index, node->path(), existing, thread());
        const QList<Made> made = co_await future;
        // A scan raises this number as well, so past this test `made` still belongs to the current
        // tree and its indexes can be adopted.
        if (!self || generation != m_openGeneration)
            co_return;
        const FileNodeList children = adopt(made);
        node->setChildren(children);
        // The folder's size is set to what its children add up to: 300 and 200 give 500.
        quint64 sum = 0;
        for (const FileNodePtr& child : children)
            sum += child->size();
        node->setSize(sum);
    }

    m_state.currentNode = node;
    notify();
    // Opening a folder already in the trail cuts the trail after it; another one is added at the
    // end. From root, a, b, opening a gives root, a, and opening c gives root, a, b, c.
    FileNodeList trail = m_state.breadcrumbs;
    qsizetype at = -1;
    for (qsizetype i = 0; i < trail.size(); ++i) {
        if (trail[i]->id() == node->id()) {
            at = i;
            break;
        }
    }
    if (at >= 0)
        trail.resize(at + 1);
    else
        trail.append(node);
    setBreadcrumbs(std::move(trail));
}

void DiskCore::setBreadcrumbs(FileNodeList trail)
{
    m_state.breadcrumbs = std::move(trail);
    notify();
}

// Matches by id and then uses the trail's own node. The trail is cut after it: going to a in root,
// a, b leaves root, a.
void DiskCore::navigateToBreadcrumb(const FileNodePtr& node)
{
    if (!node)
        return;
    const FileNodeList& trail = m_state.breadcrumbs;
    for (qsizetype i = 0; i < trail.size(); ++i) {
        if (trail[i]->id() != node->id())
            continue;
        ++m_openGeneration;  // an opening still under way would take the user elsewhere
        m_state.currentNode = trail[i];
        notify();
        setBreadcrumbs(trail.first(i + 1));
        return;
    }
}

// Reads the list anew at each call. A failed reading is not an empty list: it refuses the move
// with the hold's sentence. The item itself is tested before what lies below it, so a folder that
// is both gets the first wording.
std::optional<QString> DiskCore::protectedSentence(const FileNodePtr& node) const
{
    if (!node)
        return std::nullopt;
    const std::optional<QStringList> read = m_deps.protectedPaths();
    if (!read)
        return m_deps.hold->unreadSentence();
    const QStringList& entries = *read;
    if (ProtectedPathMatching::whitelistMatcher(entries)(node->path()))
        return tr("“%1” is a protected item, so it was left in place. Protected items are listed in Settings.")
            .arg(node->name());
    if (node->isDirectory() && ProtectedPathMatching::whitelistChildMatcher(entries)(node->path()))
        return tr("“%1” holds a protected item, so it was left in place. Protected items are listed in Settings.")
            .arg(node->name());
    return std::nullopt;
}

// Answers from a kept cover, since views may ask for many nodes; protectedSentence() does the
// fresh reading before a move. The cover is made at the first call after a scan has dropped it.
bool DiskCore::isProtected(const FileNodePtr& node) const
{
    if (!node)
        return false;
    if (!m_cover)
        m_cover = ProtectedCover(m_deps.protectedList());
    return m_cover->keeps(node->path());
}

void DiskCore::requestTrash(const FileNodePtr& node)
{
    m_state.trashError.reset();
    notify();
    m_state.trashResult.reset();
    notify();
    // Dropped before any early return, so the target of an earlier request cannot be paired with a
    // later node.
    m_pendingRemoval.reset();
    if (const std::optional<QString> refused = protectedSentence(node)) {
        // Nothing to confirm: it would not be moved.
        m_state.trashError = refused;
        notify();
        return;
    }
    if (node && m_tree) {
        if (const auto found = m_indexOf.constFind(node.get()); found != m_indexOf.constEnd()) {
            // Records the entry's path, identity and mode as the tree knows them at this moment. A
            // node without an index gets no record, and trashPending() then refuses it.
            m_pendingRemoval = PendingRemoval{
                m_tree, *found,
                RemovalTarget::under(withoutTrailingSlashes(m_tree->rootPath()), m_tree->relativePath(*found),
                                     m_tree->identity(*found))
                    .withMode(m_tree->node(*found).mode),
                m_tree->hasExactPath(*found)};
        }
    }
    // The item is published before the confirmation is shown, so a handler that opens the dialog
    // already finds it.
    m_state.pendingTrash = node;
    notify();
    m_state.showConfirm = true;
    notify();
}

void DiskCore::sayHeld(const QString& held)
{
    // Said once, apart from the results; nothing is moved until the hold lifts.
    m_state.removalHold = held;
    notify();
    m_state.heldNotice = held;
    notify();
}

QCoro::Task<> DiskCore::trashPending()
{
    if (!m_state.pendingTrash)
        co_return;
    const QPointer<DiskCore> self(this);
    const FileNodePtr node = m_state.pendingTrash;
    // Both parts are copied and cleared before the first notification and the wait, so a second
    // call finds nothing pending and a new request made meanwhile is not overwritten.
    const std::optional<PendingRemoval> removal = m_pendingRemoval;
    m_pendingRemoval.reset();
    m_state.pendingTrash.reset();
    notify();

    // Tested before the general check, so an inexact name gets its own reason.
    if (removal && removal->target.isValid() && !removal->exactPath) {
        m_state.trashError =
            tr("“%1” has a name that could not be read exactly, so it was left in place.").arg(node->name());
        notify();
        co_return;
    }
    if (!removal || !removal->target.isValid()) {
        // Not an item of a scan (or the scan root itself): nothing safe to remove.
        m_state.trashError =
            tr("“%1” is not an item of the last scan, so it was left in place. Scan again and retry.").arg(node->name());
        notify();
        co_return;
    }

    if (const std::optional<QString> held = m_deps.hold->sentence()) {
        sayHeld(*held);
        co_return;
    }
    // Protected since the confirmation was asked for (here or by another copy of the
    // program): it stays. The reading that tells it may find the settings file set aside:
    // that reading holds the move.
    if (const std::optional<QString> refused = protectedSentence(node)) {
        // The reading just made can itself have started a hold, so the hold is asked a second
        // time; the refusal is then shown as a held notice and not as an error of this item.
        if (m_deps.hold->held()) {
            sayHeld(*refused);
            co_return;
        }
        m_state.trashError = refused;
        notify();
        co_return;
    }

    // Copied into locals, because the worker and the lines right after the wait may run when the
    // core no longer exists.
    SafeRemoving* remover = m_deps.remover;
    RemovalNotice* const notice = m_deps.notice;
    const RemovalTarget target = removal->target;
    const quint64 bytes = node->size();
    auto future = QtConcurrent::run(&WorkPool::shared(), [remover, target] { return remover->moveToTrash(target); });
    const Fallible<QString> moved = co_await future;
    const bool gone = !moved && SafeRemoval::isGone(moved.error());
    // Every room hears of what left, also when this one has been left meanwhile.
    if (moved || gone)
        notice->tell(RemovedItems({{QFile::decodeName(target.pathBytes()), gone ? 0 : bytes}}));
    if (!self)
        co_return;

    if (!moved) {
        const Failure& failure = moved.error();
        if (!gone) {
            // EXDEV is the system's error for a rename across file systems; it gets its own
            // sentence instead of the general failure text.
            const bool crossDevice = failure.domain == Failure::systemDomain() && failure.code == EXDEV;
            m_state.trashError = crossDevice ? crossDeviceSentence(node->name())
                                             : SafeRemoval::failureSentence(node->name(), failure);
            notify();
            co_return;
        }
        // Gone since the scan: it is not there any more, which is what the user wanted;
        // it leaves the tree, and the room says it was gone rather than moved.
        m_state.trashError = RemovalText::alreadyGone(1, node->name());
        notify();
    } else {
        m_state.trashResult = movedSentence(node->name(), bytes);
        notify();
    }

    // The index is valid only in the tree it was recorded from. If a scan has replaced that tree,
    // only the largest-files list is searched, by node id.
    const std::shared_ptr<DiskTree> tree = removal->tree.lock();
    if (tree && tree == m_tree) {
        forgetRemoved(removal->index);
    } else {
        FileNodeList largest = m_state.topLargestFiles;
        largest.removeIf([&node](const FileNodePtr& item) { return item->id() == node->id(); });
        m_state.topLargestFiles = largest;
        notify();
    }
}

// Needs a current tree and an index from it. Nodes of forgotten entries stay in both maps until
// the next scan installs its tree, which the lookups below depend on.
void DiskCore::forgetRemoved(quint32 index)
{
    // The entry and the folders above it are read before the removal, while they are still linked.
    const DiskTree::Node removed = m_tree->node(index);
    const QList<quint32> ancestors = m_tree->trail(removed.parent);
    m_tree->remove(index);

    // The item leaves its folder, and every folder above it shrinks.
    if (const FileNodePtr parent = m_nodeAt.value(removed.parent); parent && parent->children()) {
        FileNodeList children = *parent->children();
        children.removeIf([this, index](const FileNodePtr& child) { return m_indexOf.value(child.get()) == index; });
        parent->setChildren(children);
    }
    for (quint32 folder : ancestors) {
        // Sizes are copied from the tree, which has already taken the entry out; folders without a
        // node are skipped.
        if (const FileNodePtr node = m_nodeAt.value(folder))
            node->setSize(m_tree->node(folder).size);
    }

    // The largest files that went with it.
    FileNodeList largest = m_state.topLargestFiles;
    const qsizetype before = largest.size();
    largest.removeIf([this, index](const FileNodePtr& item) {
        const auto found = m_indexOf.constFind(item.get());
        // Matches the entry itself and anything below it, so removing a folder also drops its
        // large files. The question comes after the removal, so the tree must still know where a
        // removed entry was.
        return found != m_indexOf.constEnd() && m_tree->isWithin(*found, index);
    });
    if (largest.size() != before) {
        m_state.topLargestFiles = largest;
        notify();
    }

    // A trail that led into it ends at its folder.
    const FileNodeList& trail = m_state.breadcrumbs;
    for (qsizetype i = 0; i < trail.size(); ++i) {
        const auto found = m_indexOf.constFind(trail[i].get());
        if (found == m_indexOf.constEnd() || !m_tree->isWithin(*found, index))
            continue;
        // The root has no folder above it to fall back to, so the trail is left as it is.
        if (i == 0)
            break;
        // The first trail folder inside the removed entry decides: with root, a, b, c and b
        // removed, the view goes to a and the trail becomes root, a.
        m_state.currentNode = trail[i - 1];
        notify();
        setBreadcrumbs(trail.first(i));
        break;
    }
}
