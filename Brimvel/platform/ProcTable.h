#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The process table as the /proc file system shows it: the stand-in for the kernel's
// process records, the executable path of a pid, its argument buffer and the pipes on
// its standard input and output. Every read is a plain system call on the caller's
// thread; a process that vanishes between two reads is simply left out.
//
// Start times are microseconds since 1970. /proc gives a process's start in clock ticks
// since boot; the boot time ("btime" of /proc/stat) is read once when the table is made
// and kept, because the kernel recomputes it on every read from the current clock and
// the uptime, and a value that moves by a second between reads would give one process
// two identities.
class ProcTable {
public:
    // One row: what /proc/<pid>/stat says of a process.
    struct Entry {
        qint32 pid = 0;
        qint32 ppid = 0;
        qint32 pgid = 0;
        qint32 session = 0;
        quint64 startTime = 0;  // microseconds since 1970
        QString comm;           // the kernel's short command name (at most 15 bytes)

        bool isSessionLeader() const { return session == pid; }
        bool operator==(const Entry&) const = default;
    };

    // The fields of one /proc/<pid>/stat line that the table uses.
    struct StatFields {
        qint32 pid = 0;
        QString comm;
        char state = 0;
        qint32 ppid = 0;
        qint32 pgid = 0;
        qint32 session = 0;
        quint64 flags = 0;
        quint64 startTicks = 0;  // clock ticks since boot

        bool operator==(const StatFields&) const = default;
    };

    // A descriptor that holds one end of a pipe: /proc shows the pipe as "pipe:[inode]",
    // the same inode at both ends; which end the descriptor holds is its access mode.
    struct PipeLink {
        quint64 inode = 0;
        bool writeEnd = false;

        bool operator==(const PipeLink&) const = default;
    };
    struct StdioLinks {
        std::optional<PipeLink> in;   // descriptor 0
        std::optional<PipeLink> out;  // descriptor 1

        bool operator==(const StdioLinks&) const = default;
    };

    // The machine's own /proc, made once for the life of the application (one boot-time
    // read per run).
    static std::shared_ptr<const ProcTable> system();

    // A table over the /proc tree at `folder` (tests give a fake tree); reads its boot
    // time now. `ticksPerSecond` of 0 takes the system's clock-tick rate.
    explicit ProcTable(QString folder, qint64 ticksPerSecond = 0);

    // The processes whose /proc entry belongs to `uid` (their effective user), in the
    // order the folder lists them; kernel threads and processes that have already ended
    // (zombies) are left out. Absent when the folder or the boot time cannot be read.
    std::optional<QList<Entry>> entries(quint32 uid) const;

    // The executable's path (the "exe" link); empty when it cannot be read.
    QString executablePath(qint32 pid) const;

    // The raw argument buffer ("cmdline": every argument followed by a NUL); absent when
    // it cannot be read or is empty (a kernel thread, a process that has ended).
    std::optional<QByteArray> commandLine(qint32 pid) const;

    // The pipe ends on descriptors 0 and 1. A descriptor that is not open or is no pipe
    // gives an absent end; any other failure (the process is gone, may not be looked
    // at) makes the whole result absent.
    std::optional<StdioLinks> stdioPipes(qint32 pid) const;

    // The start time of the process that holds `pid` now; absent when there is none.
    std::optional<quint64> startTime(qint32 pid) const;
    // The row of the process that holds `pid` now (whoever its user); absent when there
    // is none, or it has ended.
    std::optional<Entry> entry(qint32 pid) const;

    // Parses one stat line; the command name sits between the first "(" and the last
    // ")", since it may itself hold spaces and parentheses.
    static std::optional<StatFields> parseStat(QByteArrayView line);
    // The "btime" seconds of a /proc/stat text.
    static std::optional<qint64> parseBootTime(QByteArrayView procStat);
    // The inode of a "pipe:[inode]" link target; absent for anything else.
    static std::optional<quint64> parsePipeLink(QByteArrayView target);
    // Whether an fdinfo text's "flags:" (octal) open the descriptor for writing only;
    // absent when it has none.
    static std::optional<bool> parseWriteOnly(QByteArrayView fdinfo);
    // Microseconds since 1970 of a start `ticks` after a boot at `bootSeconds`.
    static quint64 startMicros(qint64 bootSeconds, quint64 ticks, qint64 ticksPerSecond);

    // The kernel-thread flag of the stat flags (PF_KTHREAD).
    static constexpr quint64 kernelThreadFlag = 0x00200000;

private:
    QString m_folder;
    QByteArray m_folderBytes;
    std::optional<qint64> m_bootSeconds;
    qint64 m_ticksPerSecond = 100;
};
