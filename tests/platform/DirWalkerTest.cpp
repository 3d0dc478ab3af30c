#include "platform/DirWalker.h"

#include "FixtureFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <ostream>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using DirWalker::Action;
using DirWalker::Entry;
using DirWalker::Type;

// root/
//   a.txt (5,000 bytes)          empty/
//   sub/b.bin (10,000 bytes)     sub/deeper/c (1 byte)
//   hard1 and sub/hard2: one file of 20,000 bytes under two names
//   link-to-sub -> sub           link-out -> ../outside (200,000 bytes that must not count)
//   pipe (a FIFO)
class DirWalkerTree : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path() + QStringLiteral("/root");
        outside = m_dir.path() + QStringLiteral("/outside");
        ASSERT_TRUE(FixtureFiles::write(root + QStringLiteral("/a.txt"), 5'000));
        ASSERT_TRUE(FixtureFiles::write(root + QStringLiteral("/sub/b.bin"), 10'000));
        ASSERT_TRUE(FixtureFiles::write(root + QStringLiteral("/sub/deeper/c"), 1));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/empty")));
        ASSERT_TRUE(FixtureFiles::write(outside + QStringLiteral("/big"), 200'000));
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/link-to-sub")));
        ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/link-out")));
        ASSERT_TRUE(FixtureFiles::write(root + QStringLiteral("/hard1"), 20'000));
        ASSERT_TRUE(FixtureFiles::makeHardLink(root + QStringLiteral("/hard1"), root + QStringLiteral("/sub/hard2")));
        ASSERT_TRUE(FixtureFiles::makeFifo(root + QStringLiteral("/pipe")));
    }

    QString relative(const QString& path) const { return path.mid(root.size()); }

    // Every entry of a walk by its path relative to the root ("" for the root), and the
    // order in which they came.
    struct Collected {
        QHash<QString, Entry> entries;
        QStringList order;
        QList<DirWalker::FolderError> errors;
        DirWalker::Summary summary;
    };

    Collected collect(const DirWalker::Options& options, const QString& from = {},
                      std::function<Action(const Entry&)> decide = {})
    {
        Collected out;
        std::mutex mutex;
        out.summary = DirWalker::walk(
            from.isEmpty() ? root : from,
            [&](const Entry& entry) {
                {
                    std::lock_guard guard(mutex);
                    out.entries.insert(relative(entry.path), entry);
                    out.order.append(relative(entry.path));
                }
                return decide ? decide(entry) : Action::Continue;
            },
            options,
            [&](const DirWalker::FolderError& error) {
                std::lock_guard guard(mutex);
                out.errors.append(error);
            });
        return out;
    }

    static quint64 duBytes(const QString& path)
    {
        QProcess du;
        du.start(QStringLiteral("du"), {QStringLiteral("-s"), QStringLiteral("-B1"), path});
        if (!du.waitForFinished(30'000) || du.exitCode() != 0)
            return 0;
        return QString::fromUtf8(du.readAllStandardOutput()).section(u'\t', 0, 0).toULongLong();
    }

    QTemporaryDir m_dir;
    QString root;
    QString outside;
};

const QSet<QString> kAllEntries{
    QString(), QStringLiteral("/a.txt"), QStringLiteral("/sub"), QStringLiteral("/sub/b.bin"),
    QStringLiteral("/sub/deeper"), QStringLiteral("/sub/deeper/c"), QStringLiteral("/empty"),
    QStringLiteral("/link-to-sub"), QStringLiteral("/link-out"), QStringLiteral("/hard1"),
    QStringLiteral("/sub/hard2"), QStringLiteral("/pipe"),
};

class DirWalkerThreads : public DirWalkerTree, public testing::WithParamInterface<int> {
protected:
    DirWalker::Options options() const
    {
        DirWalker::Options options;
        options.threads = GetParam();
        return options;
    }
};

TEST_P(DirWalkerThreads, ReportsEveryEntryOnceWithoutEnteringLinks)
{
    const Collected walk = collect(options());
    EXPECT_EQ(walk.summary.outcome, DirWalker::Outcome::Completed);
    EXPECT_EQ(QSet<QString>(walk.order.begin(), walk.order.end()), kAllEntries);
    EXPECT_EQ(walk.order.size(), kAllEntries.size());
    EXPECT_EQ(walk.summary.entries, quint64(kAllEntries.size()));
    EXPECT_TRUE(walk.errors.isEmpty());

    EXPECT_EQ(walk.entries[QString()].type, Type::Directory);
    EXPECT_EQ(walk.entries[QStringLiteral("/a.txt")].type, Type::File);
    EXPECT_EQ(walk.entries[QStringLiteral("/a.txt")].size, 5'000u);
    EXPECT_EQ(walk.entries[QStringLiteral("/a.txt")].allocatedBytes,
              FixtureFiles::allocatedBytes(root + QStringLiteral("/a.txt")));
    EXPECT_EQ(walk.entries[QStringLiteral("/a.txt")].name(), u"a.txt");
    EXPECT_EQ(walk.entries[QStringLiteral("/link-to-sub")].type, Type::Symlink);
    EXPECT_EQ(walk.entries[QStringLiteral("/link-out")].type, Type::Symlink);
    EXPECT_EQ(walk.entries[QStringLiteral("/pipe")].type, Type::Other);
    EXPECT_GT(walk.entries[QStringLiteral("/a.txt")].modifiedMs, 0);

    // A folder always comes before what lies in it, at one level deeper.
    for (const QString& path : walk.order) {
        if (path.isEmpty())
            continue;
        const QString parent = path.section(u'/', 0, -2);
        EXPECT_LT(walk.order.indexOf(parent), walk.order.indexOf(path)) << qPrintable(path);
        EXPECT_EQ(walk.entries[path].depth, walk.entries[parent].depth + 1) << qPrintable(path);
    }

    // The two names of one file: the same identity, and exactly one counts.
    const Entry& first = walk.entries[QStringLiteral("/hard1")];
    const Entry& second = walk.entries[QStringLiteral("/sub/hard2")];
    EXPECT_EQ(first.identity, second.identity);
    EXPECT_EQ(first.linkCount, 2u);
    EXPECT_NE(first.repeatedLink, second.repeatedLink);
    EXPECT_EQ(first.countedBytes() + second.countedBytes(), first.allocatedBytes);
}

TEST_P(DirWalkerThreads, TotalMatchesDuAndLeavesLinkTargetsOut)
{
    const DirWalker::Totals totals = DirWalker::totalAllocatedBytes(root, options());
    EXPECT_EQ(totals.outcome, DirWalker::Outcome::Completed);
    EXPECT_EQ(totals.allocatedBytes, duBytes(root));
    EXPECT_EQ(totals.files, 5u);    // a.txt, b.bin, c, hard1, hard2
    EXPECT_EQ(totals.folders, 4u);  // root, sub, deeper, empty
    EXPECT_EQ(totals.others, 3u);   // two links and the pipe
    EXPECT_LT(totals.allocatedBytes, FixtureFiles::allocatedBytes(outside + QStringLiteral("/big")));

    // Counting every name of a hard-linked file adds its size a second time.
    DirWalker::Options everyName = options();
    everyName.countHardLinksOnce = false;
    EXPECT_EQ(DirWalker::totalAllocatedBytes(root, everyName).allocatedBytes,
              totals.allocatedBytes + FixtureFiles::allocatedBytes(root + QStringLiteral("/hard1")));
}

TEST_P(DirWalkerThreads, UnreadableFolderIsReportedAndEmptyFolderIsNot)
{
    const QString locked = root + QStringLiteral("/locked");
    ASSERT_TRUE(FixtureFiles::write(locked + QStringLiteral("/secret"), 100));
    ASSERT_TRUE(FixtureFiles::setMode(locked, 0));
    Collected walk;
    {
        FixtureFiles::NoAccessOverride asUser;
        walk = collect(options());
    }
    FixtureFiles::setMode(locked, 0755);

    ASSERT_EQ(walk.errors.size(), 1);
    EXPECT_EQ(walk.errors.front().path, locked);
    EXPECT_EQ(walk.errors.front().depth, 1);
    EXPECT_EQ(walk.errors.front().error, EACCES);
    EXPECT_FALSE(walk.errors.front().message().isEmpty());
    EXPECT_EQ(walk.summary.unreadableFolders, 1u);
    EXPECT_TRUE(walk.entries.contains(QStringLiteral("/locked")));
    EXPECT_FALSE(walk.entries.contains(QStringLiteral("/locked/secret")));
    EXPECT_TRUE(walk.entries.contains(QStringLiteral("/empty")));
}

TEST_P(DirWalkerThreads, SkipChildrenPrunesOnlyThatFolder)
{
    const Collected walk = collect(options(), {}, [](const Entry& entry) {
        return entry.name() == u"sub" ? Action::SkipChildren : Action::Continue;
    });
    EXPECT_TRUE(walk.entries.contains(QStringLiteral("/sub")));
    for (const QString& path : walk.order)
        EXPECT_FALSE(path.startsWith(QStringLiteral("/sub/"))) << qPrintable(path);
    EXPECT_TRUE(walk.entries.contains(QStringLiteral("/empty")));
    EXPECT_EQ(walk.summary.outcome, DirWalker::Outcome::Completed);
}

TEST_P(DirWalkerThreads, CancellingStopsBeforeTheNextFolder)
{
    std::atomic<bool> cancel{false};
    DirWalker::Options cancellable = options();
    cancellable.isCancelled = [&] { return cancel.load(); };
    const Collected walk = collect(cancellable, {}, [&](const Entry& entry) {
        if (entry.depth == 1)
            cancel = true;
        return Action::Continue;
    });
    EXPECT_EQ(walk.summary.outcome, DirWalker::Outcome::Cancelled);
    for (const QString& path : walk.order)
        EXPECT_LE(walk.entries[path].depth, 1) << qPrintable(path);
}

TEST_P(DirWalkerThreads, ItemsTellTheirFolderByItsTagAndTheirPlaceInItsListing)
{
    // Each folder's tag is a number of its own; each entry must carry its folder's.
    std::mutex mutex;
    QHash<QString, quint64> tags;          // folder path -> its tag
    QHash<QString, quint64> parentTags;    // entry path -> the tag it carried
    QHash<QString, QList<qint64>> places;  // folder path -> the positions of its entries
    std::atomic<quint64> next{1};
    const DirWalker::Summary summary = DirWalker::walkItems(
        root,
        [&](DirWalker::Item& item) {
            const QString path = QString::fromUtf8(item.path());
            const QString folder = path.section(u'/', 0, -2);
            std::lock_guard guard(mutex);
            if (item.isDirectory()) {
                const quint64 tag = next++;
                item.setTag(tag);
                tags.insert(path, tag);
            }
            if (item.depth() > 0) {
                parentTags.insert(path, item.parentTag());
                places[folder].append(item.position());
            } else {
                EXPECT_EQ(item.parentTag(), 0u);
                EXPECT_EQ(item.name(), item.path());
            }
            return Action::Continue;
        },
        options());
    EXPECT_EQ(summary.outcome, DirWalker::Outcome::Completed);
    EXPECT_EQ(parentTags.size(), kAllEntries.size() - 1);
    for (auto entry = parentTags.cbegin(); entry != parentTags.cend(); ++entry)
        EXPECT_EQ(entry.value(), tags.value(entry.key().section(u'/', 0, -2))) << qPrintable(entry.key());
    for (QList<qint64> positions : std::as_const(places)) {
        std::sort(positions.begin(), positions.end());
        for (qsizetype i = 0; i < positions.size(); ++i)
            EXPECT_EQ(positions.at(i), i);
    }
}

TEST_P(DirWalkerThreads, ItemAttributesAreThoseOfTheFullWalk)
{
    const Collected full = collect(options());
    std::mutex mutex;
    QHash<QString, DirWalker::Attributes> read;
    QHash<QString, Type> types;
    DirWalker::walkItems(
        root,
        [&](DirWalker::Item& item) {
            const DirWalker::Attributes* attributes = item.attributes();
            EXPECT_NE(attributes, nullptr);
            std::lock_guard guard(mutex);
            if (attributes)
                read.insert(relative(QString::fromUtf8(item.path())), *attributes);
            types.insert(relative(QString::fromUtf8(item.path())), item.type());
            return Action::Continue;
        },
        options());
    ASSERT_EQ(read.size(), full.entries.size());
    for (const Entry& entry : std::as_const(full.entries)) {
        const QString path = relative(entry.path);
        ASSERT_TRUE(read.contains(path)) << qPrintable(path);
        const DirWalker::Attributes& attributes = read.value(path);
        EXPECT_EQ(types.value(path), entry.type) << qPrintable(path);
        EXPECT_EQ(attributes.identity, entry.identity) << qPrintable(path);
        EXPECT_EQ(attributes.allocatedBytes, entry.allocatedBytes) << qPrintable(path);
        EXPECT_EQ(attributes.size, entry.size) << qPrintable(path);
        EXPECT_EQ(attributes.mode, entry.mode) << qPrintable(path);
        EXPECT_EQ(attributes.modifiedMs, entry.modifiedMs) << qPrintable(path);
    }
    // One of the two names of the hard-linked file is the repeated one, in either walk.
    EXPECT_NE(read.value(QStringLiteral("/hard1")).repeatedLink, read.value(QStringLiteral("/sub/hard2")).repeatedLink);
}

// What a walk delivered: how often each path came, the tag given to each folder, and the
// folder tag each entry carried.
struct Census {
    enum class LookUp { Every, None };
    QHash<QString, int> seen;
    QHash<QString, quint64> tags;
    QList<std::pair<QString, quint64>> carried;

    void expectEachOnceWithItsFoldersTag() const
    {
        for (auto entry = seen.cbegin(); entry != seen.cend(); ++entry)
            EXPECT_EQ(entry.value(), 1) << qPrintable(entry.key());
        for (const auto& [path, tag] : std::as_const(carried))
            EXPECT_EQ(tag, tags.value(path.section(u'/', 0, -2))) << qPrintable(path);
    }
};

// Walks `folder`, tagging every folder; with LookUp::Every the visitor looks up every
// item (and expects it to be found), with LookUp::None none.
Census takeCensus(const QString& folder, const DirWalker::Options& options, Census::LookUp lookUp)
{
    std::mutex mutex;
    Census census;
    std::atomic<quint64> next{1};
    DirWalker::walkItems(
        folder,
        [&](DirWalker::Item& item) {
            const QString path = QString::fromUtf8(item.path());
            std::lock_guard guard(mutex);
            ++census.seen[path];
            if (item.isDirectory()) {
                const quint64 tag = next++;
                item.setTag(tag);
                census.tags.insert(path, tag);
            }
            if (item.depth() > 0)
                census.carried.append({path, item.parentTag()});
            if (lookUp == Census::LookUp::Every) {
                EXPECT_NE(item.attributes(), nullptr);
            }
            return Action::Continue;
        },
        options);
    return census;
}

// Folders with many subfolders go to other threads; every entry still comes once, with
// its folder's tag.
TEST_P(DirWalkerThreads, WideTreesAreSharedOutAndEachEntryComesOnce)
{
    const QString wide = root + QStringLiteral("/wide");
    int made = 1;  // "wide" itself
    for (int branch = 0; branch < 12; ++branch) {
        for (int leaf = 0; leaf < 10; ++leaf) {
            const QString folder = wide + QStringLiteral("/b%1/l%2").arg(branch).arg(leaf);
            for (int file = 0; file < 3; ++file)
                ASSERT_TRUE(FixtureFiles::write(folder + QStringLiteral("/f%1").arg(file), 10));
            made += 4;  // the leaf folder and its files
        }
        made += 1;  // the branch folder
    }

    const Census census = takeCensus(wide, options(), Census::LookUp::Every);
    EXPECT_EQ(census.seen.size(), made);
    census.expectEachOnceWithItsFoldersTag();
    EXPECT_EQ(DirWalker::totalAllocatedBytes(wide, options()).allocatedBytes, duBytes(wide));
}

// A visitor that never looks items up leaves the walk to judge a folder by its first
// listing: full folders, and one whose listing takes several reads, go to other threads
// after that read, small ones stay, and every entry still comes once.
TEST_P(DirWalkerThreads, FoldersNotLookedUpAreSharedOutByTheirListingAndEachEntryComesOnce)
{
    const QString wide = root + QStringLiteral("/lazy");
    QSet<QString> made{wide};
    const auto write = [&made](const QString& path) {
        ASSERT_TRUE(FixtureFiles::write(path, 1));
        for (QString folder = path; !made.contains(folder); folder = folder.section(u'/', 0, -2))
            made.insert(folder);
    };
    for (int branch = 0; branch < 6; ++branch) {
        for (int leaf = 0; leaf < 6; ++leaf) {
            const int files = leaf % 2 == 0 ? 40 : 3;
            for (int file = 0; file < files; ++file)
                write(wide + QStringLiteral("/b%1/l%2/f%3").arg(branch).arg(leaf).arg(file));
        }
    }
    // About 1,500 names of 100 bytes: several listings of 32 KiB each.
    for (int file = 0; file < 1500; ++file)
        write(wide + QStringLiteral("/long/") + QString(96, u'n') + QString::number(10000 + file));

    const Census census = takeCensus(wide, options(), Census::LookUp::None);
    EXPECT_EQ(census.seen.size(), made.size());
    census.expectEachOnceWithItsFoldersTag();
    for (const QString& path : std::as_const(made))
        EXPECT_TRUE(census.seen.contains(path)) << qPrintable(path);
}

// The descriptors this process holds open on `folder` or anything below it.
int descriptorsOpenIn(const QString& folder)
{
    int open = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& descriptor :
         descriptors.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = descriptor.symLinkTarget();
        if (target == folder || target.startsWith(folder + u'/'))
            ++open;
    }
    return open;
}

// Folders wait in a queue for the walk's threads; a walk that stops or is cancelled while
// they wait closes every one of them.
TEST_P(DirWalkerThreads, AWalkEndedEarlyLeavesNoFolderOpen)
{
    const QString wide = root + QStringLiteral("/queued");
    for (int branch = 0; branch < 4; ++branch) {
        for (int leaf = 0; leaf < 40; ++leaf) {
            for (int file = 0; file < 40; ++file)
                ASSERT_TRUE(FixtureFiles::write(
                    wide + QStringLiteral("/b%1/l%2/f%3").arg(branch).arg(leaf).arg(file), 1));
        }
    }
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "stopped");
        std::atomic<bool> cancelled{false};
        std::atomic<int> delivered{0};
        DirWalker::Options ending = options();
        ending.isCancelled = [&] { return cancelled.load(); };
        const DirWalker::Summary summary = DirWalker::walkItems(
            wide,
            [&](DirWalker::Item&) {
                if (++delivered < 1000)
                    return Action::Continue;
                if (!cancel)
                    return Action::Stop;
                cancelled = true;
                return Action::Continue;
            },
            ending);
        EXPECT_EQ(summary.outcome, cancel ? DirWalker::Outcome::Cancelled : DirWalker::Outcome::Stopped);
        EXPECT_LT(delivered.load(), 4 * 40 * 41);
        EXPECT_EQ(descriptorsOpenIn(QFileInfo(wide).canonicalFilePath()), 0);
    }
}

// The access date of the item at the path, in seconds; -1 when it cannot be read.
qint64 accessedSeconds(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_atim.tv_sec) : -1;
}

// Sets the item's access and change dates, in seconds.
bool setDates(const QString& path, qint64 accessed, qint64 modified)
{
    const timespec times[2] = {{accessed, 0}, {modified, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// A folder's access date is an application bundle's last use (the Apps room reads it): a
// walk that lists folders, as every scan and the measuring of a bundle do, leaves it as it
// was. The dates are set long past, where the system would move them on at a listing; the
// tree lies outside /tmp, which other programs may list meanwhile (a running Brimvel's watch
// for threats). Before the mend every listed folder's date became the time of the walk.
TEST_P(DirWalkerThreads, ListingLeavesTheFoldersAccessDatesAsTheyWere)
{
    QTemporaryDir unwatched(QStringLiteral("/dev/shm/brimvel-test-XXXXXX"));
    if (!unwatched.isValid())
        GTEST_SKIP() << "no /dev/shm";
    const QString top = unwatched.path() + QStringLiteral("/top");
    ASSERT_TRUE(FixtureFiles::write(top + QStringLiteral("/sub/deeper/c"), 1));
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/empty")));
    const QStringList folders{top, top + QStringLiteral("/sub"), top + QStringLiteral("/sub/deeper"),
                              top + QStringLiteral("/empty")};
    for (const QString& folder : folders)
        ASSERT_TRUE(setDates(folder, 1'500'000'000, 1'400'000'000)) << folder.toStdString();

    const Collected walk = collect(options(), top);
    EXPECT_EQ(walk.summary.entries, 5u);
    EXPECT_TRUE(walk.errors.isEmpty());
    for (const QString& folder : folders)
        EXPECT_EQ(accessedSeconds(folder), 1'500'000'000) << folder.toStdString();
}

// Where the system does not allow a folder's access date to be left alone (a folder of
// another owner, a walk without root's rights over it), the folder is listed all the same.
TEST_F(DirWalkerTree, AFolderOfAnotherOwnerIsListedAllTheSame)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder away";
    const QString sub = root + QStringLiteral("/sub");
    ASSERT_EQ(::chown(QFile::encodeName(sub).constData(), 65534, 65534), 0);
    DirWalker::Options options;
    options.threads = 1;  // on this thread, which loses the rights below
    Collected walk;
    {
        FixtureFiles::NoAccessOverride asUser(false);
        walk = collect(options);
    }
    ASSERT_EQ(::chown(QFile::encodeName(sub).constData(), 0, 0), 0);
    EXPECT_TRUE(walk.errors.isEmpty());
    EXPECT_EQ(QSet<QString>(walk.order.cbegin(), walk.order.cend()), kAllEntries);
}

std::string threadsName(const testing::TestParamInfo<int>& info)
{
    return info.param == 0 ? std::string("everyCore") : std::to_string(info.param) + "threads";
}

INSTANTIATE_TEST_SUITE_P(Threads, DirWalkerThreads, testing::Values(1, 2, 0), threadsName);

// A folder that can be listed but not searched (read permission without execute): its
// names are known, nothing about them can be looked up.
TEST_F(DirWalkerTree, ItemsAreLookedUpOnlyWhenAsked)
{
    const QString listed = root + QStringLiteral("/listed-only");
    ASSERT_TRUE(FixtureFiles::write(listed + QStringLiteral("/secret"), 100));
    ASSERT_TRUE(FixtureFiles::setMode(listed, 0644));

    const auto walkAsking = [&](bool ask) {
        QStringList names;
        QStringList unknown;
        QList<DirWalker::FolderError> errors;
        DirWalker::walkItems(
            root,
            [&](DirWalker::Item& item) {
                if (item.path().startsWith(QFile::encodeName(listed + u'/'))) {
                    names.append(QString::fromUtf8(item.name()));
                    if (ask && !item.attributes())
                        unknown.append(QString::fromUtf8(item.name()));
                }
                return Action::Continue;
            },
            {}, [&](const DirWalker::FolderError& error) { errors.append(error); });
        return std::tuple{names, unknown, errors};
    };

    FixtureFiles::NoAccessOverride asUser;
    const auto [quietNames, quietUnknown, quietErrors] = walkAsking(false);
    EXPECT_EQ(quietNames, QStringList{QStringLiteral("secret")});  // listed, never looked up
    EXPECT_TRUE(quietErrors.isEmpty());

    const auto [names, unknown, errors] = walkAsking(true);
    EXPECT_EQ(names, QStringList{QStringLiteral("secret")});
    EXPECT_EQ(unknown, QStringList{QStringLiteral("secret")});
    ASSERT_EQ(errors.size(), 1);  // the folder is not wholly readable
    EXPECT_EQ(errors.front().path, listed);
    EXPECT_EQ(errors.front().error, EACCES);

    // The full walk looks every entry up: the name is not reported, the folder is.
    const Collected full = collect({});
    EXPECT_FALSE(full.entries.contains(QStringLiteral("/listed-only/secret")));
    ASSERT_EQ(full.errors.size(), 1);
    EXPECT_EQ(full.errors.front().path, listed);
    FixtureFiles::setMode(listed, 0755);
}

// Files removed after their folder was listed, before they were looked up: they are not
// reported (or have no attributes), and their folder is not taken for unreadable. The
// visitor removes every other file of the folder when it meets the first one.
TEST_F(DirWalkerTree, EntriesThatGoAfterTheListingAreLeftOutWithoutAnError)
{
    const QString going = root + QStringLiteral("/going");
    QStringList files;
    for (int i = 0; i < 20; ++i) {
        files.append(going + QStringLiteral("/f%1").arg(i));
        ASSERT_TRUE(FixtureFiles::write(files.back(), 10));
    }
    const auto removeOthers = [&files](const QString& kept) {
        for (const QString& file : std::as_const(files)) {
            if (file != kept)
                QFile::remove(file);
        }
    };

    // The lighter walk: the look-up runs when the visitor asks, after the removal.
    QStringList met;
    QStringList withAttributes;
    QList<DirWalker::FolderError> errors;
    DirWalker::walkItems(
        root,
        [&](DirWalker::Item& item) {
            const QString path = QString::fromUtf8(item.path());
            if (item.depth() == 2 && path.startsWith(going + u'/')) {
                if (met.isEmpty())
                    removeOthers(path);
                met.append(path);
                if (item.attributes())
                    withAttributes.append(path);
            }
            return Action::Continue;
        },
        {}, [&](const DirWalker::FolderError& error) { errors.append(error); });
    EXPECT_EQ(met.size(), files.size());  // all listed before any went
    ASSERT_EQ(withAttributes.size(), 1);
    EXPECT_EQ(withAttributes.front(), met.front());
    EXPECT_TRUE(errors.isEmpty());

    // The full walk looks each entry up before it reports it: the gone ones never come.
    for (const QString& file : std::as_const(files))
        ASSERT_TRUE(FixtureFiles::write(file, 10));
    QStringList reported;
    errors.clear();
    const DirWalker::Summary summary = DirWalker::walk(
        root,
        [&](const Entry& entry) {
            if (entry.depth == 2 && entry.path.startsWith(going + u'/')) {
                if (reported.isEmpty())
                    removeOthers(entry.path);
                reported.append(entry.path);
            }
            return Action::Continue;
        },
        {}, [&](const DirWalker::FolderError& error) { errors.append(error); });
    EXPECT_EQ(reported.size(), 1);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(summary.unreadableFolders, 0u);
}

TEST_F(DirWalkerTree, StopEndsTheWalkAtOnce)
{
    int visits = 0;
    const DirWalker::Summary summary = DirWalker::walk(root, [&](const Entry&) {
        return ++visits == 3 ? Action::Stop : Action::Continue;
    });
    EXPECT_EQ(visits, 3);
    EXPECT_EQ(summary.outcome, DirWalker::Outcome::Stopped);
}

TEST_F(DirWalkerTree, MaxDepthReportsFoldersWithoutEnteringThem)
{
    DirWalker::Options shallow;
    shallow.maxDepth = 1;
    const Collected walk = collect(shallow);
    EXPECT_TRUE(walk.entries.contains(QStringLiteral("/sub")));
    EXPECT_FALSE(walk.entries.contains(QStringLiteral("/sub/b.bin")));
    EXPECT_EQ(walk.entries.size(), 8);  // the root and its seven entries

    shallow.maxDepth = 0;
    EXPECT_EQ(collect(shallow).entries.size(), 1);
}

TEST(DirWalker, SameDeviceLeavesOtherFileSystemsOut)
{
    // /dev usually holds mount points of other file systems (pts, shm); the walk only
    // looks at them, one level deep.
    const QString root = QStringLiteral("/dev");
    DirWalker::Options options;
    options.maxDepth = 1;
    quint64 rootDevice = 0;
    QStringList elsewhere;
    DirWalker::walk(root, [&](const Entry& entry) {
        if (entry.depth == 0)
            rootDevice = entry.identity.device;
        else if (entry.identity.device != rootDevice)
            elsewhere.append(entry.path);
        return Action::Continue;
    }, options);
    if (elsewhere.isEmpty())
        GTEST_SKIP() << "no other file system is mounted directly under /dev here";

    options.sameDevice = true;
    int reported = 0;
    DirWalker::walk(root, [&](const Entry& entry) {
        ++reported;
        EXPECT_EQ(entry.identity.device, rootDevice) << qPrintable(entry.path);
        EXPECT_FALSE(elsewhere.contains(entry.path)) << qPrintable(entry.path);
        return Action::Continue;
    }, options);
    EXPECT_GT(reported, 1);
}

struct RootCase {
    const char* name;
    const char* relativeRoot;  // under the fixture's root
    DirWalker::Outcome outcome;
    int entries;
    Type type;
};

void PrintTo(const RootCase& value, std::ostream* out)
{
    *out << value.name;
}

class DirWalkerRoots : public DirWalkerTree, public testing::WithParamInterface<RootCase> {};

TEST_P(DirWalkerRoots, RootIsReportedAsWhatItIs)
{
    const RootCase& test = GetParam();
    const Collected walk = collect({}, root + QString::fromUtf8(test.relativeRoot));
    EXPECT_EQ(walk.summary.outcome, test.outcome);
    EXPECT_EQ(walk.entries.size(), test.entries);
    if (test.entries == 1) {
        EXPECT_EQ(walk.entries.begin()->type, test.type);
        EXPECT_EQ(walk.entries.begin()->depth, 0);
    }
    if (test.outcome == DirWalker::Outcome::RootUnreadable) {
        EXPECT_EQ(walk.summary.rootError, ENOENT);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DirWalkerRoots,
    testing::Values(RootCase{"link to a folder", "/link-to-sub", DirWalker::Outcome::Completed, 1, Type::Symlink},
                    RootCase{"link with a trailing slash", "/link-to-sub/", DirWalker::Outcome::Completed, 1,
                             Type::Symlink},
                    RootCase{"link leading outside", "/link-out", DirWalker::Outcome::Completed, 1, Type::Symlink},
                    RootCase{"regular file", "/a.txt", DirWalker::Outcome::Completed, 1, Type::File},
                    RootCase{"pipe", "/pipe", DirWalker::Outcome::Completed, 1, Type::Other},
                    RootCase{"missing", "/nothing-here", DirWalker::Outcome::RootUnreadable, 0, Type::Other},
                    RootCase{"empty folder", "/empty", DirWalker::Outcome::Completed, 1, Type::Directory}));

TEST_F(DirWalkerTree, ParallelWalkReachesDeepFoldersWithLongPaths)
{
    // About 3,600 bytes of path, shorter than PATH_MAX: every folder is opened from the one
    // above it, whichever thread reads it.
    QString deep = root;
    for (int level = 0; level < 14; ++level)
        deep += u'/' + QString(250, QChar(u'a' + level));
    ASSERT_TRUE(FixtureFiles::write(deep + QStringLiteral("/bottom"), 3'000));

    DirWalker::Summary summary;
    const QList<Entry> all = DirWalker::listAll(root, DirWalker::Options::parallel(), &summary);
    EXPECT_EQ(summary.outcome, DirWalker::Outcome::Completed);
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Entry& entry) {
        return entry.path == deep + QStringLiteral("/bottom") && entry.depth == 15;
    }));
    EXPECT_EQ(all.size(), kAllEntries.size() + 15);
    EXPECT_EQ(DirWalker::totalAllocatedBytes(root).allocatedBytes, duBytes(root));
}

} // namespace
