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
// while the process was dumpable stays open to it once the process is sealed. So the
// application seals itself for its whole run as the very first thing it does, before any
// thread, pipe or secret exists (sealForLife()): no program of the user's ever holds a file
// of it, nor traces a thread of it. A program that starts the application itself (a
// preload, a debugger that launches it) is not kept out. While sealed the process writes
// no core file when it crashes, a debugger run as the user cannot attach to it, and the
// desktop's own programs of the user's cannot read where its program is (/proc/<pid>/exe).
//
// An instance is the seal of one administrator batch. Where the process was not sealed for
// life (a test, a tool), it seals the process while any instance lives, and the process is
// dumpable as before once the last goes. holds() tells whether the batch may start: the
// process is sealed, none of its threads is traced by a program that is not root's (a
// tracer attached before the seal keeps its hold), and a process sealed for life was still
// sealed when the batch began. heldThroughout() tells, once the batch ended, whether it
// still holds: only then may what the batch's helper said be believed.
class ProcessSeal {
public:
    // Seals the process for the rest of its run; the first thing the application does.
    static void sealForLife();

    ProcessSeal();
    ~ProcessSeal();
    ProcessSeal(const ProcessSeal&) = delete;
    ProcessSeal& operator=(const ProcessSeal&) = delete;

    // Whether the process is sealed and no program but root's traces any of its threads.
    bool holds() const { return m_sealed && m_tracer == 0; }
    // The process id of the program, not root's, that traced a thread of this process once
    // sealed; 0 when none did.
    qint64 tracer() const { return m_tracer; }
    // Read anew: whether the seal held and still holds (the process is not dumpable, and no
    // program but root's traces any of its threads).
    bool heldThroughout() const;

private:
    bool m_sealed = false;
    qint64 m_tracer = 0;
};
