/*
 * Scans folders for files matching the signature rules and prints the findings as JSON.
 * runSignatureScan blocks on the scan coroutine, which finds the helper, prepares the rules,
 * collects candidates from each folder and checks them all in one pass through the cache. Findings
 * go to standard output, while problems and the summary go to standard error, so the output can be
 * parsed as it is. CountingRunner sits between the engine and the real runner to count scans.
 */
#include "SignatureScanCommand.h"

#include "platform/ProcessToolRunner.h"
#include "protection/signatures/HotFolders.h"
#include "protection/signatures/SignatureRules.h"
#include "protection/signatures/SignatureScanner.h"
#include "protection/signatures/YaraTool.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <QCoroTask>

#include <atomic>

namespace {

// Counts the helper's scan runs, so the summary can say whether the cache answered all.
class CountingRunner : public ToolRunning {
public:
    // Atomic so that the count stays right even if runs start on different threads.
    std::atomic<int> scans{0};
    // Parameters are taken by value because a coroutine may outlive the caller's arguments.
    // value(0) is empty for an empty list, so a call without arguments passes through uncounted.
    QCoro::Task<ToolResult> run(QString executable, QStringList arguments, QByteArray input, double timeLimit) override
    {
        if (arguments.value(0) == QLatin1String("scan"))
            ++scans;
        co_return co_await m_runner.run(executable, arguments, input, timeLimit);
    }

private:
    ProcessToolRunner m_runner;
};

QString originName(const FileOrigin& origin)
{
    return origin.folderName().value_or(QStringLiteral("program"));
}

// Expects a finding whose source is a file. Two-way choices shape the output: a rule other than d7
// is written as "unscannable", a level other than dangerous as "suspicious".
QJsonObject findingJson(const ProtectionFinding& finding)
{
    const auto* file = finding.source().as<ProtectionSource::File>();
    QJsonArray matches;
    for (const SignatureMatch& match : file->matches)
        matches.append(toJson(match));
    QJsonArray rules;
    for (const ProtectionRule rule : finding.rules())
        rules.append(rule == ProtectionRule::d7 ? QStringLiteral("d7") : QStringLiteral("unscannable"));
    return QJsonObject{{QStringLiteral("path"), file->path},
                       {QStringLiteral("sha256"), file->sha256},
                       {QStringLiteral("level"), finding.level() == ProtectionLevel::dangerous ? QStringLiteral("dangerous")
                                                                                                : QStringLiteral("suspicious")},
                       {QStringLiteral("rules"), rules},
                       {QStringLiteral("matches"), matches},
                       {QStringLiteral("origin"), originName(file->origin)}};
}

QCoro::Task<int> scan(QStringList folders, QString cachePath)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString helpers = YaraTool::helpersFolder();
    const std::optional<QString> tool = YaraTool::url(helpers);
    if (!tool) {
        err << "the signature helper was not found in " << helpers << Qt::endl;
        co_return 1;
    }
    // Holds the compiled rules and, without a cache path, the cache file; it is deleted when the
    // coroutine ends, so the engine's work must finish before then.
    QTemporaryDir work;
    auto runner = std::make_shared<CountingRunner>();
    const YaraEngine engine(*tool, runner);
    // The first path lies in the fresh temporary folder and nothing here creates it, which leaves
    // the helper folder's own rules as the ones to compile.
    const SignatureRules signatureRules(work.filePath(QStringLiteral("no-apple-rules")), YaraTool::ownRules(helpers),
                                        work.filePath(QStringLiteral("signatures.yarc")), engine);
    const std::optional<CompiledRules> rules = co_await signatureRules.prepare(std::nullopt);
    if (!rules) {
        err << "the signature rules could not be compiled" << Qt::endl;
        co_return 1;
    }
    auto cache = std::make_shared<SignatureScanCache>(
        cachePath.isEmpty() ? work.filePath(QStringLiteral("signature-cache.json")) : cachePath);
    const SignatureScanner scanner(engine, cache, {});

    QElapsedTimer timer;
    timer.start();
    QList<WatchRoot> roots;
    QStringList candidates;
    for (const QString& folder : folders) {
        const QString absolute = QFileInfo(folder).absoluteFilePath();
        roots.append({absolute, FileOrigin::downloads()});
        const SignatureCandidates found = scanner.candidates(absolute);
        candidates.append(found.files);
        // An unreadable folder is reported and passed over; it does not change the exit status.
        for (const QString& unreadable : found.unreadable)
            err << "cannot list " << unreadable << Qt::endl;
    }
    // Read before the check starts, so the total minus this value is the time for checking, saving
    // the cache and printing.
    const qint64 walkMs = timer.elapsed();
    // Every candidate is labelled as a program, whichever folder it was found in.
    const auto origin = [](const QString&) { return FileOrigin::program(); };
    const FileCheck check = co_await scanner.check(candidates, *rules, origin);
    cache->save();
    for (const ProtectionFinding& finding : check.findings)
        out << QJsonDocument(findingJson(finding)).toJson(QJsonDocument::Compact) << Qt::endl;
    err << "candidates " << candidates.size() << ", findings " << check.findings.size() << ", clean "
        << check.clean.size() << ", not scanned " << check.notScanned.size() << ", helper runs "
        << runner->scans.load() << ", walk " << walkMs << " ms, total " << timer.elapsed() << " ms, rules "
        << rules->brimvelVersion.value_or(QStringLiteral("?")) << Qt::endl;
    // Findings do not affect the status. A failed run gives 1 even though the findings gathered so
    // far have been printed.
    co_return check.runFailed ? 1 : 0;
}

} // namespace

int runSignatureScan(const QStringList& folders, const QString& cachePath)
{
    // waitFor spins a nested event loop until the coroutine finishes, so a Qt application object
    // must already exist.
    return QCoro::waitFor(scan(folders, cachePath));
}
