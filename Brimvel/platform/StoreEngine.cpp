#include "platform/StoreEngine.h"

#include "platform/FileSave.h"
#include "platform/PathBytes.h"
#include "platform/StoreLock.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // A file not read yet is read first; what was changed while it could not be read or
    // saved is saved now, not at the next change.
    bool changed = false;
    if (!underSaveLock([this, &changed] { changed = readPass(); }) || !loaded())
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
    const Mark mark = takeUnsavedMark(m_options.path);
    if (mark.keptAs)
        saySetAside(markPath(m_options.path), *mark.keptAs);
    if (mark.madeAt)
        m_options.notice(tr("When Brimvel quit on %1, changes to %2 could not be saved to %3, and they were lost.")
                             .arg(mark.madeAt->toString(Qt::ISODate), m_options.what, m_options.path),
                         true);
}

QString StoreEngine::markPath(const QString& path)
{
    return path + QStringLiteral(".unsaved");
}

std::optional<QString> StoreEngine::markUnsaved(const QString& path)
{
    const QString mark = markPath(path);
    // What is no regular file there (a pipe would hold the quit) goes first.
    const std::optional<QString> aside = StoreFiles::clearSideName(mark);
    // An empty file: a full disk still takes it. Never waited on, whatever came there since.
    const int fd = ::open(PathBytes::bytes(mark).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
            ::futimens(fd, nullptr);
        ::close(fd);
    }
    return aside;
}

StoreEngine::Mark StoreEngine::takeUnsavedMark(const QString& path)
{
    const QString mark = markPath(path);
    const QByteArray name = PathBytes::bytes(mark);
    Mark taken;
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return taken;
    if (!S_ISREG(info.st_mode)) {
        // Not a mark this program made: set aside, so that the next mark can be made.
        taken.keptAs = StoreFiles::clearSideName(mark);
        return taken;
    }
    StoreFiles::remove(mark);
    taken.madeAt = QDateTime::fromSecsSinceEpoch(info.st_mtime);
    return taken;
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
    return savePass(wait.value_or(windowThread ? std::chrono::milliseconds(0) : lockWait));
}

std::optional<bool> StoreEngine::saveForQuit(std::chrono::steady_clock::time_point deadline)
{
    // A save of this store under way (which may wait for a disk that stopped answering)
    // is waited for until the quit's end at most.
    std::unique_lock saving(m_saving, std::defer_lock);
    if (!saving.try_lock_until(deadline))
        return std::nullopt;
    if (!pending())
        return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const Outcome outcome = savePass(std::clamp(left, std::chrono::milliseconds(0), quitLockWait));
    return outcome == Outcome::saved || outcome == Outcome::nothing || !pending();
}

void StoreEngine::leftAtQuit(const QString& why)
{
    const QString sentence = tr("Brimvel is quitting with changes to %1 that could not be saved to %2 (%3); they "
                                "are lost.")
                                 .arg(m_options.what, m_options.path, why);
    m_options.notice(sentence, true);
    std::fprintf(stderr, "brimvel: %s\n", qPrintable(sentence));
    if (const std::optional<QString> aside = markUnsaved(m_options.path))
        saySetAside(markPath(m_options.path), *aside);
}

int StoreEngine::pendingStores()
{
    int count = 0;
    StoreEngineRegistry::shared().forEach([&count](StoreEngine& store) { count += store.pending() ? 1 : 0; });
    return count;
}

// One quit's saves: a thread for each store with changes not on disk, all ending by one
// deadline at most. A save still under way then is left to the disk, and the store's
// changes are said and marked as lost.
class QuitSaves {
public:
    struct Entry {
        StoreEngine* store = nullptr;
        bool ended = false;
        bool saved = false;
        bool stuck = false;  // a save under way kept the store's save lock past the deadline
    };

    // On the thread that made the stores: their retries stop (a quit does not come back).
    static std::shared_ptr<QuitSaves> begin()
    {
        auto quit = std::make_shared<QuitSaves>();
        quitUnderWay = true;
        {
            const std::lock_guard guard(stuckMutex());
            // A later call of the same quit gets what is left of its time.
            quit->m_deadline = stuckDeadline().value_or(std::chrono::steady_clock::now() + StoreEngine::quitBudget);
        }
        StoreEngineRegistry::shared().forEach([&quit](StoreEngine& store) {
            if (!store.pending())
                return;
            if (store.m_retry)
                store.m_retry->stop();
            {
                const std::lock_guard guard(store.m_backgroundMutex);
                ++store.m_backgroundRunning;  // the store waits for its quit save before it goes
            }
            quit->m_entries.push_back(Entry{&store});
        });
        for (std::size_t index = 0; index < quit->m_entries.size(); ++index) {
            std::thread([quit, index] {
                StoreEngine& store = *quit->m_entries[index].store;
                const std::optional<bool> saved = store.saveForQuit(quit->m_deadline);
                {
                    const std::lock_guard guard(quit->m_mutex);
                    quit->m_entries[index].ended = true;
                    quit->m_entries[index].saved = saved.value_or(false);
                    quit->m_entries[index].stuck = !saved.has_value();
                }
                quit->m_ended.notify_all();
                const std::lock_guard guard(store.m_backgroundMutex);
                --store.m_backgroundRunning;
                store.m_backgroundDone.notify_all();
            }).detach();
        }
        return quit;
    }

    // Until every save ended or the deadline passed.
    void wait()
    {
        std::unique_lock guard(m_mutex);
        m_ended.wait_until(guard, m_deadline, [this] {
            return std::all_of(m_entries.cbegin(), m_entries.cend(), [](const Entry& entry) { return entry.ended; });
        });
    }

    // Says and marks what is left; how many stores that is. On the thread that began.
    int finish()
    {
        std::vector<Entry> entries;
        {
            const std::lock_guard guard(m_mutex);
            entries = m_entries;
        }
        int left = 0;
        bool stuck = false;
        for (const Entry& entry : entries) {
            if (entry.saved)
                continue;
            bool present = false;
            StoreEngineRegistry::shared().forEach([&](StoreEngine& store) { present = present || &store == entry.store; });
            if (!present || (entry.ended && !entry.store->pending()))
                continue;
            ++left;
            const bool waiting = !entry.ended || entry.stuck;
            stuck = stuck || waiting;
            // Said once a quit: a later call of the same quit finds the same save waiting.
            if (waiting && !saidWaiting().insert(entry.store).second)
                continue;
            const QString why = waiting ? tr("the disk did not answer within %1 seconds")
                                              .arg(StoreEngine::quitBudget.count() / 1000)
                                        : entry.store->problem().value_or(tr("the file could not be written"));
            entry.store->leftAtQuit(why);
        }
        const std::lock_guard guard(stuckMutex());
        if (stuck) {
            stuckDeadline() = m_deadline;
        } else {
            stuckDeadline().reset();
            saidWaiting().clear();
            quitUnderWay = false;
        }
        return left;
    }

    static bool stuck()
    {
        const std::lock_guard guard(stuckMutex());
        return stuckDeadline().has_value();
    }

private:
    static std::mutex& stuckMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    // The deadline of a quit whose saves did not all end: the same quit's later calls wait
    // no longer than it.
    static std::optional<std::chrono::steady_clock::time_point>& stuckDeadline()
    {
        static std::optional<std::chrono::steady_clock::time_point> deadline;
        return deadline;
    }
    // The stores whose save was said to be left waiting for the disk, this quit.
    static std::set<const StoreEngine*>& saidWaiting()
    {
        static std::set<const StoreEngine*> said;
        return said;
    }

    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::vector<Entry> m_entries;
    std::chrono::steady_clock::time_point m_deadline;
};

int StoreEngine::saveAllAtQuit()
{
    const std::shared_ptr<QuitSaves> quit = QuitSaves::begin();
    quit->wait();
    return quit->finish();
}

void StoreEngine::saveAllAtQuit(QObject* context, std::function<void(int unsaved)> done)
{
    const std::shared_ptr<QuitSaves> quit = QuitSaves::begin();
    std::thread([quit, context = QPointer<QObject>(context), done = std::move(done)] {
        quit->wait();
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context.data(), [quit, done] { done(quit->finish()); }, Qt::QueuedConnection);
    }).detach();
}

bool StoreEngine::savesStuckAtQuit()
{
    return QuitSaves::stuck();
}

int StoreEngine::finishRun(int status)
{
    TerminationSignals::endWithin(quitBudget + std::chrono::seconds(2), status);
    saveAllAtQuit();
    if (savesStuckAtQuit())
        TerminationSignals::endNow(status);
    return status;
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
    const Options& options = this->options();
    if (options.path.isEmpty())
        return;
    sayMarkedAtStart();
    // Read without the lock (a save renames a whole file into place); only content that
    // does not parse is read again under it, to be set aside.
    StoreRead read = StoreFiles::read(options.path, options.maxBytes);
    std::unique_ptr<StoreLock> held;
    for (int pass = 0; pass < 2; ++pass) {
        switch (read.kind) {
        case StoreRead::missing:
            setLoaded();
            return;
        case StoreRead::failed:
            setProblem(read.why);
            say(QStringLiteral("read: ") + read.why,
                tr("Brimvel couldn't read %1 from %2 (%3); it tries again in a moment.")
                    .arg(options.what, options.path, read.why),
                true);
            scheduleRetry(false);
            return;
        case StoreRead::read:
            if (adoptRead(read.bytes)) {
                m_file = read.identity;
                setLoaded();
                return;
            }
            break;
        case StoreRead::unusable:
            break;
        }
        if (held)
            break;
        // Never waited for on the window's thread: without the lock, nothing is set aside
        // now; the first save does it, under the lock.
        held = lock(mayWait() ? lockWait : std::chrono::milliseconds(0));
        if (!held->held() && !held->noLocks()) {
            setLoaded();
            return;
        }
        read = StoreFiles::read(options.path, options.maxBytes);
    }
    setLoaded();
    const QString why = read.kind == StoreRead::unusable ? read.why : tr("its content could not be read");
    const Fallible<QString> aside = StoreFiles::setAside(options.path, options.aside);
    if (aside)
        options.readNotice(tr("%1 could not be read (%2), so it was kept as %3, and %4 start empty.")
                           .arg(options.path, why, aside.value(), options.what),
                       true);
    else
        options.readNotice(tr("%1 could not be read (%2) and could not be set aside (%3), so it was left as it is.")
                           .arg(options.path, why, aside.error().localizedDescription),
                       true);
}

StoreEngine::Outcome FileStore::savePass(std::chrono::milliseconds waited)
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
        const StoreRead read = StoreFiles::read(options.path, options.maxBytes);
        switch (read.kind) {
        case StoreRead::missing:
            setLoaded();
            break;  // gone meanwhile: written anew from what this store knew
        case StoreRead::failed:
            fail(read.why);
            scheduleRetry(false);
            return Outcome::failed;
        case StoreRead::read:
            if (adoptRead(read.bytes)) {
                m_file = read.identity;
                setLoaded();
                break;
            }
            [[fallthrough]];
        case StoreRead::unusable: {
            // Set aside once, never over an earlier copy; the store goes on from what it knew.
            const QString why = read.kind == StoreRead::unusable ? read.why : tr("its content could not be read");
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
            break;
        }
        }
    }

    const std::size_t count = operationCount();
    const QByteArray bytes = replayed(count);
    const Fallible<> written = FileSave::write(options.path, bytes);
    if (!written) {
        fail(written.error().localizedDescription);
        scheduleRetry(false);
        return Outcome::failed;
    }
    m_file = StoreFiles::identity(options.path);  // under the lock: no other copy wrote since
    committed(count);
    succeeded();
    return Outcome::saved;
}
