#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a launch item runs once launchd starts it, as its property list says, and whether each
// file of it is root's alone: no one but root may change it nor any folder on the way to it,
// by the helper's one rule (FolderWalk.h, onlyRootChanges()), every link on the way followed
// and judged as well, and nothing asked of a file system a user mounted.
//
// launchd runs "Program" as execv(3) does, handing it "ProgramArguments"; without "Program", the
// first word of "ProgramArguments" as execvp(3) does, which looks a name without a slash up in
// the folders of the job's PATH ("EnvironmentVariables", else /usr/bin:/bin:/usr/sbin:/sbin). A
// relative path is taken from "WorkingDirectory" (else "/"), and every path lies within
// "RootDirectory" where the list names one (launchd changes the job's root there first). What
// runs, and is judged:
//  - the program, and the interpreter its first line names ("#!"), handed the line's word;
//  - where the program is a shell (sh, bash, zsh, ...), the script it is handed, looked up as
//    the shell looks for it, and the files its options name to read as code (--rcfile); where
//    it is handed "-c" code, the program of each command of that code, where the code is plain
//    words (no quotes, substitutions, redirections, patterns or groups): code that is not is the
//    shell's own, and is not judged further. A folder the code changes to ("cd"), or a search
//    path it sets ("PATH=", "export PATH="), holds for the commands after it: each is judged
//    from every place the shell may stand in by then; the variables "export" and its kin set
//    are judged as a command's own are;
//  - where the program is an interpreter (python, perl, ruby, node, php, osascript, tclsh, lua),
//    the script after its options, none where it is handed code ("-c", "-e") or reads its input;
//  - where the program runs another (env, nohup, nice, caffeinate, time), that one in turn;
//  - the libraries the job's variables have the loader put in (DYLD_INSERT_LIBRARIES,
//    LD_PRELOAD) or look in first (DYLD_LIBRARY_PATH, LD_LIBRARY_PATH, ...), and the file a
//    shell reads as it starts (BASH_ENV, ENV).
// A file that is missing counts as root's alone where no one but root may put one there: then
// nothing runs, or what root alone put there.

struct LaunchJob {
    std::optional<std::string> program;                            // "Program"
    std::vector<std::string> arguments;                            // "ProgramArguments"
    std::optional<std::string> workingDirectory;                   // "WorkingDirectory"
    std::optional<std::string> rootDirectory;                      // "RootDirectory"
    std::vector<std::pair<std::string, std::string>> environment;  // "EnvironmentVariables"
};

// A file of the job's that is not root's alone, or a place where others than root may put one.
struct NotRootsAlone {
    std::string role;  // "program", "script" or "library"
    std::string path;  // as the job names it, made absolute by its root and working folder
};

// The first of what the job runs that is not root's alone; nothing when all of it is.
std::optional<NotRootsAlone> notRootsAloneIn(const LaunchJob& job);
