#pragma once

#include "shared/PrivilegedBatch.h"
#include "shared/PrivilegedRunning.h"

#include <QCoreApplication>

#include <functional>

// The production runner. A single program runs as an ordinary child of the user. A
// batch of command lines is written to a private script (see PrivateScriptFile) and the
// system is asked to run that script as administrator, one password prompt per batch;
// markers around each command cut the output back into one result per command, and a
// watchdog in the script stops the batch at its time limit. Both wait for their child on
// a pool thread; the calling coroutine stays on its thread.
class PrivilegedHelperManager : public PrivilegedRunning {
    Q_DECLARE_TR_FUNCTIONS(PrivilegedHelperManager)

public:
    struct Deps {
        // How the script at a path is run as administrator (pkexec here, osascript on macOS).
        std::function<PrivilegedBatch::Elevation(const QString& scriptPath)> elevate = PrivilegedBatch::systemElevation;
        // The folder under which each batch makes its private folder.
        std::function<QString()> temporaryFolder = defaultTemporaryFolder;
        // The most output kept of a program or a batch; the rest is dropped and the pipe
        // closed, so a command that writes without end is stopped by a broken pipe.
        qsizetype maxOutputBytes = 8 * 1024 * 1024;
        // How long the commands of one batch may run in all, counted from the moment the
        // script starts (the password prompt is not counted).
        int batchTimeLimitSeconds = 15 * 60;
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

    // An empty list returns an empty list at once, without a script or a prompt.
    QCoro::Task<Fallible<QList<CommandResult>>> runPrivilegedCommands(QStringList commands) override;

private:
    static QString defaultTemporaryFolder();
    QCoro::Task<Fallible<CommandResult>> runBounded(QString executable, QStringList arguments, bool ownProcessGroup,
                                                    bool* outputCut);

    Deps m_deps;
};
