#include "platform/StoreEngine.h"

#include "platform/FileSave.h"
#include "platform/LostChanges.h"
#include "platform/StoreLock.h"
#include "platform/StoreMarks.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("StoreEngine", text);
}

// The longest a save off the window's thread waits for another holder of the lock, and
// how long a holder may keep it before the waiting change is said.
constexpr std::chrono::milliseconds lockWait{2000};

// A quit's saves are under way: no store asks for a retry (the quit says what is left).
std::atomic<bool> quitUnderWay{false};

// -1: as the kind of application says; 0 or 1: as set.
std::atomic<int> mainThreadWaits{-1};

// The window's thread: the main thread of an application with windows (a command-line
// tool's main thread may wait).
bool onWindowThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return false;
    const int waits = mainThreadWaits.load();
    if (waits >= 0)
        return waits == 0;
    return application->inherits("QGuiApplication");
}

} // namespace

// Every store of the process, for the saves at quit.
class StoreEngineRegistry {
public:
    static StoreEngineRegistry& shared()
    {
        static StoreEngineRegistry* const registry = new StoreEngineRegistry;  // outlives every store
        return *registry;
    }

    void add(StoreEngine* store)
    {
        const std::lock_guard guard(m_mutex);
        m_stores.push_back(store);
    }

    void remove(StoreEngine* store)
    {
        const std::lock_guard guard(m_mutex);
        std::erase(m_stores, store);
    }

    // Calls `each` for every store, under the registry's lock (a store cannot go meanwhile).
    template <typename Function>
    void forEach(Function each)
    {
        const std::lock_guard guard(m_mutex);
        for (StoreEngine* store : m_stores)
            each(*store);
    }

private:
    std::mutex m_mutex;
    std::vector<StoreEngine*> m_stores;
};

StoreRetry::StoreRetry(std::function<void()> retry)
{
    if (!QCoreApplication::instance())
        return;
    m_timer = new QTimer;
    m_timer->setSingleShot(true);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(retry));
}

StoreRetry::~StoreRetry()
{
    if (!m_timer)
        return;
    // A timer is stopped on its own thread: one made on another goes there.
    m_timer->disconnect();
    if (m_timer->thread() == QThread::currentThread() || !m_timer->isActive())
        delete m_timer;
    else
        m_timer->deleteLater();
}

void StoreRetry::schedule(bool busy)
{
    if (!m_timer)
        return;
    QTimer* const timer = m_timer;
    // Decided on the timer's thread: a retry asked for while one is already due waits for
    // it, and only a try that starts the timer makes the next pause longer.
    QMetaObject::invokeMethod(
        timer,
        [timer, busy, attempts = m_attempts] {
            if (timer->isActive())
                return;
            const int attempt = (*attempts)++;
            const int first = busy ? 100 : 500;
            const int most = busy ? 1000 : 30000;
            timer->start(std::min(most, first << std::min(attempt, 10)));
        },
        Qt::QueuedConnection);
}

void StoreRetry::succeeded()
{
    *m_attempts = 0;
}

void StoreRetry::stop()
{
    if (m_timer && m_timer->thread() == QThread::currentThread())
        m_timer->stop();
}

QObject* StoreRetry::context() const
{
    return m_timer;
}

StoreEngine::StoreEngine(Options options) : m_options(std::move(options))
{
    if (!m_options.notice)
        m_options.notice = [](const QString& sentence, bool) { std::fprintf(stderr, "%s\n", qPrintable(sentence)); };
    if (!m_options.readNotice)
        m_options.readNotice = m_options.notice;
    m_retry = std::make_unique<StoreRetry>([this] { retry(); });
}

void StoreEngine::enlist()
{
    StoreEngineRegistry::shared().add(this);
}

StoreEngine::~StoreEngine()
{
    retire();
}

void StoreEngine::retire()
{
    if (std::exchange(m_retired, true))
        return;
    StoreEngineRegistry::shared().remove(this);
    // A retry under way in the background ends before the store goes; it may still ask
    // for another, which the timer, gone next, never runs.
    flush();
    m_retry.reset();
}

void StoreEngine::flush()
{
    std::unique_lock guard(m_backgroundMutex);
    m_backgroundDone.wait(guard, [this] { return m_backgroundRunning == 0; });
}

std::optional<QString> StoreEngine::problem() const
{
    const std::lock_guard guard(m_stateMutex);
    return m_problem;
}

void StoreEngine::setProblem(const std::optional<QString>& why)
{
    const std::lock_guard guard(m_stateMutex);
    m_problem = why;
}

void StoreEngine::say(const QString& key, const QString& sentence, bool reading)
{
    {
        const std::lock_guard guard(m_stateMutex);
        if (m_told == key)
            return;
        m_told = key;
    }
    (reading ? m_options.readNotice : m_options.notice)(sentence, true);
}

void StoreEngine::fail(const QString& why, bool busy)
{
    setProblem(why);
    if (!busy)
        say(why, tr("Brimvel couldn't save %1 to %2 (%3); the file keeps what it held, and Brimvel keeps the changes "
                    "and saves them as soon as it can.")
                     .arg(m_options.what, m_options.path, why));
    else
        say(why, tr("Another copy of Brimvel holds the lock of %1 (%2), so the changes to %3 wait and are saved as "
                    "soon as it lets go.")
                     .arg(m_options.path, StoreLock::pathFor(m_options.path), m_options.what));
}

void StoreEngine::succeeded()
{
    bool wasFailing = false;
    {
        const std::lock_guard guard(m_stateMutex);
        wasFailing = !m_told.isEmpty() && m_problem.has_value();
        m_problem.reset();
        m_told.clear();
    }
    if (m_retry)
        m_retry->succeeded();
    if (wasFailing)
        m_options.notice(tr("The changes to %1 that were waiting are saved now.").arg(m_options.what), false);
}

void StoreEngine::scheduleRetry(bool busy)
{
    if (m_retry && !quitUnderWay)
        m_retry->schedule(busy);
}

void StoreEngine::retry()
{
    if (!m_options.background) {
        if (retryNow() && onChange)
            onChange();
        return;
    }
    // Where the store's saves run: the window's thread never waits for what they wait for.
    runInBackground([this] { return retryNow(); });
}

void StoreEngine::saveSoon()
{
    if (!m_options.background || !onWindowThread()) {
        save();
        return;
    }
    // One save waits at a time: a change made before it begins goes with it.
    if (m_saveQueued.exchange(true))
        return;
    runInBackground([this] {
        m_saveQueued = false;
        return saveWith(std::nullopt) == Outcome::saved;
    });
}

void StoreEngine::runInBackground(std::function<bool()> work)
{
    {
        const std::lock_guard guard(m_backgroundMutex);
        ++m_backgroundRunning;
    }
    QObject* const context = m_retry ? m_retry->context() : nullptr;
    m_options.background([this, work = std::move(work), context, alive = std::weak_ptr<int>(m_alive)] {
        const bool changed = work();
        if (changed && context) {
            QMetaObject::invokeMethod(
                context,
                [this, alive] {
                    if (!alive.expired() && onChange)
                        onChange();
                },
                Qt::QueuedConnection);
        }
        const std::lock_guard guard(m_backgroundMutex);
        --m_backgroundRunning;
        m_backgroundDone.notify_all();
    });
}

bool StoreEngine::retryNow()
{
    // A file not read yet; then the last quit's mark, when it could not be read before;
    // what was changed while it could not be read or saved is saved now, not at the next
    // change.
    bool changed = false;
    if (!underSaveLock([this, &changed] { changed = readPass(); }))
        return false;
    sayMarkedAtStart();
    if (!loaded())
        return false;
    if (pending())
        changed = saveWith(std::nullopt) == Outcome::saved || changed;
    return changed;
}

bool StoreEngine::underSaveLock(const std::function<void()>& read)
{
    // Never waited for on the window's thread: a save under way elsewhere comes first,
    // and the retry comes back afterwards.
    std::unique_lock saving(m_saving, std::defer_lock);
    if (onWindowThread()) {
        if (!saving.try_lock()) {
            scheduleRetry(true);
            return false;
        }
    } else {
        saving.lock();
    }
    read();
    return true;
}

std::unique_ptr<StoreLock> StoreEngine::lock(std::chrono::milliseconds wait)
{
    auto held = std::make_unique<StoreLock>(m_options.path, wait);
    if (held->setAsideAs())
        saySetAside(StoreLock::pathFor(m_options.path), *held->setAsideAs());
    if (held->noLocks() && !std::exchange(m_toldNoLocks, true))
        m_options.notice(tr("The file system of %1 has no locks, so Brimvel saves %2 without one.")
                             .arg(m_options.path, m_options.what),
                         true);
    return held;
}

void StoreEngine::saySetAside(const QString& side, const QString& aside)
{
    m_options.notice(tr("%1 could not be used (it is not a regular file), so it was kept as %2 and made anew.")
                         .arg(side, aside),
                     true);
}

void StoreEngine::sayMarkedAtStart()
{
    // What a store holds decides what it lost: not before it was read.
    if (!m_markUnread || (namesChanges() && !loaded()))
        return;
    const ReadAnswer<StoreMarks::Taken> read = StoreMarks::take(m_options.path, m_options.what);
    read.answer([this](FileMissing) { m_markUnread = false; },
                [this](const StoreMarks::Taken& mark) {
                    for (const auto& [side, aside] : mark.keptAs)
                        saySetAside(side, aside);
                    for (LostAtQuit lost : mark.lost) {
                        const bool named = !lost.changes.isEmpty();
                        if (namesChanges())
                            lost.changes = stillLost(lost.changes);
                        const QString when = lost.at ? tr("When Brimvel quit on %1").arg(lost.at->toString(Qt::ISODate))
                                                     : tr("When Brimvel last quit");
                        QStringList texts;
                        for (const QJsonValue& change : lost.changes) {
                            if (const QString text = change.toObject().value(QLatin1String("text")).toString();
                                !text.isEmpty())
                                texts.append(text);
                        }
                        if (named && lost.changes.isEmpty() && !lost.untold) {
                            m_options.notice(tr("%1, changes to %2 could not be saved to %3; it holds them now.")
                                                 .arg(when, m_options.what, m_options.path),
                                             true);
                            continue;
                        }
                        QString which =
                            texts.isEmpty() ? QString() : u' ' + tr("They were: %1.").arg(texts.join(QStringLiteral("; ")));
                        if (lost.untold)
                            which += u' ' + tr("Its mark does not say which.");
                        m_options.notice(tr("%1, changes to %2 could not be saved to %3, and they were lost.")
                                                 .arg(when, m_options.what, m_options.path)
                                             + which,
                                         true);
                        // The window names the changes of a store that names them, and says
                        // so where its mark could not.
                        if (namesChanges())
                            LostChanges::shared().add(lost);
                    }
                    // A mark that could not be read now stays, and is read with the retry.
                    if (mark.unreadNow)
                        sayMarkUnread(*mark.unreadNow);
                    else
                        m_markUnread = false;
                },
                [this](const FileUnreadable& unread) { sayMarkUnread(unread.why); });
}

void StoreEngine::sayMarkUnread(const QString& why)
{
    // Kept, and read again with the retry: what it says is not lost.
    say(QStringLiteral("mark: ") + why,
        tr("Brimvel couldn't read a mark beside %1 (%2), which tells of changes the last quit could not save; it "
           "tries again in a moment.")
            .arg(m_options.path, why),
        true);
    scheduleRetry(false);
}

void StoreEngine::inBackground(std::function<void()> work)
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;  // outlives every store
        made->setObjectName(QStringLiteral("brimvel stores"));
        made->setMaxThreadCount(4);
        return made;
    }();
    pool->start(std::move(work));
}

bool StoreEngine::mayWait()
{
    return !onWindowThread();
}

void StoreEngine::setMainThreadWaits(std::optional<bool> waits)
{
    mainThreadWaits = waits ? int(*waits) : -1;
}

bool StoreEngine::save()
{
    const Outcome outcome = saveWith(std::nullopt);
    return outcome == Outcome::saved || outcome == Outcome::nothing;
}

StoreEngine::Outcome StoreEngine::saveWith(std::optional<std::chrono::milliseconds> wait)
{
    const bool windowThread = onWindowThread();
    // On the window's thread a save of this store under way elsewhere (which may wait for
    // the lock) is not waited for: the change waits, and the retry comes back for it.
    std::unique_lock saving(m_saving, std::defer_lock);
    if (windowThread && !wait) {
        if (!saving.try_lock()) {
            if (pending())
                scheduleRetry(true);
            return Outcome::busy;
        }
    } else {
        saving.lock();
    }
    return savePass(wait.value_or(windowThread ? std::chrono::milliseconds(0) : lockWait), false);
}

void StoreEngine::saveForQuit(std::chrono::steady_clock::time_point deadline)
{
    // A save of this store under way (which may wait for a disk that stopped answering)
    // is waited for until the saves' deadline at most.
    std::unique_lock saving(m_saving, std::defer_lock);
    if (!saving.try_lock_until(deadline) || !pending())
        return;
    // The lock of another copy is waited for all the time left.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    savePass(std::max(left, std::chrono::milliseconds(0)), true);
}

void StoreEngine::leftAtQuit(const QString& why)
{
    const QString sentence = tr("Brimvel is quitting with changes to %1 that could not be saved to %2 (%3); they "
                                "are lost.")
                                 .arg(m_options.what, m_options.path, why);
    std::fprintf(stderr, "brimvel: %s\n", qPrintable(sentence));
    // The mark first: the next start says what was lost from it, in the window too.
    StoreMarks::leave(m_options.path, m_options.what, unsavedChanges());
    m_options.notice(sentence, true);
}

bool StoreEngine::userChangesPending(const std::function<bool(const QJsonObject& change)>& theUsers)
{
    bool pending = false;
    StoreEngineRegistry::shared().forEach([&](StoreEngine& store) {
        if (pending || store.m_options.own || !store.pending())
            return;
        if (!store.namesChanges()) {
            pending = true;
            return;
        }
        const QJsonArray changes = store.unsavedChanges();
        pending = std::any_of(changes.cbegin(), changes.cend(),
                              [&theUsers](const QJsonValue& change) { return theUsers(change.toObject()); });
    });
    return pending;
}

int StoreEngine::pendingStores()
{
    int count = 0;
    StoreEngineRegistry::shared().forEach([&count](StoreEngine& store) { count += store.pending() ? 1 : 0; });
    return count;
}

// One quit of the process, from its first pass (the window's, or the run's end) to its end:
// a thread for each store with changes not on disk, all ending by one deadline, the saves'
// part of the budget; at the end of the whole quit, what is still not on disk then is said
// and marked on a thread of the quit, until the budget's end. A save still under way then is
// left to the disk.
class QuitSaves : public std::enable_shared_from_this<QuitSaves> {
public:
    // The quit under way, begun now when there is none: the stores' retries stop (a quit
    // does not come back), and every store with changes not on disk that no thread of the
    // quit saves yet gets one.
    static std::shared_ptr<QuitSaves> join()
    {
        const std::shared_ptr<QuitSaves> quit = underWayOrNew();
        std::vector<StoreEngine*> added;
        StoreEngineRegistry::shared().forEach([&](StoreEngine& store) {
            if (!store.pending())
                return;
            if (store.m_retry)
                store.m_retry->stop();
            const std::lock_guard guard(quit->m_mutex);
            if (std::any_of(quit->m_entries.cbegin(), quit->m_entries.cend(),
                            [&store](const Entry& entry) { return entry.store == &store && !entry.ended; }))
                return;
            {
                const std::lock_guard background(store.m_backgroundMutex);
                ++store.m_backgroundRunning;  // the store waits for its quit save before it goes
            }
            added.push_back(&store);
        });
        for (StoreEngine* store : added) {
            quit->start(store, [quit, store] {
                store->saveForQuit(quit->savesEnd());
                const std::lock_guard guard(store->m_backgroundMutex);
                --store->m_backgroundRunning;
                store->m_backgroundDone.notify_all();
            });
        }
        return quit;
    }

    // Runs `work` on a thread of the quit, which its end waits for as for a save.
    void run(std::function<void()> work) { start(nullptr, std::move(work)); }

    // Until every save ended or the saves' time is up.
    void waitForSaves()
    {
        std::unique_lock guard(m_mutex);
        m_changed.wait_until(guard, savesEnd(), [this] { return savesEnded(); });
    }

    // The end of the quit, on the thread that began it: which stores still hold changes is
    // decided now, by what each has on disk; those are said and marked on a thread of the
    // quit, waited for until the budget's end. How many stores lost changes. A later quit
    // begins anew.
    int end()
    {
        struct Lost {
            StoreEngine* store;
            QString why;
        };
        std::vector<Lost> lost;
        StoreEngineRegistry::shared().forEach([&](StoreEngine& store) {
            if (!store.pending())
                return;
            bool saving = false;
            {
                const std::lock_guard guard(m_mutex);
                saving = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                     [&store](const Entry& entry) { return entry.store == &store && !entry.ended; });
            }
            // A save still under way waits for another program's lock or for the disk.
            QString why;
            if (!saving)
                why = store.problem().value_or(tr("the file could not be written"));
            else if (StoreLock::keptFromUs(store.path()))
                why = tr("another program held its lock %1 all through the quit").arg(StoreLock::pathFor(store.path()));
            else
                why = tr("the disk did not answer within %1 seconds").arg(StoreEngine::quitBudget.count() / 1000);
            {
                const std::lock_guard guard(store.m_backgroundMutex);
                ++store.m_backgroundRunning;  // the store waits for its words and mark before it goes
            }
            lost.push_back(Lost{&store, why});
        });
        // A thread for each: one store's folder that stopped answering keeps no other's mark.
        auto marking = std::make_shared<Marking>();
        marking->left = int(lost.size());
        for (const Lost& each : lost) {
            std::thread([each, marking] {
                each.store->leftAtQuit(each.why);
                {
                    const std::lock_guard guard(each.store->m_backgroundMutex);
                    --each.store->m_backgroundRunning;
                    each.store->m_backgroundDone.notify_all();
                }
                const std::lock_guard guard(marking->mutex);
                --marking->left;
                marking->changed.notify_all();
            }).detach();
        }
        // The marks get their part of the budget even where the quit's other work took it
        // (a quit whose end came late): the run's end gives them that moment.
        bool marked = false;
        {
            const auto marksEnd = std::max(m_end, std::chrono::steady_clock::now() + StoreEngine::quitMarkTime);
            std::unique_lock guard(marking->mutex);
            marked = marking->changed.wait_until(guard, marksEnd, [&marking] { return marking->left == 0; });
        }
        bool saved = false;
        {
            const std::lock_guard guard(m_mutex);
            saved = savesEnded();
        }
        // A save still under way (one a change began, left to a disk that stopped answering
        // after its file was in place) holds the run's end no longer than the quit either.
        StoreEngineRegistry::shared().forEach([&saved](StoreEngine& store) {
            if (!store.m_saving.try_lock()) {
                saved = false;
                return;
            }
            store.m_saving.unlock();
        });
        {
            const std::lock_guard guard(underWayMutex());
            stuckAtEnd() = !marked || !saved;
            if (underWay().get() == this) {
                underWay().reset();
                quitUnderWay = false;
            }
        }
        {
            const std::lock_guard guard(m_mutex);
            m_ended = true;
            m_lostStores = int(lost.size());
        }
        m_changed.notify_all();
        return int(lost.size());
    }

    // The end of the quit's budget, for what the run's end does after it.
    std::chrono::steady_clock::time_point budgetEnd() const { return m_end; }

    // Takes the end of the quit for the caller, once: false where another took it (the
    // run's end, or the thread that keeps the budget of a quit asked).
    bool takeEnd()
    {
        bool taken = false;
        {
            const std::lock_guard guard(m_mutex);
            taken = !std::exchange(m_endTaken, true);
        }
        m_changed.notify_all();
        return taken;
    }

    // Waits until the budget is spent or another took the end: whether the caller takes it
    // then.
    bool takeEndOnceSpent()
    {
        {
            std::unique_lock guard(m_mutex);
            m_changed.wait_until(guard, m_end, [this] { return m_endTaken; });
        }
        return takeEnd();
    }

    // Waits until the end another took is over: how many stores lost changes.
    int waitForTheEnd()
    {
        std::unique_lock guard(m_mutex);
        m_changed.wait(guard, [this] { return m_ended; });
        return m_lostStores;
    }

    static bool stuck()
    {
        const std::lock_guard guard(underWayMutex());
        return stuckAtEnd();
    }

private:
    struct Entry {
        StoreEngine* store = nullptr;
        bool ended = false;
    };
    struct Marking {
        std::mutex mutex;
        std::condition_variable changed;
        int left = 0;
    };

    static std::shared_ptr<QuitSaves> underWayOrNew()
    {
        const std::lock_guard guard(underWayMutex());
        if (!underWay()) {
            underWay() = std::make_shared<QuitSaves>();
            underWay()->m_end = std::chrono::steady_clock::now() + StoreEngine::quitBudget;
        }
        quitUnderWay = true;
        return underWay();
    }

    // A thread of the quit for `work` (the save of `store`, or other work without one).
    void start(StoreEngine* store, std::function<void()> work)
    {
        std::size_t index = 0;
        {
            const std::lock_guard guard(m_mutex);
            index = m_entries.size();
            m_entries.push_back(Entry{store, false});
        }
        std::thread([self = shared_from_this(), index, work = std::move(work)] {
            work();
            {
                const std::lock_guard guard(self->m_mutex);
                self->m_entries[index].ended = true;
            }
            self->m_changed.notify_all();
        }).detach();
    }

    std::chrono::steady_clock::time_point savesEnd() const { return m_end - StoreEngine::quitMarkTime; }
    bool savesEnded() const
    {
        return std::all_of(m_entries.cbegin(), m_entries.cend(), [](const Entry& entry) { return entry.ended; });
    }

    static std::mutex& underWayMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::shared_ptr<QuitSaves>& underWay()
    {
        static std::shared_ptr<QuitSaves> quit;
        return quit;
    }
    // Whether the last quit's end left a save or a mark waiting for the disk.
    static bool& stuckAtEnd()
    {
        static bool stuck = false;
        return stuck;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;
    std::chrono::steady_clock::time_point m_end;
    bool m_endTaken = false;  // guarded by m_mutex
    bool m_ended = false;     // guarded by m_mutex
    int m_lostStores = 0;     // guarded by m_mutex
};

int StoreEngine::saveAllAtQuit()
{
    const std::shared_ptr<QuitSaves> quit = QuitSaves::join();
    quit->waitForSaves();
    if (!quit->takeEnd())
        return quit->waitForTheEnd();
    return quit->end();
}

void StoreEngine::saveAllAtQuit(QObject* context, std::function<void(int pending)> done)
{
    const std::shared_ptr<QuitSaves> quit = QuitSaves::join();
    std::thread([quit, context = QPointer<QObject>(context), done = std::move(done)] {
        quit->waitForSaves();
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context.data(), [done] { done(pendingStores()); }, Qt::QueuedConnection);
    }).detach();
}

void StoreEngine::runAtQuit(std::function<void()> work)
{
    QuitSaves::join()->run(std::move(work));
}

bool StoreEngine::savesStuckAtQuit()
{
    return QuitSaves::stuck();
}

int StoreEngine::finishRun(int status)
{
    const std::shared_ptr<QuitSaves> quit = QuitSaves::join();
    if (!quit->takeEnd()) {
        // The quit's budget ran out before the run came to its end: the thread that kept
        // it ends the quit, and the process once the quit's end is over.
        quit->waitForTheEnd();
        TerminationSignals::endNow(status);
    }
    // What the run's end does after the quit's budget (the destructors) gets a moment more,
    // then the process ends without it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(quit->budgetEnd()
                                                                             - std::chrono::steady_clock::now());
    TerminationSignals::endWithin(std::max(left, std::chrono::milliseconds(0)) + std::chrono::seconds(1), status);
    quit->waitForSaves();
    quit->end();
    if (savesStuckAtQuit())
        TerminationSignals::endNow(status);
    return status;
}

void StoreEngine::beginQuit(int status)
{
    // Whatever the quit meets on its way (a store whose state the window's thread holds
    // while it waits for the disk), the process ends by then.
    TerminationSignals::endWithin(quitBudget + quitMarkTime + std::chrono::seconds(1), status);
    const std::shared_ptr<QuitSaves> quit = QuitSaves::join();
    std::thread([quit, status] {
        if (!quit->takeEndOnceSpent())
            return;  // the run's end came: it ends the quit
        quit->end();
        TerminationSignals::endNow(status);
    }).detach();
}

void FileStore::load()
{
    underSaveLock([this] { loadLocked(); });
}

bool FileStore::readPass()
{
    if (loaded())
        return false;
    loadLocked();
    return loaded();
}

void FileStore::loadLocked()
{
    if (options().path.isEmpty())
        return;
    readLocked();
    sayMarkedAtStart();
}

void FileStore::readLocked()
{
    const Options& options = this->options();
    // Read without the lock (a save renames a whole file into place); only what cannot
    // hold the store is read again under it, to be set aside.
    std::unique_ptr<StoreLock> held;
    for (;;) {
        // Why what was read cannot hold the store; nothing once the reading is answered
        // (read, missing, or not read now and tried again).
        const StoreRead read = StoreFiles::read(options.path, options.maxBytes);
        const std::optional<QString> broken = read.answer(
            [this](StoreRead::Missing) -> std::optional<QString> {
                setLoaded();
                return std::nullopt;
            },
            [this](const StoreRead::Bytes& file) -> std::optional<QString> {
                if (!adoptRead(file.bytes))
                    return tr("its content could not be read");
                m_file = file.identity;
                setLoaded();
                return std::nullopt;
            },
            [&](const StoreRead::Unreadable& file) -> std::optional<QString> {
                if (file.unusable())
                    return file.why;
                setProblem(file.why);
                say(QStringLiteral("read: ") + file.why,
                    tr("Brimvel couldn't read %1 from %2 (%3); it tries again in a moment.")
                        .arg(options.what, options.path, file.why),
                    true);
                scheduleRetry(false);
                return std::nullopt;
            });
        if (!broken)
            return;
        if (held) {
            setLoaded();
            const Fallible<QString> aside = StoreFiles::setAside(options.path, options.aside);
            if (aside)
                options.readNotice(tr("%1 could not be read (%2), so it was kept as %3, and %4 start empty.")
                                       .arg(options.path, *broken, aside.value(), options.what),
                                   true);
            else
                options.readNotice(
                    tr("%1 could not be read (%2) and could not be set aside (%3), so it was left as it is.")
                        .arg(options.path, *broken, aside.error().localizedDescription),
                    true);
            return;
        }
        // Never waited for on the window's thread: without the lock, nothing is set aside
        // now; the first save does it, under the lock.
        held = lock(mayWait() ? lockWait : std::chrono::milliseconds(0));
        if (!held->held() && !held->noLocks()) {
            setLoaded();
            return;
        }
    }
}

StoreEngine::Outcome FileStore::savePass(std::chrono::milliseconds waited, bool)
{
    if (operationCount() == 0)
        return Outcome::nothing;
    const Options& options = this->options();
    const QString folder = QFileInfo(options.path).absolutePath();
    if (const Fallible<> made = FileSave::makeFolders(folder); !made) {
        fail(made.error().localizedDescription);
        scheduleRetry(false);
        return Outcome::failed;
    }
    const std::unique_ptr<StoreLock> held = lock(waited);
    if (held->busy()) {
        // Never written past another copy's save. Said once the holder kept it for a while.
        const auto now = std::chrono::steady_clock::now();
        bool stuck = false;
        {
            const std::lock_guard guard(m_stateMutex);
            if (!m_busySince)
                m_busySince = now;
            stuck = waited >= lockWait || now - *m_busySince >= lockWait;
        }
        if (stuck)
            fail(tr("another copy of Brimvel holds its lock"), true);
        else
            setProblem(tr("another copy of Brimvel holds its lock"));
        scheduleRetry(true);
        return Outcome::busy;
    }
    {
        const std::lock_guard guard(m_stateMutex);
        m_busySince.reset();
    }
    if (held->state() == StoreLock::State::failed) {
        fail(held->failure() ? held->failure()->localizedDescription : tr("its lock could not be taken"));
        scheduleRetry(false);
        return Outcome::failed;
    }

    // What the file holds now, unless it is still the file last read or written.
    const std::optional<FileIdentity> current = StoreFiles::identity(options.path);
    if (!current || !m_file || *current != *m_file) {
        // What the reading leaves to do: write (what was read adopted, or nothing there:
        // written anew from what this store knew), set aside what cannot hold the store
        // (why), or fail the save (why).
        enum class Step { write, setAside, fail };
        const StoreRead read = StoreFiles::read(options.path, options.maxBytes);
        const auto [step, why] = read.answer(
            [this](StoreRead::Missing) {
                setLoaded();
                return std::pair(Step::write, QString());
            },
            [this](const StoreRead::Bytes& file) {
                if (!adoptRead(file.bytes))
                    return std::pair(Step::setAside, tr("its content could not be read"));
                m_file = file.identity;
                setLoaded();
                return std::pair(Step::write, QString());
            },
            [](const StoreRead::Unreadable& file) {
                return std::pair(file.unusable() ? Step::setAside : Step::fail, file.why);
            });
        if (step == Step::fail) {
            fail(why);
            scheduleRetry(false);
            return Outcome::failed;
        }
        if (step == Step::setAside) {
            // Set aside once, never over an earlier copy; the store goes on from what it knew.
            const Fallible<QString> aside = StoreFiles::setAside(options.path, options.aside);
            if (!aside) {
                fail(tr("it could not be read (%1) and could not be set aside (%2)")
                         .arg(why, aside.error().localizedDescription));
                scheduleRetry(false);
                return Outcome::failed;
            }
            options.readNotice(tr("%1 could not be read (%2), so it was kept as %3; %4 go on from what Brimvel knew.")
                                   .arg(options.path, why, aside.value(), options.what),
                               true);
            setLoaded();
        }
    }

    const std::size_t count = operationCount();
    const QByteArray bytes = replayed(count);
    Fallible<FileSave::Staged> staged = FileSave::stage(options.path, bytes);
    const Fallible<> written = staged ? staged.value().commit(false) : Fallible<>(staged.error());
    if (!written) {
        fail(written.error().localizedDescription);
        scheduleRetry(false);
        return Outcome::failed;
    }
    // The file holds the operations from its rename on: they are on disk before its folder
    // is synced (a quit that ends meanwhile lost nothing).
    m_file = StoreFiles::identity(options.path);  // under the lock: no other copy wrote since
    committed(count);
    succeeded();
    FileSave::syncFolder(staged.value().target());
    return Outcome::saved;
}
