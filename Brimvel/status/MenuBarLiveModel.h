#pragma once

#include "status/MenuBarCore.h"
#include "status/MenuBarTile.h"
#include "status/SystemReadings.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class ActivityStore;
class AppSettings;
class UserDefaults;

// The menu-bar panel's live model, kept for the life of the panel: its own sampler, the
// menu-bar core over it with the production readers, and the panel's snapshot, built
// again whenever one of its inputs changes (a readings refresh, an opening, the activity
// history, the reminder interval, the last scan's junk, the unseen findings) and
// published only when it differs. Main thread only.
class MenuBarLiveModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "Mac health: Good", … "Mac health: Unknown" without a disk reading, "Mac health: Not
    // read yet" while the care history could not be read yet.
    Q_PROPERTY(QString healthText READ healthText NOTIFY snapshotChanged)
    Q_PROPERTY(QString computerName READ computerName NOTIFY snapshotChanged)
    // One map per tile: kind, title, value, icon (LuminousAsset), tone (LuminousStateKind
    // or -1), actionTitle ("" for none), action ("" for none, "open"), room,
    // accessibilityLabel, actionAccessibilityLabel.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY snapshotChanged)
    Q_PROPERTY(QString recommendationTitle READ recommendationTitle NOTIFY snapshotChanged)
    Q_PROPERTY(QString recommendationReason READ recommendationReason NOTIFY snapshotChanged)
    // The recommendation's button: "" for none.
    Q_PROPERTY(QString recommendationButton READ recommendationButton NOTIFY snapshotChanged)
    // What the button sends: "open" with recommendationRoom, or "runSmartCare".
    Q_PROPERTY(QString recommendationAction READ recommendationAction NOTIFY snapshotChanged)
    Q_PROPERTY(QString recommendationRoom READ recommendationRoom NOTIFY snapshotChanged)
    Q_PROPERTY(bool polling READ polling NOTIFY snapshotChanged)

public:
    struct Deps {
        SystemReadings::Deps readings;  // the sampler's readers
        MenuBarCore::Readers readers;   // each empty one gets its production reader
        Analytics* analytics = nullptr;             // null: Analytics::shared()
        ActivityStore* activity = nullptr;          // null: ActivityStore::shared()
        AppSettings* settings = nullptr;            // null: AppSettings::shared()
        UserDefaults* defaults = nullptr;           // null: UserDefaults::standard() ("care.junkBytes")
        std::function<bool()> readPowerUser;        // empty: "brimvel.powerUser"
        // Connects `changed` to the change signals of the unseen findings and of the
        // dangerous count; empty: the signals of ThreatWatchReading::shared() (as the empty
        // protectionUnseen and protectionDangerous readers read that monitor).
        std::function<void(QObject* context, std::function<void()> changed)> watchProtection;
    };

    explicit MenuBarLiveModel(QObject* parent = nullptr);
    explicit MenuBarLiveModel(Deps deps, QObject* parent = nullptr);
    ~MenuBarLiveModel() override;

    MenuBarCore& core() { return *m_core; }
    SystemMonitor& monitor() { return *m_monitor; }
    const MenuBarState& state() const { return m_state; }
    const MenuBarSnapshot& snapshot() const { return m_snapshot; }
    bool showsRunSmartCare() const { return m_showsRunSmartCare; }

    QString healthText() const;
    QString computerName() const { return m_snapshot.computerName; }
    QVariantList tiles() const;
    QString recommendationTitle() const { return m_snapshot.recommendation.title; }
    QString recommendationReason() const { return m_snapshot.recommendation.reason; }
    QString recommendationButton() const;
    QString recommendationAction() const;
    QString recommendationRoom() const;
    bool polling() const { return m_monitor->readings().isPolling(); }

    // The panel's window became active (true) or stopped being active (false).
    Q_INVOKABLE void setOpen(bool open);
    // The panel went away.
    Q_INVOKABLE void stopPolling();
    // Builds the snapshot again; observers hear of it only when it changed.
    void refreshSnapshot();

    // The recommendation's button title for an action: none without an action or for a
    // run in the classic shell; "Run Smart Care", "Free Up" (home), "Review Findings"
    // (protection), or "Open " and the room's consumer label.
    static QString buttonTitle(const std::optional<Recommendation::Action>& action, bool showsRunSmartCare);
    // The tiles as QML reads them.
    static QVariantList tileMaps(const QList<MenuBarTile>& tiles);

signals:
    void stateChanged();
    void snapshotChanged();

private:
    Deps m_deps;
    std::unique_ptr<SystemMonitor> m_monitor;
    std::unique_ptr<MenuBarCore> m_core;
    MenuBarState m_state;
    MenuBarSnapshot m_snapshot;
    bool m_showsRunSmartCare = true;
    bool m_wasPolling = false;
};
