#pragma once

#include "platform/Fallible.h"
#include "platform/FileIdentity.h"
#include "platform/FileSave.h"

#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// The user defaults: typed values under flat keys ("settings.whitelist"), kept in a
// JSON file that preserves each value's type, so a Boolean stays a Boolean and a
// date stays a date across restarts. The readers follow the platform's rules: a
// Boolean read of a number is "not zero", an integer read of text parses it, an
// absent key reads as false, 0 or nothing.
//
// Several instances (of this program, or several programs) may share the file. Every
// change is made under a lock on "<file>.lock": the file is read again, the one key
// changed is put into what it holds now, and the whole is written in one step, so no
// write drops what another writer added since this one last read. A change shows to the
// readers at once; made on the window's thread, it is saved on the stores' thread right
// after (StoreEngine::inBackground, one save of the settings at a time), so the window
// never waits for the lock or the disk; elsewhere it is saved before the call returns. The settings are
// a store of the store engine (StoreEngine): its one queue of saves, its one fact of
// whether a change is not on disk yet (pending(), which the notice, the removals' hold
// and quit read), its one retry with its pause and its one quit; what is theirs alone is
// the merge of changed keys, the last good copy, the set-aside record, the notice's words
// and its dismissal (a change like the others). The files are opened without
// waiting and only a regular file is read: a pipe, device or folder where a settings
// file belongs is set aside like a file that does not parse; so is anything at the lock
// file's name that is no regular file, and a new one made. The lock is waited for at most
// lockWait, and never on the window's thread; held by another program, the settings are
// read without it and changes to them are kept in memory, not saved, until the lock is
// free again (a retry comes back for it). A lock that cannot be taken (out of
// descriptors, a folder that cannot be written) or a file that cannot be opened or read
// now is a failed save or load: said, retried, and nothing is set aside for it; where
// the file system has no locks, the settings are saved without one (said once). Settings
// that could not be read at all are not taken for empty ones (loaded()), and neither are
// its side files: a last good copy or a set-aside record that could not be read now
// (StoreFiles::read's third answer) is no missing one. The reading that needs it then
// keeps what was read before, writes nothing and is tried again in a moment.
//
// Every write goes through FileSave: checked, synced, and renamed into place only whole.
// A write that fails (a full disk) leaves the file as it was; the change is kept in
// memory, made again on top of the file at the next write, at a retry a moment later (with
// a growing pause: when room comes back) and at quit (StoreEngine::saveAllAtQuit), and
// said (unsaved()) until a write succeeds. What still cannot be saved at quit is said then
// and at the next start. A dismissal of the notice is such a change too: it shows at once,
// its record goes with a save, and while that fails it is said and tried again.
//
// A file that does not parse, is empty, is larger than maxFileBytes (on the window's thread
// not read at all then: a save reads it), cannot be opened or is no regular file is never
// written over: it is renamed to "<file>.unreadable-<time>" first. Beside the file lies
// "<file>.last-good", a copy of its last content that was read whole and parsed, or was
// written well; a file found broken is replaced by that copy, and the change being made goes
// on top of it. Without a good copy the settings start from what this instance had read
// (nothing, at start). The protected paths (protectedListKey) of a broken file are kept where
// its bytes still hold their list whole (a stray comma, a file cut after the list), added to
// the copy's; its bytes are read as far as maxRescueBytes, in UTF-16 or UTF-32 too, and what
// it comments out is no key (SettingsFile::brokenText).
// A last good copy that cannot be read either is never written over while the notice
// stands; the protected paths its bytes still hold whole are kept as a broken file's are.
// A file that cannot be set aside, or whose replacement cannot be written, is left as it
// is, and changes are then kept in memory only. Each time, the notice function is told
// what happened in a sentence, and the file records it (setAside()) until the user has
// seen it and dismissed it.
//
// On the window's thread nothing is written, not even at start: a reading there that finds
// the file to be set aside, written anew or its last good copy to be renewed shows what it
// read at once and leaves the writing to a save on the stores' threads, which counts as a
// change waiting (pending()) until it is done.
//
// What the window says follows from what is on disk, whenever the program was stopped:
// the record ("<file>.set-aside") is written before the file is set aside, and goes only
// when the user dismisses it, so a set-aside file not dismissed is said at every start;
// a file that is missing beside its last good copy is read from the copy, recorded and
// said, and written anew from it; and what cannot be recorded is not set aside.
//
// The key-value side and the save pass are in UserDefaults.cpp; the reading of the file with
// the rescue of one that cannot be read (the set-aside record, the last good copy and their
// notices' words) in UserDefaultsRescue.cpp; the file's JSON and the scanner of a broken
// file's bytes in SettingsFile.cpp.
class UserDefaults {
public:
    // What a notice tells of: the settings read (or set aside, or found missing), or a
    // change saved (or not).
    enum class About { reading, saving };
    using Notice = std::function<void(const QString& sentence)>;
    using SortedNotice = std::function<void(const QString& sentence, About about)>;

    // A settings file that could not be read, as the program records it for the user.
    struct SetAside {
        QString file;                   // the settings file
        QString keptAs;                 // where it was set aside; empty: it could not be, or was missing
        bool fromLastGoodCopy = false;  // the settings were read from the last good copy
        bool wasMissing = false;        // the file was missing beside its last good copy
        QStringList kept;               // the protected paths read from the broken file's bytes (or its copy's)
        QString brokenCopy;             // the last good copy, which could not be read either and is
                                        // kept as it is until the notice is dismissed; empty: none
        std::optional<bool> keptShell;  // the shell choice (shellKey) read from the broken file's
                                        // bytes (or its copy's): true, the classic shell; none: none
        bool shellUnread = false;       // the broken file names a shell choice that could not be read
        bool protectedUnread = false;   // the broken file (or its copy) names protected paths that
                                        // could not be read
        bool protectedCommented = false;  // the broken file names protected paths only in a comment
        bool shellCommented = false;    // the broken file names a shell choice only in a comment: it
                                        // was taken out (keptShell: false, the standard shell)
        bool readInPart = false;        // only the first maxRescueBytes of the broken file were read
        bool copyProtects = false;      // the protected paths of the last good copy hold: the settings
                                        // were read from it and it names some, or its bytes still
                                        // held some whole (a copy that could not be read either)

        bool operator==(const SetAside&) const = default;
    };

    // The key under which the file records a set-aside file until it is dismissed.
    static inline const QString setAsideKey = QStringLiteral("brimvel.settingsSetAside");
    // The key of the protected paths: a list of texts that is kept from a broken file's
    // bytes where it still reads whole.
    static inline const QString protectedListKey = QStringLiteral("settings.whitelist");
    // The key of the shell choice, which the user writes by hand (true: the classic shell): a
    // value that is kept from a broken file's bytes where it still reads.
    static inline const QString shellKey = QStringLiteral("brimvel.powerUser");

    // The largest settings file that is read; a larger one is set aside. A change that
    // would make the file larger is not saved.
    static constexpr qint64 maxFileBytes = 1 << 20;
    // How much of a file that cannot be read as settings (larger than maxFileBytes, or one
    // that does not parse) the rescue reads for the protected paths and the shell choice it
    // still holds: a hand edit may make the file larger than any the program writes, an
    // editor may save it in UTF-32 (four bytes a character). What lies past this is not read,
    // and said so. A file larger than maxFileBytes is read this far only off the window's
    // thread, by a save.
    static constexpr qint64 maxRescueBytes = 16 << 20;
    // The longest wait for the lock another writer holds; once it was held longer, each
    // later try waits lockRetryWait, until one gets it.
    static constexpr std::chrono::milliseconds lockWait{2000};
    static constexpr std::chrono::milliseconds lockRetryWait{100};

    // `notice` empty: a warning on the program's error output.
    explicit UserDefaults(const QString& filePath, Notice notice = {});
    UserDefaults(const QString& filePath, SortedNotice notice);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process-wide defaults. The file is $BRIMVEL_DEFAULTS_FILE when set, else
    // "brimvel/defaults.json" in the user's configuration folder. Its notices go to the
    // function given to setStandardNotice (the application gives the operation log's).
    static UserDefaults& standard();
    // Where the notices of standard() go; set once at start, before the first standard().
    // Unset: a warning on the program's error output.
    static void setStandardNotice(SortedNotice notice);
    static QString standardFilePath();
    // "<file>.last-good".
    static QString lastGoodPath(const QString& filePath);
    // "<file>.lock".
    static QString lockPath(const QString& filePath);
    // A key of the file as it is now, read as boolValue reads it: no lock, nothing written,
    // set aside or said (false when the file cannot be read or parsed). For a reader that
    // only looks, so that it never takes the lock from this process's own save.
    static bool peekBool(const QString& filePath, const QString& key);

    QString filePath() const;

    // The stored value, or an invalid QVariant when the key holds nothing.
    QVariant object(const QString& key) const;
    bool contains(const QString& key) const;

    bool boolValue(const QString& key) const;
    qint64 integer(const QString& key) const;
    double doubleValue(const QString& key) const;
    // Text only when the key holds text (a number is written as its decimal text).
    std::optional<QString> string(const QString& key) const;
    // A list only when the key holds a list whose every element is text.
    std::optional<QStringList> stringArray(const QString& key) const;
    // A date only when the key holds a date.
    std::optional<QDateTime> date(const QString& key) const;

    // Stores the value: the readers see it at once, and the file is written (unless it
    // already holds exactly this value under the key) before this returns, or, on the
    // window's thread, on the stores' thread right after.
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Changes the key from the value the file holds now (read again under the lock; an
    // invalid QVariant when the key holds nothing) to what `change` makes of it; an
    // invalid result removes the key. Returns the value the key holds afterwards (on the
    // window's thread: made on the value read last; the save makes it on the file's).
    // A change that cannot be saved is kept and made again at each later write until one
    // is saved, so `change` must hold what it needs by value.
    QVariant update(const QString& key, std::function<QVariant(const QVariant& stored)> change);
    QStringList keys() const;

    // Re-reads the file (changes made by another process become visible). On the window's
    // thread it is read without the lock and nothing is written (what must be is left to a
    // save on the stores' threads); while a save of this instance runs, it is read right
    // after that save, on the stores' threads.
    void reload();
    // Reads the file again without the lock and without writing anything, for a reader
    // that wants what another process saved since (the protected paths before a removal):
    // once it returns true, the readers give the file as it stood when it was read (with
    // this instance's changes not yet on disk on top). A file that does not read whole and
    // parse leaves what was read before. A reading that a save or another reading overtook
    // (one taken as read, or a save's changes put on disk, between its start and its end)
    // is made again, since what overtook it may be older than what it read; overtaken each
    // time it is made, it gives no answer. Settings not read yet are read as reload() reads
    // them. The set-aside record is read with the file, also beside a file found missing
    // (refreshed()). Whether the settings were read now: the file read whole and parsed, or
    // missing (beside no record, what was read before stands), or, for settings not read yet,
    // loaded() afterwards; false when the file or its record could not be opened or read just
    // then, is no regular file, too large or does not parse, or every reading was overtaken,
    // so that a reader that must not go on with an older reading (a removal) can hold.
    bool refresh();
    // What the readers gave at one moment: the values (with this instance's changes not yet on
    // disk on top), whether the settings were read (loaded()) and the set-aside file whose
    // notice stands (setAside()).
    struct Reading {
        QVariantMap values;
        bool loaded = false;
        std::optional<SetAside> setAside;

        bool operator==(const Reading&) const = default;
    };
    // refresh(), answered with what the reading it took gives the readers, taken with it in one
    // step: a reader that must decide on one reading (a removal: whether it is held, and what it
    // protects) decides on this one, never on what a later reading or save of this instance
    // left meanwhile. Nothing where refresh() answers false. A file found missing beside its
    // set-aside record (another program set it aside and has not written it anew yet, or was
    // stopped there) is read as a reading at start reads it, without the lock: from the last
    // good copy, with the record, which a save then writes anew; missing beside none, what was
    // read before stands.
    std::optional<Reading> refreshed();
    // Returns once what this instance began on the stores' thread (a save, a retry) has
    // ended.
    void flush();

    // Whether the settings were read since this instance was made: the file read, found
    // missing, or found broken and answered as above. False while it could not be read
    // (an input-output error, out of descriptors): what the readers give then is no one's
    // settings but the defaults, so a caller that needs what the user set (what may have
    // been turned off, a key written once when it is missing) waits for it; the settings
    // are read again in a moment, and observers hear when they were.
    bool loaded() const;

    // The settings file set aside most recently, until the user dismisses it.
    std::optional<SetAside> setAside() const;
    // Where this process found the settings file broken and kept its shell choice
    // (SetAside::keptShell): what the settings chose apart from it (their last good copy's
    // choice, or none: false). A program that chooses its shell once at start opens in that
    // one, and the choice kept counts from its next start. Nothing otherwise.
    std::optional<bool> shellBeforeRescue() const;
    // Why changes to the settings are not saved now (the system's words, "No space left on
    // device"), while the last write failed or the lock was held by another program;
    // nothing once a write succeeded.
    // Stays while a change is not on disk, also after dismissNotice().
    std::optional<QString> unsaved() const;
    // Whether a change is not on disk yet, a dismissal of the notice included: the store
    // engine's one answer (observers hear when that changes). The notice offers Dismiss
    // only while nothing waits.
    bool pending() const;
    // Whether a change of a value (not the dismissal) is not on disk yet.
    bool valuesPending() const;
    // Whether the user dismissed the notice and its record is not removed yet (the save
    // under way, or failing: unsaved() then says why). The notice stays dismissed.
    bool dismissalUnsaved() const;
    // Why a change was refused and undone (it would make the file larger than
    // maxFileBytes), until the user dismisses the notice. Later changes are saved.
    std::optional<QString> refused() const;
    // The user has seen them: the notice goes at once, with the refusal and the unsaved
    // reason, and the set-aside record goes as a change does (a file that still cannot be
    // set aside is not shown again, in this process, also once it is set aside). Nothing
    // while a change is not on disk: the notice then goes on saying what waits. A record
    // that cannot go now (the folder cannot be written, another program holds the lock) is
    // said (unsaved()) and tried again, and goes at the latest with the next save.
    void dismissNotice();
    // `observer` is called after setAside(), unsaved(), refused(), pending(),
    // dismissalUnsaved(), loaded() or the values changed (on the thread that read, wrote or
    // changed them), until stopObserving() with the number returned.
    int observeNotice(std::function<void()> observer);
    void stopObserving(int observer);

    // Called under the lock, once the file was read again and before it is written, on
    // every write (tests let another writer try its luck there).
    void setWriteHook(std::function<void()> hook);
    // Called by refresh() once it read the file and before it takes what it read, at each
    // reading (tests let a save of this instance overtake it there).
    void setRefreshHook(std::function<void()> hook);
    // Called by a save once its changes are on disk (the file in place, or holding them
    // already) and before it takes what it wrote as read (tests hold the save there).
    void setPlacedHook(std::function<void()> hook);
    // Called as any settings' broken file is set aside, once its record names the name it
    // goes to and before the file is renamed there (tests hold the set-aside there, also the
    // one a start leaves to a save before the settings are handed out); empty: none.
    static void setAsideHook(std::function<void()> hook);

private:
    class SettingsLock;
    class Saves;
    struct Loaded;
    // What the observers hear of when it changes.
    struct Shown {
        std::optional<SetAside> setAside;
        std::optional<QString> unsaved;
        std::optional<QString> refused;
        bool loaded = false;
        bool pending = false;
        bool dismissalUnsaved = false;
        QVariantMap values;
        bool operator==(const Shown&) const = default;
    };
    // One change of one key: what it makes of the value stored (an invalid result removes
    // the key). `absolute` when the result does not depend on the value stored (a set or
    // a remove), so that a later absolute change of the key replaces it among the unsaved.
    struct Change {
        QString key;
        std::function<QVariant(const QVariant& stored)> next;
        bool absolute = false;
        quint64 id = 0;  // given by change()
    };
    // What a save pass came to.
    enum class Saved { written, nothing, busy, failed };

    // Reads the file under the lock as the thread may wait for it, or, on the window's
    // thread, without taking it (nothing is written then).
    Loaded read(bool atStart);
    // Reads the file. Under the lock (or where there are none): what cannot be read is set
    // aside and replaced; without, nothing is written.
    Loaded load(bool atStart, const SettingsLock& lock);
    // What a reading gives when a file it needs (`what`: which, as a sentence begins) could
    // not be read now: what was read before, with nothing set aside or written.
    Loaded notReadNow(const QString& what, const QString& path, const QString& why);
    // The part of load() for a file read whole, as settings or, where they do not parse, as
    // a broken file.
    Loaded loadRead(bool atStart, const SettingsLock& lock, const QByteArray& bytes);
    // The part of load() for a file larger than maxFileBytes, off the window's thread: its
    // first maxRescueBytes read for what they still hold (a file made smaller meanwhile is
    // read as settings).
    Loaded loadTooLarge(bool atStart, const SettingsLock& lock, const QString& why);
    // The part of load() for a file that cannot be read; `bytes` what was read of it, only
    // its beginning where `readInPart`.
    Loaded loadBroken(bool atStart, const SettingsLock& lock, const QString& why, const QByteArray& bytes,
                      bool readInPart = false);
    // The part of load() for a file that is not there.
    Loaded loadMissing(const SettingsLock& lock);
    // Makes the change in what the readers see and keeps it until it is saved (the
    // engine's saveSoon()).
    void change(Change change);
    // The save pass, run by the engine one at a time: under the lock, the file read again
    // (and set aside, written anew or its copy renewed where a reading on the window's
    // thread left that), the unsaved changes applied and written when that changed it, a
    // dismissed record removed. The lock is waited for at most as long as given, all of it
    // at quit.
    Saved saveNow(std::chrono::milliseconds wait, bool atQuit);
    // The retry's reading, by the engine, where nothing waits to be saved: settings not
    // read yet, or read without the lock another program held, are read under it now.
    // Whether the observers were told of something.
    bool readNow();
    // reload() with the save lock held.
    bool reloadLocked();
    // One reading of refresh(): whether it was answered (false where a save or another reading
    // overtook it), and once answered, what it gave the readers (refreshed()) in `taken`, or
    // nothing where it could not be read whole now.
    bool refreshOnce(std::optional<Reading>& taken);
    // What the readers give now, under m_mutex.
    Reading readingLocked() const;
    // What the lock taken means for what was loaded under it: a failed lock is a failed
    // save; no locks on the file system is said once.
    void afterLock(const SettingsLock& lock, Loaded& loaded);
    // The notice function for what tells of the settings read.
    Notice readingNotice() const;
    // At quit, what could not be saved (`why`): said, and changes of values marked for the
    // next start (a dismissal not on disk shows its notice again then).
    void leftAtQuit(const QString& why);
    // How many changes wait: those of values, the dismissal, and the writing a reading on
    // the window's thread left.
    std::size_t waiting() const;
    // The changes of values not on disk, for the mark a quit leaves: {"key", "value"} each,
    // or for the protected paths {"key", "added", "removed"}.
    QJsonArray unsavedChanges() const;
    // Of such changes a mark names, those the settings do not hold now (a change another
    // copy saved since, or made again, is no loss): the protected paths' with only the
    // paths not held, judged by the folder each names as the rooms match it
    // (PathResolution::protectedItem), not by its spelling.
    QJsonArray stillLost(const QJsonArray& changes) const;
    // Under the lock: the record of a dismissal not yet saved goes now. Why it could not.
    std::optional<QString> saveDismissal(Loaded& loaded);
    // Writes the settings and renews the last good copy with the same bytes: the file
    // first, then `inPlace` (the changes it holds are on disk), then the copy.
    Fallible<> save(const QByteArray& bytes, const std::function<void()>& inPlace);
    // What was read or written, with the unsaved changes on top, becomes what the readers
    // see, unless it is a reading that was overtaken (Loaded::unlessLoadedSince); `taken`,
    // where given, receives what the readers give once it was taken, and stays empty where it
    // was not. Whether the observers are to hear of it (tell()), against what they were shown
    // before (`before`; nothing: now).
    bool adopt(Loaded loaded, std::optional<Shown> before = std::nullopt, std::optional<Reading>* taken = nullptr);
    Shown shownLocked() const;
    Shown shown() const;
    // Tells the observers (never one that stopped observing).
    void tell();
    // Renews the last good copy from the bytes of a file read whole that parsed.
    void keepLastGoodCopy(const QByteArray& bytes);
    // Whether the last good copy is to be renewed with these bytes: it holds others, and no
    // record names it as a broken copy to keep (or could not be read to tell). Under the
    // lock, something at its name that is no regular file is set aside.
    bool lastGoodCopyWants(const QByteArray& bytes, bool underLock);
    // The last good copy with these bytes, written beside it and not yet in place; nothing
    // when it holds them already or cannot be written (the older copy stays).
    std::optional<FileSave::Staged> stageLastGoodCopy(const QByteArray& bytes);
    // Tells the notice function why changes are not saved, once for each new reason.
    void tellUnsaved(const QString& why);
    // How long a wait for the lock may last now, at most `wait`: once another program held
    // it all the time it was waited for, lockRetryWait.
    std::chrono::milliseconds lockWaitFor(std::chrono::milliseconds wait) const;
    static bool apply(QVariantMap& values, const Change& change);

    QString m_path;
    SortedNotice m_notice;
    mutable std::mutex m_mutex;  // guards the fields below
    QVariantMap m_stored;        // what the file held when last read or written
    QVariantMap m_values;        // m_stored with the unsaved changes made
    std::vector<Change> m_unsavedChanges;
    bool m_lockBusy = false;     // the last wait for the lock ran out
    // A reading on the window's thread left the file to be set aside, written anew or its
    // copy renewed: the next save does it.
    bool m_repairPending = false;
    // A reload asked for while a save ran: the retry reads the file again.
    bool m_readAgain = false;
    bool m_loaded = false;       // the file was read (loaded())
    std::optional<SetAside> m_setAside;
    std::optional<bool> m_shellBeforeRescue;  // shellBeforeRescue(), from the first rescue
    std::optional<FileIdentity> m_brokenFile;  // the broken file m_setAside is about, not set aside yet
    std::optional<SetAside> m_dismissed;  // a record the user dismissed that could not go
    std::optional<FileIdentity> m_dismissedFile;  // the broken file of m_dismissed, not set aside yet
    bool m_dismissalUnsaved = false;      // m_dismissed is still on disk: it goes at the next write
    std::optional<QString> m_unsaved;
    std::optional<QString> m_refused;
    quint64 m_nextChange = 1;
    QString m_unsavedTold;       // the reason last told to the notice function
    std::function<void()> m_writeHook;
    std::function<void()> m_refreshHook;
    std::function<void()> m_placedHook;
    bool m_toldNoLocks = false;
    std::vector<std::pair<int, std::function<void()>>> m_observers;
    int m_nextObserver = 1;
    quint64 m_loads = 0;         // readings and saves adopted, and changes put on disk
    std::recursive_mutex m_telling;  // held while the observers are told
    // The settings' part in the store engine: their saves, retries and quit. Made last
    // and gone first.
    std::unique_ptr<Saves> m_saves;
};
