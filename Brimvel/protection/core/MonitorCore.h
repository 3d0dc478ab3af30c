#pragma once

#include "protection/core/FindingRows.h"
#include "protection/core/MonitorProcesses.h"
#include "protection/core/MonitorState.h"
#include "protection/core/ProcessTypes.h"
#include "protection/scan/TrustStore.h"
#include "protection/signatures/FileFingerprintWatcher.h"
#include "protection/signatures/KnownFindingsStore.h"
#include "shared/ProtectionFinding.h"
#include "shared/RemovedItems.h"
#include "shared/TrustedItem.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class NotificationCenter;
class NotificationScheduling;
class ProtectionScanner;
class SignatureWatch;

// The engine of the background watch for threats. While it runs it keeps two loops on
// the main thread: the file loop asks the change detector every 5 seconds whether the
// startup items, shell start-up files, shell history or crontab changed and then runs a
// scoped rescan against the store of findings already reported; the process loop looks
// at the user's process table once a second and keeps the list of suspicious running
// processes. What is new is judged against the store of findings already reported, and
// what the user trusted against the trust store, only once each could be read: until the
// findings already reported read, a scan is shown and nothing is announced or recorded as
// known; until both trust files read, nothing is scanned or judged at all, neither the
// processes nor the files (a full scan follows once all read, and the process loop judges
// at its next turn). It also runs the signature watch over new files, which waits for the
// same files. Every visible change ends
// in one call of `onChange`; new dangerous findings become one user notification each
// time something new turns up. The application has one, owned by ProtectionMonitor.
//
// Fingerprinting, the process table and the scans run on the thread pool on copies;
// only merging the results happens here.
class MonitorCore : public QObject {
    Q_OBJECT

public:
    using AlertCallback = std::function<void(const QList<ProtectionFinding>&)>;

    struct Deps {
        // The change detector; absent: the default one over the home folder.
        std::optional<FileFingerprintWatcher> watcher;
        // Make the store of findings already reported and the trust store, on first use.
        std::function<KnownFindingsStore&()> makeStore;
        std::function<TrustStore&()> makeTrustStore;
        // One scoped protection scan, judged against the trusted items and hosts given.
        std::function<QCoro::Task<WatchScan>(ScanScope, TrustedLists)> scan;
        std::function<QDateTime()> now;
        // Pauses the calling loop for the seconds given.
        std::function<QCoro::Task<>(double)> sleep;
        QString home;
        // The process table and stops; null: the process loop finds nothing.
        std::shared_ptr<MonitorProcesses> processes;
        // Builds the signature watch (stopped); empty: the live one.
        std::function<std::unique_ptr<SignatureWatch>(KnownFindingsStore&, TrustStore&, AlertCallback)>
            makeSignatureWatch;
        // The user's protected paths.
        std::function<QStringList()> whitelist;
        // Where alerts go; must outlive the core.
        NotificationScheduling* notifications = nullptr;
        // Hears "protectionFindingsChanged"; null: the process's default centre.
        NotificationCenter* notificationCenter = nullptr;
        // Tells what the rooms removed: it leaves the watch's findings; null: the shared one.
        RemovalNotice* notice = nullptr;
    };

    explicit MonitorCore(Deps deps, QObject* parent = nullptr);
    ~MonitorCore() override;

    // Starts the watch; nothing happens when it runs already.
    void start();
    // Stops the loops and the signature watch; every list, map and the detector's
    // baseline stay for the next start.
    void stop();
    bool isStarted() const { return m_loop != nullptr; }

    // The snapshot the monitor publishes, built from the fields now.
    MonitorState state() const;

    // Stops the processes of a process finding; a sentence on failure.
    QCoro::Task<std::optional<QString>> stop(ProtectionFinding finding);
    // Stops every process of the user that runs a program under the path.
    QCoro::Task<std::optional<QString>> stopProcesses(QString runningFrom);
    // Removes the finding's key from the known store, so it can alert again.
    void forget(const ProtectionFinding& finding);

    // Called after each change of something the snapshot shows.
    std::function<void()> onChange;
    // New findings were reported since the user last looked; the room clears it.
    bool hasUnseen = false;

    SignatureWatch* signatures() const { return m_signatures.get(); }

    // The production scan of the given scope, on the thread pool.
    static QCoro::Task<WatchScan> defaultScan(ScanScope scope, TrustedLists trusted);
    static QCoro::Task<WatchScan> defaultScan(ScanScope scope, ProtectionScanner scanner, QList<TrustedItem> trusted,
                                              QSet<QString> trustedHosts);
    // The scan itself, on the calling thread.
    static WatchScan scanNow(ScanScope scope, const ProtectionScanner& scanner, const QList<TrustedItem>& trusted,
                             const QSet<QString>& trustedHosts);

    static std::optional<ScanScope> merged(std::optional<ScanScope> a, std::optional<ScanScope> b);
    static ProcessMatch merged(const ProcessMatch& stored, const ProcessMatch& next,
                               const QSet<ProcessIdentity>& alive);
    // Whether process finding a is listed before b.
    static bool comesBefore(const ProtectionFinding& a, const ProtectionFinding& b);

    // The steps of the loops, public so that tests drive them one at a time. A loop
    // token is cancelled when the loop that holds it is stopped.
    struct LoopToken {
        bool cancelled = false;
    };
    QCoro::Task<QSet<WatchGroup>> pollWatcher(std::shared_ptr<LoopToken> token);
    QCoro::Task<> pollProcesses(std::shared_ptr<LoopToken> token);
    QCoro::Task<> requestScan(ScanScope scope, std::shared_ptr<LoopToken> token);
    void notify(const QList<ProtectionFinding>& findings);

    // The untrusted findings of the last protection scans, of every level.
    const QList<ProtectionFinding>& scanFindings() const { return m_scanFindings; }

    // Inspection for tests.
    int loopsMade() const { return m_loopsMade; }
    bool isScanning() const { return m_isScanning; }
    const std::optional<ScanScope>& pendingScope() const { return m_pending; }
    const QHash<QString, ProcessMatch>& processMatches() const { return m_processMatches; }
    const QHash<ProcessIdentity, QString>& reportedExecutables() const { return m_reportedExecutables; }
    const QSet<ProcessIdentity>& notifiedProcesses() const { return m_notifiedProcesses; }

signals:
    // The known findings may have changed: every protection core answers with a full
    // scan. Posted as well on the notification centre under the name the protection
    // core listens for (ProtectionCore::findingsChanged()).
    void findingsChanged();

private:
    static QCoro::Task<> fileLoop(QPointer<MonitorCore> core, std::shared_ptr<LoopToken> token);
    static QCoro::Task<> processLoop(QPointer<MonitorCore> core, std::shared_ptr<LoopToken> token);
    QCoro::Task<> runScan(ScanScope scope, std::shared_ptr<LoopToken> token);
    void startSignatures();
    void signaturesFound(const QList<ProtectionFinding>& findings);
    ProtectionFinding finding(const ProcessMatch& match, const QSet<ProcessIdentity>& alive) const;
    KnownFindingsStore& store();
    TrustStore& trustStore();
    // Whether the findings already announced and both trust files were read.
    bool mayJudge();
    void changed();
    // Keeps the untrusted findings of a scan of that scope.
    void keepFindings(const WatchScan& result, ScanScope scope);
    // A removal anywhere: the findings about what left go.
    void forgetRemoved(const RemovedItems& removed);
    // The dangerous rows the watch's findings give, as the Protection room counts them.
    std::optional<int> knownDangerous() const;

    Deps m_deps;
    std::optional<QDateTime> m_lastScanStarted;
    QList<ProtectionFinding> m_scanFindings;
    bool m_hasScanned = false;
    FindingRows m_rows{FindingRows::Sources{}};
    QList<ProtectionFinding> m_processFindings;
    QHash<QString, QDateTime> m_stoppedAt;
    std::unique_ptr<SignatureWatch> m_signatures;
    QHash<QString, QString> m_processExecutablePaths;
    FileFingerprintWatcher m_watcher;
    KnownFindingsStore* m_store = nullptr;
    TrustStore* m_trustStore = nullptr;
    std::shared_ptr<LoopToken> m_loop;
    std::shared_ptr<LoopToken> m_processLoop;
    QHash<QString, ProcessMatch> m_processMatches;
    QHash<ProcessIdentity, QString> m_reportedExecutables;
    QSet<ProcessIdentity> m_notifiedProcesses;
    bool m_isScanning = false;
    std::optional<ScanScope> m_pending;
    // A scan was shown but not judged, or not run: the findings already announced or the
    // trust files could not be read yet. A full scan judges once they can.
    bool m_judgeWhenLoaded = false;
    int m_loopsMade = 0;
};
