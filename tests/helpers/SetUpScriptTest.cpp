// `scripts/brimvel` as a user and as root, over a clone of the test's own: the build tools it
// calls are fakes that record each call (the build makes a program that says who started
// it), and so are `sudo` and the package tools. Nothing it runs as root may be what a user's
// program could change: run as a user it never calls sudo (a package missing is named, for
// root to install) and starts the application without its group, saying that administrator
// steps need the install as root and how; the install runs only as root, from a clone that
// is root's alone.
#include "FixtureFiles.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <ostream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

constexpr uid_t nobody = 65534;

struct Call {
    const char* name;
    const char* command;  // run, install
    bool asRoot;          // the script runs as root, else as the user nobody
    bool rootsClone;      // the clone is root's, else the user's
    bool started;         // the application was started
    bool installed;       // `cmake --install` ran
    bool built;           // any build tool ran
    QString said;         // what its error output says, in part
    bool packageMissing = false;  // a package the set-up needs is not installed
};

void PrintTo(const Call& value, std::ostream* out)
{
    *out << value.name;
}

const QString withoutSteps = u"runs no administrator steps"_s;

// The fake build tools: each call is a line of the log; the build writes the application,
// a program that says who started it.
const QByteArray fakeCmake = R"sh(#!/bin/sh
echo "cmake $*" >> "$FAKE_LOG"
case "$*" in
    *--build*)
        mkdir -p build/Brimvel
        printf '#!/bin/sh\necho "started as $(id -u)"\n' > build/Brimvel/brimvel
        chmod 755 build/Brimvel/brimvel
        ;;
esac
)sh";
const QByteArray fakeSudo = "#!/bin/sh\necho \"sudo $*\" >> \"$FAKE_LOG\"\nexit 1\n";
// The package tools: no package is installed, and an install is only recorded.
const QByteArray fakeDpkgQuery = "#!/bin/sh\nexit 1\n";
const QByteArray fakeAptGet = "#!/bin/sh\necho \"apt-get $*\" >> \"$FAKE_LOG\"\n";
const QByteArray missingPackage = "brimvel-test-missing-package";

class SetUpScript : public testing::TestWithParam<Call> {};

TEST_P(SetUpScript, NeverAsksForRootOnAUsersBehalf)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test runs the script as root and as another user";
    const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
    if (setpriv.isEmpty())
        GTEST_SKIP() << "no setpriv to run the script as a user";
    const Call& call = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (QString folder = dir.path(); folder.startsWith(TestEnvironment::root()); folder = QFileInfo(folder).path())
        ASSERT_TRUE(FixtureFiles::setMode(folder, 0755));

    const QString bin = dir.filePath(u"bin"_s);
    ASSERT_TRUE(FixtureFiles::write(bin + u"/cmake"_s, fakeCmake));
    ASSERT_TRUE(FixtureFiles::write(bin + u"/sudo"_s, fakeSudo));
    ASSERT_TRUE(FixtureFiles::write(bin + u"/dpkg-query"_s, fakeDpkgQuery));
    ASSERT_TRUE(FixtureFiles::write(bin + u"/apt-get"_s, fakeAptGet));
    for (const QString& tool : {u"/cmake"_s, u"/sudo"_s, u"/dpkg-query"_s, u"/apt-get"_s})
        ASSERT_TRUE(FixtureFiles::setMode(bin + tool, 0755));
    const QString logs = dir.filePath(u"logs"_s);
    ASSERT_TRUE(QDir().mkpath(logs));
    ASSERT_TRUE(FixtureFiles::setMode(logs, 0777));
    const QString log = logs + u"/calls"_s;

    const QString clone = dir.filePath(u"clone"_s);
    QFile script(QStringLiteral(BRIMVEL_SET_UP_SCRIPT));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    ASSERT_TRUE(FixtureFiles::write(clone + u"/scripts/brimvel"_s, script.readAll()));
    ASSERT_TRUE(FixtureFiles::setMode(clone + u"/scripts/brimvel"_s, 0755));
    ASSERT_TRUE(FixtureFiles::write(clone + u"/scripts/packages.txt"_s,
                                    call.packageMissing ? missingPackage + '\n' : QByteArray()));
    if (!call.rootsClone) {
        QProcess owner;
        owner.start(u"chown"_s, {u"-R"_s, u"65534:65534"_s, clone});
        ASSERT_TRUE(owner.waitForFinished(30'000) && owner.exitCode() == 0);
    }

    QProcessEnvironment environment;
    environment.insert(u"PATH"_s, bin + u":/usr/sbin:/usr/bin:/sbin:/bin"_s);
    environment.insert(u"HOME"_s, dir.path());
    environment.insert(u"DISPLAY"_s, u":9"_s);
    environment.insert(u"FAKE_LOG"_s, log);
    QProcess ran;
    ran.setProcessEnvironment(environment);
    ran.setWorkingDirectory(dir.path());
    const QString program = clone + u"/scripts/brimvel"_s;
    if (call.asRoot)
        ran.start(program, {QString::fromLatin1(call.command)});
    else
        ran.start(setpriv, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"--"_s, program,
                            QString::fromLatin1(call.command)});
    ASSERT_TRUE(ran.waitForStarted(30'000));
    ASSERT_TRUE(ran.waitForFinished(120'000));
    const QString output = QString::fromUtf8(ran.readAllStandardOutput());
    const QString error = QString::fromUtf8(ran.readAllStandardError());
    const QString calls = QString::fromUtf8(FixtureFiles::read(log));
    const std::string told = "calls:\n" + calls.toStdString() + "output:\n" + output.toStdString() + "error:\n"
                             + error.toStdString();

    EXPECT_FALSE(calls.contains(u"sudo"_s)) << told;
    EXPECT_EQ(calls.contains(u"apt-get install"_s), call.packageMissing && call.asRoot) << told;
    EXPECT_EQ(output.contains(u"started as "_s + QString::number(call.asRoot ? 0 : nobody)), call.started) << told;
    EXPECT_EQ(calls.contains(u"cmake --install build"_s), call.installed) << told;
    EXPECT_EQ(calls.contains(u"cmake"_s), call.built) << told;
    if (call.said.isEmpty())
        EXPECT_FALSE(error.contains(withoutSteps)) << told;
    else
        EXPECT_TRUE(error.simplified().contains(call.said)) << told;
    EXPECT_EQ(ran.exitCode() == 0, call.started || call.installed) << told;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetUpScript,
    testing::Values(
        Call{"RunAsAUserStartsWithoutItsGroupAndSaysHowToInstall", "run", false, false, true, false, true,
             withoutSteps + u" (maintenance tasks, system startup items, system-wide removals). To run them,"
                            u" install it as root: in a copy of Brimvel's source that only root can change, run"
                            u" \"scripts/brimvel install\" as root, then start /usr/local/bin/brimvel."_s},
        Call{"RunAsRootStarts", "run", true, true, true, false, true, {}},
        Call{"RunAsAUserWithAPackageMissingNamesItAndInstallsNothing", "run", false, false, false, false, false,
             u"Brimvel needs packages that are not installed: brimvel-test-missing-package. Install them as root"
             u" (apt-get install brimvel-test-missing-package), then run this again."_s,
             true},
        Call{"RunAsRootInstallsAMissingPackage", "run", true, true, true, false, true, {}, true},
        Call{"InstallAsAUserIsRefused", "install", false, false, false, false, false,
             u"scripts/brimvel install runs as root"_s},
        Call{"InstallAsRootFromAUsersCloneIsRefused", "install", true, false, false, false, false,
             u"is not root's alone"_s},
        Call{"InstallAsRootFromItsOwnCloneInstalls", "install", true, true, false, true, true, {}}),
    [](const testing::TestParamInfo<Call>& testCase) { return std::string(testCase.param.name); });

} // namespace
