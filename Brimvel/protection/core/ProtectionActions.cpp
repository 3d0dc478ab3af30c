/*
 * Carries out what the user decides about a finding: stopping its process, removing it, moving an
 * ejected disk image to the Trash, trusting it and listing it again. A removal runs in steps:
 * requestRemove puts the finding into m_state.confirming, confirmRemove takes it out, looks it up
 * again and awaits the remover, and a read-only volume leaves an ejected image for
 * answerDiskImage. Ids in stoppingIDs and busyIDs mark work in progress, so a second request for
 * the same finding is turned away. Code that goes on after a wait first checks a QPointer, as the
 * core may be gone by then.
 */
#include "platform/FileIdentity.h"
#include "platform/PathText.h"
#include "platform/SafeRemoval.h"
#include "protection/core/ProtectionCore.h"
#include "protection/scan/TrustStore.h"
#include "shared/ActivityEntry.h"
#include "shared/ActivityLog.h"
#include "shared/ActivityStore.h"
#include "shared/Analytics.h"
#include "shared/FunnelEvent.h"
#include "shared/HealthFigures.h"
#include "shared/MacHealth.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

// ---- Stopping a process

QCoro::Task<> ProtectionCore::stop(ProtectionFinding finding)
{
    const QString id = finding.id();
    if (!showsStop(finding) || m_state.stoppingIDs.contains(id))
        co_return;
    const QPointer<ProtectionCore> self(this);
    QSet<QString> stopping = m_state.stoppingIDs;
    stopping.insert(id);
    set(m_state.stoppingIDs, stopping);

    // The closure is copied into this frame because the core, and m_deps with it, may be destroyed
    // during the wait, while a coroutine lambda goes on reading its captures from the closure
    // object.
    const auto stopProcess = m_deps.stopProcess;
    const std::optional<QString> reason = co_await stopProcess(finding);
    if (!self)
        co_return;

    // The set is read afresh: other stops may have started or ended during the wait, and writing
    // back the earlier copy would undo their changes.
    stopping = m_state.stoppingIDs;
    stopping.remove(id);
    set(m_state.stoppingIDs, stopping);
    QHash<QString, QString> errors = m_state.stopError;
    if (reason)
        errors.insert(id, u"Couldn't stop it: "_s + *reason);
    else
        errors.remove(id);
    set(m_state.stopError, errors);
}

// ---- Related findings

QList<ProtectionFinding> ProtectionCore::relatedFindings(const ProtectionFinding& finding) const
{
    if (!m_state.report)
        return {};
    const auto it = m_state.report->related.constFind(finding.id());
    if (it == m_state.report->related.cend())
        return {};
    // The result follows the order of the related ids. An id whose finding has left the report
    // since the scan, as after trust() or forgetRemoved(), is skipped.
    QList<ProtectionFinding> related;
    for (const QString& relatedID : *it) {
        const auto match = std::find_if(m_state.report->findings.cbegin(), m_state.report->findings.cend(),
                                        [&](const ProtectionFinding& candidate) { return candidate.id() == relatedID; });
        if (match != m_state.report->findings.cend())
            related.append(*match);
    }
    return related;
}

// ---- Removal

void ProtectionCore::requestRemove(const ProtectionFinding& finding)
{
    // History commands and processes can't be removed from here, so they return before a tap is
    // counted or a confirmation opens.
    const ProtectionSource::Kind kind = finding.source().kind();
    if (kind == ProtectionSource::Kind::historyCommand || kind == ProtectionSource::Kind::process)
        return;
    Analytics& analytics = m_deps.analytics ? *m_deps.analytics : Analytics::shared();
    analytics.send(FunnelEvent::actionTapped(BrimvelModule::protection, u"remove"_s));
    set(m_state.confirming, std::optional<ProtectionFinding>(finding));
}

// A message replaces the error kept for the id, and nullopt drops it. The map is copied, changed
// and stored whole, so that set() can notify.
void ProtectionCore::setError(const QString& id, const std::optional<QString>& message)
{
    QHash<QString, QString> errors = m_state.errors;
    if (message)
        errors.insert(id, *message);
    else
        errors.remove(id);
    set(m_state.errors, errors);
}

// Takes the pending confirmation, finds the current form of the finding, marks it busy and awaits
// the removal. Once the mark is set, each way out that still has a core must call done(), or the
// finding would stay busy and refuse later removals and trust().
QCoro::Task<> ProtectionCore::confirmRemove(bool alsoTrashProgram)
{
    if (!m_state.confirming)
        co_return;
    // A copy, because the next statement resets the optional it comes from.
    const ProtectionFinding asked = *m_state.confirming;
    set(m_state.confirming, std::optional<ProtectionFinding>());

    // The finding as the report or the watch has it now: a finding that vanished or
    // changed since the sheet opened is left alone.
    const auto same = [&](const ProtectionFinding& candidate) {
        return candidate.id() == asked.id() && candidate.contentHash() == asked.contentHash();
    };
    std::optional<ProtectionFinding> target;
    for (const ProtectionFinding& candidate : reportFindings()) {
        if (same(candidate)) {
            target = candidate;
            break;
        }
    }
    if (!target) {
        for (const ProtectionFinding& candidate : fileFindings()) {
            if (same(candidate)) {
                target = candidate;
                break;
            }
        }
    }
    if (!target)
        co_return;

    const QString id = target->id();
    if (m_state.busyIDs.contains(id))
        co_return;
    QSet<QString> busy = m_state.busyIDs;
    busy.insert(id);
    set(m_state.busyIDs, busy);
    setError(id, std::nullopt);

    // Health and hosted file are read before the removal: afterwards the disk figures may differ
    // and the file may no longer be listed.
    const MacHealthScore healthBefore = healthBeforeRemoval();
    const std::optional<ProtectionFinding> hosted = hostedFile(*target);

    const QPointer<ProtectionCore> self(this);
    const auto remove = m_deps.remove;
    const std::optional<QString> program = alsoTrashProgram ? programPath(*target) : std::nullopt;
    const Removal<quint64> result = co_await remove(*target, alsoTrashProgram, now());
    if (!self)
        co_return;
    // A hosted file is named here whether or not the program was to go too; otherwise the
    // program's path is passed only if it was. tellRemoved() then leaves out whatever still
    // exists.
    if (result.ok())
        tellRemoved(*target, hosted ? std::optional<QString>(hosted->source().as<ProtectionSource::File>()->path) : program,
                    result.value());

    // Holds this and a reference to id, so it may run only inside this frame and only after self
    // was found alive.
    const auto done = [this, &id] {
        QSet<QString> ids = m_state.busyIDs;
        ids.remove(id);
        set(m_state.busyIDs, ids);
    };

    if (result.ok()) {
        m_deps.forgetKnown(*target);
        // The hosted file is a finding of its own. It is forgotten only when it is gone from its
        // path, since a removal may take the finding's own file and leave the program.
        if (hosted) {
            const QString& filePath = hosted->source().as<ProtectionSource::File>()->path;
            if (!m_deps.exists(filePath))
                m_deps.forgetKnown(*hosted);
        }
        // Disabling a line keeps its file and puts a copy of it in the Trash: nothing freed.
        const ProtectionSource::Kind kind = target->source().kind();
        const bool keepsItsFile = kind == ProtectionSource::Kind::shellLine || kind == ProtectionSource::Kind::cronLine;
        recordRemoval(keepsItsFile ? 0 : result.value(), healthBefore);
        // The id stays busy during the scan, so no second removal of it starts from the old
        // report. If a scan already runs, this call only asks it for one more pass and returns at
        // once.
        co_await scan();
        if (!self)
            co_return;
        done();
        co_return;
    }

    const RemovalError& error = result.error();
    // Treated as an outcome rather than a plain failure: the finding is forgotten, an entry of 0
    // bytes goes into the history, and the ejected image is offered for the Trash if its path is
    // known.
    if (error.kind == RemovalError::Case::readOnlyVolume) {
        m_deps.forgetKnown(*target);
        recordRemoval(0, healthBefore);
        setError(id, message(error));
        EjectedDiskImage ejected;
        ejected.diskImage = error.diskImage();
        // Stored before the state is published, because set() calls onChange and an answer given
        // from there already needs it. Without a status answerDiskImage() doesn't move the image.
        m_ejectedStatus = ejected.diskImage ? ItemStatus::ofPath(*ejected.diskImage) : std::nullopt;
        set(m_state.ejected, std::optional<EjectedDiskImage>(ejected));
        done();
        co_return;
    }
    if (error.kind == RemovalError::Case::changedSinceScan) {
        // Only a file finding has a path the watch can check again; other kinds fall through to
        // the general message below.
        if (const auto* file = target->source().as<ProtectionSource::File>()) {
            m_deps.recheckFile(file->path);
            setError(id, m_deps.watching()
                             ? u"This file changed since it was checked. Brimvel is checking it again."_s
                             : u"This file changed since it was checked. Turn on Watch for threats in the "
                               u"background to check it again."_s);
            done();
            co_return;
        }
    }
    setError(id, message(error));
    done();
}

// ---- The ejected disk image

std::optional<QString> ProtectionCore::diskImagePrompt() const
{
    // After a failed move diskImage is still set, next to the failure, so both are tested: the
    // question isn't asked a second time.
    if (!m_state.ejected || m_state.ejected->failure || !m_state.ejected->diskImage)
        return std::nullopt;
    return u"Also move "_s + PathText::lastComponent(*m_state.ejected->diskImage).toString() + u" to Trash?"_s;
}

// Handles the answer to the prompt and also the dismissal of a failed move: state and status are
// cleared first, so either way a second call finds nothing to act on.
void ProtectionCore::answerDiskImage(bool trash)
{
    if (!m_state.ejected)
        return;
    const EjectedDiskImage taken = *m_state.ejected;
    const std::optional<ItemStatus> offered = std::exchange(m_ejectedStatus, std::nullopt);
    set(m_state.ejected, std::optional<EjectedDiskImage>());
    if (!trash || taken.failure || !taken.diskImage)
        return;

    const QString& path = *taken.diskImage;
    const MacHealthScore healthBefore = healthBeforeRemoval();
    const QFileInfo info(path);
    // The size of the image itself; a link in its place frees nothing of its target.
    const quint64 bytes = info.exists() && !info.isSymLink() ? quint64(std::max<qint64>(0, info.size())) : 0;

    // The image moves only while it is the file that was offered: found again from its
    // folder without following links, with the same identity and type.
    bool moved = false;
    if (offered) {
        const QString folder = info.absolutePath();
        RemovalTarget target = RemovalTarget::forPath(folder, path, offered->identity).withMode(offered->mode);
        // The removal's entry in the history counts these bytes as lying in the Trash.
        target.trashedBytes = bytes;
        SafeRemoving& remover = m_deps.remover ? *m_deps.remover : SystemSafeRemover::shared();
        moved = target.isValid() && remover.moveToTrash(target).ok();
    }
    if (moved) {
        recordRemoval(bytes, healthBefore);
        return;
    }
    // Also reached when no status was taken at the offer. The state comes back with its failure
    // text, while m_ejectedStatus stays empty, so the next answer just clears it.
    EjectedDiskImage failed;
    failed.diskImage = path;
    failed.failure = u"Could not move "_s + PathText::lastComponent(path).toString() + u" to Trash"_s;
    set(m_state.ejected, std::optional<EjectedDiskImage>(failed));
}

// ---- Trusting, dismissing and showing again

void ProtectionCore::trust(const ProtectionFinding& finding)
{
    const QString id = finding.id();
    // A finding whose removal is under way can't be trusted halfway through it.
    if (m_state.busyIDs.contains(id))
        return;
    // The store is written before trustRevision is raised, so that whoever is notified by the new
    // revision computes the lists with this finding already trusted.
    trustStore().trust(finding, displayName(finding));
    set(m_state.trustRevision, m_state.trustRevision + 1);
    QHash<QString, QString> stopErrors = m_state.stopError;
    stopErrors.remove(id);
    set(m_state.stopError, stopErrors);

    // Live process and file findings come from the watch, whose lists leave trusted ones out on
    // every read, so the report needs no edit for them.
    const ProtectionSource::Kind kind = finding.source().kind();
    if (kind == ProtectionSource::Kind::process || kind == ProtectionSource::Kind::file)
        return;
    if (!m_state.report)
        return;
    // Edits the report instead of scanning again: the finding leaves it and the count of trusted
    // ones grows by one, say from 2 to 3, as the next scan would count it.
    ProtectionReport report = *m_state.report;
    report.findings.removeIf([&](const ProtectionFinding& candidate) { return candidate.id() == id; });
    report.trustedCount += 1;
    set(m_state.report, std::optional<ProtectionReport>(std::move(report)));
}

// The report holds no trusted findings, so only a new scan can bring this one back. The id is
// taken by value to stay valid for the whole coroutine.
QCoro::Task<> ProtectionCore::showAgain(QString id)
{
    trustStore().stopTrusting(id);
    set(m_state.trustRevision, m_state.trustRevision + 1);
    co_await scan();
}

// ---- The finding of a startup item

std::optional<ProtectionFinding> ProtectionCore::finding(const QString& plistPath) const
{
    // Paths are compared as text, without resolving links, and the first match in report order
    // wins.
    for (const ProtectionFinding& candidate : reportFindings()) {
        const auto* launch = candidate.source().as<ProtectionSource::LaunchItem>();
        if (launch != nullptr && launch->item.plistPath == plistPath)
            return candidate;
    }
    return std::nullopt;
}

// ---- Health and the activity history

double ProtectionCore::diskFreePercent() const
{
    // Without the junk core the free space is unknown and enters the health score as 0.
    if (!m_deps.clean)
        return 0;
    return m_deps.clean->diskFreePercent();
}

MacHealthScore ProtectionCore::healthBeforeRemoval() const
{
    // Its care points are those of the history as the entry is written into it
    // (ActivityLog::append), which may be read only later.
    const quint64 safe = m_deps.clean ? m_deps.clean->safeJunkBytes() : 0;
    return MacHealth::score(diskFreePercent(), safe, std::nullopt);
}

// Must run after the removal: the disk is refreshed first, so that healthAfter is scored from the
// newer figures, while healthBefore was scored by the caller beforehand. The bytes count as both
// freed and trashed.
void ProtectionCore::recordRemoval(quint64 bytes, const MacHealthScore& healthBefore)
{
    if (m_deps.clean)
        m_deps.clean->refreshDisk();
    const quint64 safe = m_deps.clean ? m_deps.clean->safeJunkBytes() : 0;
    const int after = MacHealth::score(diskFreePercent(), safe, 0).total();
    ActivityEntry entry;
    entry.date = now();
    entry.source = ActivitySource::protection;
    entry.freedBytes = bytes;
    // What it removes goes to the Trash, and stays there.
    entry.trashedBytes = bytes;
    entry.tasksDone = 0;
    entry.tasksFailed = 0;
    entry.healthAfter = after;
    m_deps.activity->append(entry, healthBefore);
}
