#pragma once

#include "platform/PathRoots.h"
#include "platform/ToolRunning.h"
#include "protection/scan/ProtectionReport.h"
#include "protection/scan/ShellHistoryReader.h"
#include "shared/ProtectionFinding.h"
#include "shared/StartupScanner.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What reading the user's crontab gave.
struct CrontabRead {
    // The crontab's bytes as the tool printed them (any encoding), empty when the user
    // has none; absent when unread.
    std::optional<QByteArray> bytes;
    bool timedOut = false;  // the crontab tool did not answer in time
    bool operator==(const CrontabRead&) const = default;
};

// One full, static protection scan of the persistence places: startup items, the
// user's crontab, the shell start-up files and the tails of the shell history files,
// judged by the protection rules. Nothing on disk changes and nothing of a scanned file
// is executed; the only program run is the crontab tool, read-only. A plain value of
// values and closures: copy it into a task and scan off the main thread.
//
// Every text source is read only when, links followed, it is a regular file, opened
// without blocking and under a size cap, so a link to a pipe or a device is an
// unreadable source, never a hang.
class ProtectionScanner {
public:
    using TrustTest = std::function<bool(const ProtectionFinding&)>;

    // The largest shell start-up file that is read.
    static constexpr qint64 maxShellFileBytes = 16 << 20;
    // How long the crontab tool may take.
    static constexpr double crontabTimeLimit = 30.0;
    // The unreadable entry of a crontab whose tool did not answer in time.
    static QString crontabUnreadableEntry() { return QStringLiteral("crontab"); }

    // The production scanner over the given roots.
    ProtectionScanner();
    explicit ProtectionScanner(const PathRoots& roots);

    PathRoots roots;
    StartupScanner startupScanner;
    QStringList shellFiles;
    std::function<CrontabRead()> readCrontab;
    ShellHistoryReader history;
    // The creation date of the item at a path itself (links not followed).
    std::function<std::optional<QDateTime>(const QString& path)> creationDate;

    // `programPaths`, when given, receives the absolute program path of every startup item
    // read, in the order read, so a caller needing them does not list the items again.
    ProtectionReport scan(const StartupScanner::DisabledMap& disabled, const TrustTest& isTrusted,
                          const QSet<QString>& trustedHosts, QStringList* programPaths = nullptr) const;

    // The history-command findings alone (for a change of the history files only).
    QList<ProtectionFinding> historyFindings(QStringList& unreadable, const QSet<QString>& trustedHosts) const;

    // The findings of the lines of a crontab, judged by the rules alone.
    QList<ProtectionFinding> cronFindings(const QByteArray& bytes) const;
    // The command of a crontab line: what follows "@reboot" and the like or the five time
    // fields; absent for a line that gives a variable its value or has no command.
    static std::optional<QString> crontabCommand(QStringView line);

    // Whether a command mentions one of the words the history rules look for.
    static bool hasHistoryKeyword(QStringView command);
    // The rules of a history command or a process's command line, with the installer
    // allowlist and the trusted hosts applied; an overlong download counts as d2 when
    // `longDownloadIsD2` is set. (A line of a start-up file or the crontab is judged by
    // the rules alone.)
    static QList<ProtectionRule> historyRules(const QString& command, const QSet<QString>& trustedHosts,
                                              bool longDownloadIsD2);

    // The system-wide start-up files (RunPlaces::systemShellFileNames) under the roots'
    // file-system root.
    static QStringList systemShellFiles(const PathRoots& roots);
    // The user's (RunPlaces::shellFileNames, in the home folder), then the system-wide ones.
    static QStringList defaultShellFiles(const PathRoots& roots);
    static const QStringList& historyKeywords();

    // The per-group disabled map from what launchctl prints for "gui/<uid>" and
    // "system": yourAccount and allUsers take the first, system the second.
    static StartupScanner::DisabledMap readDisabled(const std::function<QString(const QString&)>& printDisabled,
                                                    quint32 uid);

    // The crontab from the tool's result: its output after status 0; the empty text when
    // it says the user has none; absent otherwise or when it did not finish in time.
    static CrontabRead crontabFrom(const ToolResult& result);
    // Runs "/usr/bin/crontab -l" on the calling thread, both pipes drained, for at most
    // crontabTimeLimit seconds.
    static CrontabRead defaultReadCrontab();
    // The birth time of the item itself, or its modification time where the file system
    // records no birth.
    static std::optional<QDateTime> defaultCreationDate(const QString& path);

    static QString sha256(const QByteArray& bytes);
    // The findings in display order: dangerous first, then by name (the label, the file
    // and line, the history file), the more recent history command first, then by id.
    static void sortForDisplay(QList<ProtectionFinding>& findings);
    // Whether a line is blank, a comment or already disabled by the remediation.
    static bool isSkippable(QStringView line);

    // The lines of a shell file that make one command as the shell reads it (continued by
    // a backslash or after "|", "&&" or "||", a quote or substitution left open, the body
    // of a here-document): the first line (from 0) and how many there are.
    struct LineSpan {
        qsizetype first = 0;
        qsizetype count = 1;
        bool operator==(const LineSpan&) const = default;
    };
    static QList<LineSpan> shellCommandSpans(const QStringList& lines);
    // The bytes of a span's lines, each without a final carriage return, joined by line
    // feeds: what its content hash is taken of.
    static QByteArray spanBytes(const QList<QByteArray>& lines, const LineSpan& span);

private:
    std::optional<ProtectionFinding> finding(const StartupItem& item, QHash<QString, SignatureKind>& cache) const;
    QList<ProtectionFinding> shellFindings(QStringList& unreadable) const;
    // A crontab's lines are also judged by the temporary-folder rule.
    QList<ProtectionFinding> lineFindings(const QByteArray& bytes, bool crontab,
                                          const std::function<ProtectionSource(int, const QString&)>& makeSource) const;
    QStringList unreadableStartupFolders() const;
    QMap<QString, QStringList> relatedStartupItems(const QList<ProtectionFinding>& findings) const;
};
