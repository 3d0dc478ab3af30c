#pragma once

#include "platform/FileReplacement.h"
#include "platform/ItemStatus.h"
#include "platform/PathRoots.h"
#include "platform/PathStat.h"
#include "platform/SafeRemoval.h"
#include "platform/ToolRunning.h"
#include "shared/PrivilegedRunning.h"
#include "shared/ProtectionFinding.h"
#include "shared/StartupItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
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
    static RemovalError couldNotStop(const QString& text) { return {Case::couldNotStop, text}; }
    // The disk image was ejected; `diskImage` is its file when the user may trash it.
    static RemovalError readOnlyVolume(const std::optional<QString>& diskImage)
    {
        return {Case::readOnlyVolume, diskImage.value_or(QString())};
    }
    static RemovalError changedSinceScan() { return {Case::changedSinceScan, {}}; }
    static RemovalError backupFailed() { return {Case::backupFailed, {}}; }
    static RemovalError trashFailed() { return {Case::trashFailed, {}}; }
    static RemovalError lineContinues() { return {Case::lineContinues, {}}; }
    static RemovalError protectedFolder() { return {Case::protectedFolder, {}}; }

    // readOnlyVolume: the image file offered for the Trash, if any.
    std::optional<QString> diskImage() const
    {
        if (kind != Case::readOnlyVolume || text.isEmpty())
            return std::nullopt;
        return text;
    }

    bool operator==(const RemovalError&) const = default;
};

// The value of a removal step, or the RemovalError that stopped it.
template <typename T>
class Removal {
public:
    // A removal that has not given its value yet counts as failed, never as done.
    Removal() : m_content(std::in_place_index<1>) {}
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

// Removes what a protection finding points at. A removal either changes nothing and
// gives a RemovalError, or moves what it removes to the user's Trash (it never deletes)
// and gives the number of bytes it moved there. Before it changes anything it checks
// the item against the finding's content hash; every edit of a file or of the crontab
// is preceded by a dated backup of the whole file in the Trash.
//
// A plain value: the dependencies are fixed when it is made, and it keeps no state
// between removals. Every move of an item to the Trash goes through the shared removal
// step (SafeRemoving), aimed at the item as it was checked (its device and inode, found
// without following a link); the system's launch items, which need administrator
// rights, are moved by the administrator helper under the one administrator line
// instead. Tools (launchctl, crontab, hdiutil) run through ToolRunning with a time
// limit; hashing and sizing run on the shared pool. The coroutines run on the calling (main) thread.
class ProtectionRemediator {
public:
    struct Deps {
        // Runs the administrator batch; null: PrivilegedHelperManager::shared().
        PrivilegedRunning* runner = nullptr;
        // Runs launchctl, crontab and hdiutil; null: a ProcessToolRunner.
        std::shared_ptr<ToolRunning> tools;
        // The removal step every move to the Trash goes through; null: the system one.
        SafeRemoving* remover = nullptr;
        // The user whose launch domain is used; absent: the real user id.
        std::optional<quint32> uid;
        PathRoots roots = PathRoots::current();
        // The home Trash folder (holding "files" and "info"); empty: the user's.
        QString homeTrash;
        // Where backups are staged before they go to the Trash; empty: the default.
        QString stagingParent;
        // The administrator helper that makes the edit of a system-wide start-up file and
        // moves the system's launch items; empty: AdministratorHelper::path().
        QString administratorHelper;
        // Whether no one but root can change that helper; empty:
        // AdministratorHelper::onlyRootCanChange.
        std::function<bool(const QString& path)> helperIsTrusted;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
        // Absent: protectedFolderTable() under the roots.
        std::optional<QStringList> protectedFolders;
        // Where removable volumes appear (the stand-in for "/Volumes"); empty: the user's.
        QString volumesFolder;
        // Whether a property list with exactly this name exists; empty: fileExistsWithExactName.
        std::function<bool(const QString& path)> systemPlistExists;
        // Whether a tool can be run; empty: an executable regular file at the path.
        std::function<bool(const QString& program)> toolExists;
        // Stops the processes that run a program at or under the path; a failure text, or
        // nothing. Bound by the owner to the protection monitor; empty: nothing to stop.
        std::function<QCoro::Task<std::optional<QString>>(QString path)> stopRunning;
        // The image file of the disk image mounted at the mount point; empty: hdiutil info.
        std::function<QCoro::Task<std::optional<QString>>(QString mountPoint)> diskImage;
        // Ejects the volume at the mount point; empty: hdiutil detach.
        std::function<QCoro::Task<bool>(QString mountPoint)> detachVolume;
        // Whether the volume of the path is read-only; empty: the mount's own flag.
        std::function<bool(const QString& path)> isReadOnlyVolume;
        // The user's crontab as its bytes (empty when there is none), or nothing when
        // unreadable; empty: "crontab -l".
        std::function<QCoro::Task<std::optional<QByteArray>>()> readCrontab;
        // Installs the bytes as the user's crontab; empty: "crontab -" fed the bytes.
        std::function<QCoro::Task<bool>(QByteArray bytes)> runCrontabInstall;
    };

    // How long one launchctl, crontab or hdiutil run may take.
    static constexpr double launchctlTimeLimit = 30.0;
    static constexpr double crontabTimeLimit = 30.0;
    static constexpr double diskImageTimeLimit = 60.0;
    // The largest property list or shell start-up file that is read for a removal.
    static constexpr qint64 maxReadBytes = 16 << 20;
    // The marker the administrator line prints once the launchctl part succeeded (for a
    // system-wide start-up file: the helper, once the file was rewritten).
    static QString disabledMarker() { return QStringLiteral("brimvel-disabled"); }
    // The marker the helper prints when a system-wide start-up file is no longer what was read.
    static QString changedMarker() { return QStringLiteral("brimvel-changed"); }
    static QString crontabTool() { return QStringLiteral("/usr/bin/crontab"); }
    static QString diskImageTool() { return QStringLiteral("/usr/bin/hdiutil"); }

    ProtectionRemediator();
    explicit ProtectionRemediator(Deps deps);

    const QStringList& protectedFolders() const { return m_protectedFolders; }
    // The folder of items in the home Trash, where the administrator line moves to.
    QString homeTrashFiles() const;

    // Removes what the finding points at and returns the bytes moved to the Trash.
    // `alsoTrashProgram` matters for startup items only; `now` dates backups and
    // disabled lines. The task keeps its own copy of the remediator.
    QCoro::Task<Removal<quint64>> remove(ProtectionFinding finding, bool alsoTrashProgram, QDateTime now) const;

    // Whether removing the item leaves out the launchctl step.
    bool skipsDisable(const StartupItem& item) const;
    // Whether this machine can take the launchctl step the item's removal needs (the
    // step is left out, or launchctl is there); without it the removal changes nothing.
    bool canDisable(const StartupItem& item) const;
    // Why this copy of Brimvel runs no administrator steps at all (no removal that needs
    // one can run), and how to install one that does; nothing where it may run them.
    std::optional<QString> withoutAdministratorSteps() const { return m_deps.runner->withoutAdministratorSteps(); }

    // Whether the path is one of the system-wide shell start-up files (under the roots'
    // file-system root), whose lines are disabled through the administrator line.
    bool isSystemShellFile(const QString& path) const;
    // The administrator line that disables line `line` (of SHA-256 `hash`) of the file
    // `relative` under `root`, when the file still has the SHA-256 `digest`: the
    // administrator helper's "disable-line", after the check that no one but root can
    // change the helper. It prints disabledMarker() when it is done, changedMarker() when
    // the file is no longer what was read.
    static QString systemShellLine(const QString& helper, const QString& root, const QString& relative,
                                   const QString& digest, int line, const QString& hash, const QString& stamp);

    // A path in the home Trash's "files" folder where the item at `path` can go without
    // replacing anything (nor an info file of that name); the path is added to `reserved`.
    QString freeTrashDestination(const QString& path, QSet<QString>& reserved) const;

    // One item of a system's or all users' launch item that the administrator helper
    // moves into the user's Trash.
    struct RootMove {
        QString role;             // "plist" (the property list) or "program"
        QString path;             // as the finding names it
        QString place;            // where the helper reaches it: its folder's links resolved
        PathStat::Info figures;   // the entry at `place` itself, read before the prompt
        QString trashName;        // its name in the Trash's "files" folder, its info file made
        FileIdentity trashInfo;   // the identity of that info file, as it was made
        QByteArray linkTarget;    // where the entry leads, when it is a symbolic link

        bool operator==(const RootMove&) const = default;
    };
    struct RootMoves {
        QString home;        // the home folder, its links resolved
        QString trashFiles;  // the Trash's "files" folder below it
        QList<RootMove> moves;

        bool operator==(const RootMoves&) const = default;
    };

    // The items at `paths` (the property list first, then its program) made ready for the
    // administrator helper: the Trash's folders made and checked (from the home folder
    // down, each a folder of the user's own and no link), each item looked up where the
    // helper will reach it, and its name in the Trash reserved by its info file. Blocking.
    Removal<RootMoves> prepareRootMoves(const QStringList& paths) const;

    // The administrator line that stops, disables and moves the system's or all users'
    // launch item: the launchctl commands, the marker, then the administrator helper's
    // "trash-launch-item" after the check that no one but root can change the helper,
    // each word quoted, the pieces joined by "&&". The Trash's folders must belong to
    // user `uid`; `digest` is the SHA-256 of the property list as checked.
    static QString launchItemLine(const QString& helper, const QList<QStringList>& commands, quint32 uid,
                                  const QString& digest, const RootMoves& moves);

    // The protected folders as written: "/bin", "/sbin", "/usr", "/System",
    // "/Applications", "/opt", "/etc", "/private/etc", "/Library".
    static const QStringList& protectedFolderTable();
    // The folders of the system's own launch items.
    static const QStringList& systemLaunchFolderTable();
    // Whether the path, standardised or with its links resolved, compared without regard
    // to letter case, is one of the folders or lies under one.
    static bool isInProtectedFolder(const QString& path, const QStringList& protectedFolders);
    // An absolute path outside the protected folders, in no ".app" bundle, and not a folder.
    static bool isRemovableProgramPath(const QString& path, const QStringList& protectedFolders);
    // The size of the item itself (a link is not followed, a folder not walked); 0 when
    // it cannot be looked up.
    static quint64 size(const QString& path);
    // A tool's failure in words: its error output, else its output, trimmed; else
    // "launchctl failed (<status>)".
    static QString message(const CommandResult& result);
    // Whether the folder holding the path lists an entry of exactly that name.
    static bool fileExistsWithExactName(const QString& path);
    // The line at `line` (from 1) when its hash (without one final carriage return)
    // matches; the line without that carriage return. Else changedSinceScan.
    static Removal<QByteArray> verifiedLine(const QList<QByteArray>& lines, int line, const QString& hash);
    // The program inside X.app/Contents/MacOS is removed with its whole bundle; every
    // other file alone.
    static QString trashTarget(const QString& path);
    // The item and, for a folder, everything in it, links not followed.
    static quint64 totalSize(const QString& path);
    // The mount point "<volumes>/<name>" of a path at least one level inside a volume.
    static std::optional<QString> mountPoint(const QString& path, const QString& volumesFolder);
    // The image file of the image with an entity mounted exactly at the mount point, in
    // the property list that "hdiutil info -plist" prints.
    static std::optional<QString> imagePath(const QByteArray& infoPlist, const QString& mountPoint);
    // The shell start-up file's backup name: its name without one leading ".", then
    // " (Brimvel backup <stamp>)".
    static QString shellBackupName(const QString& path, const QString& stamp);

    // Whether the line at `index` (from 0) is part of a command begun on a line above it:
    // the line above ends in an unescaped backslash and is no comment of its own (a comment
    // line ending in a backslash continues nothing, unless a line above continues into it).
    // A comment in its place would hand ":" to the command above as an argument.
    static bool continuesFromAbove(const QList<QByteArray>& lines, qsizetype index);
    // Why such a line is left as it is.
    static QString continuedLineText();

    // The routines that edit the user's files: splitting text into lines, a dated
    // backup in the Trash, the writability check and the one-step replacement of a
    // file's contents.

    // The bytes split at every line feed, the line feeds dropped and empty pieces kept: n
    // line feeds give n + 1 pieces; empty bytes give one empty piece. A carriage return
    // stays with its line.
    static QList<QByteArray> splitLines(const QByteArray& bytes);

    // The date as "yyyy-MM-dd" (Gregorian, POSIX digits) in the time zone.
    static QString stamp(const QDateTime& date, const QTimeZone& timeZone);

    // Puts a copy of the bytes, named `name`, in the Trash: the copy is written with mode
    // 0600 into a new folder "Brimvel-<UUID>" inside `stagingParent` (which must lie on the
    // home file system, so that the copy lands in the home Trash with its Trash entry) and
    // moved to the Trash from there through the shared removal step (the copy's identity is
    // taken from the file as written); the folder is removed whatever happened. Its Trash
    // entry records `restoreFolder` + "/" + `name`, so that a restore puts the copy beside
    // the file it is a copy of. Returns the number of bytes backed up, or backupFailed.
    // With `place`, where the copy went in the Trash is kept there, so that a backup made
    // for a change that never ran can be taken back (takeBack()).
    static Removal<quint64> backUp(const QByteArray& bytes, const QString& name, SafeRemoving& remover,
                                    const QString& stagingParent, const QString& restoreFolder,
                                    RemovalTarget* place = nullptr);
    // Takes a backup back out of the Trash (its entry with it), through the removal step and
    // only while what stands there is still the copy that was put there: for a change that
    // never ran, whose backup would only puzzle. Whether it went.
    static bool takeBack(const RemovalTarget& place, SafeRemoving& remover);
    // The staging parent of production: ~/Library/Application Support/Brimvel.
    static QString defaultStagingParent(const PathRoots& roots = PathRoots::current());

    // Both the file and its folder must be writable for this user; otherwise commandFailed
    // "Brimvel can't write " + displayPath.
    static Removal<Done> ensureWritable(const QString& path, const QString& displayPath);

    // Replaces the file's whole content in one step, keeping its mode, owner and hard links
    // and syncing before the rename, while the file is still as it was `read` (the same
    // file, size and modification time); a file that changed meanwhile is left as it is
    // and the value is `changed` (FileReplacement::replaceIfUnchanged). On failure the
    // file is unchanged and the error is commandFailed "Could not rewrite " + displayPath.
    // `path` names the file itself (links already resolved by the caller).
    static Removal<FileReplacement::Outcome> replaceContents(const QString& path, const QByteArray& bytes,
                                                             const FileReplacement::Content& read,
                                                             const QString& displayPath);

private:
    static QCoro::Task<Removal<quint64>> run(ProtectionRemediator self, ProtectionFinding finding,
                                             bool alsoTrashProgram, QDateTime now);
    QCoro::Task<Removal<quint64>> removeLaunchItem(StartupItem item, QString hash, bool alsoTrashProgram) const;
    QCoro::Task<Removal<quint64>> removeShellLine(QString path, int line, QString hash, QString stamp) const;
    QCoro::Task<Removal<quint64>> removeSystemShellLine(QString path, int line, QString hash, QString stamp) const;
    // Why the administrator batch did not run: "Cancelled" for a cancelled prompt.
    static RemovalError administratorFailure(const Failure& failure);
    QCoro::Task<Removal<quint64>> removeCronLine(int line, QString hash, QString stamp) const;
    QCoro::Task<Removal<quint64>> removeFile(QString path, QString hash) const;
    RemovalTarget targetFor(const QString& path, const ItemStatus& status) const;

    Deps m_deps;
    quint32 m_uid = 0;
    QStringList m_protectedFolders;
};
