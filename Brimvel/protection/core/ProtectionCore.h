#pragma once

#include "platform/FileIdentity.h"
#include "platform/ItemStatus.h"
#include "platform/ToolRunning.h"
#include "protection/core/FindingRows.h"
#include "protection/core/ProtectionRemediator.h"
#include "protection/core/ProtectionState.h"
#include "protection/core/SignatureStatus.h"
#include "protection/scan/InstantHistory.h"
#include "protection/scan/ProtectionScanner.h"
#include "shared/MacHealthScore.h"
#include "shared/ProtectionFinding.h"
#include "shared/RemovedItems.h"
#include "shared/SignatureMatch.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ActivityLog;
class Analytics;
class HealthFigures;
class NotificationCenter;
class SafeRemoving;
class TrustStore;

// The model of the Protection room: the report of the last full protection scan, the
// progress and errors of the user's actions on findings, the pending confirmation of a
// removal and the answer about an ejected disk image, the finding to focus and the
// instant-history offer.
//
// The live findings of the background watch (running commands, files that match
// signature rules) are not kept here: the core reads them through the closures it is
// given and joins them with the report whenever a list is asked for. It reaches the
// watch, the settings and the file system only through its Deps, so it runs against
// fakes.
//
// Lives on the main thread. Every assignment of a field of state(), by the core or by
// its owner, calls onChange once after the value is stored, changed or not. Lists,
// counts and texts are computed on every read and never notify.
class ProtectionCore : public QObject {
    Q_OBJECT

public:
    using EjectedDiskImage = ::EjectedDiskImage;

    struct Deps {
        // The full scan; copied into the scan's thread for every pass.
        ProtectionScanner scanner;
        // Given: stands in for the scanner's scan (called on the scan's thread).
        std::function<ProtectionReport(const StartupScanner::DisabledMap&, const ProtectionScanner::TrustTest&,
                                       const QSet<QString>& trustedHosts)>
            scanWork;
        // Removes what a finding points at; absent: the production remediator.
        std::optional<ProtectionRemediator> remediator;
        // Given: stands in for the remediator's remove (finding, whether the program goes
        // too, the date of the backups), returning the bytes moved to the Trash.
        std::function<QCoro::Task<Removal<quint64>>(ProtectionFinding, bool, QDateTime)> remove;
        TrustStore* trustStore = nullptr;     // null: TrustStore::shared()
        ActivityLog* activity = nullptr;      // null: the shared activity history
        HealthFigures* clean = nullptr;       // the Home junk core; null: disk unknown, no refresh
        std::optional<quint32> uid;           // absent: the process's real user id
        // What "launchctl print-disabled <domain>" prints; empty: the tool through
        // `tools`, the empty text when it cannot be run.
        std::function<QCoro::Task<QString>(QString domain)> printDisabled;
        std::shared_ptr<ToolRunning> tools;   // null: the tool run as a process
        std::function<QDateTime()> now;       // empty: the current time
        NotificationCenter* notificationCenter = nullptr;  // null: the default centre

        // The background watch, as the room's view model binds it. Empty closures stand
        // for a watch that has nothing: no findings, no stop times, watch off.
        std::function<void()> markSeen;
        std::function<void(const ProtectionFinding&)> forgetKnown;
        std::function<QList<ProtectionFinding>()> processFindings;
        // Stops the processes of a process finding; a reason when that failed.
        std::function<QCoro::Task<std::optional<QString>>(ProtectionFinding)> stopProcess;
        std::function<QHash<QString, QDateTime>()> stoppedAt;
        std::function<bool()> watching;
        std::function<QList<ProtectionFinding>()> fileFindings;
        std::function<SignatureStatus()> signatureStatus;
        std::function<QHash<QString, QString>()> processExecutablePaths;
        std::function<QHash<QString, QDateTime>()> fileFoundAt;
        std::function<void(const QString& path)> recheckFile;

        std::optional<QLocale> locale;                  // absent: the current locale
        std::function<bool()> watchForThreats;          // empty: `watching`
        std::function<bool()> instantHistoryDismissed;  // empty: the stored "Not Now" answer
        std::function<void(bool)> setInstantHistoryDismissed;  // empty: stores that answer
        std::optional<LoginShell> instantHistoryShell;  // absent: the user's login shell
        QString homeDirectory;                          // empty: the home folder of PathRoots
        InstantHistory::Reader readFile;                // empty: InstantHistory::readFile
        // Turns instant history on; the sentence of a failure, if any. Empty: into the
        // start-up file with a dated backup in the Trash.
        std::function<std::optional<QString>(LoginShell, const QString& home)> turnOnInstantHistory;
        Analytics* analytics = nullptr;                 // null: Analytics::shared()

        // Moves an ejected disk image to the Trash. null: the system's removal step.
        SafeRemoving* remover = nullptr;
        // Something is at the path (a link counts); empty: the file system is asked.
        std::function<bool(const QString& path)> exists;
        // Where removals are told: a finding about what another room removed leaves the
        // report (and what this room removes is told there); null: the shared one.
        RemovalNotice* notice = nullptr;
    };

    // The name of the notification the background watch posts after a rescan changed
    // what it knows: every core answers with a full scan.
    static QString findingsChanged() { return QStringLiteral("protectionFindingsChanged"); }

    explicit ProtectionCore(QObject* parent = nullptr);
    explicit ProtectionCore(Deps deps, QObject* parent = nullptr);
    ~ProtectionCore() override;

    ProtectionState state() const { return m_state; }
    std::function<void()> onChange;

    // Runs a full scan unless one runs; then asks that scan for one more pass and returns
    // at once. A call that starts a scan returns after every pass asked for has ended.
    QCoro::Task<> scan();
    void turnOnInstantHistory();

    // The fields the owner writes; each write notifies.
    void setFocusedFindingID(const std::optional<QString>& id);
    void setConfirming(const std::optional<ProtectionFinding>& finding);
    void setTrustRevision(int revision);
    void setInstantHistoryNotice(const std::optional<InstantHistoryNotice>& notice);
    void setInstantHistoryIsOn(bool on);
    void setInstantHistoryDismissedHere(bool dismissed);
    // Reads again whether the login shell writes its history at once (notifies).
    void rereadInstantHistory();

    // The watch and settings as the room reads them.
    bool watching() const;
    SignatureStatus signatureStatus() const;
    bool watchForThreats() const;
    bool instantHistoryDismissed() const;
    void setInstantHistoryDismissed(bool dismissed);
    void markSeen();
    TrustStore& trustStore() const;
    // The shell whose start-up file instant history edits, and the home folder it is in.
    LoginShell instantHistoryShell() const { return *m_deps.instantHistoryShell; }
    const QString& homeDirectory() const { return m_deps.homeDirectory; }

    // ---- Lists and counts, computed from the report, the watch and the trust store.

    // Everything one render of the room reads, computed together so that each row's
    // program is looked up once: the same values as the members below, read at one moment.
    using Lists = FindingRows::Lists;
    Lists lists() const;

    // Dangerous report rows (merged), live process findings while watching, and files.
    int dangerousCount() const;
    // The finding with "Matches known malware" added when its program is a malware file.
    ProtectionFinding merged(const ProtectionFinding& finding) const;
    // Every finding of the report passed through merged(), in report order: what one
    // render of the room's groups reads, with the malware files looked up once.
    QList<ProtectionFinding> mergedReportFindings() const;
    // The watch's process findings without trusted ones and admitted installers, merged.
    QList<ProtectionFinding> processFindings() const;
    // The untrusted malware and signature files no listed row shows as its program.
    QList<ProtectionFinding> fileFindings() const;
    // The report's history commands, newest first.
    QList<ProtectionFinding> historyFindings() const;
    // The malware file that is this finding's program, if any.
    std::optional<ProtectionFinding> hostedFile(const ProtectionFinding& finding) const;
    // A running process finding, not stopped yet, while the watch is on.
    bool showsStop(const ProtectionFinding& finding) const;
    QList<SignatureMatch> signatureMatches(const ProtectionFinding& finding) const;
    // The row that shows the finding: a file's host row, else the id itself.
    QString rowID(const QString& id) const;
    // A scan has ended and nothing is listed: no report finding, no file of the signature
    // watch and no process finding, running or ended.
    bool isAllClear() const;

    // ---- Texts.

    QString statusLine() const;
    std::optional<QString> foundLine(const ProtectionFinding& finding) const;
    std::optional<QString> folderLine(const ProtectionFinding& finding) const;
    std::optional<QString> processLine(const ProtectionFinding& finding) const;
    std::optional<QString> stopHint(const ProtectionFinding& finding) const;
    std::optional<QString> trustableHost(const ProtectionFinding& finding) const;
    // The sentence under a finding whose removal failed.
    static QString message(const RemovalError& error);
    // The name kept with a trusted finding, for the home folder and locale given.
    static QString displayName(const ProtectionFinding& finding, const QString& home,
                               const QLocale& locale = QLocale());
    QString displayName(const ProtectionFinding& finding) const;

    // ---- Actions.

    QCoro::Task<> stop(ProtectionFinding finding);
    QList<ProtectionFinding> relatedFindings(const ProtectionFinding& finding) const;
    void requestRemove(const ProtectionFinding& finding);
    QCoro::Task<> confirmRemove(bool alsoTrashProgram);
    // "Also move <image> to Trash?" while an ejected image waits for an answer.
    std::optional<QString> diskImagePrompt() const;
    void answerDiskImage(bool trash);
    void trust(const ProtectionFinding& finding);
    QCoro::Task<> showAgain(QString id);
    // The report's finding of the startup item with exactly this property list.
    std::optional<ProtectionFinding> finding(const QString& plistPath) const;

private:
    // Stores the value and notifies.
    template <typename T>
    void set(T& field, T value)
    {
        field = std::move(value);
        changed();
    }
    void changed();
    QDateTime now() const { return m_deps.now(); }
    const QList<ProtectionFinding>& reportFindings() const;
    std::optional<QDateTime> stoppedDate(const ProtectionFinding& finding) const;
    std::optional<QString> programPath(const ProtectionFinding& finding) const;
    bool readInstantHistoryIsOn() const;
    void setError(const QString& id, const std::optional<QString>& message);
    // The health before a removal, its care points left to the history (recordRemoval).
    MacHealthScore healthBeforeRemoval() const;
    double diskFreePercent() const;
    void recordRemoval(quint64 bytes, const MacHealthScore& healthBefore);
    // A removal anywhere: the findings about what left go from the report.
    void forgetRemoved(const RemovedItems& removed);
    // Tells the rooms what a removal of this finding took away: whatever of it is gone now.
    void tellRemoved(const ProtectionFinding& finding, const std::optional<QString>& program, quint64 bytes);

    Deps m_deps;
    ProtectionState m_state;
    bool m_rescanRequested = false;
    quint32 m_uid = 0;
    QLocale m_locale;
    // The identity and type of an ejected image when it was offered, so that the answer
    // moves that very file and nothing put in its place.
    std::optional<ItemStatus> m_ejectedStatus;
    RemovedItems m_removedDuringScan;
    // The rows over the report, the watch and the trust store (set up with the deps).
    FindingRows m_rows{FindingRows::Sources{}};
};
