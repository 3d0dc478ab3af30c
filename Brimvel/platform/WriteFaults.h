#pragma once

// The seams through which tests reach the exact moments of the platform's writers: a
// step function called before each system call that changes a file (a test stops or
// kills its process there), and closes that fail as a file system that reports a write
// error only at close would make them fail. Nothing is hooked unless a test sets it.
namespace WriteFaults {

using Hook = void (*)(const char* step);

// Called with the step's name ("create", "write", "sync", "close", "rename", …) before
// each system call of a save; null: nothing is called.
void setHook(Hook hook);
void step(const char* step);

// The next `count` calls of close() below close the descriptor and then report `error`.
void failCloses(int error, int count = 1);

// Closes the descriptor: 0, or -1 with errno set (an injected failure included). An
// interrupted close has closed the descriptor all the same and counts as done.
int close(int fd);

} // namespace WriteFaults
