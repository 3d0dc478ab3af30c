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
// Whether a path lies in a LaunchAgents or LaunchDaemons folder.
bool isLaunchItemFile(QStringView path);

// The command of a crontab line: what follows "@reboot" and the like or the five time
// fields; absent for a line that gives a variable its value or has no command.
std::optional<QString> crontabCommand(QStringView line);

// What a launch item's property list, written as XML text, runs: its Program and the
// arguments after the first of its ProgramArguments (or all of them without a Program),
// as far as the text reads; empty when it names nothing to run.
QStringList launchItemRun(QStringView text);

} // namespace RunPlaces
