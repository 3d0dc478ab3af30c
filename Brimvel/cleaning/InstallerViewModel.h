#pragma once

#include "cleaning/InstallerFinder.h"
#include "cleaning/InstallerListModel.h"
#include "cleaning/InstallerSort.h"
#include "shared/InstallerFile.h"
#include "shared/ProtectedPathsNotice.h"
#include "shared/RemovedItems.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class ModuleStateManager;
class OperationLogger;
class RemovalHold;
class SafeRemoving;

// The Installers room: installer files found in the download places, sorted by size,
// name or age, ticked one by one and moved to the Trash with one operation-log line and
// a rescan. A scan never lists protected paths. While it scans or moves it marks the room
// busy. Nothing starts by itself: the first scan waits for the user. What it moves is told
// to the removal notice; what any room removes leaves its list at once, and a file found
// gone already is reported as gone, never as moved. A file the protected paths come to
// cover (the settings file read at last) leaves the list at once too, except one the last
// move left for its protection: that one stays, unchosen, saying so, until the next scan.
class InstallerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(InstallerListModel* files READ fileModel CONSTANT)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY changed)
    Q_PROPERTY(bool isCleaning READ isCleaning NOTIFY changed)
    Q_PROPERTY(bool scanComplete READ scanComplete NOTIFY changed)
    Q_PROPERTY(bool hasCleanResult READ hasCleanResult NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // The last move took at least one file to the Trash, and every file it was asked to
    // (false before any move).
    Q_PROPERTY(bool removedAny READ removedAny NOTIFY changed)
    // The last move left a file it was asked to move: it could not be moved.
    Q_PROPERTY(bool resultFailed READ resultFailed NOTIFY changed)
    // While removals are held, why; "" otherwise.
    Q_PROPERTY(QString removalHold READ removalHold NOTIFY changed)
    // Why the last move removed nothing, until the hold lifts; "" otherwise.
    Q_PROPERTY(QString heldNote READ heldNote NOTIFY changed)
    // 0 "Size", 1 "Name", 2 "Age".
    Q_PROPERTY(int sortBy READ sortIndex WRITE setSortIndex NOTIFY changed)
    Q_PROPERTY(QStringList sortLabels READ sortLabels CONSTANT)
    Q_PROPERTY(double totalSelected READ totalSelectedValue NOTIFY changed)
    Q_PROPERTY(QString totalSelectedText READ totalSelectedText NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(int fileCount READ fileCount NOTIFY changed)
    Q_PROPERTY(QString selectionCountText READ selectionCountText NOTIFY changed)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY changed)
    // Milliseconds until some file's age reads differently, a minute at most: the room's
    // tick while it is shown.
    Q_PROPERTY(int ageTickInterval READ ageTickInterval NOTIFY ageTickIntervalChanged)

public:
    struct Deps {
        std::shared_ptr<InstallerFinder> finder;     // empty: a new finder
        SafeRemoving* remover = nullptr;             // null: the system's removal step
        // Read at each scan and again at each move; empty: the shared settings' list, read
        // again from the settings file each time. Nothing when it could not be read just
        // then: a move holds, a scan takes the list read last.
        std::function<std::optional<QStringList>()> whitelist;
        // While it holds removals, a move removes nothing and says why (heldNote).
        RemovalHold* hold = nullptr;                 // null: RemovalHold::shared()
        std::function<QDateTime()> now;              // empty: the current time
        OperationLogger* logger = nullptr;           // null: the shared log
        ModuleStateManager* modules = nullptr;       // null: the shared busy rooms
        RemovalNotice* notice = nullptr;             // where removals are told; null: the shared one
        ProtectedPathsNotice* protectedPaths = nullptr;  // where they change; null: the shared one
    };

    explicit InstallerViewModel(QObject* parent = nullptr);
    explicit InstallerViewModel(Deps deps, QObject* parent = nullptr);
    ~InstallerViewModel() override;

    InstallerListModel* fileModel() { return &m_model; }
    const QList<InstallerFile>& files() const { return m_files; }
    QList<InstallerFile> sortedFiles() const;
    bool isScanning() const { return m_isScanning; }
    bool isCleaning() const { return m_isCleaning; }
    bool scanComplete() const { return m_scanComplete; }
    std::optional<quint64> cleanResult() const { return m_cleanResult; }
    bool hasCleanResult() const { return m_cleanResult.has_value(); }
    bool removedAny() const { return m_cleanResult.has_value() && m_movedCount > 0 && !resultFailed(); }
    bool resultFailed() const { return m_cleanResult.has_value() && m_failedCount > 0; }
    InstallerSortOption sortOption() const { return m_sortBy; }
    void setSortOption(InstallerSortOption option);

    quint64 totalSelected() const;
    quint64 totalFound() const;
    int selectedCount() const;
    int fileCount() const { return int(m_files.size()); }
    QString statusText() const;
    QString removalHold() const;
    QString heldNote() const { return m_heldNote; }
    QString totalSelectedText() const;
    QString selectionCountText() const;
    QString confirmMessage() const;

    // The room's count texts, for any counts.
    static QString selectionCountText(int selected, int total);
    static QString confirmMessage(int files, const QString& bytes);
    static QStringList sortLabels();

    QCoro::Task<> scan();
    QCoro::Task<> moveToTrash();
    Q_INVOKABLE void startScan() { scan(); }
    Q_INVOKABLE void startMoveToTrash() { moveToTrash(); }
    // Flips the tick of the file with this id; an unknown id changes nothing.
    Q_INVOKABLE void toggleFile(const QString& id);
    void toggleFile(const QUuid& id);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void deselectAll();
    // The ages follow the clock: the room calls it when it comes on screen and on its tick.
    Q_INVOKABLE void refreshAges();
    int ageTickInterval() const { return m_ageTickInterval; }

signals:
    void changed();
    void ageTickIntervalChanged();

private:
    QCoro::Task<> runScan(bool keepResult);
    void setSelection(bool selected);
    void refreshModel();
    bool isKept(const QString& path) const;
    void updateAgeTick();
    // A removal anywhere: its files leave the list (a scan that runs leaves them out too).
    void forgetRemoved(const RemovedItems& removed);
    // The protected paths changed: what they keep leaves the list (a scan that runs leaves
    // it out too).
    void forgetProtected(const ProtectedCover& cover);
    int sortIndex() const { return int(m_sortBy); }
    void setSortIndex(int index);
    double totalSelectedValue() const { return double(totalSelected()); }

    Deps m_deps;
    InstallerListModel m_model;
    QList<InstallerFile> m_files;
    bool m_isScanning = false;
    bool m_isCleaning = false;
    bool m_scanComplete = false;
    std::optional<quint64> m_cleanResult;
    // What the last move moved beside what it left (could not move, found protected, found
    // gone already), or why it moved nothing; "" when it moved everything chosen.
    QString m_resultLine;
    // What the last move left for its protection: listed, unchosen, with a note, until the
    // user's next scan.
    QList<InstallerFile> m_kept;
    int m_movedCount = 0;  // the files the last move took to the Trash
    int m_failedCount = 0;  // and those it could not move
    QString m_heldNote;  // why the last move removed nothing, until the hold lifts
    QStringList m_protectedRead;  // the protected paths as last read
    InstallerSortOption m_sortBy = InstallerSortOption::size;
    RemovedItems m_removedDuringScan;
    std::optional<ProtectedCover> m_protectedDuringScan;  // heard while the scan ran
    int m_ageTickInterval = 60'000;
};
