#pragma once

#include "platform/ToolRunning.h"
#include "shared/SignatureMatch.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>

// What one scan of a list of paths found. A path given to the scan that is in none of
// the four lists was scanned and matched nothing; a path is in at most one of them.
struct ScanOutcome {
    // Path to the rules that matched it, in the order the tool reported them.
    QHash<QString, QList<SignatureMatch>> matches;
    // Paths the tool gave up on: paths holding a line break, paths whose one-path run
    // ended without an exit status, and paths the tool reported as timed out.
    QStringList unscannable;
    // Paths without a match from runs that exited with a non-zero status.
    QStringList runFailed;
    // Paths without a match that the tool reported an error for (other than a time-out).
    QStringList failed;
    // Path to the SHA-256 of the bytes the tool scanned, for every path it reported on
    // (with or without a match). The result cache takes results only under this digest.
    QHash<QString, QString> digests;

    bool operator==(const ScanOutcome&) const = default;
};

// Drives the signature scanner helper: asks its version and scans lists of files
// against a compiled rules file in runs of at most 500 paths, one run at a time.
// A value; copies share the runner.
//
// Paths are names' bytes carried as text (PathBytes): the helper is handed each path's
// bytes, and a path it reports is read back from the bytes it gives ("path_base64",
// for a name that is not UTF-8) or else from its "path" text.
class YaraEngine {
public:
    static constexpr int batchSize = 500;
    static constexpr double versionTimeLimit = 30;
    static constexpr double scanTimeLimit = 300;

    YaraEngine(QString tool, std::shared_ptr<ToolRunning> runner);

    const QString& tool() const { return m_tool; }
    const std::shared_ptr<ToolRunning>& runner() const { return m_runner; }

    // The helper's version text, trimmed; nothing when it cannot report one.
    QCoro::Task<std::optional<QString>> version() const;
    // Scans the files against the compiled rules file. Never fails as a whole.
    QCoro::Task<ScanOutcome> scan(QStringList paths, QString rules) const;

    // The arguments of one scan run.
    static QStringList scanArguments(const QString& rules);

    // The matches per path in the helper's standard output (one JSON object per line).
    static QHash<QString, QList<SignatureMatch>> parse(const QByteArray& output);
    // The "sha256" member per path of every well-formed line (matched or not).
    static QHash<QString, QString> digests(const QByteArray& output);
    // The paths that standard error names in "error:" lines: (failed, timedOut).
    static std::pair<QStringList, QStringList> fileErrors(const QByteArray& errors, const QStringList& paths);

private:
    QCoro::Task<> scanBatch(QStringList batch, QString rules, ScanOutcome& outcome) const;

    QString m_tool;
    std::shared_ptr<ToolRunning> m_runner;
};
