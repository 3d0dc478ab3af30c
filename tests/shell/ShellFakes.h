/*
 * Stands in for the shell's services with objects that answer at once from plain fields or fixed
 * values and do no real work. A test owns a Journal and hands its address to the fakes, which keep
 * the raw pointer, so the journal must outlive them and anything built from recordingAnalytics.
 * Calls to different fakes land in one list in call order. SettingsFixture is the exception: it
 * builds real UserDefaults and AppSettings over a file, with only the login items faked, and can
 * rebuild them to imitate a restart.
 */
#pragma once

#include "platform/LoginItemControlling.h"
#include "platform/UserDefaults.h"
#include "shared/Analytics.h"
#include "shared/AnalyticsSink.h"
#include "shared/AppSettings.h"
#include "shared/NotificationScheduling.h"
#include "shared/PrivilegedBatch.h"
#include "shared/PrivilegedRunning.h"
#include "shell/ShellServices.h"
#include "shell/UpdaterControlling.h"

#include "QtPrinters.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Fakes of the services the shell drives. Each writes what it is asked into one journal,
// so a test can check the order of a whole sequence.
struct Journal {
    // Public so that a test can clear it between steps and then see only what the next step
    // caused.
    QStringList entries;
    void add(const QString& entry) { entries.append(entry); }
};

// Keeps no state: status() stays notRegistered even after registerItem().
struct FakeLoginItems final : LoginItemControlling {
    std::optional<QString> registerItem() override { return std::nullopt; }
    std::optional<QString> unregisterItem() override { return std::nullopt; }
    LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
};

struct RecordingSink final : AnalyticsSink {
    explicit RecordingSink(Journal* journal) : journal(journal) {}
    void send(const QString& name, const EventParameters& parameters) override
    {
        QStringList pairs;
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            pairs.append(it.key() + u'=' + it.value());
        // Two parameters give "event name a=1,b=2"; with none, trimmed() drops the trailing space,
        // leaving "event fdaShown". Tests compare these strings whole.
        journal->add(QStringLiteral("event %1 %2").arg(name, pairs.join(u',')).trimmed());
    }
    Journal* journal;
};

// The runner of a copy of Brimvel that runs no administrator steps: every batch fails as
// that copy's does, before any prompt.
class RunnerWithoutAdministratorSteps final : public PrivilegedRunning {
public:
    explicit RunnerWithoutAdministratorSteps(ProcessSeal::Start start) : m_start(start) {}
    QCoro::Task<Fallible<CommandResult>> runCommand(QString, QStringList) override { co_return CommandResult{}; }
    // The command list is never read: the outcome depends on the start given to the constructor
    // alone.
    QCoro::Task<Fallible<QList<CommandResult>>> runPrivilegedCommands(QStringList) override
    {
        co_return PrivilegedBatch::openAtStart(QStringLiteral("/home/ann/brimvel/build/Brimvel/brimvel"), m_start);
    }
    std::optional<QString> withoutAdministratorSteps() const override
    {
        return PrivilegedBatch::withoutAdministratorSteps(m_start);
    }

private:
    ProcessSeal::Start m_start;
};

// Analytics whose upload sink records into the journal once configured to send.
inline std::unique_ptr<Analytics> recordingAnalytics(Journal* journal)
{
    Analytics::Deps deps;
    // Each sink made here writes to the same journal, so replacing the sink loses no earlier
    // entries.
    deps.makeServerSink = [journal] { return std::make_shared<RecordingSink>(journal); };
    deps.makeHostedSink = [](const QString&) { return std::make_shared<NullSink>(); };
    deps.teardownHosted = [] {};
    return std::make_unique<Analytics>(std::move(deps));
}

class FakeUpdater final : public UpdaterControlling {
public:
    // The journal may be null here, and setAutomaticallyChecksForUpdates tests for that; the other
    // fakes use theirs unchecked.
    explicit FakeUpdater(Journal* journal = nullptr) : m_journal(journal) {}
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool on) override
    {
        // The request is recorded before the equality check, so a redundant one still shows. With
        // automatic false, setting false adds "updater.automatic=false" but emits nothing.
        if (m_journal)
            m_journal->add(QStringLiteral("updater.automatic=%1").arg(on ? "true" : "false"));
        if (on == automatic)
            return;
        // Stored before the signal, so a slot that reads the property back gets the new value.
        automatic = on;
        emit automaticallyChecksForUpdatesChanged();
    }
    // Counted, not journaled, and counted even while canCheck is false.
    void checkForUpdates() override { ++checks; }

    bool canCheck = false;
    bool automatic = false;
    int checks = 0;

private:
    Journal* m_journal;
};

class FakeReminders final : public CareReminderService {
public:
    explicit FakeReminders(Journal* journal) : m_journal(journal) {}
    // A QCoro::Task starts running when called, so the entry is there even if the caller never
    // awaits it.
    QCoro::Task<> refresh(ReminderOverdue overdue) override
    {
        m_journal->add(overdue == ReminderOverdue::shortly ? QStringLiteral("reminders.refresh(shortly)")
                                                           : QStringLiteral("reminders.refresh(nextInterval)"));
        co_return;
    }
    bool authorizationDenied() const override { return denied; }
    // Emits on every call, changed or not; assigning `denied` directly changes the answer
    // silently.
    void setDenied(bool value)
    {
        denied = value;
        emit stateChanged();
    }
    bool denied = false;

private:
    Journal* m_journal;
};

class FakeCareCheck final : public CareCheckService {
public:
    explicit FakeCareCheck(Journal* journal) : m_journal(journal) {}
    void start() override { m_journal->add(QStringLiteral("careCheck.start")); }
    // Judges no staleness: the entry proves the request, not that a check was due.
    QCoro::Task<> runIfStale() override
    {
        m_journal->add(QStringLiteral("careCheck.runIfStale"));
        co_return;
    }

private:
    Journal* m_journal;
};

class FakeThreatWatch final : public ThreatWatchService {
public:
    explicit FakeThreatWatch(Journal* journal) : m_journal(journal) {}
    void start() override { m_journal->add(QStringLiteral("watch.start")); }
    void stop() override { m_journal->add(QStringLiteral("watch.stop")); }

private:
    Journal* m_journal;
};

// Only isDenied and registerCategories reach the journal; scheduling and cancelling succeed
// without a trace.
class FakeNotifications final : public NotificationScheduling {
public:
    explicit FakeNotifications(Journal* journal) : m_journal(journal) {}
    // A refusal is a successful result holding false, not an error.
    QCoro::Task<Fallible<bool>> requestAuthorization() override { co_return Fallible<bool>(!denied); }
    QCoro::Task<bool> isAuthorized() override { co_return !denied; }
    QCoro::Task<> cancel(QString) override { co_return; }
    QCoro::Task<bool> isDenied() override
    {
        m_journal->add(QStringLiteral("notifications.isDenied"));
        co_return denied;
    }
    QCoro::Task<> registerCategories() override
    {
        m_journal->add(QStringLiteral("notifications.registerCategories"));
        co_return;
    }
    QCoro::Task<Fallible<>> schedule(QString, QString, QString, NotificationUserInfo, QString) override
    {
        co_return Fallible<>();
    }
    QCoro::Task<Fallible<>> schedule(QString, QString, QString, QString, QDateTime) override { co_return Fallible<>(); }

    bool denied = false;

private:
    Journal* m_journal;
};

// A fresh defaults file (or the one at `file`, when given) and settings over it.
struct SettingsFixture {
    // Declaration order matters: `file` is initialized from `dir`, and destruction runs backwards,
    // so settings go before the defaults and login items they were given, and the directory goes
    // last.
    QTemporaryDir dir;
    QString file;
    FakeLoginItems loginItems;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppSettings> settings;

    // A given path lies outside `dir` and outlives the fixture, so a second fixture on it reads
    // what the first one saved.
    explicit SettingsFixture(const QString& path = {})
        : file(path.isEmpty() ? dir.filePath(QStringLiteral("defaults.json")) : path)
    {
        reload();
    }

    // Settings as a new run of the application reads them.
    void reload()
    {
        // Settings go first because they were built on *defaults. Pointers or references to either
        // object taken before a reload dangle afterwards.
        settings.reset();
        defaults.reset();  // the last run ends first: what it saves in the background is on disk
        // Assignment alone would construct the new object before destroying the old one, leaving
        // two on one file; hence the resets above.
        defaults = std::make_unique<UserDefaults>(file);
        settings = std::make_unique<AppSettings>(*defaults, &loginItems);
    }
};
