#include "platform/StoreEngine.h"

#include "platform/FileSave.h"
#include "platform/PathBytes.h"
#include "platform/StoreLock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QThread>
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

// Which file is at the path, as this store compares it: a save renames a new file into
// place, so another inode (or a changed one) means the file must be read again.
FileIdentity identityOf(const struct stat& info)
{
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino),
                        qint64(info.st_ctim.tv_sec) * 1'000'000'000 + qint64(info.st_ctim.tv_nsec),
                        FileIdentity::Stamp::Change};
}

std::optional<FileIdentity> identityAt(const QString& path)
{
    struct stat info {};
    if (::stat(PathBytes::bytes(path).constData(), &info) != 0)
        return std::nullopt;
    return identityOf(info);
}

QString markPath(const QString& path)
{
    return path + QStringLiteral(".unsaved");
}

} // namespace

namespace StoreFiles {

StoreRead read(const QString& path, qint64 maxBytes)
{
    const QByteArray name = PathBytes::bytes(path);
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Nothing there (a file where a folder on the way belongs included), or a link to
        // nothing (a save writes where it leads): missing. Any other failure to open is no
        // judgement of what the file holds.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return {};
        return {StoreRead::failed, {}, Failure::fromErrno(error).localizedDescription, std::nullopt};
    }
    StoreRead result{StoreRead::read, {}, {}, std::nullopt};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result = {StoreRead::failed, {}, Failure::fromErrno(errno).localizedDescription, std::nullopt};
    } else if (!S_ISREG(info.st_mode)) {
        result = {StoreRead::unusable, {}, tr("it is not a regular file"), std::nullopt};
    } else if (qint64(info.st_size) > maxBytes) {
        result = {StoreRead::unusable, {}, tr("it is larger than %1 MB").arg(maxBytes >> 20), std::nullopt};
    } else {
        result.identity = identityOf(info);
        result.bytes.reserve(qsizetype(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                result = {StoreRead::failed, {}, Failure::fromErrno(errno).localizedDescription, std::nullopt};
                break;
            }
            if (got == 0)
                break;
            if (result.bytes.size() + got > maxBytes) {
                result = {StoreRead::unusable, {}, tr("it is larger than %1 MB").arg(maxBytes >> 20), std::nullopt};
                break;
            }
            result.bytes.append(buffer, qsizetype(got));
        }
    }
    ::close(fd);
    if (result.kind != StoreRead::read)
        result.identity.reset();
    return result;
}

Fallible<QString> setAside(const QString& path, const QString& aside)
{
    const QByteArray from = PathBytes::bytes(path);
    for (int counter = 1; counter < 1000; ++counter) {
        const QString name = counter == 1 ? aside : aside + u'-' + QString::number(counter);
        const int error = FileSave::renameNoReplace(AT_FDCWD, from, PathBytes::bytes(name));
        if (error == 0)
            return name;
        if (error != EEXIST)
            return Failure::fromErrno(error);
    }
    return Failure::fromErrno(EEXIST);
}

} // namespace StoreFiles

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

StoreEngine::StoreEngine(Options options) : m_options(std::move(options))
{
    if (!m_options.notice)
        m_options.notice = [](const QString& sentence, bool) { std::fprintf(stderr, "%s\n", qPrintable(sentence)); };
    m_retry = makeRetryTimer([this] { retry(); });
    StoreEngineRegistry::shared().add(this);
}

StoreEngine::~StoreEngine()
{
    StoreEngineRegistry::shared().remove(this);
    retireRetryTimer(m_retry);
}

QTimer* StoreEngine::makeRetryTimer(std::function<void()> retry)
{
    if (!QCoreApplication::instance())
        return nullptr;
    auto* const timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, std::move(retry));
    return timer;
}

void StoreEngine::retireRetryTimer(QTimer* timer)
{
    if (!timer)
        return;
    // A timer is stopped on its own thread: one made on another goes there.
    timer->disconnect();
    if (timer->thread() == QThread::currentThread() || !timer->isActive())
        delete timer;
    else
        timer->deleteLater();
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
        m_retries = 0;
    }
    if (wasFailing)
        m_options.notice(tr("The changes to %1 that were waiting are saved now.").arg(m_options.what), false);
}

void StoreEngine::scheduleRetry(bool busy)
{
    if (!m_retry)
        return;
    int attempt = 0;
    {
        const std::lock_guard guard(m_stateMutex);
        attempt = m_retries++;
    }
    // A lock another copy holds is let go within moments as a rule; a full disk may take
    // the user a while.
    const int first = busy ? 100 : 500;
    const int most = busy ? 1000 : 30000;
    const int delay = std::min(most, first << std::min(attempt, 10));
    QTimer* const timer = m_retry;
    QMetaObject::invokeMethod(
        timer, [timer, delay] { if (!timer->isActive()) timer->start(delay); }, Qt::QueuedConnection);
}

void StoreEngine::retry()
{
    if (!m_loaded) {
        load();
        if (m_loaded && onChange)
            onChange();
        return;
    }
    if (!pending())
        return;
    if (save() && onChange)
        onChange();
}

void StoreEngine::load()
{
    const std::lock_guard saving(m_saving);
    if (m_options.path.isEmpty())
        return;
    sayMarkedAtStart();
    // Read without the lock (a save renames a whole file into place); only content that
    // does not parse is read again under it, to be set aside.
    StoreRead read = StoreFiles::read(m_options.path, m_options.maxBytes);
    std::optional<StoreLock> lock;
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
        if (lock)
            break;
        // Never waited for on the window's thread: without the lock, nothing is set aside
        // now; the first save does it, under the lock.
        lock.emplace(m_options.path, onWindowThread() ? std::chrono::milliseconds(0) : lockWait);
        if (!lock->held() && !lock->noLocks()) {
            m_loaded = true;
            return;
        }
        if (lock->noLocks() && !std::exchange(m_toldNoLocks, true))
            m_options.notice(tr("The file system of %1 has no locks, so Brimvel saves %2 without one.")
                                 .arg(m_options.path, m_options.what),
                             true);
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
    if (const std::optional<QDateTime> when = takeUnsavedMark(m_options.path))
        m_options.notice(tr("When Brimvel quit on %1, changes to %2 could not be saved to %3, and they were lost.")
                             .arg(when->toString(Qt::ISODate), m_options.what, m_options.path),
                         true);
}

void StoreEngine::markUnsaved(const QString& path)
{
    // An empty file: a full disk still takes it.
    const int fd = ::open(PathBytes::bytes(markPath(path)).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
        ::futimens(fd, nullptr);
        ::close(fd);
    }
}

std::optional<QDateTime> StoreEngine::takeUnsavedMark(const QString& path)
{
    const QByteArray mark = PathBytes::bytes(markPath(path));
    struct stat info {};
    if (::lstat(mark.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    ::unlink(mark.constData());
    return QDateTime::fromSecsSinceEpoch(info.st_mtime);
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
    const std::lock_guard saving(m_saving);
    if (operationCount() == 0)
        return Outcome::nothing;
    const QString folder = QFileInfo(m_options.path).absolutePath();
    if (const Fallible<> made = FileSave::makeFolders(folder); !made) {
        fail(made.error().localizedDescription);
        scheduleRetry(false);
        return Outcome::failed;
    }
    const StoreLock lock(m_options.path, wait.value_or(onWindowThread() ? std::chrono::milliseconds(0) : lockWait));
    if (lock.busy()) {
        // Never written past another copy's save. Said once the holder kept it for a while.
        const auto now = std::chrono::steady_clock::now();
        const auto waited = wait.value_or(onWindowThread() ? std::chrono::milliseconds(0) : lockWait);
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
    if (lock.state() == StoreLock::State::failed) {
        fail(lock.failure() ? lock.failure()->localizedDescription : tr("its lock could not be taken"));
        scheduleRetry(false);
        return Outcome::failed;
    }
    if (lock.noLocks() && !std::exchange(m_toldNoLocks, true))
        m_options.notice(tr("The file system of %1 has no locks, so Brimvel saves %2 without one.")
                             .arg(m_options.path, m_options.what), true);

    // What the file holds now, unless it is still the file last read or written.
    const std::optional<FileIdentity> current = identityAt(m_options.path);
    if (!current || !m_file || *current != *m_file) {
        const StoreRead read = StoreFiles::read(m_options.path, m_options.maxBytes);
        switch (read.kind) {
        case StoreRead::missing:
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
    m_file = identityAt(m_options.path);  // under the lock: no other copy wrote since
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
        if (store.m_retry && store.m_retry->thread() == QThread::currentThread())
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
        markUnsaved(store.m_options.path);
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
