#pragma once

#include "platform/PathRoots.h"
#include "protection/scan/SignatureKind.h"
#include "shared/ProtectionRule.h"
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

// The rules a command line breaks, each once, in the order d2, d3, d5, d6.
QList<ProtectionRule> evaluate(const QString& commandLine);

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

// The pieces the launch-item rules and the history findings share.
// The first 16,384 UTF-8 bytes of the text (a character cut in two becomes U+FFFD).
QString examined(const QString& text);
// The download-and-run test of one form of a text.
bool matchesD2(const QString& text);
// A text of more than 16,384 UTF-8 bytes whose unquoted form mentions base64.
bool isLongEncodedPayload(const QString& text);
// The number of bytes of the text's UTF-8 form, counted without building it.
qsizetype utf8Size(QStringView text);

// The assembled texts of the composite patterns, for checking them.
struct PatternTexts {
    QString shellInvocation;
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
