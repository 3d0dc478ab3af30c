#pragma once

// The services of the rooms that the shell drives: the care reminders and the
// background care check (Smart Care and care scheduling), the background watch for
// threats (protection monitoring) and the instant terminal history (protection
// scanning). The shell holds them through these small interfaces, which the rooms
// implement with adapters over their own types; the accessors of shell/ShellServices.h
// give the production ones.

#include "platform/Fallible.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

// Where the care reminder goes when care is already overdue.
enum class ReminderOverdue {
    shortly,       // soon after now
    nextInterval,  // one reminder interval from now
};

// The care reminders: re-evaluates the one pending care reminder.
class CareReminderService : public QObject {
    Q_OBJECT
    // The reminder service found notification permission refused when it last asked.
    Q_PROPERTY(bool authorizationDenied READ authorizationDenied NOTIFY stateChanged)

public:
    using QObject::QObject;
    ~CareReminderService() override = default;

    // Schedules, moves or cancels the pending reminder; runs after every earlier
    // reminder operation has finished.
    virtual QCoro::Task<> refresh(ReminderOverdue overdue) = 0;
    virtual bool authorizationDenied() const = 0;

signals:
    void stateChanged();
};

// The background care check: a repeating activity that measures free space and junk
// and nudges the user.
class CareCheckService {
public:
    virtual ~CareCheckService() = default;
    // Starts the repeating activity (every 6 hours); returns at once.
    virtual void start() = 0;
    // Runs one check when none is recorded or the last is at least 6 hours old.
    virtual QCoro::Task<> runIfStale() = 0;
};

// The background watch for threats.
class ThreatWatchService {
public:
    virtual ~ThreatWatchService() = default;
    // Starts the watch unless it runs already; returns at once.
    virtual void start() = 0;
    // Stops the watch; nothing happens when it does not run.
    virtual void stop() = 0;
};

// The instant terminal history of the user's login shell: whether the shell's start-up
// file makes it write each command to its history at once, and switching that on.
class InstantHistoryService {
public:
    virtual ~InstantHistoryService() = default;
    // True when it is on, and for a login shell it cannot be switched on for.
    virtual bool isOn() = 0;
    // Adds the setting after saving a copy of the start-up file to the Trash. A failure
    // says why in a sentence ending in "; nothing was added".
    virtual Fallible<> turnOn() = 0;
};
