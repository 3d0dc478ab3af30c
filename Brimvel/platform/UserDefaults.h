#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

// The user defaults: typed values under flat keys ("settings.whitelist"), kept in a
// JSON file that preserves each value's type, so a Boolean stays a Boolean and a
// date stays a date across restarts. The readers follow the platform's rules: a
// Boolean read of a number is "not zero", an integer read of text parses it, an
// absent key reads as false, 0 or nothing.
//
// A file that does not parse (or cannot be opened) is never written over: it is renamed
// to "<file>.unreadable-<time>" first. Beside the file lies "<file>.last-good", a copy
// of its last content that parsed, renewed whenever the file is read or written well;
// a file found broken when the defaults are made is replaced by that copy, so the
// settings (the protected paths first among them) are read from it. A file broken while
// the program runs gets what the program had read written anew. Each time, the notice
// function is told what happened in a sentence.
class UserDefaults {
public:
    using Notice = std::function<void(const QString& sentence)>;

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

    // Stores the value at once (the file is written before this returns).
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    QStringList keys() const;

    // Re-reads the file (changes made by another process become visible).
    void reload();

private:
    void openSettings(const QString& filePath);
    // Sets the file aside when it no longer parses, before anything is written over it.
    void keepUnreadableFileAside();
    // Copies the file to the last good copy after it was written without error.
    void keepLastGoodCopy();

    std::unique_ptr<QSettings> m_settings;
    Notice m_notice;
};
