#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Tells the strict form of a well-known installer one-liner (one download of a plain
// https address piped into a plain shell, or wrapped in a shell's -c with a command
// substitution) from other download-and-run commands, and says where it downloads from.
// The forms the installers document are part of it: plain settings before the shell
// (also through env), the script's own plain arguments (after "sh -s", options only
// after "--"; after the wrapped form, its name and arguments). A setting that changes
// what runs (PATH, BASH_ENV, LD_PRELOAD, …) is not plain. Anything outside that narrow
// form is not recognised, and its download rule stays. Pure functions; callable from
// any thread.
namespace InstallerAllowlist {

struct Hit {
    QString host;  // lower-case
    QString path;  // decoded; "/" when the address has none
    bool operator==(const Hit&) const = default;
};

// The host and path of a recognised one-liner; absent for anything else.
std::optional<Hit> structuralHit(const QString& commandLine);
// Whether the table of known installers admits the host and path.
bool isTableAllowed(const QString& host, const QString& path);
// A host where anyone can publish, so trusting it by name means nothing.
bool isSharedHost(const QString& host);
// A recognised one-liner that the table admits, or whose host the user trusts and
// nobody else can publish on.
bool allows(const QString& commandLine, const QSet<QString>& trustedHosts);
// The host of a recognised one-liner that the table rejects, that is not shared and
// that looks like a host name: the one a finding may offer to trust.
std::optional<QString> trustableHost(const QString& commandLine);

} // namespace InstallerAllowlist
