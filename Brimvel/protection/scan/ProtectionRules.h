#pragma once

#include "platform/PathRoots.h"
#include "shared/ProtectionRule.h"
#include "shared/SignatureKind.h"
#include "shared/StartupItem.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// The dangerous and suspicious rules of the protection scan, judged on the text of a
// shell command line or on a startup item. Nothing is executed and, apart from the
// link look-ups of the launch-item rules, nothing is read. Every fixed pattern is an ICU
// regular expression compiled once, case-insensitive, on first use; every function may
// run on any thread.
namespace ProtectionRules {

// The most bytes of a command that the download and decode rules look at.
constexpr qsizetype examinedBytes = 16'384;
// More download targets than this in one text count as download-and-run.
constexpr int maxDownloadTargets = 32;

// The text with shell quoting removed: quotes dropped wherever they stand, a backslash
// dropped and the character after it kept whatever it is.
QString unquoted(const QString& text);

// The rules a command line breaks, each once, in the order d2, d3, d5, d6. Comments are
// left out and continuation lines joined; a command of several lines is judged whole
// and line by line.
QList<ProtectionRule> evaluate(const QString& commandLine);
// Whether a one-line command's download is an admitted installer (InstallerAllowlist).
using AdmittedDownload = std::function<bool(const QString& line)>;
// The same, without the download of an admitted installer: a one-line command loses d2,
// and an admitted line of several is left out of the judging.
QList<ProtectionRule> evaluate(const QString& commandLine, const AdmittedDownload& admitted);

// Whether a path lies in a temporary or shared folder: /tmp, /var/tmp (also under
// /private), /Users/Shared, a per-user temporary folder (/var/folders/…/T) or the folder
// TMPDIR names ($TMPDIR as written, or the roots' temporary folder).
bool isTemporaryFolderPath(const QString& path, const PathRoots& roots);
// Whether a command runs a program, or a shell or interpreter runs a script, that lies
// in a temporary or shared folder (the temporary-folder rule of a crontab line).
bool runsFromTemporaryFolder(const QString& commandLine, const PathRoots& roots);

// Maps an absolute system path to the same path with its symbolic links resolved.
using SymlinkResolver = std::function<QString(const QString&)>;
// The file system's resolution under the roots.
SymlinkResolver fileSystemResolver(const PathRoots& roots);

// The rules a startup item breaks, in the order d1 to d6, s1 to s5. `resolveSymlinks`
// serves the check of a program that claims the vendor's name; the system-interpreter
// exemption reads the file system under `roots` itself.
QList<ProtectionRule> evaluate(const StartupItem& item, const SignatureKind& signature,
                               const SymlinkResolver& resolveSymlinks, const PathRoots& roots);
QList<ProtectionRule> evaluate(const StartupItem& item, const SignatureKind& signature);

// A program that resolves into /bin or /usr/bin.
bool isSystemInterpreter(const std::optional<QString>& path, const PathRoots& roots);

// The first 16,384 UTF-8 bytes of the text (a character cut in two becomes U+FFFD).
QString examined(const QString& text);
// Whether the text is longer than 16,384 UTF-8 bytes and names base64 (quotes aside, in any
// letter case): a payload too long to read that counts as decoded code run.
bool isLongEncodedPayload(const QString& text);
// The number of bytes of the text's UTF-8 form, counted without building it.
qsizetype utf8Size(QStringView text);

// The assembled texts of the composite patterns, for checking them.
struct PatternTexts {
    QString shellInvocation;
    QString interpreterInvocation;  // the shells and interpreters, ruby and node among them
    QString decodeCommand;
    QString codeContext;
    QString codeContextPattern;
    QString parenContent;
    QString backtickContent;
    QString d2Pipe;
    QString d2Substitution;
    QString d3;
    QString d3Substitution;
};
const PatternTexts& patternTexts();
// Whether every fixed pattern compiled (they always should).
bool allPatternsValid();

} // namespace ProtectionRules
