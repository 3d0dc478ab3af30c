#pragma once

#include <QtGlobal>

// Keeps every other program of this user's out of this process while an instance lives:
// the process is not "dumpable" (prctl's PR_SET_DUMPABLE 0), so the kernel lets no program
// but root's trace it, read or write its memory, or open its descriptors or files through
// /proc (its /proc entries are root's then). A program of the user's that could would take
// this process's ends of the pipes to the administrator helper, tell the helper to go on
// after this process gave up on it, or rewrite the helper's output on its way here.
//
// It is held around each administrator batch rather than for the process's whole life:
// while it stands the process writes no core file when it crashes, a debugger run as the
// user cannot attach to it, and the desktop's own programs of the user's cannot read where
// its program is (/proc/<pid>/exe) to tell which application a window is. Instances nest:
// the process is sealed while any lives, and dumpable as before once the last goes.
//
// A tracer attached before the seal keeps its hold: holds() is false while a program that
// is not root's traces the process (tracer() names it), and nothing that needs the seal may
// go on then.
class ProcessSeal {
public:
    ProcessSeal();
    ~ProcessSeal();
    ProcessSeal(const ProcessSeal&) = delete;
    ProcessSeal& operator=(const ProcessSeal&) = delete;

    // Whether the process is sealed and no program but root's traces it.
    bool holds() const { return m_sealed && m_tracer == 0; }
    // The process id of the program, not root's, that traced this process once sealed; 0
    // when none did.
    qint64 tracer() const { return m_tracer; }

private:
    bool m_sealed = false;
    qint64 m_tracer = 0;
};
