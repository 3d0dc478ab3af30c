#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Tells the strict form of a well-known installer one-liner (one download of a plain
// https address piped into a plain shell, or wrapped in a shell's -c with a command
// substitution) from other download-and-run commands, and says where it downloads from.
// The forms the installers document are part of it, and nothing more: the settings an
// installer documents that choose nothing of where its code comes from (an unattended
// switch, an install folder, a version), each with a plain value of its form, before the
// command or the shell (also through env); and the words its script documents (after
// "sh -s", options only after "--"; after the wrapped form, its name and those words).
// Any other setting or word (a git remote, a base address, a proxy, a path, another
// option) keeps the command unrecognised. An installer from a host outside the table is
// given no setting, and only words that some installer of the table documents. Pure
// functions; callable from any thread.
namespace InstallerAllowlist {

struct Hit {
    QString host;  // lower-case
    QString path;  // decoded; "/" when the address has none
    bool operator==(const Hit&) const = default;
};

// The host and path of a recognised one-liner; absent for anything else.
std::optional<Hit> structuralHit(const QString& commandLine);
// Whether the table of known installers admits the host and path. On the code host's
// raw-content host, a path pinned to a commit, or to a ref other than a branch or a tag
// (a pull request's), is not admitted.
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
