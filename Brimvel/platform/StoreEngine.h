#pragma once

#include "platform/Fallible.h"
#include "platform/FileIdentity.h"
#include "platform/StoreFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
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
// may take the user a while, so it is tried again after 0.5 s, growing to 30 s. The pause
// grows with each try that failed, not with each time a retry is asked for: a store whose
// saves fail while its timer already runs (one failed save per change) is tried again when
// that timer ends, after the pause it was given.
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
    // Tries that failed since the last success; shared with the calls queued to the timer.
    std::shared_ptr<std::atomic<int>> m_attempts = std::make_shared<std::atomic<int>>(0);
};

// The one way every store that rewrites a file of its own keeps what the user set: the
// history, the trusted items and hosts, the announced findings, the signature cache (as
// FileStore, below) and the settings (UserDefaults, which merges its changed keys, keeps
// its last good copy and tells of a file it set aside, in its own save pass).
//
// A change is an operation kept in memory until it is on disk: pending() is the one fact
// of whether one waits, which whatever tells the user of it reads. Each save takes the
// store's lock (StoreLock), reads the file again, replays every operation not yet on disk
// onto what it holds and writes the result in one step (FileSave): what other copies of
// the program wrote meanwhile stays, and a change whose save failed is never undone by a
// later one. A save that fails keeps the operations and is tried again: at the next
// change, after a while (StoreRetry: when room comes back on a full disk, or another copy
// lets go of the lock), and when the program quits (saveAllAtQuit).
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
// locks, the store goes on without, said once. A store that has a thread for its saves
// (Options::background) never touches the disk on the window's thread: a change made
// there shows at once and is saved there right after (saveSoon()), and its retries run
// there too.
//
// One quit: saveAllAtQuit() saves what every store has pending within one budget, whatever
// the disk does (a save that waits for a disk that stopped answering is left to it, and a
// lock another copy holds is waited for as long as the budget allows). At the end of the
// whole quit, what is still not on disk then (a change whose file was renamed into place is
// on disk, its folder's sync still running or not) is said and marked beside the file
// (StoreMarks: a mark of this quit's own, a line naming the changes, which the next start
// reads whatever the disk did to its write), on a thread of the quit, never the window's;
// the next start says it, in the window too (LostChanges).
//
// Every sentence goes to the store's notice function, each reason once until a save
// succeeds.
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
        // What is said of reading the file (a read that failed, content that does not
        // parse, set aside), where a store's log tells reads from saves; empty: `notice`.
        Notice readNotice;
        // Runs a retry's load and save, and the save of a change made on the window's
        // thread, off that thread (where the store's own saves run; inBackground() for
        // most); empty: both run on the thread that asks for them.
        std::function<void(std::function<void()> work)> background;
        // What the store holds is the program's own (a cache, what it announced): a quit
        // saves it as it saves any store, but no change of it is the user's.
        bool own = false;
    };

    // How long a whole quit may take, from its first pass to the marks of what it could
    // not save; the saves get all of it but quitMarkTime, which is kept for saying and
    // marking what they left.
    static constexpr std::chrono::milliseconds quitBudget{4000};
    static constexpr std::chrono::milliseconds quitMarkTime{500};

    // Runs `work` on the stores' own threads, which do nothing but read and save stores
    // (a save there may wait a while for a lock or a slow disk; none of the work pool's
    // scans waits behind it).
    static void inBackground(std::function<void()> work);

    // The whole quit of a program: saves every store of the process with changes not yet
    // on disk, each on a thread of its own (the lock of another copy waited for as long as
    // the budget allows), until all are saved or the saves' part of quitBudget has passed
    // since the quit began (a window's pass before it is the same quit, with the same
    // budget); then decides by what is on disk which stores still hold changes, and says
    // and marks those for the next start, on a thread of the quit, waited for until the
    // budget's end. A save under way that does not end by then is left. Called on the
    // thread that made the stores (it stops their retries). How many stores were left
    // unsaved; a later call begins a new quit.
    static int saveAllAtQuit();
    // The window's pass of the quit: the saves as above, without waiting on this thread and
    // without marking anything (the quit's end does, in saveAllAtQuit() or finishRun());
    // `done` is called on it (through `context`'s event loop) once all are saved or the
    // saves' time is up, with how many stores still hold changes, so that a window can say
    // that it saves meanwhile. Nothing of it touches the disk on the calling thread.
    static void saveAllAtQuit(QObject* context, std::function<void(int pending)> done);
    // Runs `work` (a last line of a log) on a thread of the quit under way (begun now when
    // there is none), which its end waits for as it waits for the saves: the window's
    // thread never waits for what it writes.
    static void runAtQuit(std::function<void()> work);
    // Whether the last quit left a save or a mark waiting for the disk: the program then
    // ends without waiting for it (nothing may wait for that store any more).
    static bool savesStuckAtQuit();
    // The end of a run once its window is gone (what main returns): the end of the quit
    // (saveAllAtQuit()), then `status`; where a save or a mark is left waiting for the
    // disk, or the rest of the run's end (the destructors) runs past the quit's budget, the
    // process ends with `status` without waiting for it. Where the quit's budget ran out
    // before the run came to its end (beginQuit()), the quit ends without it.
    static int finishRun(int status);
    // A quit is asked (a termination signal, the Quit command), on any thread, whatever
    // the window's thread is doing then: the quit begins now, its budget with it, and the
    // saves of what the stores hold not on disk yet begin at once (as the window's pass
    // begins them, which joins this quit). Where the run's end (finishRun()) has not come
    // by the budget's end (a window's thread that waits for a disk that stopped answering,
    // in the start or later), the quit ends there without it: what is not on disk is said
    // and marked for the next start, and the process ends with `status`.
    static void beginQuit(int status);

    // The stores with changes not yet on disk.
    static int pendingStores();
    // Whether a store holds a change of the user's not yet on disk: of a store that names its
    // changes (namesChanges), one that `theUsers` takes for the user's (given as unsavedChanges()
    // describes it: a setting the program keeps for itself is not, nor a change that would
    // write what the file holds already); of one that does not name them, any change; of a
    // store of the program's own (Options::own), none.
    static bool userChangesPending(const std::function<bool(const QJsonObject& change)>& theUsers);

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
    // Whether operations are waiting to be saved: the one answer to "is a change not on
    // disk yet", for the store and for whatever tells the user of it.
    bool pending() const { return operationCount() > 0; }
    // Whether the file was read (or found missing, or what it held set aside) since the
    // store was made; false while it could not be read.
    bool loaded() const { return m_loaded; }
    // Why the last save or load failed; nothing once a save succeeded.
    std::optional<QString> problem() const;

    // Saves now what is pending (nothing pending: nothing is written). True when nothing
    // is left pending.
    bool save();
    // Saves what is pending: on the window's thread, where the store has a thread for its
    // saves (Options::background), there right after (one save at a time; a change made
    // meanwhile goes with it or the next); elsewhere now.
    void saveSoon();
    // Returns once what this store began on its own threads (a save, a retry) has ended.
    void flush();

    // Called on the thread that made the store after a retry read or saved the file (what
    // another copy wrote may have come in, or the file could be read at last).
    std::function<void()> onChange;

protected:
    explicit StoreEngine(Options options);

    enum class Outcome { saved, nothing, busy, failed };

    // How many operations wait to be saved.
    virtual std::size_t operationCount() const = 0;
    // One save of what is pending, under the store's own save lock (one at a time), with
    // the file's lock waited for as long as given (at quit, all of it: `atQuit`). The
    // operations a save takes to the disk stop being pending as soon as the file holds
    // them (renamed into place), before its folder is synced and before side copies are
    // written. Says what went wrong, and asks for a retry (scheduleRetry) when something is
    // left.
    virtual Outcome savePass(std::chrono::milliseconds lockWait, bool atQuit) = 0;
    // A retry's reading where nothing is pending: a file not read yet (or, for a store
    // that reads its own way, read without its lock) is read now, under the store's save
    // lock. Whether what the store holds may have changed.
    virtual bool readPass() = 0;
    // What quit says of changes it could not save (`why`), and the mark it leaves.
    virtual void leftAtQuit(const QString& why);
    // The changes not on disk, described for the mark a quit leaves ({"text": "…"} each in
    // the store's words); empty where the store does not say.
    virtual QJsonArray unsavedChanges() const { return {}; }
    // Whether the store names its changes for the mark (unsavedChanges()): the next start's
    // window says what such a store lost; a store that does not name them says it in the
    // log only.
    virtual bool namesChanges() const { return false; }
    // Of the changes a mark names (as unsavedChanges() described them), those the store
    // does not hold now, read: a change another copy saved since, or one made again, is no
    // loss. A change the store cannot judge stays.
    virtual QJsonArray stillLost(const QJsonArray& changes) const { return changes; }

    // A save with the lock waited for as given, or as the policy says when absent.
    Outcome saveWith(std::optional<std::chrono::milliseconds> wait);
    // Runs `read` (a store's own reading) under the store's save lock, as the policy says:
    // on the window's thread only when no save of the store is under way (false then, and
    // the retry comes back). Whether it ran.
    bool underSaveLock(const std::function<void()>& read);
    // Puts the store among the process's stores, which a quit saves and marks: called last
    // in the constructor of each store that can be made (not an abstract one), once the
    // store is whole. A quit asked on another thread (a termination signal's) looks at the
    // stores from then on, a store still being made included otherwise.
    void enlist();
    // Says what the last quit could not save (the mark beside the file), once; a mark
    // that could not be read now is read again with the retry. A store that names its
    // changes says it once its file was read (the retry reads it), and names only what it
    // does not hold then.
    void sayMarkedAtStart();
    // Ends the store's part in the process before the derived store goes: it leaves the
    // saves at quit, a retry running in the background ends, and no other starts. Every
    // derived store calls it first in its destructor (a retry still running would call its
    // functions); the engine's own destructor calls it again, which does nothing.
    void retire();

    // The sentences of the generic store, each reason said once until a save succeeds.
    void say(const QString& key, const QString& sentence, bool reading = false);
    void fail(const QString& why, bool busy = false);
    void succeeded();
    // Asks for a retry in a moment (busy: another copy holds the lock).
    void scheduleRetry(bool busy);
    // Takes the lock as the policy says, and says what it set aside.
    std::unique_ptr<StoreLock> lock(std::chrono::milliseconds wait);
    // Says where something at a side name was set aside.
    void saySetAside(const QString& side, const QString& aside);
    void setLoaded() { m_loaded = true; }
    void setProblem(const std::optional<QString>& why);
    const Options& options() const { return m_options; }

    // Guards the state of the derived store; held while a save reads and replays.
    mutable std::recursive_mutex m_stateMutex;

private:
    friend class StoreEngineRegistry;
    friend class QuitSaves;
    friend class QuitEnd;

    void retry();
    // Says that a mark of the last quit could not be read now (why), once, and reads the
    // marks again with the retry.
    void sayMarkUnread(const QString& why);
    // Runs `work` where the store's saves run; once it says that what the store holds may
    // have changed, onChange is called on the thread that made the store.
    void runInBackground(std::function<bool()> work);
    // The retry's work: reads a file not yet read, then saves what is pending. Whether
    // what the store holds may have changed.
    bool retryNow();
    // The quit's save of this store, on a thread of the quit: the save lock and the file's
    // lock are waited for until `deadline` at most.
    void saveForQuit(std::chrono::steady_clock::time_point deadline);

    Options m_options;
    std::timed_mutex m_saving;                    // one save of this store at a time
    std::atomic<bool> m_loaded{false};            // the file was read (or found missing)
    std::optional<QString> m_problem;
    QString m_told;                               // the reason last said
    bool m_toldNoLocks = false;
    // The mark of the last quit: not read yet (or not read now: the retry reads it again).
    std::atomic<bool> m_markUnread{true};
    std::unique_ptr<StoreRetry> m_retry;          // lives on the thread that made the store
    // Work running on the store's own threads (and the quit's); the store waits for it
    // before it goes.
    std::mutex m_backgroundMutex;
    std::condition_variable m_backgroundDone;
    int m_backgroundRunning = 0;
    std::atomic<bool> m_saveQueued{false};        // a saveSoon() waits to run in the background
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    bool m_retired = false;
};

// A store whose file is read whole and written whole by the engine's own pass: the bytes
// adopted as read (adoptRead), the operations replayed onto them (replayed), and what was
// written made what is on disk (committed).
//
// One reading of failures: only bytes read that do not parse (or something at the path
// that cannot be a store file) are set aside, once, under the lock, and never over an
// earlier set-aside copy; the store then goes on from what it knew. A failed open, read,
// lock or write is a failed load or save: said in a sentence, retried, nothing set aside.
// Something that is no regular file at a side name ("<file>.lock", a mark) is set aside,
// made anew and said; nothing opens a side name in a way that can wait.
class FileStore : public StoreEngine {
protected:
    explicit FileStore(Options options) : StoreEngine(std::move(options)) {}

    // Read under the lock held (or where there are none): the bytes decoded into the
    // store's state, or false when they do not parse.
    virtual bool adoptRead(const QByteArray& bytes) = 0;
    // The state as the file holds it with the first `count` operations replayed, encoded.
    virtual QByteArray replayed(std::size_t count) = 0;
    // The first `count` operations are on disk with these bytes.
    virtual void committed(std::size_t count) = 0;

    // Loads the file at start: under the lock when it can be had without waiting on the
    // window's thread; what does not parse is then set aside. A failed read is said and
    // tried again.
    void load();

private:
    Outcome savePass(std::chrono::milliseconds lockWait, bool atQuit) override;
    bool readPass() override;
    // load() with the store's save lock held: the file read, then the last quit's mark.
    void loadLocked();
    void readLocked();

    std::optional<FileIdentity> m_file;           // the file last read or written
    std::optional<std::chrono::steady_clock::time_point> m_busySince;
};

// A store of one State made of the file's bytes by `decode` and written by `encode`,
// changed by operations on it.
template <typename State>
class Store : public FileStore {
public:
    using Operation = std::function<void(State&)>;

    struct Format {
        std::function<std::optional<State>(const QByteArray& bytes)> decode;
        std::function<QByteArray(const State& state)> encode;
        // The changes from what the file holds to what the store holds, in the store's
        // words ({"text": "…"} each), for the mark of a quit that could not save them;
        // empty: the store does not say which.
        std::function<QJsonArray(const State& onDisk, const State& current)> unsaved;
        // Whether the state holds a change as `unsaved` described it (another copy saved it
        // since the quit that marked it, or it was made again); empty: none is judged held.
        std::function<bool(const State& state, const QJsonObject& change)> held;
    };

    Store(Options options, Format format, State initial = State())
        : FileStore(std::move(options)), m_format(std::move(format)), m_onDisk(std::move(initial))
    {
        load();
        enlist();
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

    // Adds the operation, which current() shows at once, and saves it (saveSoon()).
    void change(Operation operation)
    {
        {
            const std::lock_guard guard(m_stateMutex);
            m_operations.push_back(std::move(operation));
        }
        saveSoon();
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

    bool namesChanges() const override { return bool(m_format.unsaved); }

    QJsonArray stillLost(const QJsonArray& changes) const override
    {
        if (!m_format.held)
            return changes;
        const State state = current();
        QJsonArray lost;
        for (const QJsonValue& change : changes) {
            if (!m_format.held(state, change.toObject()))
                lost.append(change);
        }
        return lost;
    }

    QJsonArray unsavedChanges() const override
    {
        if (!m_format.unsaved)
            return {};
        State onDisk;
        {
            const std::lock_guard guard(m_stateMutex);
            onDisk = m_onDisk;
        }
        return m_format.unsaved(onDisk, current());
    }

    Format m_format;
    State m_onDisk;
    std::optional<State> m_replayed;
    std::vector<Operation> m_operations;
};
