#pragma once

#include "maintenance/ProjectPurger.h"
#include "maintenance/PurgeRoom.h"
#include "shared/ProtectedPathsNotice.h"
#include "shared/RemovedItems.h"
#include "shared/ProjectArtifact.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class KeyedRowsModel;
class ModuleStateManager;
class RemovalHold;
class OperationLogger;

// The Purge room's view model: scans the user's scan roots for build-artifact folders,
// holds them with the user's selection, moves the chosen ones to the Trash with one
// operation-log line and scans again. A new model starts empty; nothing scans until
// asked. The room shows as busy in the sidebar while it scans or moves folders. What it
// moves is told to the removal notice; what any room removes leaves its list at once, and
// a folder found gone already is reported as gone, never as freed. A folder the protected
// paths come to keep (the settings file read at last) leaves the list at once too.
class PurgeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY changed)
    Q_PROPERTY(bool isPurging READ isPurging NOTIFY changed)
    Q_PROPERTY(bool scanComplete READ scanComplete NOTIFY changed)
    Q_PROPERTY(bool hasPurgeResult READ hasPurgeResult NOTIFY changed)
    Q_PROPERTY(QString purgeResultText READ purgeResultText NOTIFY changed)
    // The header's line for the last purge: what it moved to the Trash ("504 KB moved to the
    // Trash": it lies there, on the disk, so it is not said freed), and what it found gone
    // already ("“__pycache__” was already gone."); only the latter when it moved nothing.
    Q_PROPERTY(QString purgeResultLine READ purgeResultLine NOTIFY changed)
    // The last purge moved at least one folder, and every folder it was asked to (false
    // before any purge).
    Q_PROPERTY(bool removedAny READ removedAny NOTIFY changed)
    // The last purge left a folder it was asked to move: it could not be moved (purgeNote
    // says so).
    Q_PROPERTY(bool resultFailed READ resultFailed NOTIFY changed)
    // Set with the purge result when some folders could not be moved.
    Q_PROPERTY(QString purgeNote READ purgeNote NOTIFY changed)
    // The row of the first of those, listed again by the purge's scan and marked (-1: none).
    Q_PROPERTY(int leftBehindRow READ leftBehindRow NOTIFY changed)
    // While removals are held, why; "" otherwise.
    Q_PROPERTY(QString removalHold READ removalHold NOTIFY changed)
    // Why the last purge moved nothing, until the hold lifts; "" otherwise.
    Q_PROPERTY(QString heldNote READ heldNote NOTIFY changed)
    Q_PROPERTY(int artifactCount READ artifactCount NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(int projectCount READ projectCount NOTIFY changed)
    Q_PROPERTY(QString totalSelectedText READ totalSelectedText NOTIFY changed)
    Q_PROPERTY(QString totalFoundText READ totalFoundText NOTIFY changed)
    Q_PROPERTY(bool canPurge READ canPurge NOTIFY changed)
    // Artifact folders measured so far by the running scan, and the line that counts them
    // (empty before the first).
    Q_PROPERTY(int foundSoFar READ foundSoFar NOTIFY foundSoFarChanged)
    Q_PROPERTY(QString foundSoFarText READ foundSoFarText NOTIFY foundSoFarChanged)
    // "3 projects", "2 of 5 artifacts" and the confirmation's sentence.
    Q_PROPERTY(QString projectCountText READ projectCountText NOTIFY changed)
    Q_PROPERTY(QString selectionCountText READ selectionCountText NOTIFY changed)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY changed)
    // The artifacts grouped by project, largest project first: one row per artifact with
    // its project's path as the section key ("shownProjectPath", the path as the rows show
    // theirs: the home as "~"), and on the row of a folder the last purge could not move,
    // why ("note"; "" on the others).
    Q_PROPERTY(KeyedRowsModel* rows READ rows CONSTANT)

public:
    struct Deps {
        std::shared_ptr<ProjectPurger> purger;                // null: a purger over the system Trash
        std::function<QStringList()> scanPaths;               // empty: AppSettings::shared().scanPaths()
        // Read at each scan and again at each purge; empty: AppSettings::shared().protectedPathsNow().
        // Nothing when it could not be read just then: a purge holds, a scan takes the list
        // read last.
        std::function<std::optional<QStringList>()> whitelist;
        // While it holds removals, a purge removes nothing and says why (heldNote).
        RemovalHold* hold = nullptr;                          // null: RemovalHold::shared()
        OperationLogger* logger = nullptr;                    // null: OperationLogger::shared()
        ModuleStateManager* modules = nullptr;                // null: ModuleStateManager::shared()
        RemovalNotice* notice = nullptr;                      // null: the shared removal notice
        ProtectedPathsNotice* protectedPaths = nullptr;       // null: the shared one
    };

    explicit PurgeViewModel(QObject* parent = nullptr);
    PurgeViewModel(Deps deps, QObject* parent = nullptr);
    ~PurgeViewModel() override;

    const QList<ProjectArtifact>& artifacts() const { return m_artifacts; }
    bool isScanning() const { return m_isScanning; }
    bool isPurging() const { return m_isPurging; }
    bool scanComplete() const { return m_scanComplete; }
    std::optional<quint64> purgeResult() const { return m_purgeResult; }
    bool hasPurgeResult() const { return m_purgeResult.has_value(); }
    QString purgeResultText() const;
    QString purgeResultLine() const;
    bool removedAny() const { return m_purgeResult.has_value() && m_purgeMoved > 0 && !resultFailed(); }
    bool resultFailed() const { return m_purgeResult.has_value() && m_purgeFailed > 0; }
    QString purgeNote() const { return m_purgeNote.value_or(QString()); }
    int leftBehindRow() const;
    QString removalHold() const;
    QString heldNote() const { return m_heldNote; }
    int artifactCount() const { return int(m_artifacts.size()); }
    quint64 totalSelected() const;
    int selectedCount() const;
    quint64 totalFound() const;
    QList<PurgeRoom::ArtifactGroup> groupedArtifacts() const;
    int projectCount() const;
    QString totalSelectedText() const;
    QString totalFoundText() const;
    bool canPurge() const;
    int foundSoFar() const { return m_shownFound; }
    QString foundSoFarText() const { return m_shownFound == 0 ? QString() : foundSoFarText(m_shownFound); }
    QString projectCountText() const { return projectCountText(projectCount()); }
    QString selectionCountText() const { return selectionCountText(selectedCount(), artifactCount()); }
    QString confirmMessage() const { return confirmMessage(selectedCount(), totalSelectedText()); }

    // The room's count texts, for any counts.
    static QString foundSoFarText(int folders);
    static QString projectCountText(int projects);
    static QString selectionCountText(int selected, int total);
    static QString confirmMessage(int artifacts, const QString& bytes);
    // The note and the log's failure text when `failed` of `taken` folders stayed.
    static QString failureNote(qsizetype failed);
    // The note on the row of a folder the last purge could not move, with the system's why.
    static QString leftBehindNote(const QString& why);
    static QString failureCount(qsizetype failed, qsizetype taken);
    KeyedRowsModel* rows() const { return m_rows; }

    static const QList<QByteArray>& rowRoles();

    // Walks the scan roots and replaces the list. Returns at once while a scan runs.
    QCoro::Task<> scan();
    // Moves the selected folders to the Trash, logs one line and scans again. Returns
    // at once while a scan or a purge runs.
    QCoro::Task<> purge();

    Q_INVOKABLE void startScan();
    Q_INVOKABLE void startPurge();
    Q_INVOKABLE void toggleArtifact(const QString& id);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void deselectAll();

signals:
    void changed();
    void foundSoFarChanged();
    // A purge ended leaving folders it could not move, listed again by its scan and marked:
    // the row of the first of them, which the room brings into view.
    void leftBehindShown(int row);

private:
    void setArtifacts(QList<ProjectArtifact> artifacts);
    // A removal anywhere: its folders leave the list (a scan that runs leaves them out too).
    void forgetRemoved(const RemovedItems& removed);
    // The protected paths changed: the folders a purge would leave for them leave the list
    // (a scan that runs leaves them out too).
    void forgetProtected(const ProtectedCover& cover);
    void setSelected(qsizetype index, bool selected);
    void rebuildRows();
    QVariantMap row(const ProjectArtifact& artifact) const;

    Deps m_deps;
    RemovedItems m_removedDuringScan;
    std::optional<ProtectedCover> m_protectedDuringScan;  // heard while the scan ran
    QList<ProjectArtifact> m_artifacts;
    bool m_isScanning = false;
    bool m_isPurging = false;
    bool m_scanComplete = false;
    std::optional<quint64> m_purgeResult;
    std::optional<QString> m_purgeNote;
    QString m_purgeGone;    // what the last purge found gone already; "" when nothing
    // Protection was all the last purge came to: why nothing was moved; "" otherwise.
    QString m_purgeKeptOnly;
    int m_purgeMoved = 0;   // the folders the last purge moved to the Trash
    int m_purgeFailed = 0;  // and those it could not move
    QHash<QString, QString> m_leftBehind;  // those, by path: the note their rows show
    QString m_heldNote;
    QStringList m_protectedRead;  // the protected paths as last read
    // Counted by the walk on its thread, shown from the main thread by the timer.
    std::shared_ptr<std::atomic<int>> m_found = std::make_shared<std::atomic<int>>(0);
    int m_shownFound = 0;
    QTimer m_progressTimer;
    KeyedRowsModel* m_rows = nullptr;
    // Row of each artifact id in the rows model.
    QHash<QUuid, qsizetype> m_rowOfArtifact;
};
