#pragma once

#include "platform/PathRoots.h"
#include "shared/HistoryShell.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One command read from a shell history file.
struct HistoryEntry {
    QString path;                   // the history file
    HistoryShell shell = HistoryShell::zsh;
    std::optional<QDateTime> date;  // when it ran, if the file records a time from 2000 to now
    int positionFromEnd = 0;        // 1 for the last command of the file
    QString text;                   // multi-line commands joined with line feeds

    bool operator==(const HistoryEntry&) const = default;
};

// Reads the most recent part of the zsh, bash and fish history files into commands. It
// only reads: a history file is never changed. A plain value; safe to copy into a task.
//
// Each file is opened only when, links followed, it is a regular file, without blocking,
// and only its last `tailLimit` bytes are read, so a pipe, a device or a huge file
// planted in its place can neither hang nor exhaust the reader.
struct ShellHistoryReader {
    struct File {
        QString path;
        HistoryShell shell = HistoryShell::zsh;
        bool operator==(const File&) const = default;
    };

    QList<File> files;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    qint64 tailLimit = 50'000'000;

    // ~/.zsh_history, ~/.bash_history and ~/.local/share/fish/fish_history.
    static QList<File> defaultFiles(const PathRoots& roots);

    // Every command of every existing file, file by file, oldest first within a file.
    // The path of a file that exists but cannot be read is appended to `unreadable`.
    QList<HistoryEntry> read(QStringList& unreadable) const;
    // A quick test of a command's raw bytes (before decoding); a command it refuses is
    // counted but never decoded. It must accept every command that `keep` accepts.
    using RawFilter = std::function<bool(QByteArrayView raw)>;
    // The same, keeping only the commands that pass `mayKeep` and then `keep` (positions
    // still count every command of the file).
    QList<HistoryEntry> read(QStringList& unreadable, const RawFilter& mayKeep,
                             const std::function<bool(const QString&)>& keep) const;

    // Streams every file without keeping its text: `take` gets each command that passes
    // `mayKeep`, as the UTF-8 bytes of its text (decoded with invalid sequences replaced,
    // they give the command's text), with its index in the file (0 for the first), `done`
    // the file's number of
    // commands after its last one, or nothing when the file could not be read (its path
    // is then in `unreadable`, and what `take` got from it must be dropped).
    using Visitor =
        std::function<void(const File& file, qsizetype index, QByteArrayView command, std::optional<double> epoch)>;
    using FileDone = std::function<void(const File& file, std::optional<qsizetype> count)>;
    void visit(QStringList& unreadable, const RawFilter& mayKeep, const Visitor& take, const FileDone& done) const;

    // The date of a recorded time: kept from 1 January 2000 up to `now`, both included.
    static std::optional<QDateTime> dateOf(std::optional<double> epoch, const QDateTime& now);

    // The commands of one file's bytes.
    static QList<HistoryEntry> parse(const QByteArray& data, HistoryShell shell, const QString& path,
                                     const QDateTime& now);

    // The last `limit` bytes of the file, from the first line start in them; absent when
    // the file cannot be opened as a regular file or read.
    static std::optional<QByteArray> readTail(const QString& path, qint64 limit);
    // zsh's metafied bytes: 0x83 followed by a byte stands for that byte XOR 0x20.
    static QByteArray unmetafy(const QByteArray& bytes);
    // Backslash-backslash gives one backslash, backslash-n a line feed (on UTF-8 bytes).
    static QByteArray fishUnescape(QByteArrayView text);
};
