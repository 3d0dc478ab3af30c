/*
 * Runs the folder watch against real changes in temporary folders, and the mount code against text
 * and lists made up in memory. Each stream test passes the stream a handler that adds its batches
 * to a Collected under a mutex, while waitFor() polls that record until a condition holds or the
 * time is up. The MountWatch test needs no waiting: its handlers are expected to have run by the
 * time start() or poll() returns.
 */
#include "platform/HotFolderStream.h"
#include "platform/MountTable.h"
#include "platform/MountWatch.h"

#include "support/FixtureFiles.h"
#include "support/QtPrinters.h"

#include "Waits.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// What the handler was told over all its calls: paths add up, lastID keeps the greatest value and
// lost stays true once set. The handler holds a reference to it, so each test declares it before
// the stream, which is then destroyed first.
struct Collected {
    std::mutex lock;
    QStringList paths;
    quint64 lastID = 0;
    bool lost = false;
    int batches = 0;
};

HotFolderStream::Handler collector(Collected& into)
{
    return [&into](const QStringList& paths, quint64 lastID, bool lost) {
        std::lock_guard guard(into.lock);
        into.paths.append(paths);
        into.lastID = std::max(into.lastID, lastID);
        into.lost = into.lost || lost;
        ++into.batches;
    };
}

// Polls every 20 ms for up to Waits::patient ms. The condition runs with the lock held, so it can
// read the fields directly but must not lock collected.lock again: std::mutex is not recursive.
bool waitFor(Collected& collected, const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < Waits::patient) {
        {
            // The guard's scope ends before the sleep; held across it, the lock would keep the
            // handler from recording what is waited for.
            std::lock_guard guard(collected.lock);
            if (condition())
                return true;
        }
        QThread::msleep(20);
    }
    return false;
}

TEST(HotFolderStreamTest, ReportsFilesAndNewFoldersBelowTheRootsWithGrowingIDs)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("deep/er")));
    Collected collected;
    const quint64 before = HotFolderStream::currentEventID();
    HotFolderStream stream({dir.path()}, std::nullopt, collector(collected));
    stream.start();
    // The changes below are meant to happen under a watch already in place.
    QThread::msleep(200);
    FixtureFiles::write(dir.filePath(QStringLiteral("deep/er/new.sh")), "#!/bin/sh\n");
    QDir().mkpath(dir.filePath(QStringLiteral("made")));
    ASSERT_TRUE(waitFor(collected, [&] { return collected.paths.contains(dir.filePath(QStringLiteral("made"))); }));
    // A file in the folder made after the start is seen too.
    FixtureFiles::write(dir.filePath(QStringLiteral("made/inside")), "x");
    ASSERT_TRUE(waitFor(collected, [&] { return collected.paths.contains(dir.filePath(QStringLiteral("made/inside"))); }));
    // The stream is still running, so the fields are read under the lock. As the last local
    // declared, the guard lets go before the stream is destroyed.
    std::lock_guard guard(collected.lock);
    EXPECT_TRUE(collected.paths.contains(dir.filePath(QStringLiteral("deep/er/new.sh"))));
    EXPECT_GT(collected.lastID, before);
    EXPECT_FALSE(collected.lost);
    // The root, deep, deep/er and made are the four folders; the last counts only if folders
    // created later are watched too.
    EXPECT_GE(stream.watchedFolders(), 4);
}

// The watch lists every folder below its roots to watch it; it only looks, so each keeps its
// access date (an application bundle's last use for the Apps room; a running Brimvel watches
// /tmp, where anything may lie). The dates are set long past, where the system would move
// them on at a listing; the tree lies outside /tmp, which other programs may list meanwhile.
// Before the mend every watched folder's date became the time of the watch's start.
TEST(HotFolderStreamTest, WatchingLeavesTheFoldersAccessDatesAsTheyWere)
{
    QTemporaryDir dir(QStringLiteral("/dev/shm/brimvel-test-XXXXXX"));
    if (!dir.isValid())
        GTEST_SKIP() << "no /dev/shm";
    const QStringList folders{dir.filePath(QStringLiteral("Old.app")), dir.filePath(QStringLiteral("Old.app/Contents"))};
    ASSERT_TRUE(FixtureFiles::write(folders.last() + QStringLiteral("/MacOS/Old"), "x"));
    // utimensat() takes the access time first and the modification time second. They differ, so
    // the check below cannot pass on the wrong one.
    const timespec times[2] = {{1'500'000'000, 0}, {1'400'000'000, 0}};
    for (const QString& folder : folders)
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, AT_SYMLINK_NOFOLLOW), 0);

    Collected collected;
    HotFolderStream stream({dir.path()}, std::nullopt, collector(collected));
    stream.start();
    // The folder below the two is watched once they were listed.
    ASSERT_TRUE(waitFor(collected, [&] { return stream.watchedFolders() >= 4; }));
    for (const QString& folder : folders) {
        struct stat info {};
        // lstat() reads the dates without listing the folder, so the check does not itself move
        // the date it looks at.
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_atim.tv_sec, 1'500'000'000) << folder.toStdString();
    }
}

TEST(HotFolderStreamTest, AResumedStreamReportsLostHistoryAndStopsCleanly)
{
    QTemporaryDir dir;
    Collected collected;
    const quint64 saved = HotFolderStream::currentEventID();
    // With a saved ID the stream is asked to go on from an earlier point. It must answer with lost
    // set and an ID above the saved one, though nothing has changed in the folder.
    HotFolderStream stream({dir.path()}, saved, collector(collected));
    stream.start();
    ASSERT_TRUE(waitFor(collected, [&] { return collected.lost; }));
    {
        // The lock is given back before stop(), so that a handler call under way could still
        // finish.
        std::lock_guard guard(collected.lock);
        EXPECT_GT(collected.lastID, saved);
    }
    stream.stop();
    // A second stop() must do no harm.
    stream.stop();
    // Read without the lock, on the rule that no handler call comes after stop(). The file written
    // next and the 700 ms wait put that rule to the test.
    const int batches = collected.batches;
    FixtureFiles::write(dir.filePath(QStringLiteral("after-stop")), "x");
    QThread::msleep(700);
    EXPECT_EQ(collected.batches, batches);
}

TEST(MountTableTest, ParsesMountPointsWithEscapes)
{
    // In C++ source \\040 is a backslash and three digits, as the mount table writes a space:
    // octal 040 is 32. The parser has to turn it back, or the mount point would name no real
    // folder.
    const QByteArray table =
        "36 35 98:0 / / rw,noatime master:1 - ext4 /dev/root rw\n"
        "40 36 8:17 / /media/me/My\\040Disk rw,nosuid shared:2 - vfat /dev/sdb1 rw\n"
        "41 36 0:50 / /mnt/share rw - nfs4 server:/export rw\n";
    const QList<MountTable::Mount> mounts = MountTable::parse(table);
    ASSERT_EQ(mounts.size(), 3);
    EXPECT_EQ(mounts[1].mountPoint, QStringLiteral("/media/me/My Disk"));
    EXPECT_EQ(mounts[1].fileSystemType, QStringLiteral("vfat"));
    EXPECT_EQ(MountTable::traitsOf(mounts[2]).isLocal, false);
    EXPECT_EQ(MountTable::traitsOf(mounts[0]).isLocal, true);
    EXPECT_FALSE(MountTable::read().isEmpty());
}

TEST(MountWatchTest, WhatIsMountedAtTheStartIsReportedFirstThenTheChanges)
{
    const auto mount = [](const char* point) { return MountTable::Mount{QString::fromLatin1(point), {}, {}}; };
    // The USB stick is listed twice, as when something is mounted over the same point again; it
    // must be reported once.
    QList<MountTable::Mount> table{mount("/"), mount("/media/me/USB"), mount("/media/me/USB")};
    QStringList events;
    MountWatch::Deps deps;
    // The table is captured by reference, so assigning to it below changes what the next poll()
    // reads.
    deps.read = [&] { return table; };
    // A minute is far longer than the test takes, so only start() and the explicit poll() calls
    // read the table.
    deps.intervalMs = 60'000;
    MountWatch watch([&](const QString& point) { events.append(u'+' + point); },
                     [&](const QString& point) { events.append(u'-' + point); }, deps);
    EXPECT_TRUE(events.isEmpty());

    watch.start();
    EXPECT_EQ(events, (QStringList{QStringLiteral("+/"), QStringLiteral("+/media/me/USB")}));

    events.clear();
    watch.poll();
    EXPECT_TRUE(events.isEmpty());

    table = {mount("/"), mount("/media/me/Camera")};
    watch.poll();
    // New mounts are told before those that went, and "/", present in both tables, is not told
    // again.
    EXPECT_EQ(events, (QStringList{QStringLiteral("+/media/me/Camera"), QStringLiteral("-/media/me/USB")}));
}

} // namespace
