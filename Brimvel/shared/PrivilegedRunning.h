#pragma once

#include "platform/Fallible.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// What one command left behind.
struct CommandResult {
    qint32 exitCode = 0;
    QString output;
    QString error;

    bool operator==(const CommandResult&) const = default;
};

// Runs programs for the rooms: one program as the user, or a batch of shell command lines
// as administrator under one password prompt. Callers hold this interface so they can be
// driven by a fake; PrivilegedHelperManager is the real one.
class PrivilegedRunning {
public:
    virtual ~PrivilegedRunning() = default;

    // Runs the program at `executable` with `arguments` (no shell, no administrator
    // rights) and returns its exit status and both outputs. Fails when the program
    // cannot be started.
    virtual QCoro::Task<Fallible<CommandResult>> runCommand(QString executable, QStringList arguments) = 0;

    // Runs the shell command lines as administrator in one batch and returns one result
    // per line, in order. Fails as a whole when the batch did not run (the prompt was
    // refused or cancelled, or the administrator helper could not be trusted or started).
    virtual QCoro::Task<Fallible<QList<CommandResult>>> runPrivilegedCommands(QStringList commands) = 0;

    // Whether every batch fails before any prompt for as long as the application runs: a
    // sentence saying that this copy runs no administrator steps and how to install one
    // that does, which the rooms show where they would ask for one. Nothing where batches
    // may run (each may still fail).
    virtual std::optional<QString> withoutAdministratorSteps() const { return std::nullopt; }
};

// The errors of the administrator runner itself.
namespace PrivilegedHelperError {

// The domain of a batch that did not run.
inline const QString domain = QStringLiteral("Brimvel.PrivilegedHelper");
// The domain of a system error (a program that cannot start, a batch too long to hand
// over); the code is the system error number.
inline const QString systemDomain = Failure::systemDomain();
// The code of a password prompt the user cancelled.
inline constexpr int userCancelled = -128;
// The code of a batch refused because others than root could change the administrator helper.
inline constexpr int untrustedHelper = -2;
// The code of a batch whose administrator helper ran nothing and said why (no group of
// processes only the administrator controls could be had, no word to go on came).
inline constexpr int refused = -3;
// The code of a batch whose helper had not started within the wait for it (the password
// prompt included): nothing was run.
inline constexpr int notReady = -4;
// The code of a batch whose administrator password could not be asked for (no service or
// program on this desktop to ask it): nothing was run.
inline constexpr int passwordNotAsked = -5;
// The code of a batch the system did not allow (the password was not accepted, or the user
// may not act as administrator): nothing was run.
inline constexpr int notAuthorized = -6;
// The code of a batch refused because another program of the user's could reach the
// application while it ran (it traces the application): nothing was run.
inline constexpr int reachable = -7;
// The code of a batch refused because the application, run as a user other than root, was
// not started set-group-ID, or others than root may change its program: other programs of
// the user's could reach it while it started. Nothing was run.
inline constexpr int openAtStart = -8;

} // namespace PrivilegedHelperError
