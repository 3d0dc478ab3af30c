#include "platform/FreedesktopTrash.h"

#include "platform/FileSave.h"
#include "platform/PathBytes.h"
#include "platform/PathRoots.h"
#include "platform/PathText.h"
#include "platform/WriteFaults.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace FreedesktopTrash {

namespace {

constexpr int kMaxNameAttempts = 10'000;
constexpr qsizetype kMaxNameBytes = NAME_MAX;
// How much of a name's stem a cut keeps before it cuts the extension.
constexpr qsizetype kMinStemBytes = 64;
constexpr char kInfoSuffix[] = ".trashinfo";

// A path's own bytes: a text made by PathBytes (a home whose name is not UTF-8) names its
// folder, and any other text is its UTF-8, as Qt's file names are.
QByteArray encoded(const QString& path)
{
    return PathBytes::bytes(path);
}

int lstatPath(const QByteArray& path, struct stat& info)
{
    return ::lstat(path.constData(), &info) == 0 ? 0 : errno;
}

// A folder at path that is a real folder (not a link) owned by the user, made with
// mode 0700 when missing. Returns 0 or the errno value.
int ensurePrivateFolder(const QByteArray& path, quint32 userID)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat info {};
    if (const int error = lstatPath(path, info))
        return error;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    if (quint32(info.st_uid) != userID)
        return EPERM;
    return 0;
}

// The trash folder with its "files" and "info" folders ready.
int prepareTrash(const QByteArray& trash, quint32 userID)
{
    for (const QByteArray& folder : {trash, trash + "/files", trash + "/info"}) {
        if (const int error = ensurePrivateFolder(folder, userID))
            return error;
    }
    return 0;
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// The top folder of the device holding `folder`: the highest folder above it, itself
// included, on the same device. On the folder's own bytes, so that a name on the way
// that is not valid UTF-8 is looked up as itself.
QByteArray topFolderOf(const QByteArray& folder, quint64 device)
{
    QByteArray top = folder;
    while (top != "/") {
        const QByteArray parent = parentOf(top);
        struct stat info {};
        if (lstatPath(parent, info) != 0 || quint64(info.st_dev) != device)
            break;
        top = parent;
    }
    return top;
}

// The top-folder trash of topFolderTrash(), on bytes.
std::optional<QByteArray> topFolderTrashAt(const QByteArray& topDir, quint32 userID)
{
    const QByteArray base = topDir == "/" ? QByteArray() : topDir;
    const QByteArray shared = base + "/.Trash";
    struct stat info {};
    if (lstatPath(shared, info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) {
        const QByteArray own = shared + '/' + QByteArray::number(userID);
        if (prepareTrash(own, userID) == 0)
            return own;
    }
    const QByteArray own = base + "/.Trash-" + QByteArray::number(userID);
    if (prepareTrash(own, userID) == 0)
        return own;
    return std::nullopt;
}

// Drops the last character of the bytes: a whole UTF-8 sequence, or one byte that is no
// part of a valid one (a name that is not UTF-8 is cut byte by byte).
void chopCharacter(QByteArray& text)
{
    const qsizetype end = text.size();
    qsizetype start = end - 1;
    while (start > 0 && end - start < 4 && (uchar(text.at(start)) & 0xC0) == 0x80)
        --start;
    const uchar lead = uchar(text.at(start));
    const qsizetype length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const bool whole = length == end - start && (length > 1 || lead < 0x80);
    text.truncate(whole ? start : end - 1);
}

// The name in the trash for attempt n: "name", then "name.2.ext", "name.3.ext"…, cut
// short where needed so that the info file's name stays within NAME_MAX bytes. The stem
// is cut first, but keeps its first kMinStemBytes (all of it when shorter) while the
// extension can give way: a name is never cut to its extension alone, which would leave
// only ".ext…" and hide it in the Trash. Works on the name's bytes, cutting only between
// UTF-8 sequences, so a name that is not valid UTF-8 keeps its own bytes.
QByteArray candidateName(const QByteArray& name, int attempt)
{
    QByteArray stem = name;
    QByteArray extension;
    const qsizetype dot = name.lastIndexOf('.');
    if (dot > 0) {
        stem = name.left(dot);
        extension = name.mid(dot);
    }
    const QByteArray counter = attempt == 1 ? QByteArray() : '.' + QByteArray::number(attempt);
    const qsizetype room = kMaxNameBytes - qsizetype(sizeof kInfoSuffix - 1) - counter.size();
    const qsizetype keptStem = std::min(stem.size(), kMinStemBytes);
    while (stem.size() + extension.size() > room && stem.size() > keptStem)
        chopCharacter(stem);
    while (stem.size() + extension.size() > room && !extension.isEmpty())
        chopCharacter(extension);
    while (stem.size() + extension.size() > room && !stem.isEmpty())
        chopCharacter(stem);
    return stem + counter + extension;
}

// Where the search for a free name in a trash starts: after the attempts this process
// found taken for the same name before, so that many items of one name (every cache
// folder has its "data_0") do not each try every name taken so far. Only a hint: each
// name is still taken with O_EXCL, and a forgotten hint only costs the longer search.
class NameHints {
public:
    static NameHints& shared()
    {
        static NameHints hints;
        return hints;
    }

    int firstAttempt(const QByteArray& key)
    {
        std::lock_guard guard(m_mutex);
        return m_next.value(key, 1);
    }

    void taken(const QByteArray& key, int attempt)
    {
        std::lock_guard guard(m_mutex);
        if (m_next.size() >= kMaxHints)
            m_next.clear();
        m_next.insert(key, attempt + 1);
    }

private:
    static constexpr qsizetype kMaxHints = 65'536;
    std::mutex m_mutex;
    QHash<QByteArray, int> m_next;
};

// The line that marks an info file as written by this program's own move, which moves
// its item right after. Other readers of the Trash ignore a key they do not know (the
// Trash's standard says they must); it stands between the two keys of the standard, so a
// reader that wants "Path=" on the second line and "DeletionDate=" on the last finds them.
constexpr char kOwnMark[] = "X-Brimvel-Move=1\n";
// The key under which a move records the bytes this program's records count as lying in
// the Trash for the item, on a line of its own after the mark.
constexpr char kTrashedKey[] = "X-Brimvel-Trashed-Bytes=";
// How old an info file of ours without its item must be before it counts as left by a
// move that was killed: a live move takes its item in right after writing it.
constexpr std::chrono::minutes kOrphanAge{5};

// Removes the info files of this program's own moves whose item never arrived in the
// trash's "files" folder (the move was killed in between), once they are older than
// kOrphanAge, and so the empty ones without an item: a move killed between creating its
// info file and its one write leaves it empty, and an empty info file tells nothing of
// any item, whoever made it (a writer that is not killed fills it at once). Written info
// files of other programs (no mark) are never touched: they write the info file before
// they move the item, and may be slow. A move of this program holds its info file's lock
// from its creation until the item is in place, however long it stands still (a stopped
// process, a clock set forward): an info file is removed only under its lock, and only
// when its item is still missing then, so the one of a move under way always stays.
// Where the file system has no locks, none is removed. Looked at once per kOrphanAge per
// trash and process, so that a clean of many items does not list the trash each time.
void removeOwnOrphans(const QByteArray& trash)
{
    static std::mutex mutex;
    static QHash<QByteArray, std::chrono::steady_clock::time_point> lastLook;
    {
        const std::lock_guard guard(mutex);
        const auto now = std::chrono::steady_clock::now();
        const auto last = lastLook.constFind(trash);
        if (last != lastLook.constEnd() && now - *last < kOrphanAge)
            return;
        lastLook.insert(trash, now);
    }
    // The names in "files", read once (names alone, no look-up of each), so that a trash of
    // many items costs two listings.
    QSet<QByteArray> items;
    if (DIR* files = ::opendir((trash + "/files").constData())) {
        while (const dirent* entry = ::readdir(files))
            items.insert(QByteArray(entry->d_name));
        ::closedir(files);
    } else {
        return;
    }
    const QByteArray infoFolder = trash + "/info";
    DIR* listing = ::opendir(infoFolder.constData());
    if (!listing)
        return;
    const int folder = ::dirfd(listing);
    const uid_t user = ::geteuid();
    const time_t oldest = ::time(nullptr) - time_t(std::chrono::seconds(kOrphanAge).count());
    const qsizetype suffix = qsizetype(sizeof kInfoSuffix - 1);
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name.size() <= suffix || !name.endsWith(kInfoSuffix) || items.contains(name.chopped(suffix)))
            continue;
        const int fd = ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat info {};
        char text[4096];
        const bool candidate = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == user
                               && info.st_nlink == 1 && info.st_mtime < oldest && info.st_size < qint64(sizeof text);
        const ssize_t got = candidate ? ::pread(fd, text, sizeof text, 0) : -1;
        const bool ours = got == 0 || (got > 0 && QByteArrayView(text, got).contains(QByteArray("\n") + kOwnMark));
        // No move holds it; then its item is looked for once more: it may have arrived
        // since the listing, right before its move let go.
        struct stat item {};
        struct stat named {};
        const QByteArray files = trash + "/files/" + name.chopped(suffix);
        if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(files.constData(), &item) != 0 && errno == ENOENT
            && ::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == info.st_ino
            && named.st_dev == info.st_dev)
            ::unlinkat(folder, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(listing);
}

// Writes the info file at `infoPath`, created only while the name is free (EEXIST when it
// is taken), and holds its lock until the move that wrote it keeps it (its item is in
// place) or removes it; dropped, it is removed. A close that reports an error fails it,
// and so does a short write.
Fallible<FileSave::SideFile> writeInfoFile(const QByteArray& infoPath, const QByteArray& text)
{
    WriteFaults::step("create info");
    Fallible<FileSave::SideFile> made = FileSave::SideFile::create(infoPath, 0600);
    if (!made)
        return made;
    FileSave::SideFile& file = made.value();
    WriteFaults::step("write info");
    const bool written = FileSave::writeAll(file.fd(), text);
    const int error = errno;
    const Fallible<> closed = file.closeWriting();
    if (!written)
        return Failure::fromErrno(error);
    if (!closed)
        return closed.error();
    return made;
}

bool onReadOnlyVolume(const QByteArray& folder)
{
    struct statvfs volume {};
    return ::statvfs(folder.constData(), &volume) == 0 && (volume.f_flag & ST_RDONLY);
}

} // namespace

Locations Locations::current()
{
    return Locations{PathRoots::fromEnvironment().dataHome() + QStringLiteral("/Trash"), quint32(::getuid())};
}

QByteArray trashInfo(const QString& path, const QDateTime& deletedAt)
{
    return trashInfo(encoded(path), deletedAt);
}

QByteArray trashInfo(const QByteArray& path, const QDateTime& deletedAt)
{
    // The name's own bytes, each one encoded by itself: a byte that is not part of valid
    // UTF-8 stays that byte, so a restore from the Trash finds the item's own name.
    return QByteArrayLiteral("[Trash Info]\nPath=") + path.toPercentEncoding("/")
           + QByteArrayLiteral("\nDeletionDate=")
           + deletedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
}

std::optional<QString> topFolderTrash(const QString& topDir, quint32 userID)
{
    const std::optional<QByteArray> trash = topFolderTrashAt(encoded(topDir), userID);
    if (!trash)
        return std::nullopt;
    return PathBytes::text(*trash);
}

quint64 trashedBytesIn(QByteArrayView infoText)
{
    const QByteArray key = QByteArray("\n") + kTrashedKey;
    const qsizetype at = infoText.indexOf(key);
    if (at < 0)
        return 0;
    const qsizetype start = at + key.size();
    const qsizetype end = infoText.indexOf('\n', start);
    const QByteArrayView digits = infoText.sliced(start, (end < 0 ? infoText.size() : end) - start);
    if (digits.isEmpty() || digits.size() > 20
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    bool ok = false;
    const quint64 bytes = digits.toULongLong(&ok);
    return ok ? bytes : 0;
}

Fallible<QString> moveToTrash(const QString& path, const Locations& locations)
{
    if (path.isEmpty())
        return Failure::fromErrno(ENOENT);
    const QString absolute =
        PathText::withoutTrailingSlashes(path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path);
    const QString name = PathText::lastComponent(absolute).toString();
    if (absolute == u"/" || name == u"." || name == u"..")
        return Failure::fromErrno(EINVAL);

    const QByteArray bytes = encoded(absolute);
    struct stat item {};
    if (const int error = lstatPath(bytes, item))
        return Failure::fromErrno(error);
    Fallible<QByteArray> moved = moveEntryToTrash(AT_FDCWD, bytes, bytes, quint64(item.st_dev), locations);
    if (!moved)
        return moved.error();
    return PathBytes::text(moved.value());
}

Fallible<QByteArray> moveEntryToTrash(int parentFolder, const QByteArray& entry, const QByteArray& absolute,
                                      quint64 device, const Locations& locations, quint64 trashedBytes)
{
    const qsizetype slash = absolute.lastIndexOf('/');
    const QByteArray name = absolute.mid(slash + 1);
    const QByteArray folder = slash <= 0 ? QByteArray("/") : absolute.left(slash);
    if (name.isEmpty() || name == "." || name == ".." || entry.isEmpty())
        return Failure::fromErrno(EINVAL);

    // The home trash is made on first use, as the freedesktop.org Trash standard asks. An item on
    // its device goes there or nowhere: a home trash that cannot be used is an error,
    // never a reason to put the item somewhere else.
    static_cast<void>(FileSave::makeFolders(parentOf(locations.homeTrash)));
    const QByteArray homeTrash = encoded(locations.homeTrash);
    const int homeError = prepareTrash(homeTrash, locations.userID);
    struct stat home {};
    const int homeLookup = lstatPath(homeError == 0 ? homeTrash : parentOf(homeTrash), home);
    QByteArray trashBytes;
    QByteArray recordedPath = absolute;
    if (homeLookup == 0 && quint64(home.st_dev) == device) {
        if (homeError != 0)
            return Failure::fromErrno(homeError);
        trashBytes = homeTrash;
    } else {
        struct stat parent {};
        if (const int error = lstatPath(folder, parent))
            return Failure::fromErrno(error);
        if (quint64(parent.st_dev) != device)  // the item is itself a mount point
            return Failure::fromErrno(EBUSY);
        if (onReadOnlyVolume(folder))
            return Failure::fromErrno(EROFS);
        const QByteArray top = topFolderOf(folder, device);
        const std::optional<QByteArray> topTrash = topFolderTrashAt(top, locations.userID);
        if (!topTrash)
            return Failure::fromErrno(EXDEV);
        trashBytes = *topTrash;
        recordedPath = top == "/" ? absolute.mid(1) : absolute.mid(top.size() + 1);
    }

    removeOwnOrphans(trashBytes);
    QByteArray info = trashInfo(recordedPath, QDateTime::currentDateTime());
    QByteArray mark = kOwnMark;
    if (trashedBytes > 0)
        mark += kTrashedKey + QByteArray::number(trashedBytes) + '\n';
    info.insert(info.indexOf("\nDeletionDate=") + 1, mark);
    const QByteArray hintKey = trashBytes + '/' + name;
    const int first = NameHints::shared().firstAttempt(hintKey);
    for (int tried = 0, attempt = first; tried < kMaxNameAttempts; ++tried, attempt = attempt % kMaxNameAttempts + 1) {
        const QByteArray candidate = candidateName(name, attempt);
        const QByteArray infoPath = trashBytes + "/info/" + candidate + kInfoSuffix;
        const QByteArray target = trashBytes + "/files/" + candidate;
        Fallible<FileSave::SideFile> written = writeInfoFile(infoPath, info);
        if (!written && written.error().code == EEXIST)
            continue;
        if (!written)
            return written.error();
        // Never over an item that appeared at the target in the meantime.
        WriteFaults::step("move");
        const int error = FileSave::renameNoReplace(parentFolder, entry, target);
        if (error == 0) {
            written.value().keep();
            NameHints::shared().taken(hintKey, attempt);
            return target;
        }
        written.value().remove();
        if (error != EEXIST)  // an orphan in "files" without an info file: try the next name
            return Failure::fromErrno(error == EXDEV && onReadOnlyVolume(folder) ? EROFS : error);
    }
    return Failure::fromErrno(EEXIST);
}

} // namespace FreedesktopTrash
