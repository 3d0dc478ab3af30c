#pragma once

#include <QList>
#include <QString>

// Tells which processes a test started, however far they went (a new session, a new
// process group, a parent that exited): while an instance lives, every process this test
// starts carries a variable of its own in its environment, and processes are found by it.
// On destruction whatever still carries it is killed (they are this test's own), so that a
// test leaves nothing running even when it fails.
class MarkedProcesses {
public:
    MarkedProcesses();
    ~MarkedProcesses();
    MarkedProcesses(const MarkedProcesses&) = delete;
    MarkedProcesses& operator=(const MarkedProcesses&) = delete;

    // The live processes (not zombies) that carry the mark, this one left out.
    QList<int> alive() const;
    // Waits up to `milliseconds` for none to be left; the ones still there then.
    QList<int> leftAfter(int milliseconds) const;
    // Sends the signal to each live marked process that runs the program at `executable`
    // (a path with its links resolved) and returns how many it reached. Quick enough for a
    // racer's action: only the processes of that program are looked at for the mark.
    int signalRunning(const QString& executable, int signal) const;
    // Their command lines, for a failure message.
    static QString describe(const QList<int>& pids);

private:
    QByteArray m_entry;  // "NAME=value" as it shows in /proc/<pid>/environ
    QByteArray m_previous;
    bool m_hadPrevious = false;
};
