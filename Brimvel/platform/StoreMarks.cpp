#include "platform/StoreMarks.h"

#include "platform/FileSave.h"
#include "platform/PathBytes.h"
#include "platform/ProcTable.h"
#include "platform/WriteFaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("StoreMarks", text);
}

// The largest mark read: a line of changes for each quit that lost some (the one mark of
// the version before holds one for each such quit since it was last read).
constexpr qint64 maxMarkBytes = 1 << 20;
// How often the one mark of the version before is opened again at its name when a start of
// that version took it (or one of its quits made it anew) while it was opened.
constexpr int markTries = 3;
// A mark still under its temporary name whose quit cannot be told over by its process (a
// quit of another machine or pid namespace, or of the version before, whose names say only
// the process's number) is read once it was last written this long ago: a quit marks within
// its budget, and its process ends then. A time as far ahead of the clock was written before
// the clock was set back, by a quit long over too.
constexpr std::chrono::seconds markLeftBehind{60};
constexpr QByteArrayView temporarySuffix = ".tmp";

QByteArray hex(quint64 number)
{
    return QByteArray::number(number, 16);
}

// What /proc says of the process of number `pid` now: whether one runs, whether it has
// ended (a zombie its parent has not reaped yet), and its start (clock ticks since the boot);
// nothing where /proc cannot tell.
struct ProcessSeen {
    bool runs = false;
    quint64 started = 0;
};

std::optional<ProcessSeen> processNow(qint64 pid)
{
    const StoreRead read = StoreFiles::read(QStringLiteral("/proc/%1/stat").arg(pid), 4096);
    return read.answer([](FileMissing) -> std::optional<ProcessSeen> { return ProcessSeen{}; },
                       [](const FileBytes& file) -> std::optional<ProcessSeen> {
                           const std::optional<ProcTable::StatFields> fields = ProcTable::parseStat(file.bytes);
                           if (!fields)
                               return std::nullopt;
                           const bool ended = fields->state == 'Z' || fields->state == 'X' || fields->state == 'x';
                           return ProcessSeen{!ended, fields->startTicks};
                       },
                       [](const FileUnreadable&) -> std::optional<ProcessSeen> { return std::nullopt; });
}

// Where a process's number means one process: this boot of the kernel and the pid namespace
// this process runs in, hashed (FNV-1a); 0 where either cannot be read, and no mark is then
// judged by its process.
quint64 processPlace()
{
    static const quint64 place = [] {
        const std::optional<QByteArray> boot =
            StoreFiles::read(QStringLiteral("/proc/sys/kernel/random/boot_id"), 4096)
                .answer([](FileMissing) { return std::optional<QByteArray>(); },
                        [](const FileBytes& file) { return std::optional<QByteArray>(file.bytes.trimmed()); },
                        [](const FileUnreadable&) { return std::optional<QByteArray>(); });
        char namespaceLink[128];
        const ssize_t length = ::readlink("/proc/self/ns/pid", namespaceLink, sizeof namespaceLink);
        if (!boot || boot->isEmpty() || length <= 0)
            return quint64(0);
        quint64 hash = 14695981039346656037ull;
        for (const char c : *boot + '\n' + QByteArray(namespaceLink, qsizetype(length))) {
            hash ^= quint8(c);
            hash *= 1099511628211ull;
        }
        return std::max<quint64>(hash, 1);
    }();
    return place;
}

// A name for this quit's mark that no other quit gives: the process, the time and a random
// number; then, where /proc tells them, the process's start and where its number means it,
// by which a start tells that the quit is over.
QByteArray ownPart()
{
    const qint64 pid = ::getpid();
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    QByteArray part = hex(quint64(pid)) + '-' + hex(quint64(now.count())) + '-'
                      + hex(QRandomGenerator::system()->generate64());
    const std::optional<ProcessSeen> self = processNow(pid);
    if (const quint64 place = processPlace(); place != 0 && self && self->runs)
        part += '-' + hex(self->started) + '-' + hex(place);
    return part;
}

// A mark's name in the marks' folder: the quit's own part (digits, "a" to "f" and "-"); a
// temporary one adds ".tmp".
bool isOwnPart(QByteArrayView part)
{
    return !part.isEmpty() && std::all_of(part.begin(), part.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
    });
}

// Whether the quit that writes the temporary mark `part` (its own part), last written at
// `written`, is over, so that what it wrote is all it ever writes there. Its process, which
// the name names, no longer runs, or another process carries its number since (another
// start), judged where that number means the same process as here; otherwise (the name does
// not say, the place is another's, /proc cannot tell, or its process still runs, stuck
// past its budget) by the time it was last written.
bool quitOver(QByteArrayView part, std::chrono::system_clock::time_point written,
              std::chrono::system_clock::time_point now)
{
    const QList<QByteArray> fields = part.toByteArray().split('-');
    if (fields.size() == 5) {
        bool pidRead = false;
        bool startRead = false;
        bool placeRead = false;
        const qint64 pid = fields.at(0).toLongLong(&pidRead, 16);
        const quint64 started = fields.at(3).toULongLong(&startRead, 16);
        const quint64 place = fields.at(4).toULongLong(&placeRead, 16);
        if (pidRead && startRead && placeRead && pid > 0 && place != 0 && place == processPlace()) {
            if (const std::optional<ProcessSeen> process = processNow(pid);
                process && (!process->runs || process->started != started))
                return true;
        }
    }
    return now - written >= markLeftBehind || written - now >= markLeftBehind;
}

// The marks in the marks' folder, by name: those in place, and for a start's taking those
// still under a temporary name whose quit is over (and, apart, the temporary names of marks
// that are in place too: a quit whose rename the disk refused wrote its mark anew under its
// name, and they go with it); whether the folder is there; an error of the listing's.
struct MarkNames {
    QList<QByteArray> names;
    QList<QByteArray> doubles;
    bool folder = false;
    int error = 0;
};

MarkNames markNames(const QByteArray& folder, bool forTaking)
{
    MarkNames found;
    // One look when there is none, as a start nearly always finds it.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        found.error = errno;
        return found;
    }
    DIR* const listing = ::fdopendir(fd);
    if (!listing) {
        found.error = errno;
        ::close(fd);
        return found;
    }
    found.folder = true;
    QList<QByteArray> temporaries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            found.error = errno;
            break;
        }
        const QByteArrayView name(entry->d_name);
        if (isOwnPart(name))
            found.names.append(name.toByteArray());
        else if (name.endsWith(temporarySuffix) && isOwnPart(name.chopped(temporarySuffix.size())))
            temporaries.append(name.toByteArray());
    }
    if (!forTaking) {
        ::closedir(listing);
        return found;
    }
    const QSet<QByteArray> inPlace(found.names.cbegin(), found.names.cend());
    QList<QByteArray> over;
    const auto now = std::chrono::system_clock::now();
    for (const QByteArray& name : std::as_const(temporaries)) {
        const QByteArrayView part = QByteArrayView(name).chopped(temporarySuffix.size());
        if (inPlace.contains(part.toByteArray())) {
            found.doubles.append(name);
            continue;
        }
        struct stat info {};
        if (::fstatat(fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const auto written = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        if (quitOver(part, written, now))
            over.append(name);
    }
    ::closedir(listing);
    found.names.append(over);
    return found;
}

enum class MarkHold { held, busy, gone };

// Takes the lock of the version before on its mark open at `fd`, without waiting: held (or
// the file system has no locks, and the caller goes on without), busy (a quit of that
// version holds it), or gone (what is open is no longer the file at the mark's name: a
// start took it, or set it aside, meanwhile).
MarkHold holdMark(int fd, const QByteArray& name)
{
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno == EWOULDBLOCK)
        return MarkHold::busy;
    struct stat open {};
    struct stat named {};
    if (::fstat(fd, &open) != 0 || open.st_nlink == 0 || ::lstat(name.constData(), &named) != 0
        || open.st_dev != named.st_dev || open.st_ino != named.st_ino)
        return MarkHold::gone;
    return MarkHold::held;
}

// A mark's lines, each the changes of one quit; a mark without lines (a full disk took
// none) still tells of a loss: when the file came to be. So does a line cut short, which
// names none of its changes.
QList<LostAtQuit> lostIn(const FileBytes& file, const QString& what, const QString& path)
{
    QList<LostAtQuit> lost;
    const QDateTime made = QDateTime::fromMSecsSinceEpoch(file.identity.stamp / 1'000'000, QTimeZone::utc());
    for (const QByteArray& line : file.bytes.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const QDateTime at = QDateTime::fromString(object.value(QLatin1String("at")).toString(), Qt::ISODate);
        const QJsonValue changes = object.value(QLatin1String("changes"));
        lost.append(LostAtQuit{what, path, at.isValid() ? at : made, changes.toArray(), !changes.isArray()});
    }
    if (lost.isEmpty())
        lost.append(LostAtQuit{what, path, made, {}, true});
    return lost;
}

// What a reading of the mark at `mark` (its bytes taken, or read anew from `read`) adds to
// `taken`: its changes, once the mark is removed; something that can be no mark set aside
// (a mark too large to read still tells of a loss). Whether it was taken; why it could not
// be read now (it stays).
struct MarkTaken {
    bool taken = false;
    std::optional<QString> unreadNow;
};

MarkTaken takeMark(const StoreRead& read, const QString& mark, const QString& what, const QString& path,
                   StoreMarks::Taken& taken)
{
    return read.answer(
        [](FileMissing) { return MarkTaken{}; },
        [&](const FileBytes& file) {
            WriteFaults::step("take mark");
            StoreFiles::remove(mark);
            taken.lost.append(lostIn(file, what, path));
            return MarkTaken{true, std::nullopt};
        },
        [&](const FileUnreadable& unread) {
            if (!unread.unusable())
                return MarkTaken{false, unread.why};
            if (unread.cause == FileUnreadable::Cause::notRegular) {
                if (const std::optional<QString> aside = StoreFiles::clearSideName(mark))
                    taken.keptAs.append(std::pair(mark, *aside));
                return MarkTaken{true, std::nullopt};
            }
            if (const Fallible<QString> aside = StoreFiles::setAside(mark, StoreFiles::asideStem(mark)))
                taken.keptAs.append(std::pair(mark, aside.value()));
            taken.lost.append(LostAtQuit{what, path, std::nullopt, {}, true});
            return MarkTaken{true, std::nullopt};
        });
}

// The one mark of the version before, read whole and removed under its lock, as that
// version's quits add to it under the same lock.
MarkTaken takeMarkBefore(const QString& path, const QString& what, StoreMarks::Taken& taken)
{
    const QString mark = StoreMarks::oneFileMark(path);
    const QByteArray name = PathBytes::bytes(mark);
    for (int tries = 0; tries < markTries; ++tries) {
        int fd = -1;
        do {
            fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR)
                return MarkTaken{};
            // A link, a socket or whatever else no open reads is no mark that version made.
            const bool notRegular = error == ELOOP || StoreFiles::inTheWay(mark).has_value();
            return takeMark(notRegular ? StoreRead(FileUnreadable{FileUnreadable::Cause::notRegular, QString()})
                                       : StoreRead(FileUnreadable{FileUnreadable::Cause::now,
                                                                  Failure::fromErrno(error).localizedDescription}),
                            mark, what, path, taken);
        }
        const MarkHold hold = holdMark(fd, name);
        if (hold == MarkHold::busy) {
            ::close(fd);
            return MarkTaken{false, tr("another copy of Brimvel is adding to it")};
        }
        if (hold == MarkHold::gone) {
            ::close(fd);
            continue;
        }
        const MarkTaken read = takeMark(StoreFiles::readOpen(fd, maxMarkBytes), mark, what, path, taken);
        ::close(fd);
        return read;
    }
    return MarkTaken{false, tr("it changed while it was read")};
}

// The file `name` made new and written whole: whether all of it is there.
bool writeNew(const QByteArray& name, const QByteArray& bytes)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                          0600);
    if (fd < 0)
        return false;
    const bool written = FileSave::writeAll(fd, bytes);
    ::close(fd);
    if (!written)
        ::unlink(name.constData());
    return written;
}

// The mark where the marks' folder cannot be made: the one mark of the version before,
// made new by this quit alone (never added to one that is there: a mark there already says
// that changes were lost), and held under that version's lock while its line is written, so
// that a start that opens it meanwhile leaves it for its retry. A full disk takes the name
// but not the line: the start then says that changes it couldn't name were lost.
void markBeside(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = PathBytes::bytes(StoreMarks::oneFileMark(path));
    const int fd = ::open(name.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return;
    if (holdMark(fd, name) == MarkHold::held)
        FileSave::writeAll(fd, bytes);
    ::close(fd);
}

} // namespace

namespace StoreMarks {

QString oneFileMark(const QString& path)
{
    return path + QStringLiteral(".unsaved");
}

QString folder(const QString& path)
{
    return path + QStringLiteral(".unsaved.d");
}

QStringList inPlace(const QString& path)
{
    QStringList marks;
    if (QFileInfo(oneFileMark(path)).exists() || QFileInfo(oneFileMark(path)).isSymLink())
        marks.append(oneFileMark(path));
    const QByteArray folderName = PathBytes::bytes(folder(path));
    for (const QByteArray& name : markNames(folderName, false).names)
        marks.append(PathBytes::text(folderName + '/' + name));
    return marks;
}

void leave(const QString& path, const QString& what, const QJsonArray& changes)
{
    const QString marks = folder(path);
    const QByteArray folderName = PathBytes::bytes(marks);
    const QJsonObject line{{QLatin1String("at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                           {QLatin1String("what"), what},
                           {QLatin1String("changes"), changes}};
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    // A name of its own, made new where something stands there already (it never does but
    // by chance); written whole, then renamed into place, where a start reads it whole or
    // not at all. Never opened to wait on whatever is there, and not synced: a disk that
    // stopped syncing still takes it. A full disk still takes the file itself, which says
    // that something was lost. The folder is made where it is missing (a start that took
    // every mark removes it), and what stands at its name that is no folder is set aside.
    // A disk that has no room for a new folder (a full ext4 disk wants a block for each)
    // may still take a new name in the store's own folder: the mark then goes beside the
    // file, as the version before made it.
    for (int tries = 0; tries < markTries; ++tries) {
        if (::mkdir(folderName.constData(), 0700) != 0) {
            if (errno != EEXIST) {
                markBeside(path, bytes);
                return;
            }
            struct stat info {};
            if (::lstat(folderName.constData(), &info) == 0 && !S_ISDIR(info.st_mode)) {
                if (!StoreFiles::setAside(marks, StoreFiles::asideStem(marks)))
                    return;
                continue;
            }
        }
        const QByteArray mark = folderName + '/' + ownPart();
        const QByteArray staged = mark + temporarySuffix.toByteArray();
        const int fd = ::open(staged.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0) {
            // Made anew where a start removed the folder meanwhile.
            if (errno == ENOSPC || errno == EDQUOT) {
                markBeside(path, bytes);
                return;
            }
            if (errno != EEXIST && errno != EINTR && errno != ENOENT)
                return;
            continue;
        }
        // A write that never ends (a disk that stopped answering) leaves what it wrote under
        // the temporary name, which the next start reads once this quit is over.
        FileSave::writeAll(fd, bytes);
        ::close(fd);
        // A rename the disk refuses (an input-output error on a network home) leaves the
        // mark under a name that is read all the same: written anew under its name in
        // place, the temporary one then removed (a start that finds both takes the one in
        // place); where neither can be, the temporary one stays.
        if (::rename(staged.constData(), mark.constData()) != 0 && writeNew(mark, bytes))
            ::unlink(staged.constData());
        return;
    }
}

ReadAnswer<Taken> take(const QString& path, const QString& what)
{
    Taken taken;
    bool any = false;
    std::optional<QString> unreadNow;
    const auto add = [&](const MarkTaken& one) {
        any = any || one.taken;
        if (one.unreadNow && !unreadNow)
            unreadNow = one.unreadNow;
    };
    add(takeMarkBefore(path, what, taken));
    // Each quit's own mark, as the folder is listed now: one that appears meanwhile is
    // left for the next reading.
    const QString marks = folder(path);
    const QByteArray folderName = PathBytes::bytes(marks);
    const MarkNames names = markNames(folderName, true);
    QSet<QByteArray> read;
    for (const QByteArray& name : names.names) {
        const QString mark = PathBytes::text(folderName + '/' + name);
        const MarkTaken one = takeMark(StoreFiles::read(mark, maxMarkBytes), mark, what, path, taken);
        if (one.taken)
            read.insert(name);
        add(one);
    }
    // What a quit left under its temporary name beside the mark it wrote anew goes with it.
    for (const QByteArray& name : names.doubles) {
        if (read.contains(name.chopped(temporarySuffix.size())))
            StoreFiles::remove(PathBytes::text(folderName + '/' + name));
    }
    if (names.folder) {
        // Gone once empty; a mark that came meanwhile keeps it.
        ::rmdir(folderName.constData());
    } else if (names.error == ENOTDIR || names.error == ELOOP) {
        // Something that is no folder of marks.
        if (const Fallible<QString> aside = StoreFiles::setAside(marks, StoreFiles::asideStem(marks))) {
            taken.keptAs.append(std::pair(marks, aside.value()));
            any = true;
        }
    } else if (names.error != 0 && names.error != ENOENT && !unreadNow) {
        unreadNow = Failure::fromErrno(names.error).localizedDescription;
    }
    if (names.folder && names.error != 0 && !unreadNow)
        unreadNow = Failure::fromErrno(names.error).localizedDescription;
    if (!any) {
        if (unreadNow)
            return FileUnreadable{FileUnreadable::Cause::now, *unreadNow};
        return FileMissing{};
    }
    std::stable_sort(taken.lost.begin(), taken.lost.end(), [](const LostAtQuit& a, const LostAtQuit& b) {
        return a.at.value_or(QDateTime()) < b.at.value_or(QDateTime());
    });
    taken.unreadNow = unreadNow;
    return taken;
}

QByteArray ownName()
{
    return ownPart();
}

bool writerOver(QByteArrayView name, std::chrono::system_clock::time_point written)
{
    return isOwnPart(name) && quitOver(name, written, std::chrono::system_clock::now());
}

} // namespace StoreMarks
