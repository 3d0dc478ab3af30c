#pragma once

#include "platform/Fallible.h"
#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QTimer;

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

// What reading a store's file gave. Only `read` bytes can be judged unreadable; a file
// that could not be opened or read now (out of descriptors, an input-output error) is a
// failed read, which is said and tried again, never taken for a broken file.
struct StoreRead {
    enum Kind {
        missing,   // nothing at the path
        read,      // the bytes, read whole
        unusable,  // something that cannot hold the store: no regular file, or too large to read
        failed,    // it could not be opened or read now
    };
    Kind kind = missing;
    QByteArray bytes;
    QString why;                          // unusable, failed: the reason
    std::optional<FileIdentity> identity;  // read: the file read
};

namespace StoreFiles {

// Reads the file without waiting on it (opened non-blocking, read only when a regular
// file of at most `maxBytes`); a link is followed.
StoreRead read(const QString& path, qint64 maxBytes);

// Renames the item at `path` to `aside`, or, where something is there already (an earlier
// set-aside copy), to "<aside>-2", "<aside>-3", …: never over anything. The name it got.
Fallible<QString> setAside(const QString& path, const QString& aside);

} // namespace StoreFiles

// The one way every store that rewrites a file of its own keeps what the user set: the
// history, the trusted items and hosts, the announced findings (the settings share its
// lock policy, reading of failures, retries and quit save).
//
// A change is an operation kept in memory until it is on disk. Each save takes the
// store's lock (StoreLock), reads the file again (unless it is still the file this store
// last read or wrote), replays every operation not yet on disk onto what it holds and
// writes the result in one step (FileSave): what other copies of the program wrote
// meanwhile stays, and a change whose save failed is never undone by a later one. A save
// that fails keeps the operations and is tried again: at the next change, after a while
// (a retry with a growing pause, on the thread that made the store: when room comes back
// on a full disk, or another copy lets go of the lock), and when the program quits
// (saveAllAtQuit).
//
// One lock policy: on the window's thread (the main thread of an application with windows)
// the lock is never waited for (one try; the retry comes back for it); elsewhere, for at
// most two seconds. A lock another copy holds is never written past: the change waits, and
// a holder that keeps it for two seconds is said. Where the file system has no locks, the
// store goes on without, said once.
//
// One reading of failures: only bytes read that do not parse (or something at the path
// that cannot be a store file) are set aside, once, under the lock, and never over an
// earlier set-aside copy; the store then goes on from what it knew. A failed open, read,
// lock or write is a failed load or save: said in a sentence, retried, nothing set aside.
//
// Every sentence goes to the store's notice function, each reason once until a save
// succeeds. What still cannot be saved at quit is said then, and marked beside the file
// ("<file>.unsaved", an empty file, which a full disk still takes), so that the next
// start of the program says it too.
class StoreEngine {
public:
    // A sentence for the user; `trouble` unless it says that all is well again.
    using Notice = std::function<void(const QString& sentence, bool trouble)>;

    struct Options {
        QString path;     // the store's file
        QString aside;    // where bytes that do not parse are set aside
        QString what;     // what the store holds, for sentences: "the trusted items"
        qint64 maxBytes = 64 << 20;
        Notice notice;    // empty: a warning on the error output
    };

    // Saves every store of the process with changes not yet on disk, waiting for each
    // lock a short while; says what still could not be saved and marks it for the next
    // start. Called once the window is gone. Returns how many stores were left unsaved.
    static int saveAllAtQuit();

    // The stores with changes not yet on disk.
    static int pendingStores();

    // A store that keeps its changes its own way (the settings) saves them at quit too:
    // `save` is called with the longest wait for the lock and returns whether nothing is
    // left unsaved (it says itself what is, and marks it with markUnsaved()).
    static int addQuitSave(std::function<bool(std::chrono::milliseconds wait)> save);
    static void removeQuitSave(int id);
    // A store's retry timer, single-shot, running `retry` on the thread it is made on;
    // none without an application (a store used before or without Qt's event loop).
    static QTimer* makeRetryTimer(std::function<void()> retry);
    // Ends a timer made by makeRetryTimer(): a running one is stopped on its own thread.
    static void retireRetryTimer(QTimer* timer);
    // The mark beside the file that changes were lost at quit ("<file>.unsaved").
    static void markUnsaved(const QString& path);
    // When the mark was made, once: the mark goes.
    static std::optional<QDateTime> takeUnsavedMark(const QString& path);
    // Whether the lock may be waited for on this thread: never on the window's (the main
    // thread of an application with windows); a command-line tool's main thread may wait.
    static bool mayWait();
    // Whether the main thread may wait whatever the kind of application (tests make theirs
    // the window's); nothing: as the kind of application says.
    static void setMainThreadWaits(std::optional<bool> waits);

    virtual ~StoreEngine();
    StoreEngine(const StoreEngine&) = delete;
    StoreEngine& operator=(const StoreEngine&) = delete;

    const QString& path() const { return m_options.path; }
    // Whether operations are waiting to be saved.
    bool pending() const;
    // Why the last save or load failed; nothing once a save succeeded.
    std::optional<QString> problem() const;

    // Saves now what is pending (nothing pending: nothing is written). True when nothing
    // is left pending.
    bool save();

    // Called on the thread that made the store after a retry read or saved the file (what
    // another copy wrote may have come in).
    std::function<void()> onChange;

protected:
    explicit StoreEngine(Options options);

    enum class Outcome { saved, nothing, busy, failed };

    // Read under the lock held (or where there are none): the bytes decoded into the
    // store's state, or false when they do not parse.
    virtual bool adoptRead(const QByteArray& bytes) = 0;
    // The state as the file holds it with the first `count` operations replayed, encoded.
    virtual QByteArray replayed(std::size_t count) = 0;
    // The first `count` operations are on disk with these bytes.
    virtual void committed(std::size_t count) = 0;
    virtual std::size_t operationCount() const = 0;

    // Loads the file at start: under the lock when it can be had without waiting on the
    // window's thread; what does not parse is then set aside. A failed read is said and
    // tried again.
    void load();
    // A save with the lock waited for as given, or as the policy says when absent.
    Outcome saveWith(std::optional<std::chrono::milliseconds> wait);

    // Guards the state of the derived store; held while a save reads and replays.
    mutable std::recursive_mutex m_stateMutex;

private:
    friend class StoreEngineRegistry;

    void say(const QString& key, const QString& sentence);
    void fail(const QString& why, bool busy = false);
    void succeeded();
    void scheduleRetry(bool busy);
    void retry();
    void sayMarkedAtStart();

    Options m_options;
    std::mutex m_saving;                          // one save of this store at a time
    std::optional<FileIdentity> m_file;           // the file last read or written
    std::atomic<bool> m_loaded{false};            // the file was read (or found missing)
    std::optional<QString> m_problem;
    QString m_told;                               // the reason last said
    bool m_toldNoLocks = false;
    std::optional<std::chrono::steady_clock::time_point> m_busySince;
    int m_retries = 0;
    QTimer* m_retry = nullptr;                    // lives on the thread that made the store
};

// A store of one State made of the file's bytes by `decode` and written by `encode`,
// changed by operations on it.
template <typename State>
class Store : public StoreEngine {
public:
    using Operation = std::function<void(State&)>;

    struct Format {
        std::function<std::optional<State>(const QByteArray& bytes)> decode;
        std::function<QByteArray(const State& state)> encode;
    };

    Store(Options options, Format format, State initial = State())
        : StoreEngine(std::move(options)), m_format(std::move(format)), m_onDisk(std::move(initial))
    {
        load();
    }

    // The state as the file held it when last read or written, with the operations not yet
    // on disk made on it.
    State current() const
    {
        const std::lock_guard guard(m_stateMutex);
        State state = m_onDisk;
        for (const Operation& operation : m_operations)
            operation(state);
        return state;
    }

    // Adds the operation and saves.
    void change(Operation operation)
    {
        {
            const std::lock_guard guard(m_stateMutex);
            m_operations.push_back(std::move(operation));
        }
        save();
    }

    // Adds the operation without saving (a later save() writes it).
    void add(Operation operation)
    {
        const std::lock_guard guard(m_stateMutex);
        m_operations.push_back(std::move(operation));
    }

private:
    bool adoptRead(const QByteArray& bytes) override
    {
        std::optional<State> decoded = m_format.decode(bytes);
        if (!decoded)
            return false;
        const std::lock_guard guard(m_stateMutex);
        m_onDisk = std::move(*decoded);
        return true;
    }

    QByteArray replayed(std::size_t count) override
    {
        State state;
        std::vector<Operation> operations;
        {
            const std::lock_guard guard(m_stateMutex);
            state = m_onDisk;
            operations.assign(m_operations.begin(), m_operations.begin() + std::ptrdiff_t(count));
        }
        for (const Operation& operation : operations)
            operation(state);
        m_replayed = std::move(state);
        return m_format.encode(*m_replayed);
    }

    void committed(std::size_t count) override
    {
        const std::lock_guard guard(m_stateMutex);
        if (m_replayed)
            m_onDisk = std::move(*m_replayed);
        m_replayed.reset();
        m_operations.erase(m_operations.begin(), m_operations.begin() + std::ptrdiff_t(count));
    }

    std::size_t operationCount() const override
    {
        const std::lock_guard guard(m_stateMutex);
        return m_operations.size();
    }

    Format m_format;
    State m_onDisk;
    std::optional<State> m_replayed;
    std::vector<Operation> m_operations;
};
