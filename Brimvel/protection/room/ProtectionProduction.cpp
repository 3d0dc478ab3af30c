/*
 * Wires the view model's dependencies to the application's shared monitor and to one remediator.
 * Findings, status and times are fetched from the monitor's state at each call, so the view model
 * sees current values and not those of the moment of wiring. Stopping goes the other way, through
 * two coroutines that forward to the monitor's core, one for a finding and one for a path.
 */
#include "protection/room/ProtectionViewModel.h"

#include "platform/PathText.h"
#include "protection/core/ProtectionMonitor.h"
#include "protection/core/ProtectionRemediator.h"
#include "protection/signatures/SignatureWatch.h"

#include <memory>

namespace {

ProtectionMonitor& monitor()
{
    return ProtectionMonitor::shared();
}

// Takes the finding by value: the coroutine may outlive the caller's expression, and its own copy
// stays alive in the coroutine frame while the stop is awaited.
QCoro::Task<std::optional<QString>> stopFinding(ProtectionFinding finding)
{
    co_return co_await monitor().core().stop(std::move(finding));
}

QCoro::Task<std::optional<QString>> stopRunningFrom(QString path)
{
    co_return co_await monitor().core().stopProcesses(std::move(path));
}

} // namespace

ProtectionViewModel::Deps ProtectionViewModel::production()
{
    Deps deps;
    // The background watch: the one monitor of the application, read when asked.
    deps.core.markSeen = [] { monitor().markSeen(); };
    deps.core.forgetKnown = [](const ProtectionFinding& finding) { monitor().core().forget(finding); };
    deps.core.processFindings = [] { return monitor().state().processFindings; };
    deps.core.stopProcess = &stopFinding;
    deps.core.stoppedAt = [] { return monitor().state().stoppedAt; };
    deps.core.fileFindings = [] { return monitor().state().fileFindings; };
    deps.core.signatureStatus = [] { return monitor().state().signatureStatus; };
    deps.core.processExecutablePaths = [] { return monitor().state().processExecutablePaths; };
    deps.core.fileFoundAt = [] { return monitor().state().fileFoundAt; };
    // Without a signature watch the request is dropped silently; the caller gets no sign that
    // nothing was checked.
    deps.core.recheckFile = [](const QString& path) {
        if (SignatureWatch* signatures = monitor().core().signatures())
            signatures->check({path});
    };

    // The live remediator; it stops a program's processes through the same monitor.
    ProtectionRemediator::Deps removal;
    removal.stopRunning = &stopRunningFrom;
    // The lambdas below capture this pointer by value, so the remediator lives as long as any of
    // them, well after this function has returned.
    const auto remediator = std::make_shared<const ProtectionRemediator>(removal);
    deps.core.remediator = *remediator;
    deps.skipsDisable = [remediator](const StartupItem& item) { return remediator->skipsDisable(item); };
    deps.canDisable = [remediator](const StartupItem& item) { return remediator->canDisable(item); };
    // Unlike the callbacks around it, this is worked out once, here, and keeps that value for the
    // life of these dependencies.
    deps.withoutAdministratorSteps = remediator->withoutAdministratorSteps();
    deps.isRemovableProgramPath = [remediator](const QString& path) {
        return ProtectionRemediator::isRemovableProgramPath(path, remediator->protectedFolders());
    };
    deps.trashName = [](const QString& path) {
        return PathText::lastComponent(ProtectionRemediator::trashTarget(path)).toString();
    };
    return deps;
}
