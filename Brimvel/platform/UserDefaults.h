#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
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
// write drops what another writer added since this one last read. The files are opened
// without waiting and only a regular file is read: a pipe, device or folder where a
// settings file belongs is set aside like a file that does not parse.
//
// A file that does not parse (or cannot be opened, or is no regular file) is never
// written over: it is renamed to "<file>.unreadable-<time>" first. Beside the file lies
// "<file>.last-good", a copy of its last content that parsed, renewed whenever the file
// is read or written well; a file found broken is replaced by that copy, and the change
// being made goes on top of it. Without a good copy the settings start from what this
// instance had read (nothing, at start). A file that cannot be set aside is left as it
// is, and changes are then kept in memory only. Each time, the notice function is told
// what happened in a sentence, and the file records it (setAside()) until the user has
// seen it and dismissed it.
class UserDefaults {
public:
    using Notice = std::function<void(const QString& sentence)>;

    // A settings file that could not be read, as the program records it for the user.
    struct SetAside {
        QString file;                   // the settings file
        QString keptAs;                 // where it was set aside; empty: it could not be
        bool fromLastGoodCopy = false;  // the settings were read from the last good copy

        bool operator==(const SetAside&) const = default;
    };

    // The key under which the file records a set-aside file until it is dismissed.
    static inline const QString setAsideKey = QStringLiteral("brimvel.settingsSetAside");

    // `notice` empty: a warning on the program's error output.
    explicit UserDefaults(const QString& filePath, Notice notice = {});
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process-wide defaults. The file is $BRIMVEL_DEFAULTS_FILE when set, else
    // "brimvel/defaults.json" in the user's configuration folder. Its notices go to the
    // function given to setStandardNotice (the application gives the operation log's).
    static UserDefaults& standard();
    // Where the notices of standard() go; set once at start, before the first standard().
    // Unset: a warning on the program's error output.
    static void setStandardNotice(Notice notice);
    static QString standardFilePath();
    // "<file>.last-good".
    static QString lastGoodPath(const QString& filePath);
    // "<file>.lock".
    static QString lockPath(const QString& filePath);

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

    // Stores the value at once (the file is written before this returns), unless the
    // file already holds exactly this value under the key.
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Changes the key from the value the file holds now (read again under the lock; an
    // invalid QVariant when the key holds nothing) to what `change` makes of it; an
    // invalid result removes the key. Returns the value the key holds afterwards.
    QVariant update(const QString& key, const std::function<QVariant(const QVariant& stored)>& change);
    QStringList keys() const;

    // Re-reads the file (changes made by another process become visible).
    void reload();

    // The settings file set aside most recently, until the user dismisses it.
    std::optional<SetAside> setAside() const;
    void dismissSetAside();
    // `observer` is called after setAside() changed (on the thread that read or wrote the
    // file), until stopObserving() with the number returned.
    int observeSetAside(std::function<void()> observer);
    void stopObserving(int observer);

    // Called under the lock, once the file was read again and before it is written, on
    // every write (tests let another writer try its luck there).
    void setWriteHook(std::function<void()> hook);

private:
    class WriteLock;
    struct Loaded;

    // Reads the file under the lock, setting aside what cannot be read.
    Loaded load(bool atStart);
    // Under the lock: the file read again, `change` applied, and written when it changed.
    void write(const std::function<bool(QVariantMap& values)>& change);
    // What was read or written becomes what the readers see; observers hear of a new
    // set-aside record.
    void adopt(Loaded loaded);
    // Renews the last good copy from the bytes of a file that parsed.
    void keepLastGoodCopy(const QByteArray& bytes);

    QString m_path;
    Notice m_notice;
    mutable std::mutex m_mutex;  // guards the fields below
    QVariantMap m_values;
    bool m_writable = true;      // false while the file could not be set aside
    std::optional<SetAside> m_setAside;
    std::function<void()> m_writeHook;
    std::vector<std::pair<int, std::function<void()>>> m_observers;
    int m_nextObserver = 1;
};
