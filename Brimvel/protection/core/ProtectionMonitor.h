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
    // starts nothing by itself and stops its watch when the application quits.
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

    // How many dangerous items the main window's protection core counts: its last
    // check's findings with the watch's live ones (ProtectionCore::dangerousCount, the
    // count Smart Care shows). dangerousCount() above is the watch's own share of it.
    // Absent until a protection core has told it; a closed window leaves its last count.
    std::optional<int> roomDangerousCount() const override { return m_roomDangerousCount; }
    void setRoomDangerousCount(int count);

    // stateChanged and roomDangerousCountChanged, for as long as `context` lives.
    void watch(QObject* context, std::function<void()> changed) override;

    // The production dependencies of the core (the whitelist aside).
    static MonitorCore::Deps productionDeps();

signals:
    void stateChanged();
    void roomDangerousCountChanged();

private:
    std::unique_ptr<MonitorCore> m_core;
    MonitorState m_state;
    std::optional<int> m_roomDangerousCount;
};
