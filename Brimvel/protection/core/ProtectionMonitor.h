#pragma once

#include "protection/core/MonitorCore.h"
#include "protection/core/MonitorState.h"
#include "shared/ThreatWatchReading.h"

#include <QObject>

#include <memory>
#include <optional>

// The application-wide face of the background watch for threats: it owns the one
// MonitorCore and publishes its snapshot. The Protection room, Smart Care and the menu
// bar read `state` (or its counts); the shell starts and stops `core()` with the
// "watch for threats" switch. There is one per application, never one per window.
class ProtectionMonitor : public QObject, public ThreatWatchReading {
    Q_OBJECT
    Q_PROPERTY(bool hasUnseen READ hasUnseen NOTIFY stateChanged)
    Q_PROPERTY(int dangerousCount READ dangerousCount NOTIFY stateChanged)
    Q_PROPERTY(bool watching READ watching NOTIFY stateChanged)

public:
    // The whitelist of the dependencies is set here: it reads the user's protected paths.
    explicit ProtectionMonitor(MonitorCore::Deps deps, QObject* parent = nullptr);
    ~ProtectionMonitor() override;

    // The application's monitor, created on first use with the production services; it
    // starts nothing by itself. The application stops its watch (core().stop()) once the
    // quit's stores are saved or marked, at the end of its run.
    static ProtectionMonitor& shared();

    MonitorCore& core() { return *m_core; }
    const MonitorState& state() const { return m_state; }
    // Stores the snapshot; observers hear of it only when it differs.
    void setState(const MonitorState& state);

    bool hasUnseen() const override { return m_state.hasUnseen; }
    int dangerousCount() const { return m_state.dangerousCount(); }
    bool watching() const { return m_state.watching; }

    // The room has shown the findings: clears the unseen mark.
    Q_INVOKABLE void markSeen();

    // The dangerous items that remain, the one figure the menu bar shows in either shell:
    // what the latest protection core to tell counts once it has checked (its last check's
    // findings with the watch's live ones, ProtectionCore::dangerousCount, the count Smart
    // Care shows); without one, what the watch's own scans and live findings give
    // (MonitorState::knownDangerous). Absent while neither has checked anything.
    std::optional<int> dangerousItems() const override;
    // A protection core's count, told by the room that owns it (`room` tells it apart from
    // other windows' rooms): absent while the core has not checked, which withdraws the
    // room's word, as does a room that goes away.
    void setRoomDangerousCount(const void* room, std::optional<int> count);

    // stateChanged and dangerousItemsChanged, for as long as `context` lives.
    void watch(QObject* context, std::function<void()> changed) override;

    // The production dependencies of the core (the whitelist aside).
    static MonitorCore::Deps productionDeps();

signals:
    void stateChanged();
    void dangerousItemsChanged();

private:
    // Calls `change`, then tells observers when the dangerous items moved.
    template <typename Change>
    void changing(Change change);

    std::unique_ptr<MonitorCore> m_core;
    MonitorState m_state;
    // The rooms' counts, the one told last at the back.
    QList<std::pair<const void*, int>> m_roomCounts;
};
