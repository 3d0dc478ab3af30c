#pragma once

#include "protection/scan/CommandRuns.h"

#include <QString>

// The dangerous rules' fixed patterns applied to the text of a line as written, with no
// reading of the shell: the floor under the word-by-word reading (CommandRuns). The text
// and its unquoted form are searched; the download and decode rules look at the first
// 16,384 bytes (a longer command line that names base64 is decoded code run), the dialog
// and keychain rules at all of a command line or at the same first bytes of a launch
// item's arguments. Each rule's patterns are compiled on its first use. Pure functions;
// callable from any thread.
namespace PatternFloor {

enum class Reach {
    commandLine,  // the dialog and keychain rules look at the whole line
    launchItem,   // every rule looks at the first 16,384 bytes only
};

// The rules among `wanted` (those set) that the fixed patterns find in the line.
CommandRuns::Found judge(const QString& line, const CommandRuns::Found& wanted, Reach reach = Reach::commandLine);

// Whether every fixed pattern compiled (they always should).
bool patternsValid();

} // namespace PatternFloor
