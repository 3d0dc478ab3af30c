// The step root runs on a program to give it the application's group and set-group-ID bit
// (brimvel-start-group), run as it is, as root, on what a user's program may have left at
// the program's path: it changes a regular file of root's with one name that may be run,
// through an opening that follows no link, and nothing else.
#include "FixtureFiles.h"
#include "platform/ProcessSeal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <ostream>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

constexpr uid_t nobody = 65534;

// What lies at the program's path when root's step runs.
enum class Left {
    aLinkToARootFile,       // a link to a root file others of its group may read
    aUsersProgram,          // a program of the user's, who may write it
    aRootProgramWithTwoNames,
    aPipe,
    aRootFileNoOneMayRun,
    aRootProgram,
};

struct Case {
    const char* name;
    Left left;
    bool given;  // the step gives it the group and the bit
};

void PrintTo(const Case& value, std::ostream* out)
{
    *out << value.name;
}

// The owner, group and mode of the item itself (a link as the link).
std::string itemState(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "missing";
    return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + " "
           + QString::number(info.st_mode, 8).toStdString();
}

class StartGroupStep : public testing::TestWithParam<Case> {};

TEST_P(StartGroupStep, ChangesOnlyARootsProgramItOpenedWithoutALink)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the step changes a program only when it runs as root";
    const group* startGroup = ::getgrnam(ProcessSeal::startGroup);
    if (!startGroup)
        GTEST_SKIP() << "the group " << ProcessSeal::startGroup << " is made by a build run as root";
    const Case& given = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Root's file that the group may read, as the password hashes are.
    const QString secret = dir.filePath(u"shadow"_s);
    ASSERT_TRUE(FixtureFiles::write(secret, "root:$y$hash:19000::::::\n"));
    ASSERT_TRUE(FixtureFiles::setMode(secret, 0640));
    const QString program = dir.filePath(u"build/Brimvel/brimvel"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(program).path()));
    const QByteArray bytes = QFile::encodeName(program);
    switch (given.left) {
    case Left::aLinkToARootFile:
        ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), bytes.constData()), 0);
        break;
    case Left::aUsersProgram:
        ASSERT_TRUE(FixtureFiles::write(program, "#!/bin/sh\n"));
        ASSERT_TRUE(FixtureFiles::setMode(program, 0755));
        ASSERT_EQ(::chown(bytes.constData(), nobody, nobody), 0);
        break;
    case Left::aRootProgramWithTwoNames:
        ASSERT_TRUE(FixtureFiles::write(program, "#!/bin/sh\n"));
        ASSERT_TRUE(FixtureFiles::setMode(program, 0755));
        ASSERT_TRUE(FixtureFiles::makeHardLink(program, dir.filePath(u"elsewhere"_s)));
        break;
    case Left::aPipe:
        ASSERT_TRUE(FixtureFiles::makeFifo(program));
        break;
    case Left::aRootFileNoOneMayRun:
        ASSERT_TRUE(FixtureFiles::write(program, "root:$y$hash:19000::::::\n"));
        ASSERT_TRUE(FixtureFiles::setMode(program, 0640));
        break;
    case Left::aRootProgram:
        ASSERT_TRUE(FixtureFiles::write(program, "#!/bin/sh\n"));
        ASSERT_TRUE(FixtureFiles::setMode(program, 0775));
        break;
    }
    const std::string programBefore = itemState(program);
    const std::string secretBefore = itemState(secret);

    QProcess step;
    step.start(QStringLiteral(BRIMVEL_START_GROUP), {program});
    ASSERT_TRUE(step.waitForStarted(30'000));
    // A pipe in the program's place holds nothing up.
    ASSERT_TRUE(step.waitForFinished(60'000)) << "the step still waits";
    const std::string said = step.readAllStandardError().toStdString();

    EXPECT_EQ(itemState(secret), secretBefore) << said;
    if (given.given) {
        EXPECT_EQ(step.exitCode(), 0) << said;
        struct stat info {};
        ASSERT_EQ(::lstat(bytes.constData(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_gid, startGroup->gr_gid);
        EXPECT_EQ(info.st_mode & 07777, 02755u) << "group and others may not write it";
    } else {
        EXPECT_NE(step.exitCode(), 0) << said;
        EXPECT_EQ(itemState(program), programBefore) << said;
        EXPECT_NE(said.find(bytes.toStdString()), std::string::npos) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartGroupStep,
    testing::Values(Case{"ALinkToARootFileIsRefused", Left::aLinkToARootFile, false},
                    Case{"AUsersProgramIsRefused", Left::aUsersProgram, false},
                    Case{"ARootProgramWithAnotherNameIsRefused", Left::aRootProgramWithTwoNames, false},
                    Case{"APipeIsRefusedWithoutWaiting", Left::aPipe, false},
                    Case{"ARootFileNoOneMayRunIsRefused", Left::aRootFileNoOneMayRun, false},
                    Case{"ARootProgramGetsTheGroupAndTheBit", Left::aRootProgram, true}),
    [](const testing::TestParamInfo<Case>& testCase) { return std::string(testCase.param.name); });

} // namespace
