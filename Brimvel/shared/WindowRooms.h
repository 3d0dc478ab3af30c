#pragma once

// What a main window asks of its window-long room models (Home, Optimize, Startup,
// Clutter, Protection, Smart Care, and the classic shell's Clean). Each is built once per window by the factories of
// shell/RoomFactories.cpp and kept for the window's life; `viewModel` is the room's own
// view model, which the room view in RoomRoutes.qml is given. A room model without a view
// model is shown as a placeholder page.

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class ActivityStore;

class WindowRoomModel : public QObject {
    Q_OBJECT
    // The room's own view model; null for a room with nothing behind it.
    Q_PROPERTY(QObject* viewModel READ viewModel CONSTANT)

public:
    using QObject::QObject;
    ~WindowRoomModel() override = default;
    virtual QObject* viewModel() const { return nullptr; }
};

// The Home room (the home junk scan).
class HomeRoomModel : public WindowRoomModel {
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)

public:
    using WindowRoomModel::WindowRoomModel;
    // True while a home scan runs.
    virtual bool isScanning() const = 0;
    // True once a home scan has finished.
    virtual bool hasScanned() const = 0;
    // The home results are incomplete exactly when access is missing.
    virtual void applyFDAStatus(bool granted) = 0;
    // Marks the home results incomplete for lack of Full Disk Access.
    virtual void markFDAIncomplete() = 0;
    // Runs the home scan; a call while one runs asks for a rescan.
    virtual QCoro::Task<> scan() = 0;

signals:
    void isScanningChanged();
};

// The Startup room.
class StartupRoomModel : public WindowRoomModel {
    Q_OBJECT

public:
    using WindowRoomModel::WindowRoomModel;
    virtual QCoro::Task<> scan() = 0;
};

// The Protection room.
class ProtectionRoomModel : public WindowRoomModel {
    Q_OBJECT

public:
    using WindowRoomModel::WindowRoomModel;
    virtual QCoro::Task<> scan() = 0;
    // Focuses the room on one finding (none: no focus).
    virtual void focus(const std::optional<QString>& findingID) = 0;
    // A protection check has completed in this window.
    virtual bool hasCompletedCheck() const = 0;
    virtual bool isScanning() const = 0;
};

// The Smart Care room.
class SmartCareRoomModel : public WindowRoomModel {
    Q_OBJECT

public:
    using WindowRoomModel::WindowRoomModel;
    // Asks for a care run; the room may decline (nothing to do, busy).
    virtual void requestRun() = 0;
};

// The classic shell's Clean room (its junk scan by category), kept for the window's life
// so that its scan stays when another room is shown.
class CleanRoomModel : public WindowRoomModel {
    Q_OBJECT

public:
    using WindowRoomModel::WindowRoomModel;
    // "Quick Clean": starts the room's scan unless it has one, or a scan or a clean runs.
    virtual void scanUnlessScanned() = 0;
};

// What the Smart Care room is built over: the Home and Optimize models it drives and the
// Startup, Clutter and Protection models it reads counts from.
struct SmartCareInputs {
    HomeRoomModel& home;
    WindowRoomModel& optimize;
    StartupRoomModel& startup;
    WindowRoomModel& clutter;
    ProtectionRoomModel& protection;
    ActivityStore& activity;
};

// A Smart Care room with nothing behind it: what a window holds when the Home or the
// Optimize room has no view model for Smart Care to drive.
class PlaceholderSmartCareRoom final : public SmartCareRoomModel {
    Q_OBJECT

public:
    using SmartCareRoomModel::SmartCareRoomModel;
    void requestRun() override {}
};
