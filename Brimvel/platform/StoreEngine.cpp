#include "platform/StoreEngine.h"

#include "platform/FileSave.h"
#include "platform/PathBytes.h"
#include "platform/StoreLock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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
// The wait for each lock at quit, and for all of them together.
constexpr std::chrono::milliseconds quitWait{2000};
constexpr std::chrono::milliseconds quitBudget{4000};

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
    const int attempt = m_attempts++;
    const int first = busy ? 100 : 500;
    const int most = busy ? 1000 : 30000;
    const int delay = std::min(most, first << std::min(attempt, 10));
    QTimer* const timer = m_timer;
    QMetaObject::invokeMethod(
        timer, [timer, delay] { if (!timer->isActive()) timer->start(delay); }, Qt::QueuedConnection);
}

void StoreRetry::succeeded()
{
    m_attempts = 0;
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
    {
        // A retry under way in the background ends before the store goes; it may still
        // ask for another, which the timer, gone next, never runs.
        std::unique_lock guard(m_backgroundMutex);
        m_backgroundDone.wait(guard, [this] { return m_backgroundRunning == 0; });
    }
    m_retry.reset();
}

bool StoreEngine::pending() const
{
    return operationCount() > 0;
}

std::optional<QString> StoreEngine::problem() const
{
    const std::lock_guard guard(m_stateMutex);
    return m_problem;
}

void StoreEngine::say(const QString& key, const QString& sentence)
{
    {
        const std::lock_guard guard(m_stateMutex);
        if (m_told == key)
            return;
        m_told = key;
    }
    m_options.notice(sentence, true);
}

void StoreEngine::fail(const QString& why, bool busy)
{
    {
        const std::lock_guard guard(m_stateMutex);
        m_problem = why;
    }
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
        m_busySince.reset();
    }
    if (m_retry)
        m_retry->succeeded();
    if (wasFailing)
        m_options.notice(tr("The changes to %1 that were waiting are saved now.").arg(m_options.what), false);
}

void StoreEngine::scheduleRetry(bool busy)
{
    if (m_retry)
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
    bool changed = false;
    if (!m_loaded) {
        load();
        if (!m_loaded)
            return false;
        changed = true;
    }
    // What was changed while the file could not be read or saved is saved now, not at
    // the next change.
    if (pending()) {
        const Outcome outcome = saveWith(std::nullopt);
        changed = changed || outcome == Outcome::saved;
    }
    return changed;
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

void StoreEngine::load()
{
    // Never waited for on the window's thread: a save under way elsewhere comes first,
    // and the retry reads the file afterwards.
    std::unique_lock saving(m_saving, std::defer_lock);
    if (onWindowThread()) {
        if (!saving.try_lock()) {
            scheduleRetry(true);
            return;
        }
    } else {
        saving.lock();
    }
    if (m_options.path.isEmpty())
        return;
    sayMarkedAtStart();
    // Read without the lock (a save renames a whole file into place); only content that
    // does not parse is read again under it, to be set aside.
    StoreRead read = StoreFiles::read(m_options.path, m_options.maxBytes);
    std::unique_ptr<StoreLock> held;
    for (int pass = 0; pass < 2; ++pass) {
        switch (read.kind) {
        case StoreRead::missing:
            m_loaded = true;
            return;
        case StoreRead::failed:
            {
                const std::lock_guard guard(m_stateMutex);
                m_problem = read.why;
            }
            say(QStringLiteral("read: ") + read.why,
                tr("Brimvel couldn't read %1 from %2 (%3); it tries again in a moment.")
                    .arg(m_options.what, m_options.path, read.why));
            scheduleRetry(false);
            return;
        case StoreRead::read:
            if (adoptRead(read.bytes)) {
                m_file = read.identity;
                m_loaded = true;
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
        held = lock(onWindowThread() ? std::chrono::milliseconds(0) : lockWait);
        if (!held->held() && !held->noLocks()) {
            m_loaded = true;
            return;
        }
        read = StoreFiles::read(m_options.path, m_options.maxBytes);
    }
    m_loaded = true;
    const QString why = read.kind == StoreRead::unusable ? read.why : tr("its content could not be read");
    const Fallible<QString> aside = StoreFiles::setAside(m_options.path, m_options.aside);
    if (aside)
        m_options.notice(tr("%1 could not be read (%2), so it was kept as %3, and %4 start empty.")
                             .arg(m_options.path, why, aside.value(), m_options.what),
                         true);
    else
        m_options.notice(tr("%1 could not be read (%2) and could not be set aside (%3), so it was left as it is.")
                             .arg(m_options.path, why, aside.error().localizedDescription),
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
            if (operationCount() > 0)
                scheduleRetry(true);
            return Outcome::busy;
        }
    } else {
        saving.lock();
    }
    if (operationCount() == 0)
        return Outcome::nothing;
    const QString folder = QFileInfo(m_options.path).absolutePath();
    if (const Fallible<> made = FileSave::makeFolders(folder); !made) {
        fail(made.error().localizedDescription);
        scheduleRetry(false);
        return Outcome::failed;
    }
    const std::chrono::milliseconds waited = wait.value_or(windowThread ? std::chrono::milliseconds(0) : lockWait);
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
            if (!stuck)
                m_problem = tr("another copy of Brimvel holds its lock");
        }
        if (stuck)
            fail(tr("another copy of Brimvel holds its lock"), true);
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
    const std::optional<FileIdentity> current = StoreFiles::identity(m_options.path);
    if (!current || !m_file || *current != *m_file) {
        const StoreRead read = StoreFiles::read(m_options.path, m_options.maxBytes);
        switch (read.kind) {
        case StoreRead::missing:
            m_loaded = true;
            break;  // gone meanwhile: written anew from what this store knew
        case StoreRead::failed:
            fail(read.why);
            scheduleRetry(false);
            return Outcome::failed;
        case StoreRead::read:
            if (adoptRead(read.bytes)) {
                m_file = read.identity;
                m_loaded = true;
                break;
            }
            [[fallthrough]];
        case StoreRead::unusable: {
            // Set aside once, never over an earlier copy; the store goes on from what it knew.
            const QString why = read.kind == StoreRead::unusable ? read.why : tr("its content could not be read");
            const Fallible<QString> aside = StoreFiles::setAside(m_options.path, m_options.aside);
            if (!aside) {
                fail(tr("it could not be read (%1) and could not be set aside (%2)")
                         .arg(why, aside.error().localizedDescription));
                scheduleRetry(false);
                return Outcome::failed;
            }
            m_options.notice(tr("%1 could not be read (%2), so it was kept as %3; %4 go on from what Brimvel knew.")
                                 .arg(m_options.path, why, aside.value(), m_options.what), true);
            m_loaded = true;
            break;
        }
        }
    }

    const std::size_t count = operationCount();
    const QByteArray bytes = replayed(count);
    const Fallible<> written = FileSave::write(m_options.path, bytes);
    if (!written) {
        fail(written.error().localizedDescription);
        scheduleRetry(false);
        return Outcome::failed;
    }
    m_file = StoreFiles::identity(m_options.path);  // under the lock: no other copy wrote since
    committed(count);
    succeeded();
    return Outcome::saved;
}

namespace {

std::mutex& quitSavesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::pair<int, std::function<bool(std::chrono::milliseconds)>>>& quitSaves()
{
    static auto* const saves = new std::vector<std::pair<int, std::function<bool(std::chrono::milliseconds)>>>;
    return *saves;
}

} // namespace

int StoreEngine::addQuitSave(std::function<bool(std::chrono::milliseconds wait)> save)
{
    static int next = 1;
    const std::lock_guard guard(quitSavesMutex());
    const int id = next++;
    quitSaves().emplace_back(id, std::move(save));
    return id;
}

void StoreEngine::removeQuitSave(int id)
{
    const std::lock_guard guard(quitSavesMutex());
    std::erase_if(quitSaves(), [id](const auto& entry) { return entry.first == id; });
}

int StoreEngine::pendingStores()
{
    int count = 0;
    StoreEngineRegistry::shared().forEach([&count](StoreEngine& store) { count += store.pending() ? 1 : 0; });
    return count;
}

int StoreEngine::saveAllAtQuit()
{
    const auto deadline = std::chrono::steady_clock::now() + quitBudget;
    int left = 0;
    StoreEngineRegistry::shared().forEach([&](StoreEngine& store) {
        if (!store.pending())
            return;
        if (store.m_retry)
            store.m_retry->stop();
        const auto now = std::chrono::steady_clock::now();
        const auto wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                                     std::chrono::milliseconds(0), quitWait);
        const Outcome outcome = store.saveWith(wait);
        if (outcome == Outcome::saved || outcome == Outcome::nothing)
            return;
        ++left;
        const QString why = store.problem().value_or(tr("the file could not be written"));
        const QString sentence = tr("Brimvel is quitting with changes to %1 that could not be saved to %2 (%3); they "
                                    "are lost.")
                                     .arg(store.m_options.what, store.m_options.path, why);
        store.m_options.notice(sentence, true);
        std::fprintf(stderr, "brimvel: %s\n", qPrintable(sentence));
        if (const std::optional<QString> aside = markUnsaved(store.m_options.path))
            store.saySetAside(markPath(store.m_options.path), *aside);
    });
    std::vector<std::function<bool(std::chrono::milliseconds)>> others;
    {
        const std::lock_guard guard(quitSavesMutex());
        for (const auto& [id, save] : quitSaves())
            others.push_back(save);
    }
    for (const auto& save : others) {
        const auto now = std::chrono::steady_clock::now();
        const auto wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                                     std::chrono::milliseconds(0), quitWait);
        if (!save(wait))
            ++left;
    }
    return left;
}
