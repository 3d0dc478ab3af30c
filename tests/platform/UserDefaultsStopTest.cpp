// The settings when the program is stopped at any instant: a second program (the settings
// step) reads a broken settings file, which sets it aside, and is stopped with SIGKILL
// just before one of its file calls, once for every call it makes. Whatever is left on
// disk, the next start must say that the file was set aside (and so hold the removals the
// protected paths govern), and must read every protected path the user had.

#include "platform/UserDefaults.h"

#include "FixtureFiles.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString whitelistKey = UserDefaults::protectedListKey;

QStringList protectedPaths()
{
    return {u"/home/me/Projects"_s, u"/home/me/Taxes"_s};
}

void silent(const QString&) {}

// What one run of the settings step did.
struct StepRun {
    bool stopped = false;  // killed before the call it was told
    QString said;          // its error output ("stopped before rename (12)")
    long calls = -1;       // the calls it made, when it ran to its end
};

// Runs the settings step over `file`, stopped just before its call number `stopAt` (0:
// never), with the arguments after the file.
StepRun runStep(const QString& file, long stopAt, const QStringList& arguments)
{
    QProcess step;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LD_PRELOAD"_s, QStringLiteral(BRIMVEL_STOP_LIBRARY));
    environment.insert(u"BRIMVEL_STOP_AT"_s, QString::number(stopAt));
    step.setProcessEnvironment(environment);
    step.start(QStringLiteral(BRIMVEL_SETTINGS_STEP), QStringList{file} + arguments);
    if (!step.waitForFinished(30'000)) {
        step.kill();
        step.waitForFinished();
        return {};
    }
    StepRun run;
    run.said = QString::fromUtf8(step.readAllStandardError()).trimmed();
    run.stopped = step.exitStatus() == QProcess::CrashExit && run.said.startsWith(u"stopped before"_s);
    const QByteArray out = step.readAllStandardOutput().trimmed();
    if (step.exitStatus() == QProcess::NormalExit && step.exitCode() == 0 && out.startsWith("calls "))
        run.calls = out.mid(6).toLong();
    return run;
}

struct StopCase {
    const char* label;
    bool withCopy;  // the last good copy lies beside the file
    // What the file holds instead of the settings written (given their whole text).
    QByteArray (*broken)(const QByteArray& whole);
};

void PrintTo(const StopCase& value, std::ostream* out)
{
    *out << value.label;
}

class StoppedWhileSettingAside : public testing::TestWithParam<StopCase> {
protected:
    // Good settings with the protected paths, then the file broken as the case says.
    static bool prepare(const QString& path, const StopCase& row)
    {
        {
            UserDefaults defaults(path, &silent);
            defaults.set(whitelistKey, protectedPaths());
            defaults.set(u"settings.logRetentionDays"_s, qint64(45));
        }
        const QByteArray whole = FixtureFiles::read(path);
        if (!row.withCopy && !QFile::remove(UserDefaults::lastGoodPath(path)))
            return false;
        return FixtureFiles::write(path, row.broken(whole));
    }
};

// Before the mend: stopped after the file was set aside and before its replacement was
// written, the next start took the missing file for a first start (no notice, no hold, no
// protected path); stopped before the record was written, nothing said it after a restart.
TEST_P(StoppedWhileSettingAside, EveryLaterStartSaysSoAndKeepsTheProtectedPaths)
{
    const StopCase& row = GetParam();
    int stops = 0;
    for (long call = 1; call < 1000; ++call) {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"defaults.json"_s);
        ASSERT_TRUE(prepare(path, row));
        const StepRun run = runStep(path, call, {u"--set"_s, u"settings.lastRunVersion"_s, u"2.0"_s});
        if (!run.stopped) {
            ASSERT_EQ(run.calls, call - 1) << "the step ran to its end: " << run.said.toStdString();
            break;
        }
        ++stops;
        const std::string where = run.said.toStdString();

        UserDefaults next(path, &silent);
        ASSERT_TRUE(next.setAside().has_value()) << where;
        EXPECT_EQ(next.stringArray(whitelistKey), protectedPaths()) << where;
        // What the next change writes keeps them, in the file and in its copy, and the
        // notice stands at every start until it is dismissed.
        next.set(u"watchForThreats"_s, false);
        EXPECT_EQ(UserDefaults(path, &silent).stringArray(whitelistKey), protectedPaths()) << where;
        EXPECT_TRUE(FixtureFiles::read(UserDefaults::lastGoodPath(path)).contains("/home/me/Taxes")) << where;
        EXPECT_TRUE(UserDefaults(path, &silent).setAside().has_value()) << where;
        next.dismissNotice();
        EXPECT_FALSE(UserDefaults(path, &silent).setAside().has_value()) << where;
        if (HasFailure())
            break;
    }
    // The step makes a few dozen calls: every one of them was a place to stop.
    EXPECT_GT(stops, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StoppedWhileSettingAside,
    testing::Values(StopCase{"CutBesideAGoodCopy", true, [](const QByteArray& whole) { return whole.left(whole.size() / 2); }},
                    StopCase{"StrayCommaWithoutACopy", false,
                             [](const QByteArray& whole) {
                                 QByteArray text = whole;
                                 return text.insert(text.lastIndexOf('}'), ",");
                             }}),
    [](const testing::TestParamInfo<StopCase>& param) { return std::string(param.param.label); });

class MissingSettings : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(u"defaults.json"_s); }
};

// Before the mend a missing file beside its last good copy was taken for a first start:
// no notice, and the next change wrote the file and the copy without the protected paths.
TEST_F(MissingSettings, AreReadFromTheLastGoodCopyAndSaid)
{
    {
        UserDefaults defaults(path(), &silent);
        defaults.set(whitelistKey, protectedPaths());
        defaults.set(u"settings.logRetentionDays"_s, qint64(45));
    }
    ASSERT_TRUE(QFile::remove(path()));

    QStringList notices;
    UserDefaults defaults(path(), [&notices](const QString& sentence) { notices.append(sentence); });
    EXPECT_EQ(defaults.stringArray(whitelistKey), protectedPaths());
    ASSERT_TRUE(defaults.setAside().has_value());
    EXPECT_TRUE(defaults.setAside()->wasMissing);
    EXPECT_TRUE(defaults.setAside()->fromLastGoodCopy);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first(), u"The settings file %1 was missing, so the settings were read from its last good copy, %2."_s
                                   .arg(path(), UserDefaults::lastGoodPath(path())));

    defaults.set(u"watchForThreats"_s, false);
    UserDefaults reread(path(), &silent);
    EXPECT_EQ(reread.stringArray(whitelistKey), protectedPaths());
    EXPECT_EQ(reread.integer(u"settings.logRetentionDays"_s), 45);
    ASSERT_TRUE(reread.setAside().has_value()) << "said at every start until dismissed";
    reread.dismissNotice();
    EXPECT_FALSE(UserDefaults(path(), &silent).setAside().has_value());
}

// A first start has neither a file nor a copy: nothing to say.
TEST_F(MissingSettings, WithoutACopyAreAFirstStart)
{
    QStringList notices;
    UserDefaults defaults(path(), [&notices](const QString& sentence) { notices.append(sentence); });
    EXPECT_FALSE(defaults.setAside().has_value());
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
    EXPECT_TRUE(defaults.keys().isEmpty());
}

// A broken file found with one page left on the disk: room for the record or for the
// replacement, not for both. Before the mend the replacement went in and the record's
// write failed unchecked, so the next start said nothing and held nothing.
TEST(SettingsOnANearlyFullDisk, ABrokenFileIsSaidAtEveryStart)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.filePath(u"defaults.json"_s);
    {
        UserDefaults defaults(path, &silent);
        defaults.set(whitelistKey, protectedPaths());
    }
    const QByteArray whole = FixtureFiles::read(path);
    ASSERT_TRUE(FixtureFiles::write(path, whole.left(whole.size() / 2)));
    ASSERT_TRUE(disk.fillLeaving(4096)) << disk.available();

    {
        UserDefaults first(path, &silent);
        ASSERT_TRUE(first.setAside().has_value());
        EXPECT_EQ(first.stringArray(whitelistKey), protectedPaths());
    }
    {
        UserDefaults second(path, &silent);
        ASSERT_TRUE(second.setAside().has_value());
        EXPECT_EQ(second.stringArray(whitelistKey), protectedPaths());
    }
    disk.free();
    UserDefaults roomy(path, &silent);
    ASSERT_TRUE(roomy.setAside().has_value());
    EXPECT_FALSE(roomy.setAside()->keptAs.isEmpty());
    EXPECT_EQ(UserDefaults(path, &silent).stringArray(whitelistKey), protectedPaths());
    EXPECT_TRUE(UserDefaults(path, &silent).setAside().has_value());
}

} // namespace
