#pragma once

#include "platform/Fallible.h"
#include "platform/FileIdentity.h"
#include "platform/StoreFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QObject;
class QTimer;
class StoreLock;

// A store's retry: a single-shot timer on the thread it is made on (none without an
// application: a store used before or without Qt's event loop), with the one policy of
// pauses. A lock another copy holds is let go within moments as a rule, so a busy store
// is tried again after 0.1 s, growing to 1 s; a failure (a full disk, an unreadable file)
// may take the user a while, so it is tried again after 0.5 s, growing to 30 s.
class StoreRetry {
public:
    explicit StoreRetry(std::function<void()> retry);
    // A running timer is stopped on its own thread.
    ~StoreRetry();
    StoreRetry(const StoreRetry&) = delete;
    StoreRetry& operator=(const StoreRetry&) = delete;

    // Starts the timer unless it runs; from any thread.
    void schedule(bool busy);
    // A save or load went well: the next pause starts small again.
    void succeeded();
    // Drops a retry that is due (at quit), on the timer's own thread.
    void stop();
    // The object calls to the retry's thread are queued on; null without an application.
    QObject* context() const;

private:
    QTimer* m_timer = nullptr;
    std::atomic<int> m_attempts{0};
};

// The one way every store that rewrites a file of its own keeps what the user set: the
// history, the trusted items and hosts, the announced findings, the signature cache (the
// settings keep their own merge, and read, lock, set aside, retry and mark through the
// same pieces: StoreFiles, StoreLock, StoreRetry, the quit save).
//
// A change is an operation kept in memory until it is on disk. Each save takes the
// store's lock (StoreLock), reads the file again (unless it is still the file this store
// last read or wrote), replays every operation not yet on disk onto what it holds and
// writes the result in one step (FileSave): what other copies of the program wrote
// meanwhile stays, and a change whose save failed is never undone by a later one. A save
// that fails keeps the operations and is tried again: at the next change, after a while
// (StoreRetry: when room comes back on a full disk, or another copy lets go of the lock),
// and when the program quits (saveAllAtQuit).
//
// A file that could not be read (out of descriptors, an input-output error) is no empty
// store: loaded() stays false, and the retry reads it again; once it reads, the retry
// also saves what was changed meanwhile. A caller that needs what the store holds waits
// for loaded().
//
// One lock policy: on the window's thread (the main thread of an application with windows)
// nothing is waited for, neither the lock (one try; the retry comes back for it) nor a
// save of the same store under way on another thread; elsewhere the lock is waited for
// for at most two seconds. A lock another copy holds is never written past: the change
// waits, and a holder that keeps it for two seconds is said. Where the file system has no
// locks, the store goes on without, said once. A store whose saves run off the window's
// thread (Options::background) is retried there too.
//
// One reading of failures: only bytes read that do not parse (or something at the path
// that cannot be a store file) are set aside, once, under the lock, and never over an
// earlier set-aside copy; the store then goes on from what it knew. A failed open, read,
// lock or write is a failed load or save: said in a sentence, retried, nothing set aside.
// Something that is no regular file at a side name ("<file>.lock", "<file>.unsaved") is
// set aside, made anew and said; nothing opens a side name in a way that can wait.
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
        // Runs a retry's load and save off the window's thread (where the store's own
        // saves run); empty: the retry runs on the thread that made the store.
        std::function<void(std::function<void()> work)> background;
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

    // The mark beside the file that changes were lost at quit ("<file>.unsaved"), made
    // without waiting on whatever is at its name. Where something that is no regular file
    // stood there, it is set aside first: where it went.
    static std::optional<QString> markUnsaved(const QString& path);
    struct Mark {
        std::optional<QDateTime> madeAt;  // when changes were lost at quit
        std::optional<QString> keptAs;    // where something at the mark's name that is no
                                          // regular file was set aside
    };
    // The mark, once: it goes.
    static Mark takeUnsavedMark(const QString& path);
    // "<file>.unsaved".
    static QString markPath(const QString& path);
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
    // Whether the file was read (or found missing, or what it held set aside) since the
    // store was made; false while it could not be read.
    bool loaded() const { return m_loaded; }
    // Why the last save or load failed; nothing once a save succeeded.
    std::optional<QString> problem() const;

    // Saves now what is pending (nothing pending: nothing is written). True when nothing
    // is left pending.
    bool save();

    // Called on the thread that made the store after a retry read or saved the file (what
    // another copy wrote may have come in, or the file could be read at last).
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
    // Says what the last quit could not save (the mark beside the file), once; load() does
    // it too, for a store that reads its file later than it starts.
    void sayMarkedAtStart();
    // Ends the store's part in the process before the derived store goes: it leaves the
    // saves at quit, a retry running in the background ends, and no other starts. Every
    // derived store calls it first in its destructor (a retry still running would call its
    // functions); the engine's own destructor calls it again, which does nothing.
    void retire();

    // Guards the state of the derived store; held while a save reads and replays.
    mutable std::recursive_mutex m_stateMutex;

private:
    friend class StoreEngineRegistry;

    void say(const QString& key, const QString& sentence);
    void fail(const QString& why, bool busy = false);
    void succeeded();
    void scheduleRetry(bool busy);
    void retry();
    // The retry's work: reads a file not yet read, then saves what is pending. Whether
    // what the store holds may have changed.
    bool retryNow();
    // Says where something at a side name was set aside.
    void saySetAside(const QString& side, const QString& aside);
    // Takes the lock as the policy says, and says what it set aside.
    std::unique_ptr<StoreLock> lock(std::chrono::milliseconds wait);

    Options m_options;
    std::mutex m_saving;                          // one save of this store at a time
    std::optional<FileIdentity> m_file;           // the file last read or written
    std::atomic<bool> m_loaded{false};            // the file was read (or found missing)
    std::optional<QString> m_problem;
    QString m_told;                               // the reason last said
    bool m_toldNoLocks = false;
    std::optional<std::chrono::steady_clock::time_point> m_busySince;
    std::unique_ptr<StoreRetry> m_retry;          // lives on the thread that made the store
    // Retries running in the background; the store waits for them before it goes.
    std::mutex m_backgroundMutex;
    std::condition_variable m_backgroundDone;
    int m_backgroundRunning = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    bool m_retired = false;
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
    ~Store() override { retire(); }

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

    // current() once the file was read (or found missing, or set aside); nothing while it
    // could not be read yet, which no reader may take for an empty store.
    std::optional<State> read() const
    {
        if (!loaded())
            return std::nullopt;
        return current();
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
