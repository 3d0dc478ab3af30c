#pragma once

#include <QtGlobal>

// Keeps every other program of this user's out of this process: the process is not
// "dumpable" (prctl's PR_SET_DUMPABLE 0), so the kernel lets no program but root's trace
// any of its threads, read or write its memory, or open its descriptors or files through
// /proc (its /proc entries are root's then). A program of the user's that could would take
// this process's ends of the pipes to the administrator helper, read the batch's mark in
// its memory, tell the helper to go on after this process gave up on it, or rewrite the
// helper's output on its way here.
//
// The kernel checks who may read or write a file of a process in /proc (its memory, its
// map, a descriptor) when the file is opened, not at each read: a file a program opened
// while the process was dumpable stays open to it once the process is sealed. Sealing in
// `main` comes too late for that: between the exec and `main` the dynamic loader runs the
// libraries' code for tens of milliseconds, and a program of the user's that watches the
// application's file (inotify tells of the open an exec makes) opens its memory then and
// keeps it. So the application is installed set-group-ID to a group of its own that grants
// nothing (startGroup): the kernel then makes the process not dumpable at its exec, before
// the loader runs (a file of /proc opened before the exec is the replaced image's), and the
// loader runs in its secure mode (no LD_PRELOAD, no LD_LIBRARY_PATH). sealForLife(), the
// very first thing `main` does, gives that group up at once, before any library sees a
// set-ID process, and seals the process for the rest of its run: the change of group keeps
// it not dumpable. A process that ran as another user than root and was not started so
// (getauxval(AT_SECURE) 0: a copy without the bit, a file system mounted nosuid) was open
// to the user's programs while it started, and runs no administrator batch
// (openAtStart()); one run as root needs none of this, since no program of another user
// opens its files. The bit seals only a program that no one but root can change: one the
// user may write (a shared writable mapping of the file keeps the bit) or rename over is
// the user's own code with the group. So a set-ID start counts only where the file the
// kernel executed and every folder above it are root's alone (OnlyRoot::canChange), read
// at the start from that very file (/proc/self/exe), wherever it was renamed since. A
// program of the user's that starts the application itself under a
// tracer (a debugger that launches it) starts it without its group, since the kernel gives
// a traced program none: it runs no batch either. While sealed the process writes no core file when it crashes, a
// debugger run as the user cannot attach to it, and the desktop's own programs of the
// user's cannot read where its program is (/proc/<pid>/exe).
//
// An instance is the seal of one administrator batch. Where the process was not sealed for
// life (a test, a tool), it seals the process while any instance lives, and the process is
// dumpable as before once the last goes. holds() tells whether the batch may start: the
// process is sealed, none of its threads is traced by a program that is not root's (a
// tracer attached before the seal keeps its hold), and a process sealed for life was sealed
// from its exec and still sealed when the batch began. heldThroughout() tells, once the
// batch ended, whether it still holds: only then may what the batch's helper said be
// believed.
class ProcessSeal {
public:
    // The group the application is installed set-group-ID to, which grants nothing.
    static constexpr const char* startGroup = "_brimvel";

    // How the process started, as sealForLife() found it.
    enum class Start {
        unsealed,         // sealForLife() was not called (a test, a tool): sealed around batches only
        sealed,           // out of reach of the user's other programs from its exec on, or run as root
        withoutItsGroup,  // run as another user, not started set-ID, or dumpable all the same
        programNotRoots,  // started set-ID, but its program or a folder above it is not root's alone
    };
    static Start start();

    // The first thing the application does: gives up the group and user a set-ID start gave
    // it (back to the real ones, for good), then seals the process for the rest of its run.
    // False when they could not be given up: the application ends then.
    static bool sealForLife();

    ProcessSeal();
    ~ProcessSeal();
    ProcessSeal(const ProcessSeal&) = delete;
    ProcessSeal& operator=(const ProcessSeal&) = delete;

    // Whether the process is sealed and no program but root's traces any of its threads.
    bool holds() const { return m_sealed && m_tracer == 0 && !m_openAtStart; }
    // Whether the batch may not start because the process, sealed for life, was open to the
    // user's other programs as it started: it ran as a user other than root and was not
    // started set-ID, or the kernel left it dumpable all the same (it was traced from its
    // exec, or the system keeps set-ID programs dumpable), or others than root may change
    // its program (start() tells which).
    bool openAtStart() const { return m_openAtStart; }
    // The process id of the program, not root's, that traced a thread of this process once
    // sealed; 0 when none did.
    qint64 tracer() const { return m_tracer; }
    // Read anew: whether the seal held and still holds (the process is not dumpable, and no
    // program but root's traces any of its threads).
    bool heldThroughout() const;

private:
    bool m_sealed = false;
    bool m_openAtStart = false;
    qint64 m_tracer = 0;
};
