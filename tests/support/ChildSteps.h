#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// Steps a test runs in a child process of its own executable: a second copy of the
// program writing a store meanwhile, a save killed at a chosen moment. A test file
// registers each step by name at start:
//
//   const bool added = ChildSteps::add("append-entry", [](const QStringList& arguments) { ...; return 0; });
//
// and starts it with ChildSteps::start(process, "append-entry", {path}). The child runs
// the step alone (no test runs there) in the parent's environment (its home, its
// temporary folder) and exits with the step's result.
namespace ChildSteps {

using Step = int (*)(const QStringList& arguments);

bool add(const char* name, Step step);

// Whether this process was started as a step.
bool isChild(int argc, char** argv);

// Called first by the test mains: when this process was started as a step, runs it (with
// a QCoreApplication of its own, unless the main made its application already, as the
// mains of the tests that load views do) and gives its exit code.
std::optional<int> runIfChild(int argc, char** argv);

// Starts the step in `process` (not yet started), reading its output merged.
void start(QProcess& process, const char* name, const QStringList& arguments);

// Runs the step to its end (at most 30 s): its exit code, or -signal when a signal ended it
// (-9 for SIGKILL); -1000 when it did not end in time.
int run(const char* name, const QStringList& arguments, QByteArray* output = nullptr);

// Waits (at most `waitMs`, keeping the calling thread's events going) until the process
// stands stopped, its state in /proc being "T": a step that stops itself at a chosen
// moment. Whether it did.
bool waitUntilStopped(qint64 pid, int waitMs = 20'000);

} // namespace ChildSteps
