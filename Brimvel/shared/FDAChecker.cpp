#include "shared/FDAChecker.h"

#include "platform/BundleInfo.h"
#include "platform/ChildProcess.h"
#include "platform/Workspace.h"
#include "shared/FullDiskAccess.h"
#include "shared/RelaunchDecision.h"

#include <QCoreApplication>

namespace {

// The watcher shell exits at once (its loop runs in a background subshell); this only
// bounds a shell that hangs.
constexpr double watcherShellLimitSeconds = 10;

FDAChecker::WatcherLaunch runRealShell(const QStringList& arguments)
{
    const ChildProcess::Outcome outcome =
        ChildProcess::run(QStringLiteral("/bin/sh"), arguments, {}, watcherShellLimitSeconds);
    switch (outcome.end) {
    case ChildProcess::End::notStarted:
        return {false, std::nullopt, ChildProcess::errorText(outcome.code)};
    case ChildProcess::End::exited:
        return {true, outcome.code, std::nullopt};
    case ChildProcess::End::signalled:
    case ChildProcess::End::killedAtLimit:
    case ChildProcess::End::lost:
        break;
    }
    return {true, std::nullopt, std::nullopt};
}

} // namespace

const QSet<quint32> FDAChecker::sessionEndingReasons{
    RelaunchDecision::code("logo"), RelaunchDecision::code("rlgo"), RelaunchDecision::code("rrst"),
    RelaunchDecision::code("rsdn"), RelaunchDecision::code("rest"), RelaunchDecision::code("shut"),
};

FDAChecker::FDAChecker(QObject* parent) : FDAChecker(Deps{}, parent) {}

FDAChecker::FDAChecker(Deps deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_relaunchLog(m_deps.relaunchLog.value_or(RelaunchLog::live()))
{
    if (!m_deps.probe)
        m_deps.probe = FullDiskAccess::isGranted;
    if (!m_deps.openURL)
        m_deps.openURL = Workspace::open;
    if (!m_deps.runShell)
        m_deps.runShell = runRealShell;
    if (!m_deps.processID)
        m_deps.processID = [] { return QCoreApplication::applicationPid(); };
    if (!m_deps.bundlePath)
        m_deps.bundlePath = [] { return QCoreApplication::applicationFilePath(); };
    if (!m_deps.bundleVersion)
        m_deps.bundleVersion = [] { return RelaunchLog::appVersion(BundleInfo::main()); };

    m_timer.setInterval(m_deps.pollInterval);
    m_timer.setSingleShot(false);
    // Each tick probes in its own turn of the main loop.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(this, [this] { check(); }, Qt::QueuedConnection);
    });
}

FDAChecker& FDAChecker::shared()
{
    static FDAChecker* checker = new FDAChecker;
    return *checker;
}

QDateTime FDAChecker::now() const
{
    return m_deps.now ? m_deps.now() : QDateTime::currentDateTimeUtc();
}

bool FDAChecker::check()
{
    ++m_probeCount;
    emit probeCountChanged();
    const bool granted = m_deps.probe();
    setGranted(granted);
    if (granted)
        stopPolling();
    return granted;
}

void FDAChecker::setGranted(bool granted)
{
    if (granted == m_isGranted)
        return;
    m_isGranted = granted;
    emit isGrantedChanged();
}

void FDAChecker::allowFolders()
{
    if (m_foldersAllowed)
        return;
    m_foldersAllowed = true;
    const QList<std::function<void()>> work = std::exchange(m_deferredFolderWork, {});
    emit foldersAllowedChanged();
    for (const std::function<void()>& item : work)
        item();
}

void FDAChecker::runWhenFoldersAllowed(std::function<void()> work)
{
    if (m_foldersAllowed)
        work();
    else
        m_deferredFolderWork.append(std::move(work));
}

void FDAChecker::startPolling()
{
    const bool wasPolling = m_timer.isActive();
    m_timer.start();  // restarts a running timer: the next tick is one interval away
    if (!wasPolling)
        emit pollingChanged();
}

void FDAChecker::stopPolling()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    emit pollingChanged();
}

void FDAChecker::openSystemSettings()
{
    markSettingsOpened(m_deps.probe());
    if (m_deps.openURL(QUrl(privacyPaneURL)))
        return;
    m_deps.openURL(QUrl(legacyPrivacyPaneURL));
}

void FDAChecker::markSettingsOpened(bool hadAccess)
{
    const bool changed = m_hadAccessWhenSettingsOpened != hadAccess;
    m_hadAccessWhenSettingsOpened = hadAccess;
    if (changed)
        emit hadAccessWhenSettingsOpenedChanged();
    m_relaunchLog.write(RelaunchLog::line(now(), QStringLiteral("settings_opened"),
                                          {
                                              {QStringLiteral("had_access"), RelaunchLog::boolText(hadAccess)},
                                              {QStringLiteral("pid"), QString::number(m_deps.processID())},
                                              {QStringLiteral("bundle"), m_deps.bundlePath()},
                                              {QStringLiteral("version"), m_deps.bundleVersion()},
                                          }));
}

QString FDAChecker::watcherScript(qint64 pid)
{
#ifdef Q_OS_MACOS
    const QString reopen = QStringLiteral("/usr/bin/open \"$0\"");
#else
    // Here the bundle is the program itself, started again directly.
    const QString reopen = QStringLiteral("\"$0\"");
#endif
    // The shell's own kill asks whether the process lives: it starts no program, so it
    // fails only when the process has ended (or its id went to another user's process). A
    // /bin/kill that could not be started (no memory, no process left) would fail as well,
    // and the application would be opened a second time while it still runs.
    return QStringLiteral("( while kill -0 ") + QString::number(pid)
           + QStringLiteral(" 2>/dev/null; do sleep 0.2; done; ") + reopen + QStringLiteral(" ) >/dev/null 2>&1 &");
}

void FDAChecker::scheduleRelaunchIfQuit()
{
    const QString bundle = m_deps.bundlePath();
    const qint64 pid = m_deps.processID();
    const WatcherLaunch launch = m_deps.runShell({QStringLiteral("-c"), watcherScript(pid), bundle});
    if (launch.started)
        m_relaunchLog.write(RelaunchLog::relaunchScheduled(true, launch.exitStatus, std::nullopt, now()));
    else
        m_relaunchLog.write(RelaunchLog::relaunchScheduled(
            false, std::nullopt, launch.error.value_or(QStringLiteral("The watcher could not be started.")), now()));
}
