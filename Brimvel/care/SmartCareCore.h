#pragma once

#include "care/SmartCareTypes.h"
#include "shared/ClutterSummary.h"
#include "shared/MacHealthScore.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ActivityLog;
class Analytics;
class CleanCore;
class OptimizeCore;
class RemovalHold;

// The one-button care run. A run moves the home core's safe junk to the Trash, runs the
// speed tasks of the maintenance catalogue that this computer has the tools for (two on a
// Mac), measures the health before and after,
// records the run in the activity history and keeps a summary for the room. The core
// owns no scan or removal of its own: it asks the home core and the maintenance runner.
// While the settings hold removals (the home core's removalHold), the cleanup step moves
// nothing and never asks the home core, so the Clean room says nothing of a removal it was
// not asked for; the run's confirmation says so first (cleanupHeld()), and the sentence
// of a held step (state().heldNote) goes when the hold lifts.
//
// Lives on the main thread; onChange is called after every change of state().
class SmartCareCore : public QObject {
    Q_OBJECT

public:
    struct Deps {
        std::function<bool()> isFDAGranted;        // empty: granted
        std::function<QDateTime()> now;            // empty: the current time
        std::function<bool()> emptiesTrash;        // empty: the shared setting
        // The counts of other rooms. An empty function means the room gives none: its
        // recommendation is left out.
        std::function<int()> brokenStartupCount;
        // Of those, the items whose application is still installed (only their program is
        // gone, as the Startup room says); empty: none.
        std::function<int()> brokenStartupOfInstalledApps;
        std::function<std::optional<ClutterSummary>()> clutterSummary;
        std::function<int()> dangerousProtectionCount;
        Analytics* analytics = nullptr;            // null: Analytics::shared()
        // Where the core hears that the hold on removals changed or lifted; null:
        // RemovalHold::shared(), looked up when a run is first asked for or a step held.
        RemovalHold* hold = nullptr;
    };

    // The maintenance operations a run selects.
    static const QSet<QString>& speedTaskNames();

    SmartCareCore(CleanCore& clean, OptimizeCore& optimize, ActivityLog& activity, Deps deps,
                  QObject* parent = nullptr);
    ~SmartCareCore() override;

    // The room's switches and confirmation; a writer calls onChange.
    bool cleanupOn = true;
    bool speedOn = true;
    bool showConfirm = false;

    std::function<void()> onChange;

    SmartCareState state() const;
    bool isRunning() const { return m_isRunning; }
    const std::optional<SmartCareSummary>& summary() const { return m_summary; }
    const QString& stage() const { return m_stage; }

    CleanCore& home() const { return m_home; }
    OptimizeCore& optimize() const { return m_optimize; }

    // The speed tasks this computer can run, in catalogue order. A task whose Mac tool is
    // missing (the maintenance runner's own check) is neither offered, run nor counted.
    QStringList availableSpeedTasks() const;
    // How many speed tasks this computer has no tool for.
    int unavailableSpeedTaskCount() const;
    // An available speed task runs with administrator rights: the run asks for a password.
    bool speedAsksPassword() const;

    // `scanning` also before the home core has measured the junk (its first scan not begun
    // yet, or stopped by a quit): the room says nothing of junk it did not measure.
    SmartCarePhase phase() const;
    bool canRun() const;
    QString runCaption() const;
    QString confirmTitle() const;
    QList<SmartCareRecommendation> recommendations() const;
    // The review row's detail: the review pile's size, with what lies in the Trash
    // already (deleted for good when chosen) counted apart: "12 MB — inspect · 95.2 MB in
    // the Trash", "95.2 MB in the Trash — inspect".
    QString reviewDetail() const;
    MacHealthScore currentHealth() const;
    QString doneText() const;
    bool emptiesTrashSetting() const;
    // A run now would move junk while removals are held: its confirmation says that
    // nothing can be removed yet instead of asking, and why (cleanupHold(), the hold's
    // sentence; "" when the run may clean).
    bool cleanupHeld() const;
    QString cleanupHold() const;

    // Asks for the run confirmation; nothing when a run may not start now.
    void requestRun();
    // The care run; returns at once when a run may not start.
    QCoro::Task<> run();
    // Forgets the summary and rescans the junk.
    QCoro::Task<> scanAgain();

    // The grade word of MacHealth::grade: "Good" from 80 points, "Fair" from 50, else "Poor".
    static QString gradeWord(const MacHealthScore& score);
    // The byte text of captions.
    static QString bytesText(quint64 bytes);
    // The count texts of the captions and recommendations, for any count: "2 tasks" (the
    // run caption), "run 2 tasks" (the confirmation), "1 dangerous item"; of broken startup
    // items, as the Startup room tells them apart, those whose application is gone and
    // those whose application is still installed: "2 items point to deleted apps · 1 item
    // points to a program that is no longer there" (each part only where it counts some,
    // the first also where neither does).
    static QString tasksText(int count);
    static QString runTasksText(int count);
    static QString dangerousDetail(int count);
    static QString brokenStartupDetail(int appsGone, int programsGone = 0);

signals:
    // What cleanupHold() says may have changed (a run was asked for, or the hold changed).
    void removalHoldChanged();

private:
    void changed();
    Analytics& analytics() const;
    QDateTime now() const;
    double diskFreePercent() const;
    bool hasSafeJunk() const;
    // The Speed switch is on and this computer can run a speed task.
    bool hasSpeedWork() const;
    bool hasWork() const;
    // Keeps the held step's sentence, as the hold stands, until the hold lifts.
    void holdNote(const QString& sentence);
    // From the first run asked for or step held on: the held step's sentence follows the
    // hold, and removalHoldChanged() tells of each change.
    void hearHold();

    CleanCore& m_home;
    OptimizeCore& m_optimize;
    ActivityLog& m_activity;
    Deps m_deps;
    bool m_isRunning = false;
    std::optional<SmartCareSummary> m_summary;
    QString m_stage;
    std::optional<QString> m_heldNote;
    bool m_hearsHold = false;  // connected to the hold's changes
};
