/*
 * Builds sample findings, one helper per kind of source, and packs a list of them into the inputs
 * that the room's wording is made from. Most helpers take the rules from the caller, while file()
 * fixes its own. withReport() fills the report from the list and derives the history subset and
 * the dangerous count from it, so these agree with the findings given. Home folder, locale, clock
 * and status line are constants, which keeps expected texts independent of the machine.
 */
#pragma once

#include "protection/room/ProtectionRoomPresentation.h"
#include "shared/ProtectionFinding.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;

// Findings of every kind for the room's tests, and inputs that word them simply.
namespace RoomFindings {

inline ProtectionFinding launchItem(const QString& label, const QString& plist, QList<ProtectionRule> rules,
                                    StartupGroup group = StartupGroup::yourAccount,
                                    std::optional<QString> program = std::nullopt)
{
    StartupItem item;
    item.label = label;
    item.plistPath = plist;
    item.group = group;
    item.programPath = program;
    // The hash follows the label alone: items with the same label share a hash even when their
    // plist or program differs.
    return ProtectionFinding(ProtectionSource::LaunchItem{item}, std::move(rules), u"hash-"_s + label);
}

inline ProtectionFinding shellLine(const QString& path, int line, const QString& text, QList<ProtectionRule> rules)
{
    // The hash is constant, so two shell lines with different paths or texts cannot be told apart
    // by it.
    return ProtectionFinding(ProtectionSource::ShellLine{path, line, text}, std::move(rules), u"hash-shell"_s);
}

inline ProtectionFinding cronLine(int line, const QString& text, QList<ProtectionRule> rules)
{
    return ProtectionFinding(ProtectionSource::CronLine{line, text}, std::move(rules), u"hash-cron"_s);
}

inline ProtectionFinding history(const QString& text, QList<ProtectionRule> rules, int positionFromEnd = 1,
                                 std::optional<QDateTime> date = std::nullopt, int occurrences = 1,
                                 HistoryShell shell = HistoryShell::zsh)
{
    ProtectionSource::HistoryCommand command;
    // The path stays the zsh one even when the caller passes another shell.
    command.path = u"/home/u/.zsh_history"_s;
    command.shell = shell;
    command.date = date;
    command.positionFromEnd = positionFromEnd;
    command.text = text;
    command.occurrences = occurrences;
    // Position, date and occurrences stay out of the hash, so repeats of one text hash alike.
    return ProtectionFinding(command, std::move(rules), ProtectionFinding::historyHash(command.path, text));
}

inline ProtectionFinding process(const QString& commandLine, QList<ProtectionRule> rules, bool running = true)
{
    return ProtectionFinding(ProtectionSource::Process{4242, 1'700'000'000'000'000, u"/bin/bash"_s, commandLine, running},
                             std::move(rules), ProtectionFinding::processHash(commandLine));
}

inline ProtectionFinding file(const QString& path)
{
    SignatureMatch match;
    match.ruleNamespace = u"brimvel"_s;
    match.identifier = u"AtomicStealer"_s;
    match.family = u"Atomic"_s;
    return ProtectionFinding(ProtectionSource::File{path, u"abc"_s, {match}, FileOrigin::downloads()},
                             {ProtectionRule::d7}, u"abc"_s);
}

// Inputs with a report of these findings, worded by the finding's id.
inline ProtectionRoomInputs withReport(QList<ProtectionFinding> findings)
{
    ProtectionRoomInputs inputs;
    ProtectionReport report;
    report.findings = findings;
    report.checkedStartupItems = 12;
    report.checkedCrontab = true;
    report.checkedShellFiles = {u"/home/u/.zshrc"_s};
    inputs.report = report;
    inputs.mergedReportFindings = findings;
    // A history finding of dangerous level lands in both the history list and the count.
    for (const ProtectionFinding& finding : findings) {
        if (finding.source().kind() == ProtectionSource::Kind::historyCommand)
            inputs.historyFindings.append(finding);
        if (finding.level() == ProtectionLevel::dangerous)
            ++inputs.dangerousCount;
    }
    inputs.home = u"/home/u"_s;
    inputs.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    inputs.now = QDateTime(QDate(2026, 3, 5), QTime(9, 41), QTimeZone::utc());
    inputs.statusLine = u"Signatures: Apple XProtect · Brimvel · 0 files checked"_s;
    inputs.signatureMatches = [](const ProtectionFinding& finding) {
        // For a source that is not a file the pointer is null and the list comes back empty.
        const auto* file = finding.source().as<ProtectionSource::File>();
        return file ? file->matches : QList<SignatureMatch>();
    };
    return inputs;
}

} // namespace RoomFindings
