#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The places where what a command writes runs later: a shell's start-up files (at every
// shell start), the crontab (on every tick) and the launch agents and daemons (at login
// or start-up); how a crontab line names its command; and what a launch item's property
// list runs. Pure functions; callable from any thread.
namespace RunPlaces {

// The user's start-up files, read at a shell's start or exit, under the home folder:
// ".zshenv", ".zprofile", ".zshrc", ".zlogin", ".zlogout", ".profile", ".bash_profile",
// ".bash_login", ".bashrc", ".bash_logout", ".config/fish/config.fish".
const QStringList& shellFileNames();
// The system-wide ones: "/etc/zshenv", "/etc/zprofile", "/etc/zshrc", "/etc/zlogin",
// "/etc/zlogout", "/etc/profile", "/etc/bashrc".
const QStringList& systemShellFileNames();

// Whether a path, as a command names it ("~/.zshrc", "$HOME/.bashrc", "/etc/zshrc", also
// under /private), is a shell start-up file. Letter case aside, as the Mac's disks compare
// names.
bool isShellStartupFile(QStringView path);
// Whether a path names a property list directly in one of the launch folders launchd
// reads: the home's LaunchAgents ("~/Library/LaunchAgents", "$HOME/…", "/Users/name/…"),
// the computer's /Library/LaunchAgents and /Library/LaunchDaemons, or the system's own
// under /System. Any other folder of those names is none, and so is a relative path,
// whose folder is not known.
bool isLaunchItemFile(QStringView path);
// Whether a path names one of those launch folders itself.
bool isLaunchFolder(QStringView path);

// Whether a path names a user's crontab as cron keeps it: a file directly in
// /usr/lib/cron/tabs or /var/at/tabs (also under /private), which cron reads as that
// user's table. Letter case aside.
bool isCrontabFile(QStringView path);

// The command of a crontab line: what follows "@reboot" and the like or the five time
// fields; absent for a line that gives a variable its value or has no command.
std::optional<QString> crontabCommand(QStringView line);

// What a launch item's property list names to run.
struct LaunchProgram {
    std::optional<QString> program;  // its Program
    QStringList arguments;           // its ProgramArguments
    // Whether `arguments` is the whole list: read from a text, given whole or emptied.
    // Otherwise it holds what the edits put into the list the item already has, which
    // this reading cannot see: an empty text stands for a place it does not know.
    bool wholeList = false;
    // What the edits put after a place this reading does not know: what the item runs
    // around each is unknown, so each may be a command line of its own.
    QStringList placed;
    // What launchd runs: the Program, given the arguments after the first (or all of
    // them without a Program); empty when it names nothing to run.
    QStringList run() const;
    bool operator==(const LaunchProgram&) const = default;
};

// The Program and ProgramArguments of a property list written as XML text, as far as
// the text reads.
LaunchProgram launchProgram(QStringView text);
// What a launch item's property list, written as XML text, runs.
QStringList launchItemRun(QStringView text);

// PlistBuddy's call: the property list it edits (its first operand) and its commands,
// each "-c" in order; without one it reads its commands from its standard input.
struct PlistBuddyCall {
    QString file;
    QStringList commands;
};
PlistBuddyCall plistBuddyCall(const QStringList& arguments);
// What one PlistBuddy command does to what a property list runs: "Add" and "Set" of
// :Program, of :ProgramArguments:N (inserted at N, or set there) and of
// :ProgramArguments: (appended), "Delete" of them and "Clear". Its words are read as
// PlistBuddy reads them (quotes grouping, a backslash keeping the next character), and
// everything after the type is the value. Other commands and keys change nothing.
void editWithPlistBuddy(LaunchProgram& item, QStringView command);

// plutil's edit of a property list: "-insert KEYPATH -TYPE [VALUE] [-append]",
// "-replace KEYPATH -TYPE VALUE" or "-remove KEYPATH", and the files it writes (those it
// is given, or the one "-o" names).
struct PlutilEdit {
    enum class Verb { insert, replace, remove } verb = Verb::insert;
    QString keyPath;
    QString type;        // "-string", "-json", "-xml", "-array", …
    QString value;
    bool append = false;
    QStringList files;
    bool operator==(const PlutilEdit&) const = default;
};
// Absent for a call that edits nothing (-lint, -p, -convert, -extract, …).
std::optional<PlutilEdit> plutilEdit(const QStringList& arguments);
// What the edit does to what a property list runs: Program, ProgramArguments (a -json or
// -xml array, or an empty -array) and ProgramArguments.N; other key paths change nothing.
void editWithPlutil(LaunchProgram& item, const PlutilEdit& edit);

// "defaults write" or "defaults delete" of a property list named by its path (the
// domain, with ".plist" added where it has none): the key, none for the whole list, and
// the value after its type option ("-string", "-array", "-array-add", …) or, without
// one, written as a property list's text ("( a, \"b c\" )", "{ Key = value; }").
struct DefaultsEdit {
    enum class Verb { write, remove } verb = Verb::write;
    QString file;
    QString key;     // empty: the whole list
    QString type;    // empty: the value is a property list's text
    QStringList values;
    bool operator==(const DefaultsEdit&) const = default;
};
// Absent for another verb (read, export, …) and for a domain of preferences, which no
// path names.
std::optional<DefaultsEdit> defaultsEdit(const QStringList& arguments);
// What the edit does to what a property list runs: Program, ProgramArguments given whole
// (-array, or a list in a property list's text), added to (-array-add) or deleted, and
// the whole list written as a dictionary or deleted; other keys change nothing.
void editWithDefaults(LaunchProgram& item, const DefaultsEdit& edit);

} // namespace RunPlaces
