#pragma once

#include "care/SmartCareCore.h"
#include "care/SmartCareRoomTexts.h"
#include "care/SmartCareTypes.h"
#include "design/KeyedRowsModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ActivityStore;
class HomeViewModel;
class OptimizeViewModel;

// The Smart Care room's view model: owns the Smart Care core over the window's Home and
// Optimize view models, keeps a copy of the core's snapshot that changes only when the
// snapshot really differs, and gives the room its switches, texts, cards and
// recommendations. The texts that come from the home core, the maintenance runner or the
// other rooms' counts are not part of the snapshot: they are announced by `viewChanged`,
// which also follows the Home and Optimize view models and whatever `refresh()` is wired to.
class SmartCareViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    // The switches and the confirmation: the snapshot's value; a write goes to the core.
    Q_PROPERTY(bool cleanupOn READ cleanupOn WRITE setCleanupOn NOTIFY stateChanged)
    Q_PROPERTY(bool speedOn READ speedOn WRITE setSpeedOn NOTIFY stateChanged)
    Q_PROPERTY(bool showConfirm READ showConfirm WRITE setShowConfirm NOTIFY stateChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY stateChanged)
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY stateChanged)
    // The last run is in the activity history: it freed something or finished a task. A
    // run that changed nothing left no entry to show.
    Q_PROPERTY(bool hasActivityEntry READ hasActivityEntry NOTIFY stateChanged)

    // 0 scanning, 1 ready, 2 running, 3 done.
    Q_PROPERTY(int phase READ phase NOTIFY viewChanged)
    Q_PROPERTY(bool canRun READ canRun NOTIFY viewChanged)
    // A BubbleHeroState.
    Q_PROPERTY(int heroState READ heroState NOTIFY viewChanged)
    Q_PROPERTY(QString status READ status NOTIFY viewChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY viewChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY viewChanged)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY viewChanged)
    // While a run would move junk and removals are held, the hold's sentence; "" otherwise.
    Q_PROPERTY(QString cleanupHold READ cleanupHold NOTIFY viewChanged)
    // The step cards: switches usable only while ready.
    Q_PROPERTY(bool switchesEnabled READ switchesEnabled NOTIFY viewChanged)
    Q_PROPERTY(QString cleanupDetail READ cleanupDetail NOTIFY viewChanged)
    Q_PROPERTY(QString speedDetail READ speedDetail NOTIFY viewChanged)
    // Whether this computer can run any speed task: without one the Speed step is off.
    Q_PROPERTY(bool speedAvailable READ speedAvailable NOTIFY viewChanged)
    // The result cards; a state is a LuminousStateKind, -1 for none, and its tint a
    // LuminousTextTint, -1 for none.
    Q_PROPERTY(QString cleanupOutcomeText READ cleanupOutcomeText NOTIFY viewChanged)
    Q_PROPERTY(int cleanupOutcomeState READ cleanupOutcomeState NOTIFY viewChanged)
    Q_PROPERTY(int cleanupOutcomeTint READ cleanupOutcomeTint NOTIFY viewChanged)
    Q_PROPERTY(QString speedOutcomeText READ speedOutcomeText NOTIFY viewChanged)
    Q_PROPERTY(int speedOutcomeState READ speedOutcomeState NOTIFY viewChanged)
    Q_PROPERTY(int speedOutcomeTint READ speedOutcomeTint NOTIFY viewChanged)
    // Rows: recId, title, detail, text ("Title: detail"), dot (a LuminousStateKind or -1),
    // room (a room's case name, "" for the Full Disk Access prompt).
    Q_PROPERTY(KeyedRowsModel* recommendations READ recommendations CONSTANT)

public:
    SmartCareViewModel(HomeViewModel& home, OptimizeViewModel& optimize, ActivityStore& activity,
                       SmartCareCore::Deps deps, QObject* parent = nullptr);
    ~SmartCareViewModel() override;

    SmartCareCore& core() { return *m_core; }
    const SmartCareState& state() const { return m_state; }
    HomeViewModel& home() const { return m_home; }
    OptimizeViewModel& optimize() const { return m_optimize; }

    bool cleanupOn() const { return m_state.cleanupOn; }
    bool speedOn() const { return m_state.speedOn; }
    bool showConfirm() const { return m_state.showConfirm; }
    void setCleanupOn(bool on);
    void setSpeedOn(bool on);
    void setShowConfirm(bool on);
    bool isRunning() const { return m_state.isRunning; }
    bool hasSummary() const { return m_state.summary.has_value(); }
    bool hasActivityEntry() const { return m_state.summary && m_state.summary->didSomething(); }

    int phase() const { return int(m_core->phase()); }
    bool canRun() const { return m_core->canRun(); }
    int heroState() const;
    QString status() const;
    QString detail() const;
    QString confirmTitle() const { return m_core->confirmTitle(); }
    QString confirmMessage() const;
    bool switchesEnabled() const { return m_core->phase() == SmartCarePhase::ready; }
    QString cleanupDetail() const;
    QString speedDetail() const;
    bool speedAvailable() const { return !m_core->availableSpeedTasks().isEmpty(); }
    QString cleanupOutcomeText() const;
    int cleanupOutcomeState() const;
    int cleanupOutcomeTint() const;
    QString speedOutcomeText() const;
    int speedOutcomeState() const;
    int speedOutcomeTint() const;
    KeyedRowsModel* recommendations() const { return m_recommendations; }

    // The room's columns and hero for the space it is given.
    Q_INVOKABLE static double rightColumnWidth(double width);
    Q_INVOKABLE static double heroSize(double width, double height);

    // The room's buttons. Each starts the core's work and returns at once.
    Q_INVOKABLE void requestRun();
    // The confirmation's "Run": closes it and starts the run.
    Q_INVOKABLE void confirmRun();
    // A run now would move junk while removals are held: the confirmation says that
    // nothing can be removed yet, and why, and offers the protected items instead of "Run".
    QString cleanupHold() const { return m_core->cleanupHold(); }
    Q_INVOKABLE void scanAgain();

    // Something the room's derived texts read changed (the home piles, the maintenance
    // runner, another room's count): announce it and rebuild the recommendations.
    Q_INVOKABLE void refresh();

signals:
    // The snapshot changed.
    void stateChanged();
    // Anything the room shows may have changed.
    void viewChanged();

private:
    void coreChanged();
    std::optional<SmartCareRoomTexts::Outcome> cleanupOutcome() const;
    void rebuildRecommendations();

    HomeViewModel& m_home;
    OptimizeViewModel& m_optimize;
    std::unique_ptr<SmartCareCore> m_core;
    SmartCareState m_state;
    KeyedRowsModel* m_recommendations = nullptr;
};
