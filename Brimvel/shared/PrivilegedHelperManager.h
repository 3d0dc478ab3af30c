#pragma once

#include "platform/AdministratorHelper.h"
#include "platform/ChildProcess.h"
#include "shared/PrivilegedBatch.h"
#include "shared/PrivilegedRunning.h"

#include <QCoreApplication>

#include <functional>

// The production runner. A single program runs as an ordinary child of the user. For a
// batch of command lines the system is asked to run our administrator helper as root, one
// password prompt per batch, with the whole script on the helper's command line: nothing a
// program of the user's could rewrite while the prompt is up is read as root. The helper
// runs the script, keeps the batch's time limit and ends everything the batch started
// (see helpers/admin); markers around each command cut the output back into one result
// per command. Both wait for their child on a pool thread; the calling coroutine stays on
// its thread. A batch's helper is first waited for until it says that it is ready, the
// password prompt included, for a while long enough to type a password; past that the
// batch fails with a sentence saying so, and a helper that gets ready later runs nothing:
// it runs only once told to go on, which is told only while the wait lasts. From then on
// it is waited for until the batch's time limit and a grace have passed; past that its
// batch is reported with what its output told. A helper that ended unexpectedly once told
// to go on leaves what it did unknown, and the results say so. The end of the wait for the
// helper travels on its command line, so that it runs nothing past it whoever tells it to
// go on; the application is sealed from its exec for its whole run and a batch starts only
// while the seal holds (ProcessSeal; a copy run as a user that was not started set-group-ID,
// or whose program others than root may change, runs none), so that no other program of
// the user's reaches the pipes to the helper or the batch's mark in its memory. The helper
// stops a batch whose commands print past the output bound; its output is still read to its
// end, each command's markers kept, so that each command is told as it ended. A batch whose
// seal did not hold to its end believes nothing its helper said: each command's result says
// that it cannot be trusted.
class PrivilegedHelperManager : public PrivilegedRunning {
    Q_DECLARE_TR_FUNCTIONS(PrivilegedHelperManager)

public:
    struct Deps {
        // How the helper is run with its arguments as administrator (pkexec here, osascript
        // on macOS), or why it is not.
        std::function<Fallible<PrivilegedBatch::Elevation>(const QString& helper, const QStringList& arguments)>
            elevate = PrivilegedBatch::systemElevation;
        // Where the administrator helper is.
        std::function<QString()> helper = AdministratorHelper::path;
        // The most output kept of a program or a batch. Past it, a program's output is
        // dropped and its pipe closed, so a program that writes without end is stopped by a
        // broken pipe. A batch's helper stops the batch at once when its commands print past
        // it, on the output or the error output, and its output is read on to the helper's
        // end with only its markers kept, so that each command is told as it ended, and the
        // commands' text past the bound is dropped.
        qsizetype maxOutputBytes = 8 * 1024 * 1024;
        // How long the commands of one batch may run in all, counted from the moment the
        // helper starts (the password prompt is not counted).
        int batchTimeLimitSeconds = 15 * 60;
        // How much longer than the batch's time limit the helper is waited for, counted from
        // the moment its script started: its stop of what is left (SIGTERM, then SIGKILL for
        // a few seconds) and the last of its output. Past it the batch is reported with what
        // its output told, and the helper is left to end on its own.
        int helperGraceSeconds = 30;
        // How long the helper is waited for until it says that it is ready: the password
        // prompt and the helper's own start. Past it the batch fails and runs nothing (the
        // helper is told the moment, and runs nothing after it either).
        int promptWaitSeconds = 5 * 60;
    };

    // How long a program's background descendants may hold its output open after it ended.
    static constexpr double pipesAfterExitSeconds = 2.0;

    PrivilegedHelperManager();
    explicit PrivilegedHelperManager(Deps deps);

    // The process-wide runner.
    static PrivilegedHelperManager& shared();

    // Output that is not valid UTF-8 is decoded with U+FFFD in place of the bad bytes.
    // A child that ends through a signal gives the signal number as its exit code.
    QCoro::Task<Fallible<CommandResult>> runCommand(QString executable, QStringList arguments) override;

    // An empty list returns an empty list at once, without a prompt. A batch whose script
    // is too long for the elevation's arguments fails before any prompt.
    QCoro::Task<Fallible<QList<CommandResult>>> runPrivilegedCommands(QStringList commands) override;

    // What the application's start decided (ProcessSeal::start()): a copy run as a user that
    // was open to the user's other programs as it started runs none.
    std::optional<QString> withoutAdministratorSteps() const override;

private:
    // What a run of a program came to besides its result.
    struct RunNotes {
        // Where text past the bound was dropped from the output (positions in it).
        QList<qsizetype> droppedAt;
        bool unheard = false;  // the time limit passed before it ended: the rest was not heard
        bool startTextCame = false;  // the text its time limit counts from came in time
        bool endedUnexpectedly = false;  // ended by a signal, or its end could not be seen
    };
    QCoro::Task<Fallible<CommandResult>> runBounded(QString executable, QStringList arguments,
                                                    ChildProcess::Limits limits, RunNotes* notes);

    Deps m_deps;
};
