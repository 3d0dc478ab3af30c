#pragma once

#include "shared/RelaunchDecision.h"
#include "shared/RelaunchLog.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// The application's one source of truth for Full Disk Access: the last probe's answer,
// the number of probes, the 2-second polling while the user may be granting access in
// System Settings, the folder work that waits until the main window allows folder
// access, and the relaunch watcher that reopens the application after System Settings
// has quit it. Lives on the main thread.
class FDAChecker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isGranted READ isGranted NOTIFY isGrantedChanged)
    Q_PROPERTY(qint64 probeCount READ probeCount NOTIFY probeCountChanged)
    Q_PROPERTY(bool isPolling READ isPolling NOTIFY pollingChanged)
    Q_PROPERTY(bool foldersAllowed READ foldersAllowed NOTIFY foldersAllowedChanged)

public:
    // How the watcher shell ended: started or not, its exit status, the launch failure.
    struct WatcherLaunch {
        bool started = false;
        std::optional<int> exitStatus;
        std::optional<QString> error;
    };

    struct Deps {
        std::function<bool()> probe;                          // empty: FullDiskAccess::isGranted
        std::function<bool(const QUrl&)> openURL;             // empty: Workspace::open
        std::function<QDateTime()> now;                       // empty: the current time
        std::optional<RelaunchLog> relaunchLog;               // empty: RelaunchLog::live()
        // Runs "/bin/sh" with these arguments and waits for it; empty: a real child.
        std::function<WatcherLaunch(const QStringList& arguments)> runShell;
        std::function<qint64()> processID;                    // empty: this process
        std::function<QString()> bundlePath;                  // empty: the running program
        std::function<QString()> bundleVersion;               // empty: RelaunchLog::appVersion of the bundle
        std::chrono::milliseconds pollInterval = std::chrono::seconds(2);
    };

    // Apple event quit-reason codes that end the user's session: log out, log out
    // without asking, the restart and shut-down dialogs, restart, shut down.
    static const QSet<quint32> sessionEndingReasons;

    // The newer and the older address of the Full Disk Access pane.
    static inline const QString privacyPaneURL =
        QStringLiteral("x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_AllFiles");
    static inline const QString legacyPrivacyPaneURL =
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");

    explicit FDAChecker(QObject* parent = nullptr);
    explicit FDAChecker(Deps deps, QObject* parent = nullptr);

    // The process-wide checker, made on first use on the main thread.
    static FDAChecker& shared();

    bool isGranted() const { return m_isGranted; }
    qint64 probeCount() const { return m_probeCount; }
    bool isPolling() const { return m_timer.isActive(); }
    bool foldersAllowed() const { return m_foldersAllowed; }
    std::optional<bool> hadAccessWhenSettingsOpened() const { return m_hadAccessWhenSettingsOpened; }
    int deferredFolderWorkCount() const { return int(m_deferredFolderWork.size()); }
    const RelaunchLog& relaunchLog() const { return m_relaunchLog; }

    // One probe: counts it, publishes the answer and returns it. Polling stops as soon
    // as a probe sees access, whoever made the probe and whether or not a window is open.
    Q_INVOKABLE bool check();

    // Marks folder access as allowed and runs the queued folder work once, in order.
    // Later calls do nothing.
    Q_INVOKABLE void allowFolders();

    // Runs `work` at once when folders are allowed, else queues it for allowFolders().
    void runWhenFoldersAllowed(std::function<void()> work);

    // (Re)starts the polling: a probe every pollInterval, the first one interval after
    // the call. At most one poll runs.
    Q_INVOKABLE void startPolling();
    Q_INVOKABLE void stopPolling();

    // Records whether access was held and opens the Full Disk Access pane (the newer
    // address, then the older one).
    Q_INVOKABLE void openSystemSettings();
    void markSettingsOpened(bool hadAccess);

    // Starts the detached watcher that reopens the application once this process has
    // ended, and logs whether it started.
    void scheduleRelaunchIfQuit();

    // The process id of the sender of a quit event; absent without an event or sender.
    static std::optional<qint32> senderPID(const std::optional<QuitEvent>& event)
    {
        return event ? event->senderPID : std::nullopt;
    }

    // The script of the watcher for the process `pid`. The bundle path is never part of
    // the text: it reaches the script as the shell's $0.
    static QString watcherScript(qint64 pid);

signals:
    void isGrantedChanged();
    void probeCountChanged();
    void pollingChanged();
    void foldersAllowedChanged();
    void hadAccessWhenSettingsOpenedChanged();

private:
    void setGranted(bool granted);
    QDateTime now() const;

    Deps m_deps;
    RelaunchLog m_relaunchLog;
    bool m_isGranted = false;
    qint64 m_probeCount = 0;
    bool m_foldersAllowed = false;
    QList<std::function<void()>> m_deferredFolderWork;
    std::optional<bool> m_hadAccessWhenSettingsOpened;
    QTimer m_timer;
};
