#pragma once

#include "cleaning/CategoryListModel.h"
#include "cleaning/CleanupEngine.h"
#include "cleaning/ScanCounters.h"
#include "shared/CleanupCategory.h"
#include "shared/ProtectedPathsNotice.h"
#include "shared/RemovalText.h"
#include "shared/RemovedItems.h"

#include <QCoroTask>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class ModuleStateManager;
class OperationLogger;
class RemovalHold;

// The Clean room: every junk category scanned file by file, ticked or unticked as a
// whole, the ticked ones moved to the Trash with one operation-log line, then a rescan.
// It stands apart from the home core: its own engine, its own list, no activity entry,
// no usage event. While it scans or cleans it marks the room busy. Nothing starts by
// itself: the first scan waits for the user. The categories never offered as safe (the
// Trash, device backups and the like) start unticked after every scan. What it removes is
// told to the removal notice; what any room removes leaves its categories at once, and so
// does what the protected paths keep once they change (the settings file read at last). The
// user chooses whole categories, never a file by name: a file of a chosen category that
// is gone already is passed over without a word (it frees nothing and is not counted).
// The Trash's category shows what the Trash holds: the room's own clean scans again, and
// another room's removal (which may have moved things there) lists the Trash again.
class CleanViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CategoryListModel* categories READ categoryModel CONSTANT)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY changed)
    Q_PROPERTY(bool isCleaning READ isCleaning NOTIFY changed)
    Q_PROPERTY(bool scanComplete READ scanComplete NOTIFY changed)
    Q_PROPERTY(bool hasCleanResult READ hasCleanResult NOTIFY changed)
    Q_PROPERTY(QString cleanResultText READ cleanResultText NOTIFY changed)
    // The last clean moved or deleted at least one item, and all it was asked (false before
    // any clean).
    Q_PROPERTY(bool removedAny READ removedAny NOTIFY changed)
    // The last clean could not do all it was asked: an item it could not move, an entry of
    // the Trash it could not delete.
    Q_PROPERTY(bool resultFailed READ resultFailed NOTIFY changed)
    // While removals are held, why; "" otherwise.
    Q_PROPERTY(QString removalHold READ removalHold NOTIFY changed)
    // Why the last clean removed nothing, until the hold lifts; "" otherwise.
    Q_PROPERTY(QString heldNote READ heldNote NOTIFY changed)
    Q_PROPERTY(double totalFound READ totalFoundValue NOTIFY changed)
    Q_PROPERTY(double totalSelected READ totalSelectedValue NOTIFY changed)
    Q_PROPERTY(QString totalSelectedText READ totalSelectedText NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(int categoryCount READ categoryCount NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString selectionCountText READ selectionCountText NOTIFY changed)
    // The confirmation: its title, sentence and button. With the Trash ticked they say
    // that what it holds is deleted for good, apart from what is moved to it.
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY changed)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed)
    // Live progress of the running scan or clean ("12,345 files · 1.2 GB"); "" otherwise.
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)

public:
    struct Deps {
        std::shared_ptr<CleanupEngine> engine;                       // empty: a new engine
        // Read at each scan and again at each clean; empty: the shared settings' list, read
        // again from the settings file each time. Nothing when it could not be read just
        // then: a clean holds, a scan takes the list read last.
        std::function<std::optional<QStringList>()> whitelist;
        // While it holds removals, a clean removes nothing and says why (heldNote).
        RemovalHold* hold = nullptr;                                 // null: RemovalHold::shared()
        std::function<QList<CleanupEngine::CategoryDef>()> table;    // empty: the junk category table
        OperationLogger* logger = nullptr;                           // null: the shared log
        ModuleStateManager* modules = nullptr;                       // null: the shared busy rooms
        RemovalNotice* notice = nullptr;                             // null: the shared removal notice
        ProtectedPathsNotice* protectedPaths = nullptr;              // null: the shared one
    };

    explicit CleanViewModel(QObject* parent = nullptr);
    explicit CleanViewModel(Deps deps, QObject* parent = nullptr);
    ~CleanViewModel() override;

    CategoryListModel* categoryModel() { return &m_model; }
    const QList<CleanupCategory>& categories() const { return m_categories; }
    bool isScanning() const { return m_isScanning; }
    bool isCleaning() const { return m_isCleaning; }
    bool scanComplete() const { return m_scanComplete; }
    std::optional<quint64> cleanResult() const { return m_cleanResult; }
    bool hasCleanResult() const { return m_cleanResult.has_value(); }
    QString cleanResultText() const;
    bool removedAny() const { return m_cleanResult.has_value() && m_removedCount > 0 && !resultFailed(); }
    bool resultFailed() const
    {
        return m_cleanResult.has_value() && RemovalText::fellShort(m_failedCount, m_trash);
    }
    QString removalHold() const;
    QString heldNote() const { return m_heldNote; }

    // Plain sums of the items' sizes: everything found, and the ticked categories only.
    quint64 totalFound() const;
    quint64 totalSelected() const;
    int selectedCount() const;
    int categoryCount() const { return int(m_categories.size()); }
    QString totalSelectedText() const;
    QString subtitle() const;
    QString selectionCountText() const;
    QString confirmTitle() const;
    QString confirmMessage() const;
    QString confirmLabel() const;

    // The room's count texts, for any counts.
    static QString selectionCountText(int selected, int total);
    static QString confirmSentence(const QString& bytes, int categories);
    // The Trash's entries deleted for good, alone or beside the categories moved to it.
    static QString emptySentence(qsizetype entries, const QString& bytes);
    static QString emptyAndMoveSentence(qsizetype entries, const QString& deleted, const QString& moved, int categories);
    static QString cleaningProgressText(quint64 done, quint64 total, const QLocale& locale = QLocale());
    static QString scanningProgressText(quint64 files, quint64 bytes, const QLocale& locale = QLocale());
    QString progressText() const { return m_progressText; }

    QCoro::Task<> scan();
    QCoro::Task<> clean();
    Q_INVOKABLE void startScan() { scan(); }
    Q_INVOKABLE void startClean() { clean(); }
    // Flips the tick of the category at a row, or with an id; anything else changes nothing.
    Q_INVOKABLE void toggleCategory(int row);
    void toggleCategory(const QUuid& id);

signals:
    void changed();
    void progressChanged();

private:
    // The Trash's category when it is ticked; null otherwise.
    const CleanupCategory* tickedTrash() const;
    QCoro::Task<> runScan(bool keepResult);
    void setBusy(bool busy);
    void poll();
    // A removal anywhere: its items leave the categories (a scan that runs leaves them out too).
    void forgetRemoved(const RemovedItems& removed);
    // The protected paths changed: what they keep leaves the categories (and the running
    // scan's results).
    void forgetProtected(const ProtectedCover& cover);
    // Another room's removal may have changed the Trash: its category is listed again once
    // no scan or clean stands in the way.
    void trashMayHaveChanged();
    QCoro::Task<> relistTrash();
    // The Trash's category as listed now (none, or one) in place of the one shown, which
    // keeps its place and tick.
    void takeTrash(QList<CleanupCategory> found);

    double totalFoundValue() const { return double(totalFound()); }
    double totalSelectedValue() const { return double(totalSelected()); }

    Deps m_deps;
    CategoryListModel m_model;
    QList<CleanupCategory> m_categories;
    bool m_isScanning = false;
    bool m_isCleaning = false;
    bool m_scanComplete = false;
    std::optional<quint64> m_cleanResult;
    TrashSplit m_trash;  // where the last clean's items ended
    QString m_keptText;  // what the last clean left protected; "" when nothing
    int m_removedCount = 0;  // the items the last clean moved or deleted
    int m_failedCount = 0;   // the items it left where they were
    QString m_firstError;    // the system's words for the first of those
    QString m_heldNote;  // why the last clean removed nothing, until the hold lifts
    QStringList m_protectedRead;  // the protected paths as last read
    RemovedItems m_removedDuringScan;
    std::optional<ProtectedCover> m_protectedDuringScan;  // heard while the scan ran
    bool m_trashStale = false;      // the Trash may have changed since it was listed
    bool m_relistingTrash = false;  // relistTrash() runs
    // How many times the Trash's category was put in place from a listing of it (a scan,
    // relistTrash()): a listing that began before the last of them is older.
    quint64 m_trashListed = 0;
    std::shared_ptr<ScanCounters> m_counters = std::make_shared<ScanCounters>();
    QTimer m_poll;
    QString m_progressText;
};
