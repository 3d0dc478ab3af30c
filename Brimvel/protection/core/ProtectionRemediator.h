#pragma once

#include "platform/SafeRemoval.h"
#include "platform/PathRoots.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <variant>

// Why a removal changed nothing (or stopped part-way). A closed set: the Protection
// room maps each case to its message in one place; commandFailed carries its text.
struct RemovalError {
    enum class Case {
        commandFailed,
        couldNotStop,
        readOnlyVolume,
        changedSinceScan,
        backupFailed,
        trashFailed,
        lineContinues,
        protectedFolder,
    };

    Case kind = Case::commandFailed;
    QString text;  // commandFailed and couldNotStop: the message; readOnlyVolume: the disk image, if any

    static RemovalError commandFailed(const QString& text) { return {Case::commandFailed, text}; }
    static RemovalError backupFailed() { return {Case::backupFailed, {}}; }
    static RemovalError changedSinceScan() { return {Case::changedSinceScan, {}}; }

    bool operator==(const RemovalError&) const = default;
};

// The value of a removal step, or the RemovalError that stopped it.
template <typename T>
class Removal {
public:
    Removal(T value) : m_content(std::move(value)) {}
    Removal(RemovalError error) : m_content(std::move(error)) {}

    bool ok() const { return m_content.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(m_content); }
    const RemovalError& error() const { return std::get<1>(m_content); }

private:
    std::variant<T, RemovalError> m_content;
};

// An empty value for steps that only succeed or fail.
struct Done {
    bool operator==(const Done&) const = default;
};

// The routines of the protection remediation that edit the user's files: splitting
// text into lines, a dated backup in the Trash, the writability check and the one-step
// replacement of a file's contents.
namespace ProtectionRemediator {

// The bytes split at every line feed, the line feeds dropped and empty pieces kept: n
// line feeds give n + 1 pieces; empty bytes give one empty piece. A carriage return
// stays with its line.
QList<QByteArray> splitLines(const QByteArray& bytes);

// The date as "yyyy-MM-dd" (Gregorian, POSIX digits) in the time zone.
QString stamp(const QDateTime& date, const QTimeZone& timeZone);

// Puts a copy of the bytes, named `name`, in the Trash: the copy is written with mode
// 0600 into a new folder "Brimvel-<UUID>" inside `stagingParent` (which must lie on the
// home file system, so that the copy lands in the home Trash with its Trash entry) and
// moved to the Trash from there through the shared removal step (the copy's identity is
// taken from the file as written); the folder is removed whatever happened. Returns the
// number of bytes backed up, or backupFailed.
Removal<quint64> backUp(const QByteArray& bytes, const QString& name, SafeRemoving& remover,
                        const QString& stagingParent);
// The staging parent of production: ~/Library/Application Support/Brimvel.
QString defaultStagingParent(const PathRoots& roots = PathRoots::current());

// Both the file and its folder must be writable for this user; otherwise commandFailed
// "Brimvel can't write " + displayPath.
Removal<Done> ensureWritable(const QString& path, const QString& displayPath);

// Replaces the file's whole content in one step, keeping its mode, owner and hard links
// and syncing before the rename; on failure the file is unchanged and the error is
// commandFailed "Could not rewrite " + displayPath. `path` names the file itself (links
// already resolved by the caller).
Removal<Done> replaceContents(const QString& path, const QByteArray& bytes, const QString& displayPath);

} // namespace ProtectionRemediator
