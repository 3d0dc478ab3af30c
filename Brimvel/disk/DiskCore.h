#pragma once

#include "disk/DiskTree.h"
#include "platform/SafeRemoval.h"
#include "shared/FileNode.h"
#include "shared/ProtectedPathsNotice.h"
#include "shared/RemovedItems.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class RemovalHold;

// What the scope menu offers. The raw values are the menu's texts.
enum class DiskScanScope { macintoshHD, home, custom };

namespace DiskScanScopes {
QString rawValue(DiskScanScope scope);
// Exactly "Macintosh HD", "Home" or "Custom"; anything else gives nothing.
std::optional<DiskScanScope> fromRawValue(const QString& text);
} // namespace DiskScanScopes

// A snapshot of the disk core's published fields. Nodes compare by id only: a change of a
// node's size or children does not make two states differ (views follow the nodes).
struct DiskState {
    DiskScanScope scope = DiskScanScope::home;
    QString customPath;
    FileNodePtr rootNode;
    FileNodePtr currentNode;
    FileNodeList breadcrumbs;
    bool isScanning = false;
    FileNodeList topLargestFiles;
    FileNodePtr pendingTrash;
    bool showConfirm = false;
    std::optional<QString> trashError;
    // What the last move to the Trash did, from the map or the largest-files list alike:
    // "Moved “trip.mov” (1.2 GB) to Trash."; cleared by the next request and by a scan.
    std::optional<QString> trashResult;
    // While removals are held (RemovalHold), its sentence; "" otherwise.
    QString removalHold;
    // After a move the hold held, the hold's sentence as it stands now, until the hold
    // lifts; "" otherwise.
    QString heldNotice;
    // Counts the changes of the protected paths the room marks its items by (isProtected).
    quint64 protectedPass = 0;

    bool operator==(const DiskState& other) const;
};

// The Disk room's core, on the main thread: the scope to scan, the size tree of the last
// scan, the folder being looked at with the trail of folders above it, the ten largest
// files, and the one item waiting to be moved to the Trash.
//
// A scan walks the whole scope once into a compact DiskTree off the main thread; the
// FileNodes that views observe are made per folder, when the folder is first opened (also
// off the main thread), so a scope of millions of entries never has millions of objects.
//
// Scans and openings carry a generation number: a scan or an opening that was overtaken
// by a newer one is dropped when it ends (an overtaken scan is also told to stop), and
// `isScanning` stays set until the newest scan has ended.
//
// A protected item (or a folder that holds one) is never moved: asking for it says why at
// once, and a path protected after the confirmation was asked for is still left in place.
// While the protected paths cannot be trusted (RemovalHold), nothing is moved.
//
// A move to the Trash goes through the shared removal step with the scan root and the
// identity the walk recorded. The item then leaves the tree at once: it is taken out of
// its folder's children, its size is subtracted from every folder above it, and it (or
// anything of the largest-files list below it) leaves that list.
//
// `onChange` is called once right after every assignment of a published field.
class DiskCore : public QObject {
    Q_OBJECT

public:
    using Analyze = std::function<std::shared_ptr<DiskTree>(const QString& path, DiskScanProgress* progress)>;

    struct Deps {
        SafeRemoving* remover = nullptr;       // null: SystemSafeRemover::shared()
        Analyze analyze;                       // empty: DiskAnalyzer::scan with its defaults
        std::function<QString()> homePath;     // empty: PathRoots::current().home
        std::function<QString()> volumePath;   // empty: the file-system root of PathRoots
        // Where removals are told: what another room removed leaves the tree, its folders
        // shrink (and what this room removes is told there); null: the shared one.
        RemovalNotice* notice = nullptr;
        // The user's protected paths, read when a move is asked for and again just before
        // it is made. Empty: the shared settings' list, read again from the settings file.
        // Nothing when it could not be read just then: the move is refused.
        std::function<std::optional<QStringList>()> protectedPaths;
        // While it holds removals (the protected paths read may lack some), a move moves
        // nothing and the room says why once (heldNotice), until the hold lifts.
        RemovalHold* hold = nullptr;  // null: RemovalHold::shared()
        // The protected paths as the settings hold them, for what the room marks protected
        // and offers no Trash for; empty: the shared settings' list. Read again when the
        // protected-paths notice tells a change (null: the shared notice).
        std::function<QStringList()> protectedList;
        ProtectedPathsNotice* protectedNotice = nullptr;
    };

    static constexpr int kLargestFiles = 10;

    explicit DiskCore(QObject* parent = nullptr);
    explicit DiskCore(Deps deps, QObject* parent = nullptr);
    ~DiskCore() override;

    DiskState state() const;
    std::function<void()> onChange;

    // Published fields the room writes.
    DiskScanScope scanScope() const { return m_state.scope; }
    void setScanScope(DiskScanScope scope);
    const QString& customPath() const { return m_state.customPath; }
    void setCustomPath(const QString& path);
    void setShowConfirm(bool show);
    void clearPendingTrash();
    void clearTrashError();

    // The folder the next scan walks.
    QString scanPath() const;
    // What the running scan has counted so far; null when none runs.
    std::shared_ptr<const DiskScanProgress> progress() const { return m_progress; }
    // The tree of the last completed scan, if any.
    std::shared_ptr<const DiskTree> tree() const { return m_tree; }

    // Walks the scope and installs its tree; returns when it is in place (or was overtaken).
    QCoro::Task<> scan();
    // Opens a folder: its children are made on first opening. A file changes nothing.
    QCoro::Task<> drillDown(FileNodePtr node);
    // Goes back to a folder of the trail; a node not in the trail changes nothing.
    void navigateToBreadcrumb(const FileNodePtr& node);
    // Asks for confirmation to move a node of the tree to the Trash.
    void requestTrash(const FileNodePtr& node);
    // Moves the pending node to the Trash (the user confirmed); nothing pending, nothing done.
    QCoro::Task<> trashPending();
    // No move takes the node: it is protected, or a folder that holds what is (links
    // resolved, as the other rooms' removals test it). The room marks it so and offers no
    // Trash for it; asked anyway, the move refuses it.
    bool isProtected(const FileNodePtr& node) const;

    // The node made for an entry of the current tree, if one was made.
    FileNodePtr nodeAt(quint32 index) const { return m_nodeAt.value(index); }

private:
    struct Made {
        quint32 index;
        FileNodePtr node;  // null: the node made before for this index is used
    };
    struct ScanResult {
        std::shared_ptr<DiskTree> tree;
        FileNodePtr root;
        QList<Made> rootChildren;
        QList<Made> largest;
    };

    static QList<Made> makeChildren(const std::shared_ptr<DiskTree>& tree, quint32 folder, const QString& folderPath,
                                    const QSet<quint32>& existing, QThread* home);
    static ScanResult makeScanResult(const Analyze& analyze, const QString& path,
                                     std::shared_ptr<DiskScanProgress> progress, QThread* home);
    FileNodeList adopt(const QList<Made>& made);
    void notify();
    void setBreadcrumbs(FileNodeList trail);
    // Why the item at the path may not be moved (it is protected, or holds a protected
    // item, or the protected paths could not be read just then, or that reading holds
    // removals: the hold's sentence), read from the protected paths as they are now; nothing
    // when it may.
    std::optional<QString> protectedSentence(const FileNodePtr& node) const;
    // A move held (RemovalHold): its sentence, said apart from the results.
    void sayHeld(const QString& held);
    void forgetRemoved(quint32 index);
    // A removal anywhere: the entries at its paths leave the tree (a scan that runs leaves
    // them out of the tree it brings). The entries are looked up folder by folder, each
    // folder of the removal listed once.
    void forgetRemovedPaths(const RemovedItems& removed);

    Deps m_deps;
    DiskState m_state;
    std::shared_ptr<DiskTree> m_tree;
    std::shared_ptr<DiskScanProgress> m_progress;
    quint64 m_scanGeneration = 0;
    quint64 m_openGeneration = 0;
    QHash<quint32, FileNodePtr> m_nodeAt;
    QHash<const FileNode*, quint32> m_indexOf;
    QSet<quint32> m_largestIndexes;
    RemovedItems m_removedDuringScan;

    // What the pending removal is about, recorded when it was asked for.
    struct PendingRemoval {
        std::weak_ptr<DiskTree> tree;
        quint32 index = DiskTree::kNone;
        RemovalTarget target;
        bool exactPath = true;  // every name on the way is its exact bytes
    };
    std::optional<PendingRemoval> m_pendingRemoval;
    // What the protected paths keep, made when first asked for and anew at each change.
    mutable std::optional<ProtectedCover> m_cover;
};
