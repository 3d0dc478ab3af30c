#pragma once

// The driver's headless Clutter commands: `large`, `downloads` and `duplicates` scan a
// home folder as the Clutter room does and print what the room would list, one JSON
// object per line, with a summary (items, time, peak memory) on standard error.
namespace ClutterCommands {

// Whether the first argument names one of the commands.
bool handles(int argc, char* argv[]);

// Runs the command; the exit status.
int run(int argc, char* argv[]);

} // namespace ClutterCommands
