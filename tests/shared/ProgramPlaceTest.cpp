// Where the program that starts as the application does lies decides whether its
// set-group-ID start seals anything: the bit on a file its owner may still write (a shared
// writable mapping keeps the bit), or in a folder others may rename entries of, gives that
// user's code the group. Only a program that it and every folder above it are root's alone
// (a sticky folder of root's counts) is sealed from its exec on; any other runs no batch
// and says why and how to install it so. Each case places a copy of the program with the
// application's group and bit and starts it as the user nobody, with one command.
#include "shared/RunnerPrinters.h"
#include "platform/ProcessSeal.h"
#include "shared/PrivilegedBatch.h"
#include "shared/ShellQuote.h"

#include "BatchResultLine.h"
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "TestEnvironment.h"
#include "UserPrograms.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <ostream>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

using UserPrograms::nobody;

// A folder on the way to the program: its owner and mode.
struct Folder {
    uid_t owner;
    unsigned mode;
};

struct Place {
    const char* name;
    // The folders from the test's own folder down to the one the program lies in.
    QList<Folder> folders;
    uid_t programOwner;
    unsigned programMode;
    bool counts;  // sealed from its exec on: the batch runs
};

void PrintTo(const Place& place, std::ostream* out)
{
    *out << place.name;
}

class ProgramPlace : public testing::TestWithParam<Place> {};

// What the program said and printed.
struct Started {
    QByteArray output;
    bool finished = false;
};

Started startAsNobody(const QString& program, const QString& home, const QString& command)
{
    Started done;
    QProcess launched;
    launched.setProcessEnvironment(UserPrograms::environment(home));
    launched.setProcessChannelMode(QProcess::MergedChannels);
    launched.start(QStandardPaths::findExecutable(u"setpriv"_s),
                   {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"--"_s, program, command});
    if (!launched.waitForStarted(30'000))
        return done;
    const auto ends = qScopeGuard([&launched] {
        launched.kill();
        launched.waitForFinished(30'000);
    });
    UserPrograms::waitForLine(launched, done.output, "holding");
    launched.write("go\n");
    launched.waitForBytesWritten(30'000);
    done.finished = launched.waitForFinished(120'000);
    done.output += launched.readAll();
    return done;
}

// The line the program says of its administrator steps, as the rooms would.
QString stepsLine(const QByteArray& output)
{
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("administrator steps: "))
            return QString::fromUtf8(line.mid(21));
    }
    return u"<no line>"_s;
}

TEST_P(ProgramPlace, OnlyAProgramRootAloneCanChangeRunsABatch)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test places root's and a user's programs and starts them as that user";
    if (QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
        GTEST_SKIP() << "no setpriv to start programs as a user";
    const QString built = QString::fromUtf8(BRIMVEL_BATCH_APPLICATION);
    const group* startGroup = ::getgrnam(ProcessSeal::startGroup);
    if (!startGroup)
        GTEST_SKIP() << "the group " << ProcessSeal::startGroup << " is made by a build run as root";
    const Place& place = GetParam();
    const MarkedProcesses marked;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct statvfs mount {};
    ASSERT_EQ(::statvfs(QFile::encodeName(dir.path()).constData(), &mount), 0);
    if (mount.f_flag & ST_NOSUID)
        GTEST_SKIP() << "the temporary folder is on a disk mounted nosuid, where no program starts set-ID";
    // The test's folders are root's alone and open to be passed (makeHome opens them).
    const QString home = dir.filePath(u"home"_s);
    ASSERT_TRUE(UserPrograms::makeHome(home));
    const QString written = dir.filePath(u"written"_s);
    ASSERT_TRUE(QDir().mkpath(written));
    ASSERT_TRUE(FixtureFiles::setMode(written, 0777));
    const QString said = written + u"/said"_s;

    QString folder = dir.filePath(u"place"_s);
    for (const Folder& step : place.folders) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), step.owner, step.owner == 0 ? 0 : nobody), 0);
        ASSERT_TRUE(FixtureFiles::setMode(folder, step.mode));
        folder += u"/in"_s;
    }
    const QString program = QFileInfo(folder).path() + u"/brimvel-batch-application"_s;
    ASSERT_TRUE(QFile::copy(built, program));
    // The group first: a change of group takes a set-ID bit away.
    ASSERT_EQ(::chown(QFile::encodeName(program).constData(), place.programOwner, startGroup->gr_gid), 0);
    ASSERT_TRUE(FixtureFiles::setMode(program, place.programMode));

    const Started done = startAsNobody(program, home, u"echo confirmed > "_s + ShellQuote::quote(said));
    const std::string told = done.output.toStdString();
    ASSERT_TRUE(done.finished) << told;
    const Fallible<QList<CommandResult>> results = BatchResultLine::from(done.output);
    if (place.counts) {
        EXPECT_EQ(results, Fallible<QList<CommandResult>>(QList<CommandResult>{{0, {}, {}}})) << told;
        EXPECT_EQ(FixtureFiles::read(said), "confirmed\n") << told;
        EXPECT_EQ(stepsLine(done.output), u"run"_s) << told;
    } else {
        ASSERT_FALSE(results.ok()) << testing::PrintToString(results);
        EXPECT_EQ(results.error(), PrivilegedBatch::openAtStart(program, ProcessSeal::Start::programNotRoots));
        EXPECT_FALSE(QFileInfo::exists(said)) << "a batch ran: " << FixtureFiles::read(said).toStdString();
        EXPECT_EQ(stepsLine(done.output),
                  PrivilegedBatch::withoutAdministratorSteps(ProcessSeal::Start::programNotRoots).value_or(QString()))
            << told;
    }
    const QList<int> left = marked.leftAfter(15'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

constexpr uid_t root = 0;

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramPlace,
    testing::Values(
        // The user's own file with the bit, which the user may write through a mapping.
        Place{"AUsersOwnProgramInRootsFolder", {{root, 0755}}, nobody, 02755, false},
        // Root's program in a folder of the user's, who may rename another program over it.
        Place{"RootsProgramInAUsersFolder", {{nobody, 0755}}, root, 02755, false},
        Place{"RootsProgramInAFolderEveryoneMayWrite", {{root, 0777}}, root, 02755, false},
        Place{"RootsProgramInAFolderItsGroupMayWrite", {{root, 0775}}, root, 02755, false},
        // A folder further up that others may write: the folder below it may be moved away.
        Place{"RootsProgramBelowAFolderEveryoneMayWrite", {{root, 0777}, {root, 0755}}, root, 02755, false},
        Place{"RootsProgramItsGroupMayWrite", {{root, 0755}}, root, 02775, false},
        // No one but root may rename root's entries in a sticky folder, as the system's
        // temporary folder.
        Place{"RootsProgramInAStickyFolderOfRoots", {{root, 01777}}, root, 02755, true},
        Place{"RootsProgramInRootsFolders", {{root, 0755}, {root, 0755}}, root, 02755, true}),
    [](const testing::TestParamInfo<Place>& testCase) { return std::string(testCase.param.name); });

} // namespace
