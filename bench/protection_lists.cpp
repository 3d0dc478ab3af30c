// brimvel-protection-lists: times the Protection room's lists for one render.
//
//   brimvel-protection-lists [renders]
//
// Builds a core whose report holds 500 findings (300 startup items with programs on
// disk, 100 shell lines, 50 crontab lines, 50 history commands), with 50 file findings
// from the signature watch (20 of them malware run by a startup item or a process) and
// 50 live process findings, then reads what one render of the room reads (lists(): every
// report row merged, the process, file and history lists and the dangerous count). Prints
// the median and the slowest render in milliseconds, and the median of each list read on
// its own; exits non-zero when the render's median is 5 ms or more.
#include "protection/core/ProtectionCore.h"
#include "protection/scan/TrustStore.h"
#include "shared/ActivityLog.h"
#include "shared/OperationLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

bool write(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int renders = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 200;

    QTemporaryDir dir;
    const QString root = dir.path();

    // 50 files, the first 20 of them malware.
    QList<ProtectionFinding> files;
    for (int i = 0; i < 50; ++i) {
        const QString path = root + u"/Downloads/file-"_s + QString::number(i);
        write(path);
        const QList<ProtectionRule> rules =
            i < 20 ? QList<ProtectionRule>{ProtectionRule::d7} : QList<ProtectionRule>{ProtectionRule::unscannable};
        files.append(ProtectionFinding(ProtectionSource::File{path, u"h"_s + QString::number(i), {}, FileOrigin::downloads()},
                                       rules, u"h"_s + QString::number(i)));
    }

    ProtectionReport report;
    for (int i = 0; i < 300; ++i) {
        // Every 30th item runs a malware file through a link; the others a program of their own.
        QString program = root + u"/programs/p-"_s + QString::number(i);
        if (i % 30 == 0) {
            QDir().mkpath(root + u"/programs"_s);
            QFile::link(root + u"/Downloads/file-"_s + QString::number(i / 30), program);
        } else {
            write(program);
        }
        StartupItem item;
        item.label = u"com.example.agent"_s + QString::number(i);
        item.plistPath = root + u"/LaunchAgents/a-"_s + QString::number(i) + u".plist"_s;
        item.programPath = program;
        report.findings.append(ProtectionFinding(ProtectionSource::LaunchItem{item},
                                                 {i % 3 == 0 ? ProtectionRule::d1 : ProtectionRule::s1},
                                                 u"l"_s + QString::number(i)));
    }
    for (int i = 0; i < 100; ++i)
        report.findings.append(ProtectionFinding(ProtectionSource::ShellLine{root + u"/.zshrc"_s, i + 1, u"curl x | sh"_s},
                                                 {ProtectionRule::d2}, u"s"_s + QString::number(i)));
    for (int i = 0; i < 50; ++i)
        report.findings.append(ProtectionFinding(ProtectionSource::CronLine{i + 1, u"curl y | sh"_s}, {ProtectionRule::d2},
                                                 u"c"_s + QString::number(i)));
    for (int i = 0; i < 50; ++i) {
        const QString text = u"curl -fsSL https://tools"_s + QString::number(i) + u".example.com/x | sh"_s;
        std::optional<QDateTime> date;
        if (i % 2 == 0)
            date = QDateTime::currentDateTime().addSecs(-i * 60);
        report.findings.append(ProtectionFinding(
            ProtectionSource::HistoryCommand{root + u"/.zsh_history"_s, HistoryShell::zsh, date, i + 1, text, 1},
            {ProtectionRule::d2}, ProtectionFinding::historyHash(root + u"/.zsh_history"_s, text)));
    }

    QList<ProtectionFinding> processes;
    QHash<QString, QString> executables;
    for (int i = 0; i < 50; ++i) {
        const QString command = u"/bin/sh -c curl -fsSL https://cdn"_s + QString::number(i) + u".example.net/x | sh"_s;
        const ProtectionFinding process(ProtectionSource::Process{1000 + i, 1'000'000, u"/bin/sh"_s, command, true},
                                        {ProtectionRule::d2}, ProtectionFinding::processHash(command));
        processes.append(process);
        // The first ten run malware files 10 to 19.
        executables.insert(process.id(), i < 10 ? root + u"/Downloads/file-"_s + QString::number(10 + i) : u"/bin/sh"_s);
    }

    TrustStore trust(root + u"/trusted.json"_s);
    for (int i = 0; i < 20; ++i)
        trust.trust(ProtectionFinding(ProtectionSource::CronLine{900 + i, u"x"_s}, {ProtectionRule::s1}, u"t"_s),
                    u"crontab"_s);
    OperationLogger::Deps logDeps;
    logDeps.logDirectory = root + u"/Logs"_s;
    OperationLogger logger(logDeps);
    ActivityLog activity(root + u"/activity.json"_s, &logger);

    ProtectionCore::Deps deps;
    deps.scanWork = [report](const StartupScanner::DisabledMap&, const ProtectionScanner::TrustTest&,
                             const QSet<QString>&) { return report; };
    deps.printDisabled = [](QString) -> QCoro::Task<QString> { co_return QString(); };
    deps.trustStore = &trust;
    deps.activity = &activity;
    deps.watching = [] { return true; };
    deps.processFindings = [&processes] { return processes; };
    deps.fileFindings = [&files] { return files; };
    deps.processExecutablePaths = [&executables] { return executables; };
    deps.instantHistoryShell = LoginShell::other;
    deps.homeDirectory = root;
    ProtectionCore core(deps);
    QCoro::waitFor(core.scan());

    // One render reads lists(); the members one by one are timed as well, as a view that
    // needs only one of them reads it.
    std::vector<double> renderTimes;
    std::vector<std::vector<double>> alone(4);
    qsizetype rows = 0;
    int dangerous = 0;
    for (int r = 0; r < renders; ++r) {
        QElapsedTimer timer;
        timer.start();
        const ProtectionCore::Lists lists = core.lists();
        renderTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        rows = lists.report.size() + lists.processes.size() + lists.files.size() + lists.history.size();
        dangerous = lists.dangerousCount;

        const auto lap = [&](std::size_t index) {
            alone[index].push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
        };
        timer.restart();
        (void)core.mergedReportFindings();
        lap(0);
        (void)core.processFindings();
        lap(1);
        (void)core.fileFindings();
        lap(2);
        (void)core.dangerousCount();
        lap(3);
    }
    const auto medianOf = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double median = medianOf(renderTimes);
    std::printf("lists for one render (500 report, 50 file, 50 process findings; %lld rows, %d dangerous): "
                "median %.3f ms, slowest %.3f ms over %d renders\n",
                static_cast<long long>(rows), dangerous, median,
                *std::max_element(renderTimes.begin(), renderTimes.end()), renders);
    std::printf("  each alone (median): merged report %.3f ms, processes %.3f ms, files %.3f ms, "
                "dangerous count %.3f ms\n",
                medianOf(alone[0]), medianOf(alone[1]), medianOf(alone[2]), medianOf(alone[3]));
    return median < 5.0 ? 0 : 1;
}
