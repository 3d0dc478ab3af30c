#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a launch item runs and reads once launchd starts it, as its property list says, judged
// as one whole: root turns the item on only where the check has read all of it and found each
// path in it root's alone. A path is root's alone where no one but root may change it nor any
// folder on the way to it, by the helper's one rule (FolderWalk.h, onlyRootChanges()), every link
// on the way followed and judged as well; where it lies on no file system a user mounted, nor
// at or below a folder a user may mount one on (the mount point of any entry of /etc/fstab that
// lets users mount it, as written there; /Volumes, where any user of the Mac attaches a disk
// image; /media and /run/media, where a Linux desktop's disk service mounts a user's disks);
// not through /proc or /dev/fd, whose files are those of the process that opens them (the
// job's, for the job); and, where it is missing,
// where no one but root may put it there. A folder that holds code or is looked in by name must
// moreover take no new name from anyone but root.
//
// Whatever the check does not read whole is not judged "root's alone": it is refused as not
// checked, whatever the rest holds. What is read:
//  - the program: "Program" as execv(3) runs it, else the first word of "ProgramArguments" as
//    execvp(3) looks it up in the job's PATH ("EnvironmentVariables", else
//    /usr/bin:/bin:/usr/sbin:/sbin), relative to "WorkingDirectory" (else "/"), within
//    "RootDirectory"; the interpreter its "#!" line names, in turn; and, for an ELF or Mach-O
//    program, what the loader reads as it starts it (LoaderPaths.h): the loader, the folders
//    of its own search path ($ORIGIN, @executable_path and @loader_path taken as its folder) and
//    the libraries it needs there or by their paths. A file of another kind is not read.
//  - every other word the program is handed: each that may name a path (the word, its pieces
//    between "=", ":" and ",", and each from its first "/") is judged as the path it names,
//    relative to the working folder;
//  - where the program is a shell (sh, bash, dash, zsh), its options and the code it runs, -c
//    code, a script, or its input, in the small grammar of ShellGrammar.h: plain commands,
//    "cd" and "exec", assignments and "export" of the variables judged below, a few commands
//    of the shell's own that run nothing ("echo", "printf", "test", "set", ...), "." of a
//    script by its path; any other command of the shell's own ("trap", "hash", "alias",
//    "enable", "eval", ...) is refused. A folder the code changes to, or a search path it
//    sets, holds for the commands after it;
//  - where it is an interpreter (python, perl, ruby, node, php, lua, osascript, tclsh), its
//    options (Runners.h: an option not known is refused, and so is a module it is told to
//    look up by name), and its script, which must be root's alone in a folder (for node, folders)
//    taking no new name from others; code handed on its command line is its own;
//  - where it runs another program (env, nohup, nice, caffeinate, time), its options and that
//    program, in turn; a program known to run what it is handed in ways not read (java, awk,
//    xargs, sudo, other shells, ...) is refused;
//  - every variable of the job, of the code or of env's command line: only those known to name
//    no code (the locale's, TZ, USER, ...), with plain values, and those whose value is a path
//    or a list of paths judged here (PATH, HOME, the loader's variables, BASH_ENV and ENV), none
//    with "$", "`" or a leading "~" in it; any other is refused;
//  - the files the list names for launchd to read or write and the folders it watches (see
//    LaunchJob).

struct LaunchJob {
    std::optional<std::string> program;                            // "Program"
    std::vector<std::string> arguments;                            // "ProgramArguments"
    std::optional<std::string> workingDirectory;                   // "WorkingDirectory"
    std::optional<std::string> rootDirectory;                      // "RootDirectory"
    std::vector<std::pair<std::string, std::string>> environment;  // "EnvironmentVariables"
    std::optional<std::string> standardInput;                      // "StandardInPath": the job's input
    // "StandardOutPath", "StandardErrorPath" and the sockets' "SockPathName": files launchd
    // makes or writes as root.
    std::vector<std::string> writtenFiles;
    std::vector<std::string> watchedPaths;  // "WatchPaths"
    std::vector<std::string> queueFolders;  // "QueueDirectories": folders whose files the job takes
    bool inputFromNetwork = false;          // "inetdCompatibility": its input is a connection
};

// A path of the job's that is not root's alone, or a place where others than root may put one.
struct NotRootsAlone {
    std::string role;  // "program", "script", "library", "file" or "folder"
    std::string path;  // as the job names it, made absolute by its root and working folder
};

// Something of the job's the check does not read whole, by its kind:
//   key      words: the key's name (a key not known, or of a kind or value not read)
//   variable words: the variable's name
//   shell    words: the construct of shell code, as written ("trap", "$HOME", "|", ...)
//   option   words: the program, the option
//   program  words: the program, which runs what it is handed in ways not read
//   loader   words: the program, whose loading is not read (its search path's "$LIB", ...)
//   format   words: the program, a file of a kind the check does not read
//   input    words: the program, which reads code from an input not judged
//   script   words: the script, not read whole (too large, or holding a NUL)
//   mounts   words: none; the folders users may mount on could not be told
//   size     words: none; more than the check reads (too many paths, or programs within programs)
struct Unchecked {
    std::string kind;
    std::vector<std::string> words;
};

struct JobVerdict {
    std::optional<NotRootsAlone> notRootsAlone;  // the first path found not root's alone
    std::optional<Unchecked> unchecked;          // where none was, the first part not read whole
};

// Judges what the job runs and reads: root's alone where the verdict holds neither.
JobVerdict judgeJob(const LaunchJob& job);
