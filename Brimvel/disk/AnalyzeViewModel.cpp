/*
 * Stands between a DiskCore and the QML views. The core reports through onChange; coreChanged()
 * then copies its state, emits changed and moves the node connections to the current folder, whose
 * own signals lead through refreshFolder() and refreshSizes() to folderChanged. The getters mostly
 * format these copies when they are read. Actions run the other way: a view hands back a QObject
 * pointer, shared() finds the FileNodePtr behind it, and the core gets that. Scan progress is the
 * exception, since a timer polls it.
 */
#include "disk/AnalyzeViewModel.h"

#include "design/LuminousEnums.h"
#include "disk/DiskFolderSummary.h"
#include "platform/FileReveal.h"
#include "platform/PathRoots.h"
#include "shared/ByteCount.h"
#include "shared/DisplayText.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

// Caps a count at the largest qint64, because anything above it would turn negative if it were
// read as a signed number.
quint64 shownBytes(quint64 bytes)
{
    return std::min<quint64>(bytes, quint64(std::numeric_limits<qint64>::max()));
}

QString bytes(quint64 count)
{
    return ByteCount::fileStyle(shownBytes(count));
}

// Returned as an int so that it fits into the QVariantMap of a legend row. The system and other
// categories share the cache icon.
int legendAsset(FileCategory category)
{
    switch (category) {
    case FileCategory::media:
        return int(LuminousAsset::iconMedia);
    case FileCategory::code:
        return int(LuminousAsset::iconTerminal);
    case FileCategory::documents:
        return int(LuminousAsset::iconLog);
    case FileCategory::archive:
        return int(LuminousAsset::iconArchive);
    case FileCategory::system:
    case FileCategory::other:
        break;
    }
    return int(LuminousAsset::iconCache);
}

} // namespace

AnalyzeViewModel::AnalyzeViewModel(QObject* parent) : AnalyzeViewModel(Deps{}, parent) {}

// Only deps.core is moved from, so deps.capacity can still be tested and called in the body.
AnalyzeViewModel::AnalyzeViewModel(Deps deps, QObject* parent)
    : QObject(parent), m_core(std::make_unique<DiskCore>(std::move(deps.core)))
{
    m_state = m_core->state();
    // The core's callback holds a guarded pointer rather than a bare this, so a call that comes
    // after the model is gone does nothing.
    const QPointer<AnalyzeViewModel> self(this);
    m_core->onChange = [self] {
        if (self)
            self->coreChanged();
    };
    m_progressTimer.setInterval(150);
    connect(&m_progressTimer, &QTimer::timeout, this, &AnalyzeViewModel::updateProgress);

    if (deps.capacity) {
        m_capacity = deps.capacity();
        m_volumeName = m_capacity && m_capacity->name && !m_capacity->name->isEmpty() ? *m_capacity->name
                                                                                       : QStringLiteral("Macintosh HD");
    } else {
        // An unreadable volume leaves this empty, and the card's texts then come out empty too.
        // The name is found by a second reading, because startupVolumeName() is static and cannot
        // use the member.
        m_capacity = DiskCapacity::read(PathRoots::current().system(u"/"));
        m_volumeName = startupVolumeName();
    }
}

AnalyzeViewModel::~AnalyzeViewModel()
{
    // The guarded pointer in the callback is cleared only in the QObject destructor, after this
    // class's members are destroyed. Without this line a report made while the core shuts down
    // could still reach coreChanged().
    m_core->onChange = nullptr;
}

QString AnalyzeViewModel::startupVolumeName()
{
    const std::optional<DiskCapacity> capacity = DiskCapacity::read(PathRoots::current().system(u"/"));
    if (capacity && capacity->name && !capacity->name->isEmpty())
        return *capacity->name;
    return QStringLiteral("Macintosh HD");
}

void AnalyzeViewModel::coreChanged()
{
    const DiskState next = m_core->state();
    // A report without a real difference stops here, so it emits nothing and does not count as an
    // assignment.
    if (next == m_state)
        return;
    // Has to be compared before m_state is overwritten, or a scan's start and end would go
    // unnoticed.
    const bool scanningChanged = next.isScanning != m_state.isScanning;
    m_state = next;
    ++m_stateAssignments;
    if (scanningChanged) {
        if (m_state.isScanning) {
            // The old text goes away when a scan starts, not when it ends, so the last count stays
            // readable after the scan.
            m_progressText.clear();
            m_progressTimer.start();
        } else {
            m_progressTimer.stop();
        }
        emit progressChanged();
    }
    emit changed();
    // Comes after m_state is replaced, since it reads the current node from there. Handlers of
    // changed therefore still see the previous folder's children, and folderChanged follows if the
    // folder is a different one.
    watchFolder();
}

// Follows the folder being looked at: its children, its size and each child's size. A
// removal below the folder lowers the folder and the child that held the item one after
// the other (the folder first), so the legend, the bubbles and the summary are all
// worked out again after each of the two.
void AnalyzeViewModel::watchFolder()
{
    // The same node keeps its connections; changes inside it arrive through its own signals.
    if (m_watched == m_state.currentNode)
        return;
    // Without this, a folder left behind would go on triggering refreshes of the one now shown.
    for (const QMetaObject::Connection& connection : std::as_const(m_watch))
        disconnect(connection);
    m_watch.clear();
    m_watched = m_state.currentNode;
    if (m_watched) {
        m_watch.append(connect(m_watched.get(), &FileNode::childrenChanged, this, &AnalyzeViewModel::refreshFolder));
        m_watch.append(connect(m_watched.get(), &FileNode::sizeChanged, this, &AnalyzeViewModel::refreshFolder));
    }
    // Also runs when there is no current node, which empties the children and tells the views.
    refreshFolder();
}

// Must run after m_children has its new value. A child's size change goes to refreshSizes(), as
// the list itself is unchanged and needs no new connections.
void AnalyzeViewModel::watchChildren()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_childWatch))
        disconnect(connection);
    m_childWatch.clear();
    m_childWatch.reserve(m_children.size());
    for (const FileNodePtr& child : std::as_const(m_children))
        m_childWatch.append(connect(child.get(), &FileNode::sizeChanged, this, &AnalyzeViewModel::refreshSizes));
}

void AnalyzeViewModel::refreshSizes()
{
    const DiskFolderSummary::Split split = DiskFolderSummary::split(m_children);
    // Copied field by field because m_split has an unnamed struct type of its own. The signal
    // below is sent even for an equal split, since the legend and summary are worked out on
    // reading and their sizes may have changed.
    m_split.shown = split.shown;
    m_split.rest = split.rest;
    emit folderChanged();
}

void AnalyzeViewModel::refreshFolder()
{
    // A folder without a child list and a folder with an empty one look alike from here on;
    // currentUnreadable() goes back to the node to tell them apart.
    const FileNodeList children = m_watched && m_watched->children() ? *m_watched->children() : FileNodeList{};
    // The children are reconnected only when the list differs, as this also runs when just the
    // folder's size has changed.
    if (children != m_children) {
        m_children = children;
        watchChildren();
    }
    refreshSizes();
}

void AnalyzeViewModel::updateProgress()
{
    const std::shared_ptr<const DiskScanProgress> progress = m_core->progress();
    if (!progress)
        return;
    // The two counters are loaded separately and without ordering, so they may belong to slightly
    // different moments, which is good enough for a running display.
    const quint64 entries = progress->entries.load(std::memory_order_relaxed);
    const QString text =
        entries == 0 ? QString() : progressText(entries, bytes(progress->bytes.load(std::memory_order_relaxed)));
    // Sizes are shortened for display, so several polls can give the same text; those emit
    // nothing.
    if (text != m_progressText) {
        m_progressText = text;
        emit progressChanged();
    }
}

// The raw pointers own nothing: they are usable only as long as something else holds the nodes.
QList<QObject*> AnalyzeViewModel::objects(const FileNodeList& nodes)
{
    QList<QObject*> list;
    list.reserve(nodes.size());
    for (const FileNodePtr& node : nodes)
        list.append(node.get());
    return list;
}

// Finds the owning pointer for an object from a view by comparing addresses, without dereferencing
// the object. Something outside these lists, the pending item and the root gives null, which
// callers take as nothing to act on or pass along.
FileNodePtr AnalyzeViewModel::shared(QObject* object) const
{
    if (!object)
        return {};
    const auto match = [object](const FileNodeList& nodes) -> FileNodePtr {
        for (const FileNodePtr& node : nodes) {
            if (node.get() == object)
                return node;
        }
        return {};
    };
    for (const FileNodeList* list : {&m_children, &m_state.breadcrumbs, &m_state.topLargestFiles}) {
        if (FileNodePtr node = match(*list))
            return node;
    }
    if (m_state.pendingTrash.get() == object)
        return m_state.pendingTrash;
    if (m_state.rootNode.get() == object)
        return m_state.rootNode;
    return {};
}

QString AnalyzeViewModel::scanScope() const
{
    return DiskScanScopes::rawValue(m_state.scope);
}

void AnalyzeViewModel::setScanScope(const QString& scope)
{
    // Text that names no scope is ignored and the present scope stays.
    if (const std::optional<DiskScanScope> value = DiskScanScopes::fromRawValue(scope))
        m_core->setScanScope(*value);
}

QStringList AnalyzeViewModel::scopes() const
{
    return {DiskScanScopes::rawValue(DiskScanScope::macintoshHD), DiskScanScopes::rawValue(DiskScanScope::home),
            DiskScanScopes::rawValue(DiskScanScope::custom)};
}

void AnalyzeViewModel::setCustomPath(const QString& path)
{
    m_core->setCustomPath(path);
}

void AnalyzeViewModel::setShowConfirm(bool show)
{
    m_core->setShowConfirm(show);
}

QString AnalyzeViewModel::trashTitle() const
{
    if (!m_state.pendingTrash)
        return tr("Move to Trash?");
    // Both values go into one arg call, which replaces them in a single pass. With chained calls,
    // a file name containing "%2" would be taken for the size's place.
    return tr("Move “%1” (%2) to Trash?").arg(m_state.pendingTrash->name(), bytes(m_state.pendingTrash->size()));
}

QList<QObject*> AnalyzeViewModel::restMenuNodes() const
{
    // first() must not be asked for more than the list holds, hence the minimum. With 250
    // remaining nodes the menu gets 200, while restLabel() still counts 250.
    return objects(m_split.rest.first(std::min<qsizetype>(m_split.rest.size(), kRestMenuLimit)));
}

QString AnalyzeViewModel::restLabel() const
{
    return tr("+%1 more · %2").arg(m_split.rest.size()).arg(bytes(DiskFolderSummary::sizeSum(m_split.rest)));
}

QVariantList AnalyzeViewModel::legendRows() const
{
    QVariantList rows;
    for (const DiskFolderSummary::LegendRow& row : DiskFolderSummary::legendRows(m_children)) {
        rows.append(QVariantMap{
            {QStringLiteral("category"), FileCategories::rawValue(row.category)},
            {QStringLiteral("label"), DiskFolderSummary::categoryLabel(row.category)},
            {QStringLiteral("asset"), legendAsset(row.category)},
            {QStringLiteral("size"), bytes(row.size)},
        });
    }
    return rows;
}

QString AnalyzeViewModel::summaryText() const
{
    if (!m_state.currentNode)
        return QString();
    return DiskFolderSummary::itemCount(m_children.size()) + QStringLiteral(" · ") + bytes(m_state.currentNode->size());
}

QString AnalyzeViewModel::largestFilesNote() const
{
    if (!m_state.rootNode || !m_state.topLargestFiles.isEmpty())
        return QString();
    // Only a list that exists and is empty proves an empty folder. A root without a list, or one
    // holding nothing but folders, gets the more general sentence below.
    const std::optional<FileNodeList>& children = m_state.rootNode->children();
    if (children && children->isEmpty())
        return tr("This folder is empty.");
    return tr("No files were found in %1.").arg(m_state.rootNode->name());
}

bool AnalyzeViewModel::currentUnreadable() const
{
    // An existing but empty child list counts as readable; only a directory without a list does
    // not.
    return m_state.currentNode && m_state.currentNode->isDirectory() && !m_state.currentNode->children();
}

QString AnalyzeViewModel::usageText() const
{
    if (!m_capacity)
        return QString();
    return tr("%1 of %2 used").arg(bytes(m_capacity->total - m_capacity->free), bytes(m_capacity->total));
}

double AnalyzeViewModel::usedFraction() const
{
    // A total of 0 would mean dividing by zero. Otherwise a total of 500 with 125 free gives 375 /
    // 500 = 0.75.
    if (!m_capacity || m_capacity->total == 0)
        return 0.0;
    return double(m_capacity->total - m_capacity->free) / double(m_capacity->total);
}

QString AnalyzeViewModel::freeText() const
{
    return m_capacity ? DiskRoom::freeSpaceText(*m_capacity) : QString();
}

// Gives -1 both for an unread volume and for one without a warning, so a view that must tell them
// apart needs hasCapacity. A warning other than danger becomes attention.
int AnalyzeViewModel::freeState() const
{
    if (!m_capacity)
        return -1;
    const std::optional<DiskRoom::SpaceWarning> warning = DiskRoom::freeSpaceState(*m_capacity);
    if (!warning)
        return -1;
    return *warning == DiskRoom::SpaceWarning::danger ? int(LuminousStateKind::danger)
                                                      : int(LuminousStateKind::attention);
}

void AnalyzeViewModel::setCapacity(const std::optional<DiskCapacity>& capacity, const QString& volumeName)
{
    m_capacity = capacity;
    m_volumeName = volumeName;
    emit capacityChanged();
}

void AnalyzeViewModel::scan()
{
    m_core->scan();
}

void AnalyzeViewModel::open(QObject* node)
{
    if (FileNodePtr target = shared(node); target && target->isDirectory())
        m_core->drillDown(target);
}

void AnalyzeViewModel::navigateTo(QObject* crumb)
{
    if (FileNodePtr target = shared(crumb))
        m_core->navigateToBreadcrumb(target);
}

void AnalyzeViewModel::goBack()
{
    // Works on a copy because navigating can make the core report a change, which replaces m_state
    // while the chosen element is still being passed. With a trail of root, A, B the element at
    // index 1, A, is opened; a trail of one has nothing above it.
    const FileNodeList trail = m_state.breadcrumbs;
    if (trail.size() >= 2)
        m_core->navigateToBreadcrumb(trail.at(trail.size() - 2));
}

bool AnalyzeViewModel::isProtected(QObject* node) const
{
    // Unlike requestTrash(), this passes an unresolved node on as null and leaves the answer to
    // the core.
    return m_core->isProtected(shared(node));
}

// First step of a removal: it names the item to the core, and confirmTrash() or cancelTrash() then
// settles it.
void AnalyzeViewModel::requestTrash(QObject* node)
{
    if (FileNodePtr target = shared(node))
        m_core->requestTrash(target);
}

void AnalyzeViewModel::confirmTrash()
{
    m_core->trashPending();
}

void AnalyzeViewModel::cancelTrash()
{
    m_core->clearPendingTrash();
}

void AnalyzeViewModel::dismissTrashError()
{
    m_core->clearTrashError();
}

void AnalyzeViewModel::reveal(QObject* node)
{
    if (const FileNodePtr target = shared(node))
        FileReveal::reveal(target->path());
}

QString AnalyzeViewModel::sizeText(QObject* node) const
{
    // The cast gives null for null or for another type, which ends in an empty text. The node is
    // read directly rather than through shared(), so it must still be alive.
    const auto* file = qobject_cast<FileNode*>(node);
    return file ? bytes(file->size()) : QString();
}

QString AnalyzeViewModel::nodeLabel(QObject* node) const
{
    const auto* file = qobject_cast<FileNode*>(node);
    return file ? tr("%1, %2").arg(file->name(), bytes(file->size())) : QString();
}

QString AnalyzeViewModel::nodeTooltip(QObject* node) const
{
    const auto* file = qobject_cast<FileNode*>(node);
    return file ? tr("%1 — %2").arg(file->name(), bytes(file->size())) : QString();
}

// The returned names all have a row in the LuminousSymbols table; a new one needs a row there too,
// or glyph() finds nothing. Null counts as a folder, and a file is judged by its name alone.
QString AnalyzeViewModel::nodeSymbol(QObject* node) const
{
    const auto* file = qobject_cast<FileNode*>(node);
    if (!file || file->isDirectory())
        return QStringLiteral("folder");
    switch (FileCategories::from(file->name())) {
    case FileCategory::media:
        return QStringLiteral("photo");
    case FileCategory::code:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case FileCategory::documents:
        return QStringLiteral("doc.text");
    case FileCategory::system:
        return QStringLiteral("gearshape");
    case FileCategory::archive:
        return QStringLiteral("archivebox");
    case FileCategory::other:
        break;
    }
    return QStringLiteral("doc");
}

QString AnalyzeViewModel::bytesText(double value) const
{
    // Converting a negative double to an unsigned type is undefined, so such values become 0
    // first. Fractions are cut off.
    return bytes(value <= 0 ? 0 : quint64(value));
}

QString AnalyzeViewModel::progressText(quint64 entries, const QString& bytes, const QLocale& locale)
{
    // arg() fills the lowest-numbered place left, so the count has to be in the text before the
    // size is added.
    return DisplayText::counted(qint64(entries), tr("%1 item · %2 so far"), tr("%1 items · %2 so far"), locale).arg(bytes);
}

QString AnalyzeViewModel::shownPath(const QString& path)
{
    return DisplayText::path(path, PathRoots::current());
}
