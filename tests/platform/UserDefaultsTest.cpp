#include "platform/UserDefaults.h"

#include "EditedSettings.h"
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "QtPrinters.h"
#include "SmallDisk.h"
#include "platform/StoreEngine.h"
#include "shared/OperationLogger.h"
#include "Waits.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

class UserDefaultsTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("defaults.json")); }
    // Writes the settings file and, where given, its last good copy.
    bool writeFiles(const QByteArray& text, const char* copy) const
    {
        return FixtureFiles::write(path(), text)
               && (!copy || FixtureFiles::write(UserDefaults::lastGoodPath(path()), copy));
    }
};

TEST_F(UserDefaultsTest, ValuesKeepTheirTypesAcrossInstances)
{
    const QDateTime date = QDateTime::fromString(QStringLiteral("2024-03-09T14:05:33.250Z"), Qt::ISODateWithMs);
    {
        UserDefaults defaults(path());
        defaults.set(QStringLiteral("settings.flag"), false);
        defaults.set(QStringLiteral("settings.count"), qint64(42));
        defaults.set(QStringLiteral("settings.ratio"), 2.5);
        defaults.set(QStringLiteral("settings.name"), QStringLiteral("text"));
        defaults.set(QStringLiteral("settings.whitelist"), QStringList{QStringLiteral("/a"), QStringLiteral("/b")});
        defaults.set(QStringLiteral("settings.firstLaunchDate"), date);
    }
    UserDefaults reread(path());
    EXPECT_EQ(reread.object(QStringLiteral("settings.flag")).typeId(), QMetaType::Bool);
    EXPECT_TRUE(reread.contains(QStringLiteral("settings.flag")));
    EXPECT_FALSE(reread.boolValue(QStringLiteral("settings.flag")));
    EXPECT_EQ(reread.integer(QStringLiteral("settings.count")), 42);
    EXPECT_DOUBLE_EQ(reread.doubleValue(QStringLiteral("settings.ratio")), 2.5);
    EXPECT_EQ(reread.string(QStringLiteral("settings.name")), QStringLiteral("text"));
    EXPECT_EQ(reread.stringArray(QStringLiteral("settings.whitelist")),
              (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
    ASSERT_TRUE(reread.date(QStringLiteral("settings.firstLaunchDate")).has_value());
    EXPECT_EQ(*reread.date(QStringLiteral("settings.firstLaunchDate")), date);
}

TEST_F(UserDefaultsTest, AbsentKeysReadAsNothing)
{
    UserDefaults defaults(path());
    EXPECT_FALSE(defaults.object(QStringLiteral("missing")).isValid());
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("missing")));
    EXPECT_EQ(defaults.integer(QStringLiteral("missing")), 0);
    EXPECT_FALSE(defaults.string(QStringLiteral("missing")).has_value());
    EXPECT_FALSE(defaults.stringArray(QStringLiteral("missing")).has_value());
    EXPECT_FALSE(defaults.date(QStringLiteral("missing")).has_value());
}

TEST_F(UserDefaultsTest, ReadersConvertLikeThePlatform)
{
    UserDefaults defaults(path());
    defaults.set(QStringLiteral("number"), qint64(3));
    defaults.set(QStringLiteral("text"), QStringLiteral("12"));
    defaults.set(QStringLiteral("yes"), QStringLiteral("YES"));
    defaults.set(QStringLiteral("mixed"), QVariantList{QStringLiteral("a"), 1});
    defaults.set(QStringLiteral("notADate"), QStringLiteral("2024-01-01"));
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("number")));
    EXPECT_EQ(defaults.integer(QStringLiteral("text")), 12);
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("yes")));
    EXPECT_FALSE(defaults.stringArray(QStringLiteral("mixed")).has_value());
    EXPECT_FALSE(defaults.date(QStringLiteral("notADate")).has_value());
}

TEST_F(UserDefaultsTest, RemoveAndInvalidValueDropTheKey)
{
    UserDefaults defaults(path());
    defaults.set(QStringLiteral("a"), true);
    defaults.set(QStringLiteral("b"), true);
    defaults.remove(QStringLiteral("a"));
    defaults.set(QStringLiteral("b"), QVariant());
    EXPECT_FALSE(defaults.contains(QStringLiteral("a")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("b")));
    EXPECT_FALSE(UserDefaults(path()).contains(QStringLiteral("b")));
}

TEST_F(UserDefaultsTest, WritesTheFileAtOnce)
{
    UserDefaults defaults(path());
    defaults.set(QStringLiteral("watchForThreats"), false);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"watchForThreats\": false"));
}

TEST_F(UserDefaultsTest, SettingTheValueAKeyHoldsLeavesTheFileAlone)
{
    UserDefaults defaults(path());
    defaults.set(QStringLiteral("settings.lastRunVersion"), QStringLiteral("1.0.0"));
    const QDateTime longAgo = QDateTime::fromSecsSinceEpoch(1'000'000'000, Qt::UTC);
    const auto modified = [this] { return QFileInfo(path()).fileTime(QFileDevice::FileModificationTime); };
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }

    defaults.set(QStringLiteral("settings.lastRunVersion"), QStringLiteral("1.0.0"));
    EXPECT_EQ(modified(), longAgo);

    // The same number under another type is a change.
    defaults.set(QStringLiteral("settings.count"), qint64(1));
    defaults.set(QStringLiteral("settings.count"), true);
    EXPECT_EQ(UserDefaults(path()).object(QStringLiteral("settings.count")).typeId(), QMetaType::Bool);
    defaults.set(QStringLiteral("settings.lastRunVersion"), QStringLiteral("1.0.1"));
    EXPECT_NE(modified(), longAgo);
    EXPECT_EQ(UserDefaults(path()).string(QStringLiteral("settings.lastRunVersion")), QStringLiteral("1.0.1"));
}

TEST_F(UserDefaultsTest, AValueWrittenByAnotherInstanceIsNotTakenForTheOldOne)
{
    UserDefaults first(path());
    first.set(QStringLiteral("settings.lastRunVersion"), QStringLiteral("1.0.0"));
    UserDefaults(path()).set(QStringLiteral("settings.lastRunVersion"), QStringLiteral("2.0.0-beta"));
    first.set(QStringLiteral("settings.lastRunVersion"), QStringLiteral("1.0.0"));
    EXPECT_EQ(UserDefaults(path()).string(QStringLiteral("settings.lastRunVersion")), QStringLiteral("1.0.0"));
}

// A defaults file that does not parse is set aside whole before anything is written, so
// the settings it held (the protected paths) can still be recovered by hand.
TEST_F(UserDefaultsTest, AnUnreadableFileIsSetAsideBeforeAnythingIsWritten)
{
    const QByteArray broken = "{\"settings.whitelist\": [\"/Users/me/Projects\"], oops";
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken);
    }

    UserDefaults defaults(path());
    defaults.set(QStringLiteral("watchForThreats"), true);

    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("defaults.json.unreadable*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), broken);
    EXPECT_TRUE(UserDefaults(path()).boolValue(QStringLiteral("watchForThreats")));
}

// The file broken by someone else while the program runs: what the program had read
// stays, together with the new value, and the broken file is set aside.
TEST_F(UserDefaultsTest, AFileBrokenWhileRunningKeepsWhatWasRead)
{
    UserDefaults defaults(path());
    const QStringList protectedPaths{QStringLiteral("/home/me/Projects"), QStringLiteral("/home/me/Taxes")};
    defaults.set(QStringLiteral("settings.whitelist"), protectedPaths);
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("\x00\x01 not json", 13));
    }

    defaults.set(QStringLiteral("settings.lastRunVersion"), QStringLiteral("1.0.0"));

    UserDefaults reread(path());
    EXPECT_EQ(reread.stringArray(QStringLiteral("settings.whitelist")), protectedPaths);
    EXPECT_EQ(reread.string(QStringLiteral("settings.lastRunVersion")), QStringLiteral("1.0.0"));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("defaults.json.unreadable*")}, QDir::Files).size(), 1);
}

// One stray comma typed into the file by hand: the settings the program wrote last are
// read from the copy kept beside the file, the protected paths first among them.
TEST_F(UserDefaultsTest, AFileBrokenByAStrayCommaIsReadFromTheLastGoodCopy)
{
    const QStringList protectedPaths{QStringLiteral("/home/me/Projects"), QStringLiteral("/home/me/Taxes")};
    {
        UserDefaults defaults(path());
        defaults.set(QStringLiteral("settings.whitelist"), protectedPaths);
        defaults.set(QStringLiteral("settings.logRetentionDays"), qint64(60));
    }
    QByteArray text;
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        text = file.readAll();
    }
    const qsizetype close = text.lastIndexOf('}');
    ASSERT_GT(close, 0);
    text.insert(close, ",");
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    UserDefaults defaults(path());
    EXPECT_EQ(defaults.stringArray(QStringLiteral("settings.whitelist")), protectedPaths);
    EXPECT_EQ(defaults.integer(QStringLiteral("settings.logRetentionDays")), 60);
    // The broken file is kept for the user, and the settings file holds them again.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("defaults.json.unreadable*")}, QDir::Files).size(), 1);
    EXPECT_EQ(UserDefaults(path()).stringArray(QStringLiteral("settings.whitelist")), protectedPaths);
}

// What happened is said once, in a sentence naming the file, where it was kept and
// where the settings came from.
TEST_F(UserDefaultsTest, ABrokenFileIsSaidInTheNotice)
{
    UserDefaults(path()).set(QStringLiteral("settings.whitelist"), QStringList{QStringLiteral("/home/me/Projects")});
    ASSERT_TRUE(FixtureFiles::write(path(), "{\"settings.whitelist\": [\"/home/me/Projects\",]}"));
    QStringList notices;
    UserDefaults defaults(path(), [&](const QString& sentence) { notices.append(sentence); });
    ASSERT_EQ(notices.size(), 1);
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("defaults.json.unreadable*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The stray comma leaves the protected-items list whole: the sentence names what it kept.
    EXPECT_EQ(notices.first(), QStringLiteral("The settings file %1 could not be read, so it was kept as %2 and the "
                                              "settings were read from its last good copy, %3. Its protected items "
                                              "could still be read and were kept (/home/me/Projects); the rest of it "
                                              "could not be read.")
                                   .arg(path(), dir.filePath(aside.first()), UserDefaults::lastGoodPath(path())));

    // Read well now: nothing more is said.
    UserDefaults(path(), [&](const QString& sentence) { notices.append(sentence); });
    EXPECT_EQ(notices.size(), 1);
}

// Without a good copy (a file broken before it was ever written by the program, here cut
// inside its list), the settings start from their defaults and the notice says so, and
// that its protected items could not be read.
TEST_F(UserDefaultsTest, WithoutAGoodCopyTheSettingsStartFromTheirDefaults)
{
    ASSERT_TRUE(FixtureFiles::write(path(), "{\"settings.whitelist\": [\"/a\", \"/b"));
    QStringList notices;
    UserDefaults defaults(path(), [&](const QString& sentence) { notices.append(sentence); });
    EXPECT_FALSE(defaults.contains(QStringLiteral("settings.whitelist")));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().endsWith(QStringLiteral("there is no good copy of it, so the settings start from their "
                                                        "defaults. Its protected items (settings.whitelist) could not be "
                                                        "read.")))
        << notices.first().toStdString();
}

// A broken last good copy is never taken, and what is written renews the copy.
TEST_F(UserDefaultsTest, TheLastGoodCopyFollowsEveryGoodWrite)
{
    UserDefaults defaults(path());
    defaults.set(QStringLiteral("settings.logRetentionDays"), qint64(30));
    defaults.set(QStringLiteral("settings.logRetentionDays"), qint64(45));
    EXPECT_EQ(FixtureFiles::read(UserDefaults::lastGoodPath(path())), FixtureFiles::read(path()));
    defaults.remove(QStringLiteral("settings.logRetentionDays"));
    EXPECT_EQ(FixtureFiles::read(UserDefaults::lastGoodPath(path())), FixtureFiles::read(path()));

    ASSERT_TRUE(FixtureFiles::write(UserDefaults::lastGoodPath(path()), "{broken"));
    ASSERT_TRUE(FixtureFiles::write(path(), "{broken too"));
    EXPECT_TRUE(UserDefaults(path(), [](const QString&) {}).keys().isEmpty());
}

// The application's notice is a line of the operation log, under what happened: the file
// read, or a change saved; in the format the log's readers read every line in, with no items
// and no bytes.
TEST_F(UserDefaultsTest, TheApplicationNoticeGoesToTheOperationLog)
{
    OperationLogger::settingsNotice()(QStringLiteral("The settings file x could not be read."), UserDefaults::About::reading);
    OperationLogger::settingsNotice()(QStringLiteral("The settings could not be saved to x."), UserDefaults::About::saving);
    const QByteArray log = FixtureFiles::read(OperationLogger::shared().logFileURL());
    EXPECT_TRUE(log.contains(
        "] [Settings] Read settings 0 items (Zero KB) \xe2\x80\x94 Failed: The settings file x could not be read.\n"))
        << log.toStdString();
    EXPECT_TRUE(log.contains(
        "] [Settings] Save settings 0 items (Zero KB) \xe2\x80\x94 Failed: The settings could not be saved to x.\n"))
        << log.toStdString();
}

// A save that fails (the folder taken from the settings) is logged as a save, and a file
// that cannot be read as a reading, whatever else the log says.
TEST_F(UserDefaultsTest, AFailedSaveIsLoggedAsASave)
{
    QStringList reading;
    QStringList saving;
    UserDefaults defaults(path(), [&](const QString& sentence, UserDefaults::About about) {
        (about == UserDefaults::About::saving ? saving : reading).append(sentence);
    });
    defaults.set(QStringLiteral("settings.logRetentionDays"), 30);
    ASSERT_TRUE(FixtureFiles::write(path(), "{\"settings.logRetentionDays\": 30,}"));
    defaults.reload();
    ASSERT_TRUE(defaults.setAside().has_value());
    const QString folder = QFileInfo(path()).absolutePath();
    ASSERT_TRUE(FixtureFiles::setMode(folder, 0555));
    const auto restore = qScopeGuard([&folder] { FixtureFiles::setMode(folder, 0755); });
    {
        const FixtureFiles::NoAccessOverride asAUser;
        defaults.set(QStringLiteral("settings.logRetentionDays"), 60);
    }
    EXPECT_TRUE(defaults.unsaved().has_value());
    EXPECT_TRUE(std::any_of(saving.cbegin(), saving.cend(),
                            [](const QString& sentence) { return sentence.startsWith(QStringLiteral("The settings could not be saved")); }))
        << saving.join(u'|').toStdString();
    EXPECT_FALSE(std::any_of(reading.cbegin(), reading.cend(),
                             [](const QString& sentence) { return sentence.contains(QStringLiteral("could not be saved")); }))
        << reading.join(u'|').toStdString();
    EXPECT_TRUE(std::any_of(reading.cbegin(), reading.cend(),
                            [](const QString& sentence) { return sentence.contains(QStringLiteral("was kept as")); }))
        << reading.join(u'|').toStdString();
}

TEST_F(UserDefaultsTest, StandardFileFollowsTheTestEnvironment)
{
    EXPECT_EQ(UserDefaults::standardFilePath(), qEnvironmentVariable("BRIMVEL_DEFAULTS_FILE"));
    EXPECT_FALSE(UserDefaults::standardFilePath().startsWith(QStringLiteral("/root/")));
}

// Another instance added a protected path after this one had read the settings; the file
// is then found broken. What this instance writes next keeps that path: it builds on the
// last good copy the other instance left, not on its own older reading, and the last
// good copy it renews holds the path too.
TEST_F(UserDefaultsTest, AWriteOverABrokenFileKeepsWhatAnotherInstanceWroteSince)
{
    const QString whitelist = QStringLiteral("settings.whitelist");
    const QStringList first{QStringLiteral("/home/me/Projects")};
    const QStringList both{QStringLiteral("/home/me/Projects"), QStringLiteral("/home/me/Taxes")};
    UserDefaults(path()).set(whitelist, first);
    UserDefaults stale(path(), [](const QString&) {});
    // The other instance, another process, writes the file and renews its last good copy.
    const QByteArray written = "{\n    \"settings.whitelist\": [\n        \"/home/me/Projects\",\n        \"/home/me/Taxes\"\n    ]\n}\n";
    ASSERT_TRUE(FixtureFiles::write(path(), written));
    ASSERT_TRUE(FixtureFiles::write(UserDefaults::lastGoodPath(path()), written));
    ASSERT_TRUE(FixtureFiles::write(path(), "{\"settings.whitelist\": [\"/home/me/Projects\", \"/home/me/Ta"));

    stale.set(QStringLiteral("settings.lastRunVersion"), QStringLiteral("1.0.0"));

    UserDefaults reread(path());
    EXPECT_EQ(reread.stringArray(whitelist), both);
    EXPECT_EQ(reread.string(QStringLiteral("settings.lastRunVersion")), QStringLiteral("1.0.0"));
    EXPECT_EQ(stale.stringArray(whitelist), both);
    ASSERT_TRUE(FixtureFiles::write(path(), "broken again"));
    EXPECT_EQ(UserDefaults(path(), [](const QString&) {}).stringArray(whitelist), both);
}

// Two instances write at the same moment: the second writes while the first is between
// reading the file again and writing it. Neither loses the key the other wrote, round
// after round.
TEST_F(UserDefaultsTest, WritersAtTheSameMomentKeepEachOthersKeys)
{
    UserDefaults mine(path());
    UserDefaults theirs(path());
    constexpr int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        const QString ownKey = QStringLiteral("mine.%1").arg(round);
        const QString otherKey = QStringLiteral("theirs.%1").arg(round);
        std::thread racer;
        std::atomic<bool> racerDone = false;
        // The racer starts its own write once this one has read the file again; it must
        // wait for this one's write, then take it in.
        const auto race = [&] {
            racer = std::thread([&] {
                theirs.set(otherKey, round);
                racerDone = true;
            });
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
            while (!racerDone && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        mine.setWriteHook(race);
        mine.set(ownKey, round);
        mine.setWriteHook({});
        racer.join();
        UserDefaults reread(path());
        ASSERT_EQ(reread.integer(ownKey), round) << "round " << round;
        ASSERT_EQ(reread.integer(otherKey), round) << "round " << round;
    }
    mine.reload();
    EXPECT_EQ(mine.keys().size(), 2 * rounds);
}

// A broken file in a folder that cannot be written: it cannot be set aside, so it is
// never written over; the settings come from its last good copy, changes stay in
// memory, and the record of it says it was not set aside.
TEST_F(UserDefaultsTest, AFileThatCannotBeSetAsideIsNeverWrittenOver)
{
    const QString folder = dir.filePath(QStringLiteral("locked"));
    const QString file = folder + QStringLiteral("/defaults.json");
    const QStringList protectedPaths{QStringLiteral("/home/me/Projects")};
    UserDefaults(file).set(QStringLiteral("settings.whitelist"), protectedPaths);
    const QByteArray broken = "{\"settings.whitelist\": [\"/home/me/Projects\", \"/home/me/Tax";
    ASSERT_TRUE(FixtureFiles::write(file, broken));
    ASSERT_TRUE(FixtureFiles::setMode(folder, 0555));
    {
        const FixtureFiles::NoAccessOverride asAUser;
        QStringList notices;
        UserDefaults defaults(file, [&](const QString& sentence) { notices.append(sentence); });
        EXPECT_EQ(defaults.stringArray(QStringLiteral("settings.whitelist")), protectedPaths);
        defaults.set(QStringLiteral("watchForThreats"), false);
        defaults.set(QStringLiteral("settings.logRetentionDays"), qint64(60));
        EXPECT_TRUE(defaults.contains(QStringLiteral("watchForThreats")));
        EXPECT_EQ(defaults.integer(QStringLiteral("settings.logRetentionDays")), 60);
        ASSERT_TRUE(defaults.setAside().has_value());
        EXPECT_TRUE(defaults.setAside()->keptAs.isEmpty());
        EXPECT_TRUE(defaults.setAside()->fromLastGoodCopy);
        EXPECT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
    }
    ASSERT_TRUE(FixtureFiles::setMode(folder, 0755));
    EXPECT_EQ(FixtureFiles::read(file), broken);
}

struct PipeCase {
    const char* label;
    // The file that is a pipe, by its name beside the defaults file.
    const char* pipeName;
    // Whether the defaults file itself is broken, so that the last good copy is read.
    bool brokenDefaults;
};

void PrintTo(const PipeCase& value, std::ostream* out)
{
    *out << value.label;
}

class SettingsPipeTest : public UserDefaultsTest, public testing::WithParamInterface<PipeCase> {};

// A pipe where a settings file belongs is never opened to wait for a writer: it is set
// aside with a sentence, and the settings are read and written as usual.
TEST_P(SettingsPipeTest, IsSetAsideWithoutWaiting)
{
    const QString pipe = dir.filePath(QString::fromLatin1(GetParam().pipeName));
    if (GetParam().brokenDefaults) {
        ASSERT_TRUE(FixtureFiles::write(path(), "{\"settings.logRetentionDays\": 45,"));
    }
    ASSERT_TRUE(FixtureFiles::makeFifo(pipe));

    QStringList notices;
    std::atomic<bool> done = false;
    std::thread run([&] {
        UserDefaults defaults(path(), [&](const QString& sentence) { notices.append(sentence); });
        defaults.set(QStringLiteral("watchForThreats"), false);
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool returnedInTime = done;
    // Should a reader wait on the pipe, a writer that comes and goes lets it go on.
    while (!done) {
        const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.join();
    ASSERT_TRUE(returnedInTime) << "a settings file that is a pipe was waited on";

    EXPECT_FALSE(UserDefaults(path()).boolValue(QStringLiteral("watchForThreats")));
    EXPECT_TRUE(UserDefaults(path()).contains(QStringLiteral("watchForThreats")));
    struct stat info {};
    EXPECT_TRUE(::lstat(QFile::encodeName(path()).constData(), &info) == 0 && S_ISREG(info.st_mode));
    const QStringList aside =
        QDir(dir.path()).entryList({QString::fromLatin1(GetParam().pipeName) + QStringLiteral(".unreadable*")},
                                   QDir::System | QDir::Files);
    ASSERT_FALSE(aside.isEmpty());
    const bool saidWhy = std::any_of(notices.cbegin(), notices.cend(), [&](const QString& sentence) {
        return sentence.contains(dir.filePath(aside.first())) && sentence.contains(QStringLiteral("not a regular file"));
    });
    EXPECT_TRUE(saidWhy) << notices.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsPipeTest,
    testing::Values(PipeCase{"TheDefaultsFile", "defaults.json", false},
                    PipeCase{"TheLastGoodCopy", "defaults.json.last-good", true},
                    PipeCase{"TheLockFile", "defaults.json.lock", false}),
    [](const testing::TestParamInfo<PipeCase>& param) { return std::string(param.param.label); });

// The whole of a settings file as the user defaults write it, holding the protected paths.
QStringList protectedPaths()
{
    return {QStringLiteral("/home/me/Projects"), QStringLiteral("/home/me/Taxes")};
}

bool anySays(const QStringList& notices, const QString& words)
{
    return std::any_of(notices.cbegin(), notices.cend(), [&](const QString& sentence) { return sentence.contains(words); });
}

// A write on a full disk: the file and its last good copy keep what they held, the change
// stays in memory and is said, and it is saved with the next write once there is room.
TEST(UserDefaultsOnAFullDisk, AWriteLeavesTheFileAsItWasAndSaysSo)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.filePath(QStringLiteral("defaults.json"));
    QStringList notices;
    UserDefaults defaults(path, [&](const QString& sentence) { notices.append(sentence); });
    defaults.set(QStringLiteral("settings.whitelist"), protectedPaths());
    defaults.set(QStringLiteral("settings.logRetentionDays"), qint64(30));
    const QByteArray before = FixtureFiles::read(path);
    const QByteArray copyBefore = FixtureFiles::read(UserDefaults::lastGoodPath(path));
    ASSERT_TRUE(before.contains("/home/me/Taxes"));
    ASSERT_TRUE(disk.fill());

    defaults.set(QStringLiteral("settings.logRetentionDays"), qint64(60));

    EXPECT_EQ(FixtureFiles::read(path), before);
    EXPECT_EQ(FixtureFiles::read(UserDefaults::lastGoodPath(path)), copyBefore);
    EXPECT_EQ(defaults.integer(QStringLiteral("settings.logRetentionDays")), 60);
    ASSERT_TRUE(defaults.unsaved().has_value());
    EXPECT_TRUE(defaults.unsaved()->contains(QStringLiteral("No space left on device"))) << defaults.unsaved()->toStdString();
    EXPECT_TRUE(anySays(notices, QStringLiteral("could not be saved"))) << notices.join(u'\n').toStdString();
    // Another start meanwhile reads every protected path.
    EXPECT_EQ(UserDefaults(path, [](const QString&) {}).stringArray(QStringLiteral("settings.whitelist")), protectedPaths());

    disk.free();
    defaults.set(QStringLiteral("watchForThreats"), false);
    EXPECT_FALSE(defaults.unsaved().has_value());
    UserDefaults reread(path);
    EXPECT_EQ(reread.integer(QStringLiteral("settings.logRetentionDays")), 60);
    EXPECT_TRUE(reread.contains(QStringLiteral("watchForThreats")));
    EXPECT_EQ(reread.stringArray(QStringLiteral("settings.whitelist")), protectedPaths());
}

// A broken file found on a full disk: it cannot be replaced, so it is left where it is,
// not set aside; the settings come from the last good copy, and the next start with room
// sets it aside and writes the copy's settings in its place.
TEST(UserDefaultsOnAFullDisk, ABrokenFileIsLeftInPlaceUntilItCanBeReplaced)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.filePath(QStringLiteral("defaults.json"));
    UserDefaults(path).set(QStringLiteral("settings.whitelist"), protectedPaths());
    const QByteArray broken = "{\"settings.whitelist\": [\"/home/me/Projects\", \"/home/me/Taxes\"],}";
    ASSERT_TRUE(FixtureFiles::write(path, broken));
    ASSERT_TRUE(disk.fill());

    QStringList notices;
    {
        UserDefaults defaults(path, [&](const QString& sentence) { notices.append(sentence); });
        EXPECT_EQ(defaults.stringArray(QStringLiteral("settings.whitelist")), protectedPaths());
        ASSERT_TRUE(defaults.setAside().has_value());
        EXPECT_TRUE(defaults.setAside()->keptAs.isEmpty());
        EXPECT_TRUE(defaults.setAside()->fromLastGoodCopy);
        EXPECT_TRUE(defaults.unsaved().has_value());
        EXPECT_EQ(FixtureFiles::read(path), broken);
        EXPECT_TRUE(QDir(disk.path()).entryList({QStringLiteral("defaults.json.unreadable*")}, QDir::Files).isEmpty());
        // Nor is its record written empty: it stays in memory for the window.
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".set-aside")));
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.first().contains(QStringLiteral("No space left on device"))) << notices.first().toStdString();
    }

    disk.free();
    UserDefaults defaults(path, [](const QString&) {});
    EXPECT_EQ(defaults.stringArray(QStringLiteral("settings.whitelist")), protectedPaths());
    ASSERT_TRUE(defaults.setAside().has_value());
    EXPECT_FALSE(defaults.setAside()->keptAs.isEmpty());
    EXPECT_EQ(FixtureFiles::read(defaults.setAside()->keptAs), broken);
    EXPECT_EQ(UserDefaults(path).stringArray(QStringLiteral("settings.whitelist")), protectedPaths());
}

struct CutCase {
    const char* label;
    // What the file holds instead of the settings written: given the whole text.
    QByteArray (*cut)(const QByteArray& whole);
};

void PrintTo(const CutCase& value, std::ostream* out)
{
    *out << value.label;
}

class CutSettingsFile : public UserDefaultsTest, public testing::WithParamInterface<CutCase> {};

// A settings file left empty or cut short (a write that failed half-way) is a broken one:
// the settings come from the last good copy, with the notice, and the copy is not renewed
// from it, so the next write keeps every protected path.
TEST_P(CutSettingsFile, IsReadFromTheLastGoodCopy)
{
    {
        UserDefaults defaults(path());
        defaults.set(QStringLiteral("settings.whitelist"), protectedPaths());
        defaults.set(QStringLiteral("settings.logRetentionDays"), qint64(45));
    }
    const QByteArray whole = FixtureFiles::read(path());
    ASSERT_TRUE(FixtureFiles::write(path(), GetParam().cut(whole)));

    QStringList notices;
    UserDefaults defaults(path(), [&](const QString& sentence) { notices.append(sentence); });
    EXPECT_EQ(defaults.stringArray(QStringLiteral("settings.whitelist")), protectedPaths());
    ASSERT_TRUE(defaults.setAside().has_value());
    EXPECT_TRUE(defaults.setAside()->fromLastGoodCopy);
    EXPECT_TRUE(anySays(notices, QStringLiteral("last good copy"))) << notices.join(u'\n').toStdString();

    defaults.set(QStringLiteral("watchForThreats"), true);
    for (const QString& file : {path(), UserDefaults::lastGoodPath(path())}) {
        UserDefaults reread(file, [](const QString&) {});
        EXPECT_EQ(reread.stringArray(QStringLiteral("settings.whitelist")), protectedPaths()) << file.toStdString();
        EXPECT_EQ(reread.integer(QStringLiteral("settings.logRetentionDays")), 45) << file.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CutSettingsFile,
    testing::Values(CutCase{"Empty", [](const QByteArray&) { return QByteArray(); }},
                    CutCase{"WhiteSpaceOnly", [](const QByteArray&) { return QByteArray("\n  \n"); }},
                    CutCase{"CutInHalf", [](const QByteArray& whole) { return whole.left(whole.size() / 2); }},
                    CutCase{"LastByteMissing", [](const QByteArray& whole) { return whole.trimmed().chopped(1); }}),
    [](const testing::TestParamInfo<CutCase>& param) { return std::string(param.param.label); });

// Another program keeps the settings lock: the start waits a bounded time, reads the
// settings, and keeps changes in memory with a notice; once the lock is let go, the next
// change saves them all.
TEST_F(UserDefaultsTest, ALockHeldByAnotherProgramIsWaitedForOnlySoLong)
{
    UserDefaults(path()).set(QStringLiteral("settings.whitelist"), protectedPaths());
    const QByteArray before = FixtureFiles::read(path());
    const MarkedProcesses marked;
    QProcess holder;
    // The holder is flock itself, running the command in its own process: ended, it lets go.
    holder.start(QStringLiteral("flock"),
                 {QStringLiteral("--exclusive"), QStringLiteral("--no-fork"), UserDefaults::lockPath(path()),
                  QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo locked; exec sleep 600")});
    ASSERT_TRUE(holder.waitForReadyRead(10'000)) << holder.errorString().toStdString();
    ASSERT_TRUE(holder.readAll().startsWith("locked"));

    QStringList notices;
    std::unique_ptr<UserDefaults> defaults;
    std::atomic<bool> done = false;
    QElapsedTimer timer;
    timer.start();
    std::thread start([&] {
        defaults = std::make_unique<UserDefaults>(path(), [&](const QString& sentence) { notices.append(sentence); });
        done = true;
    });
    while (!done && timer.elapsed() < 30'000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const qint64 waited = timer.elapsed();
    if (!done)
        holder.kill();  // lets a start that waits without end go on
    start.join();
    // The holder holds for ten minutes: far beyond the wait, and what a busy machine adds.
    ASSERT_LT(waited, UserDefaults::lockWait.count() + 20'000) << "the start waited for the lock without end";
    EXPECT_GE(waited, UserDefaults::lockWait.count() - 50);

    EXPECT_EQ(defaults->stringArray(QStringLiteral("settings.whitelist")), protectedPaths());
    ASSERT_TRUE(defaults->unsaved().has_value());
    EXPECT_TRUE(anySays(notices, QStringLiteral("held by another program"))) << notices.join(u'\n').toStdString();
    timer.restart();
    defaults->set(QStringLiteral("settings.logRetentionDays"), qint64(60));
    EXPECT_LT(timer.elapsed(), UserDefaults::lockRetryWait.count() + 20'000);
    EXPECT_EQ(defaults->integer(QStringLiteral("settings.logRetentionDays")), 60);
    EXPECT_EQ(FixtureFiles::read(path()), before);

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10'000));
    ASSERT_TRUE(marked.leftAfter(5'000).isEmpty());
    defaults->set(QStringLiteral("watchForThreats"), false);
    EXPECT_FALSE(defaults->unsaved().has_value());
    UserDefaults reread(path());
    EXPECT_EQ(reread.integer(QStringLiteral("settings.logRetentionDays")), 60);
    EXPECT_TRUE(reread.contains(QStringLiteral("watchForThreats")));
    EXPECT_EQ(reread.stringArray(QStringLiteral("settings.whitelist")), protectedPaths());
}

// The bytes this process has read through read() and the like so far.
qint64 bytesRead()
{
    const QByteArray io = FixtureFiles::read(QStringLiteral("/proc/self/io"));
    for (const QByteArray& line : io.split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

struct LargeCase {
    const char* label;
    qint64 size;
    bool parses;  // the file is one valid JSON object
};

void PrintTo(const LargeCase& value, std::ostream* out)
{
    *out << value.label;
}

class LargeSettingsFile : public UserDefaultsTest, public testing::WithParamInterface<LargeCase> {};

// A settings file above the bound is set aside, read no further than the rescue reads for
// what it still holds: a file of 1 GiB is not read whole. The settings come from the last
// good copy.
TEST_P(LargeSettingsFile, IsSetAsideReadNoFurtherThanTheRescueReads)
{
    UserDefaults(path()).set(QStringLiteral("settings.whitelist"), protectedPaths());
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (GetParam().parses) {
            file.write("{\"settings.note\": \"");
            file.write(QByteArray(qsizetype(GetParam().size), 'x'));
            file.write("\"}\n");
        } else {
            file.write("{\"settings.whitelist\": [");
            ASSERT_TRUE(file.resize(GetParam().size));  // the rest a hole: no disk taken
        }
    }
    const qint64 size = QFileInfo(path()).size();
    ASSERT_GT(size, UserDefaults::maxFileBytes);

    QStringList notices;
    const qint64 readBefore = bytesRead();
    UserDefaults defaults(path(), [&](const QString& sentence) { notices.append(sentence); });
    const qint64 read = bytesRead() - readBefore;
    // The rescue's reading, and the small side files (the last good copy, the record).
    EXPECT_LT(read, UserDefaults::maxRescueBytes + UserDefaults::maxFileBytes) << "bytes read at the start: " << read;
    EXPECT_EQ(defaults.stringArray(QStringLiteral("settings.whitelist")), protectedPaths());
    EXPECT_FALSE(defaults.contains(QStringLiteral("settings.note")));
    ASSERT_TRUE(defaults.setAside().has_value());
    EXPECT_EQ(QFileInfo(defaults.setAside()->keptAs).size(), size);
    EXPECT_EQ(defaults.setAside()->readInPart, size > UserDefaults::maxRescueBytes);
    EXPECT_TRUE(anySays(notices, QStringLiteral("larger than"))) << notices.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargeSettingsFile,
    testing::Values(LargeCase{"ValidJustAboveTheBound", UserDefaults::maxFileBytes, true},
                    LargeCase{"OneGibibyteOfNothing", qint64(1) << 30, false}),
    [](const testing::TestParamInfo<LargeCase>& param) { return std::string(param.param.label); });

// A change that would make the file larger than a reader takes can never be saved: it
// alone is refused and undone, with its sentence until dismissed, and later changes are
// saved. Before the mend it was kept and made again on top of every later write, so
// every later change was refused too.
TEST_F(UserDefaultsTest, AChangeThatWouldMakeTheFileTooLargeIsRefusedAlone)
{
    QStringList notices;
    UserDefaults defaults(path(), [&](const QString& sentence) { notices.append(sentence); });
    defaults.set(QStringLiteral("settings.whitelist"), protectedPaths());
    const QByteArray before = FixtureFiles::read(path());
    defaults.set(QStringLiteral("settings.note"), QString(int(UserDefaults::maxFileBytes), u'x'));
    EXPECT_EQ(FixtureFiles::read(path()), before);
    EXPECT_FALSE(defaults.contains(QStringLiteral("settings.note")));
    EXPECT_TRUE(defaults.refused().value_or(QString()).contains(QStringLiteral("larger than 1 MB")))
        << defaults.refused().value_or(QString()).toStdString();
    EXPECT_FALSE(defaults.pending());
    EXPECT_FALSE(defaults.unsaved().has_value());
    EXPECT_TRUE(anySays(notices, QStringLiteral("(settings.note) was not saved and was undone")))
        << notices.join(u'\n').toStdString();

    defaults.update(QStringLiteral("settings.whitelist"), [](const QVariant& stored) {
        return QVariant(stored.toStringList() + QStringList{QStringLiteral("/home/me/Later")});
    });
    defaults.set(QStringLiteral("settings.logRetentionDays"), qint64(60));
    EXPECT_FALSE(defaults.unsaved().has_value());
    UserDefaults reread(path());
    EXPECT_EQ(reread.stringArray(QStringLiteral("settings.whitelist")),
              protectedPaths() + QStringList{QStringLiteral("/home/me/Later")});
    EXPECT_EQ(reread.integer(QStringLiteral("settings.logRetentionDays")), 60);
    EXPECT_FALSE(reread.contains(QStringLiteral("settings.note")));

    defaults.dismissNotice();
    EXPECT_FALSE(defaults.refused().has_value());
}

// A broken file that cannot be set aside (its folder is read-only): once its notice is
// dismissed, a change that cannot be saved is still said, and stays said until it is on
// disk. Before the mend the window said nothing.
TEST_F(UserDefaultsTest, AChangeNotOnDiskIsSaidAlsoAfterTheNoticeWasDismissed)
{
    const QString folder = dir.filePath(QStringLiteral("locked"));
    const QString file = folder + QStringLiteral("/defaults.json");
    UserDefaults(file).set(QStringLiteral("settings.whitelist"), protectedPaths());
    ASSERT_TRUE(FixtureFiles::write(file, "{\"settings.whitelist\": [\"/home/me/Projects\", \"/home/me/Tax"));
    ASSERT_TRUE(FixtureFiles::setMode(folder, 0555));
    {
        const FixtureFiles::NoAccessOverride asAUser;
        UserDefaults defaults(file, [](const QString&) {});
        ASSERT_TRUE(defaults.setAside().has_value());
        defaults.dismissNotice();
        EXPECT_FALSE(defaults.setAside().has_value());
        EXPECT_FALSE(defaults.unsaved().has_value()) << "nothing waits to be saved yet";

        defaults.update(QStringLiteral("settings.whitelist"), [](const QVariant& stored) {
            return QVariant(stored.toStringList() + QStringList{QStringLiteral("/home/me/New")});
        });
        EXPECT_TRUE(defaults.pending());
        ASSERT_TRUE(defaults.unsaved().has_value());
        EXPECT_TRUE(defaults.unsaved()->contains(QStringLiteral("Permission denied"))) << defaults.unsaved()->toStdString();
        defaults.dismissNotice();
        EXPECT_TRUE(defaults.unsaved().has_value()) << "a change not on disk is said until it is saved";
        defaults.reload();
        EXPECT_TRUE(defaults.unsaved().has_value());
    }
    ASSERT_TRUE(FixtureFiles::setMode(folder, 0755));
}

struct KeptCase {
    const char* label;
    const char* text;   // the broken file
    const char* copy;   // its last good copy; none when null
    QStringList kept;   // the protected paths read from the broken file
    QStringList paths;  // the protected paths then
};

void PrintTo(const KeptCase& value, std::ostream* out)
{
    *out << value.label;
}

class KeptFromABrokenFile : public UserDefaultsTest, public testing::WithParamInterface<KeptCase> {};

// The protected-items list of a broken file is kept where it still reads whole, and the
// record says which were kept. Before the mend, with no last good copy, the next write
// saved the settings without them.
TEST_P(KeptFromABrokenFile, WhereTheListStillReadsWhole)
{
    const KeptCase& row = GetParam();
    ASSERT_TRUE(writeFiles(row.text, row.copy));
    QStringList notices;
    UserDefaults defaults(path(), [&](const QString& sentence) { notices.append(sentence); });
    ASSERT_TRUE(defaults.setAside().has_value());
    EXPECT_EQ(defaults.setAside()->kept, row.kept);
    EXPECT_EQ(defaults.stringArray(QStringLiteral("settings.whitelist")).value_or(QStringList()), row.paths);
    for (const QString& kept : row.kept)
        EXPECT_TRUE(anySays(notices, kept)) << notices.join(u'\n').toStdString();
    EXPECT_EQ(anySays(notices, QStringLiteral("could still be read and were kept")), !row.kept.isEmpty())
        << notices.join(u'\n').toStdString();

    defaults.set(QStringLiteral("watchForThreats"), false);
    UserDefaults reread(path(), [](const QString&) {});
    EXPECT_EQ(reread.stringArray(QStringLiteral("settings.whitelist")).value_or(QStringList()), row.paths);
    ASSERT_TRUE(reread.setAside().has_value());
    EXPECT_EQ(reread.setAside()->kept, row.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeptFromABrokenFile,
    testing::Values(
        KeptCase{"StrayCommaAfterTheList", R"({"settings.whitelist": ["/a", "/b"], "settings.logRetentionDays": 45,})",
                 nullptr, {"/a", "/b"}, {"/a", "/b"}},
        KeptCase{"CutAfterTheList", R"({"settings.whitelist": ["/a", "/b"], "settings.logRetentionD)", nullptr,
                 {"/a", "/b"}, {"/a", "/b"}},
        KeptCase{"StrayCommaInTheList", R"({"settings.whitelist": ["/a", "/b",], "watchForThreats": true})", nullptr,
                 {"/a", "/b"}, {"/a", "/b"}},
        KeptCase{"QuotesAndBackslashes", "{\"settings.whitelist\": [\"/a \\\"x\\\" ]\", \"/b\\\\c\"],", nullptr,
                 {"/a \"x\" ]", "/b\\c"}, {"/a \"x\" ]", "/b\\c"}},
        KeptCase{"KeyWrittenTwice", R"({"settings.whitelist": ["/a"], "settings.whitelist": ["/b", "/a"],})", nullptr,
                 {"/a", "/b"}, {"/a", "/b"}},
        KeptCase{"AddedToTheLastGoodCopy", R"({"settings.whitelist": ["/a", "/c"],})",
                 R"({"settings.whitelist": ["/a", "/b"]})", {"/a", "/c"}, {"/a", "/b", "/c"}},
        KeptCase{"CutInsideTheList", R"({"settings.whitelist": ["/a", "/b)", nullptr, {}, {}},
        KeptCase{"NotAtTheTopLevel", R"({"other": {"settings.whitelist": ["/a"]}, oops)", nullptr, {}, {}},
        KeptCase{"ANameThatOnlyEndsAlike", R"({"old.settings.whitelist": ["/a"],})", nullptr, {}, {}}),
    [](const testing::TestParamInfo<KeptCase>& param) { return std::string(param.param.label); });

struct ShellCase {
    const char* label;
    const char* text;         // the broken file
    const char* copy;         // its last good copy; none when null
    bool classic;             // what "brimvel.powerUser" reads as then, and in the file written anew
    const char* said;         // what the notice says of the shell choice; nothing when null
};

void PrintTo(const ShellCase& value, std::ostream* out)
{
    *out << value.label;
}

class ShellChoiceFromABrokenFile : public UserDefaultsTest, public testing::WithParamInterface<ShellCase> {};

// The shell choice a user wrote by hand ("brimvel.powerUser": true) in a file that does not
// parse is kept where its value still reads, as the protected items are, and the notice
// says so, or that it could not be read. Before the mend it was dropped without a word,
// and the file written anew lacked it.
TEST_P(ShellChoiceFromABrokenFile, IsKeptWhereItStillReadsAndSaid)
{
    const ShellCase& row = GetParam();
    ASSERT_TRUE(writeFiles(row.text, row.copy));
    QStringList notices;
    // What the set-aside record keeps of the choice, as the notice says it.
    const QString toSay = row.said ? QString::fromUtf8(row.said) : QString();
    const bool kept = toSay.contains(u"Its choice of the "_s);
    const bool unread = toSay.contains(u"could not be read"_s);
    {
        UserDefaults defaults(path(), [&](const QString& sentence) { notices.append(sentence); });
        ASSERT_TRUE(defaults.setAside().has_value());
        EXPECT_EQ(defaults.boolValue(u"brimvel.powerUser"_s), row.classic);
        EXPECT_EQ(defaults.setAside()->keptShell, kept ? std::optional<bool>(row.classic) : std::nullopt);
        EXPECT_EQ(defaults.setAside()->shellUnread, unread);
        defaults.set(u"watchForThreats"_s, false);
    }
    const QString said = notices.join(u'\n');
    if (row.said) {
        EXPECT_TRUE(said.contains(QString::fromUtf8(row.said))) << said.toStdString();
    } else {
        EXPECT_FALSE(said.contains(u"shell"_s)) << said.toStdString();
    }
    EXPECT_EQ(UserDefaults(path(), [](const QString&) {}).boolValue(u"brimvel.powerUser"_s), row.classic)
        << FixtureFiles::read(path()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, ShellChoiceFromABrokenFile,
    testing::Values(
        ShellCase{"StrayCommaAfterIt", R"({"settings.whitelist": ["/a"], "brimvel.powerUser": true,})", nullptr, true,
                  "Its choice of the classic shell (brimvel.powerUser) could still be read and was kept."},
        ShellCase{"OverTheLastGoodCopysChoice", R"({"brimvel.powerUser": false,})", R"({"brimvel.powerUser": true})",
                  false, "Its choice of the standard shell (brimvel.powerUser) could still be read and was kept."},
        ShellCase{"WrittenTwice", R"({"brimvel.powerUser": false, "brimvel.powerUser": true,})", nullptr, true,
                  "Its choice of the classic shell"},
        ShellCase{"CutInItsValue", R"({"settings.whitelist": ["/a"], "brimvel.powerUser": tr)",
                  R"({"brimvel.powerUser": true})", true, "Its choice of shell (brimvel.powerUser) could not be read."},
        ShellCase{"CutAfterItsName", R"({"settings.whitelist": ["/a"], "brimvel.powerUser")", nullptr, false,
                  "Its choice of shell (brimvel.powerUser) could not be read."},
        ShellCase{"NotWritten", R"({"settings.whitelist": ["/a"],})", nullptr, false, nullptr},
        // A list above it left open: the key is the outer object's all the same.
        ShellCase{"BelowAListLeftOpen", "{\"settings.whitelist\": [\"/p/Taxes\",\n\"brimvel.powerUser\": true\n}\n", nullptr,
                  true, "Its choice of the classic shell (brimvel.powerUser) could still be read and was kept."},
        ShellCase{"BelowAListLeftOpenCutInItsValue", "{\"settings.whitelist\": [\"/p/Taxes\",\n\"brimvel.powerUser\": tr",
                  nullptr, false, "Its choice of shell (brimvel.powerUser) could not be read."},
        // Left open inside an inner object: whose key it is cannot be told.
        ShellCase{"BelowAListLeftOpenInAnInnerObject",
                  "{\"other\": {\"list\": [\"/p/Taxes\",\n\"brimvel.powerUser\": true\n}}\n", nullptr, false,
                  "Its choice of shell (brimvel.powerUser) could not be read."},
        ShellCase{"InAnInnerObject", R"({"other": {"brimvel.powerUser": true}, oops)", nullptr, false, nullptr}),
    [](const testing::TestParamInfo<ShellCase>& param) { return std::string(param.param.label); });

struct BrokenFileCase {
    const char* label;
    const char* text;    // the broken file
    const char* copy;    // its last good copy; none when null
    QStringList kept;    // the protected paths its bytes still give: the record's "kept"
    bool pathsUnread;    // it names protected paths that could not be read
    const char* shell;   // its shell choice: "classic" or "standard" kept, "unread", or null: it names none
    QStringList paths;   // what the settings protect then, and once written anew
};

void PrintTo(const BrokenFileCase& value, std::ostream* out)
{
    *out << value.label;
}

class WhatABrokenFileHolds : public UserDefaultsTest, public testing::WithParamInterface<BrokenFileCase> {};

// A settings file broken by hand above, in or below its protected list: what still reads
// whole (the protected paths above all, and the shell choice) is kept as for a stray comma,
// in the settings, the record and the file written anew, and the notice names what was
// kept and what could not be read. Before the mend, below a list left open, a "]" too many,
// a date left open or a stray "]" the protected list was dropped without a word ("kept":
// [], the settings written anew protecting nothing), and where the list itself was cut or
// broken nothing said that it could not be read.
TEST_P(WhatABrokenFileHolds, IsKeptWhereItReadsWholeAndSaidWhereItDoesNot)
{
    const BrokenFileCase& row = GetParam();
    ASSERT_TRUE(writeFiles(row.text, row.copy));
    const QString shell = row.shell ? QString::fromUtf8(row.shell) : QString();
    QStringList notices;
    {
        UserDefaults defaults(path(), [&](const QString& sentence) { notices.append(sentence); });
        ASSERT_TRUE(defaults.setAside().has_value());
        EXPECT_EQ(defaults.setAside()->kept, row.kept);
        EXPECT_EQ(defaults.stringArray(UserDefaults::protectedListKey).value_or(QStringList()), row.paths);
        EXPECT_EQ(defaults.setAside()->keptShell,
                  shell == u"classic" ? std::optional(true) : shell == u"standard" ? std::optional(false) : std::nullopt);
        EXPECT_EQ(defaults.setAside()->shellUnread, shell == u"unread");
        defaults.set(u"watchForThreats"_s, false);
    }
    const QString said = notices.join(u'\n');
    const QString keptWords = u"Its protected items could still be read and were kept (%1); the rest of it could not be read."_s
                                  .arg(row.kept.join(u", "_s));
    EXPECT_EQ(said.contains(keptWords), !row.kept.isEmpty()) << said.toStdString();
    const QString unreadWords = row.kept.isEmpty() ? u"Its protected items (settings.whitelist) could not be read."_s
                                                   : u"Other protected items it names (settings.whitelist) could not be read."_s;
    EXPECT_EQ(said.contains(unreadWords), row.pathsUnread) << said.toStdString();
    EXPECT_EQ(said.contains(u"Its choice of the classic shell (brimvel.powerUser) could still be read and was kept."_s),
              shell == u"classic")
        << said.toStdString();
    EXPECT_EQ(said.contains(u"Its choice of shell (brimvel.powerUser) could not be read."_s), shell == u"unread")
        << said.toStdString();

    // The record the next start reads the notice from.
    const QJsonObject record = QJsonDocument::fromJson(FixtureFiles::read(path() + u".set-aside"_s)).object();
    QStringList recorded;
    for (const QJsonValue& kept : record.value(u"kept"_s).toArray())
        recorded.append(kept.toString());
    EXPECT_EQ(recorded, row.kept);
    EXPECT_EQ(record.value(u"protectedUnread"_s).toBool(), row.pathsUnread);

    // The settings written anew, as the next start reads them.
    UserDefaults reread(path(), [](const QString&) {});
    EXPECT_EQ(reread.stringArray(UserDefaults::protectedListKey).value_or(QStringList()), row.paths)
        << FixtureFiles::read(path()).toStdString();
    EXPECT_EQ(reread.boolValue(UserDefaults::shellKey), shell == u"classic") << FixtureFiles::read(path()).toStdString();
}

// The protected list and the shell choice below what a hand edit broke, as the file
// writes them, a key a line.
#define BELOW(broken) "{\n  " broken "\n  \"settings.whitelist\": [\"/home/me/Taxes\"],\n  \"brimvel.powerUser\": true\n}\n"

INSTANTIATE_TEST_SUITE_P(
    Files, WhatABrokenFileHolds,
    testing::Values(
        // What a hand edit breaks above the protected list.
        BrokenFileCase{"BelowAListLeftOpen", BELOW("\"settings.scanPaths\": [\"/home/me\","), nullptr,
                       {"/home/me/Taxes"}, false, "classic", {"/home/me/Taxes"}},
        BrokenFileCase{"BelowOneBracketTooMany", BELOW("\"settings.scanPaths\": [\"/home/me\"]],"), nullptr,
                       {"/home/me/Taxes"}, false, "classic", {"/home/me/Taxes"}},
        BrokenFileCase{"BelowADateLeftOpen",
                       BELOW("\"settings.firstLaunchDate\": {\"$date\": \"2024-03-09T14:05:33.250Z\","), nullptr,
                       {"/home/me/Taxes"}, false, "classic", {"/home/me/Taxes"}},
        BrokenFileCase{"BelowAStrayBracket", BELOW("\"settings.logRetentionDays\": 45],"), nullptr, {"/home/me/Taxes"},
                       false, "classic", {"/home/me/Taxes"}},
        BrokenFileCase{"BelowOneBraceTooMany",
                       BELOW("\"settings.firstLaunchDate\": {\"$date\": \"2024-03-09T14:05:33.250Z\"}},"), nullptr,
                       {"/home/me/Taxes"}, false, "classic", {"/home/me/Taxes"}},
        BrokenFileCase{"BelowAQuoteLostOnItsLine", BELOW("\"settings.scanPaths\": [\"/home/me],"), nullptr,
                       {"/home/me/Taxes"}, false, "classic", {"/home/me/Taxes"}},
        // Its line ended by a lone carriage return (an older Mac editor's), as every line is.
        BrokenFileCase{"BelowAQuoteLostOnALineEndedByACarriageReturn",
                       "{\r  \"settings.scanPaths\": [\"/home/me],\r  \"settings.whitelist\": [\"/home/me/Taxes\"],\r  "
                       "\"brimvel.powerUser\": true\r}\r",
                       nullptr, {"/home/me/Taxes"}, false, "classic", {"/home/me/Taxes"}},
        BrokenFileCase{"WithAStrayComma",
                       "{\n  \"settings.whitelist\": [\"/home/me/Taxes\"],\n  \"brimvel.powerUser\": true,\n}\n", nullptr,
                       {"/home/me/Taxes"}, false, "classic", {"/home/me/Taxes"}},
        BrokenFileCase{"ALoneTextWithAStrayComma", R"({"settings.whitelist": "/home/me/Taxes",})", nullptr,
                       {"/home/me/Taxes"}, false, nullptr, {"/home/me/Taxes"}},
        // The protected list itself broken.
        BrokenFileCase{"ItsListLeftOpenAboveAKey",
                       "{\n  \"settings.whitelist\": [\"/home/me/Taxes\", \"/home/me/Keep\",\n  \"brimvel.powerUser\": "
                       "true\n}\n",
                       nullptr, {"/home/me/Taxes", "/home/me/Keep"}, false, "classic", {"/home/me/Taxes", "/home/me/Keep"}},
        BrokenFileCase{"ItsListLeftOpenAtTheEnd",
                       "{\n  \"brimvel.powerUser\": true,\n  \"settings.whitelist\": [\"/home/me/Taxes\"\n}\n", nullptr,
                       {"/home/me/Taxes"}, false, "classic", {"/home/me/Taxes"}},
        BrokenFileCase{"ItsListCut", "{\n  \"settings.whitelist\": [\"/home/me/Taxes\", \"/home/me/Ke",
                       R"({"settings.whitelist": ["/home/me/Old"]})", {}, true, nullptr, {"/home/me/Old"}},
        BrokenFileCase{"ItsListBrokenInside",
                       "{\n  \"settings.whitelist\": [\"/home/me/Taxes\" \"/home/me/Keep\"],\n  \"brimvel.powerUser\": "
                       "true,\n}\n",
                       nullptr, {}, true, "classic", {}},
        BrokenFileCase{"WrittenTwiceTheSecondCut",
                       "{\n  \"settings.whitelist\": [\"/home/me/Taxes\"],\n  \"brimvel.powerUser\": true,\n  "
                       "\"settings.whitelist\": [\"/home/me/Keep\", \"/home/me/Ph",
                       nullptr, {"/home/me/Taxes"}, true, "classic", {"/home/me/Taxes"}},
        // The keys inside what is broken.
        BrokenFileCase{"InAStringLeftOpenOnTheirLine",
                       R"({"settings.scanPaths": ["/home/me], "settings.whitelist": ["/home/me/Taxes"], "brimvel.powerUser": true})",
                       R"({"settings.whitelist": ["/home/me/Old"]})", {}, true, "unread", {"/home/me/Old"}},
        BrokenFileCase{"InAnInnerObjectLeftOpen", BELOW("\"settings.window\": {\"width\": 980,"), nullptr,
                       {"/home/me/Taxes"}, false, "unread", {"/home/me/Taxes"}},
        // An inner object's own keys, closed before the outer object goes on: not the settings'.
        BrokenFileCase{"InAnInnerObjectClosed",
                       "{\n  \"other\": {\"settings.whitelist\": [\"/home/me/Taxes\"], \"brimvel.powerUser\": true},\n  "
                       "\"settings.logRetentionDays\": 4",
                       nullptr, {}, false, nullptr, {}}),
    [](const testing::TestParamInfo<BrokenFileCase>& param) { return std::string(param.param.label); });

#undef BELOW

using namespace EditedSettings;

struct EditedFileCase {
    const char* label;
    std::function<QByteArray()> bytes;  // the file as a hand edit or an editor left it
    const char* copy;                   // its last good copy; none when null
    QStringList kept;                   // the protected paths its bytes still give: the record's "kept"
    const char* shell;                  // its shell choice: "classic" kept, "commented" (taken out), or null: none
    bool listCommented;                 // it names its protected list only in a comment
    bool readInPart;                    // it is larger than the rescue reads
    QStringList said;                   // what the notice says of it, each whole
    QStringList paths;                  // what the settings protect then, and once written anew
};

void PrintTo(const EditedFileCase& value, std::ostream* out)
{
    *out << value.label;
}

class WhatAnEditedFileHolds : public UserDefaultsTest, public testing::WithParamInterface<EditedFileCase> {};

// A settings file that does not parse, larger than the settings' bound or saved by an
// editor in UTF-16 or UTF-32: what still reads whole (the protected list and the shell
// choice) is kept in the settings, the record and the file written anew, and what it
// comments out is neither kept nor said unread: a shell choice commented out is taken out.
// Before the mend a file larger than 1 MB or not in UTF-8 was set aside unread ("kept":
// [], the settings written anew protecting nothing, nothing said unread), and a choice or
// a list commented out was kept as the file's.
TEST_P(WhatAnEditedFileHolds, IsKeptWhereItReadsWholeAndTakenOutWhereCommentedOut)
{
    const EditedFileCase& row = GetParam();
    ASSERT_TRUE(writeFiles(row.bytes(), row.copy));
    const QString shell = row.shell ? QString::fromUtf8(row.shell) : QString();
    QStringList notices;
    std::optional<UserDefaults::SetAside> made;
    {
        UserDefaults defaults(path(), [&](const QString& sentence) { notices.append(sentence); });
        ASSERT_TRUE(defaults.setAside().has_value());
        made = defaults.setAside();
        EXPECT_EQ(defaults.setAside()->kept, row.kept);
        EXPECT_EQ(defaults.stringArray(UserDefaults::protectedListKey).value_or(QStringList()), row.paths);
        EXPECT_EQ(defaults.setAside()->keptShell,
                  shell == u"classic" ? std::optional(true) : shell == u"commented" ? std::optional(false) : std::nullopt);
        EXPECT_EQ(defaults.boolValue(UserDefaults::shellKey), shell == u"classic");
        defaults.set(u"watchForThreats"_s, false);
    }
    const QString said = notices.join(u'\n');
    for (const QString& words : row.said)
        EXPECT_TRUE(said.contains(words)) << "missing: " << words.toStdString() << "\nsaid: " << said.toStdString();
    // Nothing it names is said unread: not what a comment holds.
    EXPECT_FALSE(said.contains(u"(settings.whitelist) could not be read."_s)) << said.toStdString();
    EXPECT_FALSE(said.contains(u"(brimvel.powerUser) could not be read."_s)) << said.toStdString();

    // The record the next start reads the notice from.
    const QJsonObject record = QJsonDocument::fromJson(FixtureFiles::read(path() + u".set-aside"_s)).object();
    QStringList recorded;
    for (const QJsonValue& kept : record.value(u"kept"_s).toArray())
        recorded.append(kept.toString());
    EXPECT_EQ(recorded, row.kept);
    EXPECT_FALSE(record.value(u"protectedUnread"_s).toBool());
    EXPECT_EQ(record.value(u"protectedCommented"_s).toBool(), row.listCommented);
    EXPECT_EQ(record.value(u"shellCommented"_s).toBool(), shell == u"commented");
    EXPECT_EQ(record.value(u"readInPart"_s).toBool(), row.readInPart);

    // The settings written anew, as the next start reads them, and the notice it reads from
    // the record: as made.
    UserDefaults reread(path(), [](const QString&) {});
    EXPECT_EQ(reread.stringArray(UserDefaults::protectedListKey).value_or(QStringList()), row.paths);
    EXPECT_EQ(reread.boolValue(UserDefaults::shellKey), shell == u"classic");
    EXPECT_TRUE(reread.setAside() == made);
}

const QString keptTaxes = u"Its protected items could still be read and were kept (/home/me/Taxes)"_s;
const QString keptClassic = u"Its choice of the classic shell (brimvel.powerUser) could still be read and was kept."_s;
const QString takenOut =
    u"Its choice of shell (brimvel.powerUser) is commented out, so it was taken out: the settings choose the standard shell."_s;
// The last good copy of a user who chose the classic shell before the edit.
constexpr const char* classicCopy = R"({"settings.whitelist": ["/home/me/Old"], "brimvel.powerUser": true})";

INSTANTIATE_TEST_SUITE_P(
    Files, WhatAnEditedFileHolds,
    testing::Values(
        // Larger than the settings' bound.
        EditedFileCase{"WholeOfTwoMegabytes", twoMegabytes, nullptr,
                       {"/home/me/Taxes"}, "classic", false, false,
                       {u"could not be read (it is larger than 1 MB)"_s, keptTaxes, keptClassic}, {"/home/me/Taxes"}},
        EditedFileCase{"OfTwoMegabytesCutShort", [] { return twoMegabytes().chopped(1000); },
                       nullptr, {"/home/me/Taxes"}, "classic", false, false, {keptTaxes, keptClassic}, {"/home/me/Taxes"}},
        EditedFileCase{"LargerThanTheRescueReads",
                       [] {
                           return keptAtTheTop() + "  \"settings.note\": \"" + QByteArray(UserDefaults::maxRescueBytes, 'x')
                                  + "\",\n  \"settings.whitelist\": [\"/home/me/Below\"]\n}\n";
                       },
                       nullptr, {"/home/me/Taxes"}, "classic", false, true,
                       {keptTaxes, u"Only its first 16 MB were read: protected items or a choice of shell it names past "
                                   "them could not be read."_s},
                       {"/home/me/Taxes"}},
        // Saved by an editor in another encoding.
        EditedFileCase{"Utf16WithItsMark",
                       [] { return encoded(keptAtTheTop() + "  \"settings.logRetentionDays\": 45\n}\n", QStringConverter::Utf16LE, true); },
                       nullptr, {"/home/me/Taxes"}, "classic", false, false,
                       {u"could not be read (it is written in UTF-16, not in UTF-8)"_s, keptTaxes, keptClassic},
                       {"/home/me/Taxes"}},
        EditedFileCase{"Utf16BigEndianWithoutAMark",
                       [] { return encoded(withAStrayComma(), QStringConverter::Utf16BE, false); }, nullptr,
                       {"/home/me/Taxes"}, "classic", false, false, {keptTaxes, keptClassic}, {"/home/me/Taxes"}},
        EditedFileCase{"Utf32WithoutAMark", [] { return encoded(withAStrayComma(), QStringConverter::Utf32LE, false); },
                       nullptr, {"/home/me/Taxes"}, "classic", false, false,
                       {u"could not be read (it is written in UTF-32, not in UTF-8)"_s, keptTaxes, keptClassic},
                       {"/home/me/Taxes"}},
        EditedFileCase{"Utf32BigEndianWithItsMark",
                       [] { return encoded(withAStrayComma(), QStringConverter::Utf32BE, true); }, nullptr,
                       {"/home/me/Taxes"}, "classic", false, false, {keptTaxes, keptClassic}, {"/home/me/Taxes"}},
        EditedFileCase{"Utf16OfTwoMegabytes",
                       [] { return encoded(twoMegabytes(), QStringConverter::Utf16LE, true); },
                       nullptr, {"/home/me/Taxes"}, "classic", false, false, {keptTaxes, keptClassic},
                       {"/home/me/Taxes"}},
        // Lines commented out.
        EditedFileCase{"ShellChoiceCommentedOutWithSlashes",
                       [] { return shellChoiceCommentedOut("//"); },
                       classicCopy, {"/home/me/Taxes"}, "commented", false, false, {keptTaxes, takenOut},
                       {"/home/me/Old", "/home/me/Taxes"}},
        EditedFileCase{"ShellChoiceCommentedOutWithAHash",
                       [] { return shellChoiceCommentedOut("#"); },
                       classicCopy, {"/home/me/Taxes"}, "commented", false, false, {keptTaxes, takenOut},
                       {"/home/me/Old", "/home/me/Taxes"}},
        EditedFileCase{"ShellChoiceInABlockComment",
                       [] { return shellChoiceCommentedOut("/*"); },
                       classicCopy, {"/home/me/Taxes"}, "commented", false, false, {keptTaxes, takenOut},
                       {"/home/me/Old", "/home/me/Taxes"}},
        EditedFileCase{"ProtectedListCommentedOut",
                       [] {
                           return QByteArray("{\n  // \"settings.whitelist\": [\"/home/me/Taxes\"],\n  \"brimvel.powerUser\": "
                                             "true\n}\n");
                       },
                       classicCopy, {}, "classic", true, false,
                       {u"Its protected items (settings.whitelist) are commented out, so none were kept from it; the "
                         "last good copy's protected items still hold."_s,
                        keptClassic},
                       {"/home/me/Old"}},
        EditedFileCase{"ProtectedListCommentedOutOverACopyThatProtectsNothing",
                       [] {
                           return QByteArray("{\n  // \"settings.whitelist\": [\"/home/me/Taxes\"],\n  \"brimvel.powerUser\": "
                                             "true\n}\n");
                       },
                       R"({"brimvel.powerUser": true})", {}, "classic", true, false,
                       {u"Its protected items (settings.whitelist) are commented out, so none were kept from it. "_s,
                        keptClassic},
                       {}},
        EditedFileCase{"APathCommentedOutInTheList",
                       [] {
                           return QByteArray("{\n  \"settings.whitelist\": [\n    \"/home/me/Taxes\",\n    // "
                                             "\"/home/me/Gone\",\n    \"/home/me/Keep\" # the photos\n  ],\n  "
                                             "\"brimvel.powerUser\": true\n}\n");
                       },
                       nullptr, {"/home/me/Taxes", "/home/me/Keep"}, "classic", false, false, {keptClassic},
                       {"/home/me/Taxes", "/home/me/Keep"}},
        // Saved with lone carriage returns at the ends of its lines (an older Mac editor), or
        // with a carriage return and a line feed: a comment ends with its line all the same.
        EditedFileCase{"ACommentAboveTheKeysOverCarriageReturns",
                       [] {
                           return QByteArray("{\r  // kept by hand\r  \"settings.whitelist\": [\"/home/me/Taxes\"],\r  "
                                             "\"brimvel.powerUser\": true\r}\r");
                       },
                       nullptr, {"/home/me/Taxes"}, "classic", false, false, {keptTaxes, keptClassic},
                       {"/home/me/Taxes"}},
        EditedFileCase{"AHashCommentAboveTheKeysOverCarriageReturns",
                       [] {
                           return QByteArray("{\r  # kept by hand\r  \"settings.whitelist\": [\"/home/me/Taxes\"],\r  "
                                             "\"brimvel.powerUser\": true\r}\r");
                       },
                       classicCopy, {"/home/me/Taxes"}, "classic", false, false, {keptTaxes, keptClassic},
                       {"/home/me/Old", "/home/me/Taxes"}},
        EditedFileCase{"ShellChoiceCommentedOutAboveTheListOverCarriageReturns",
                       [] {
                           return QByteArray("{\r  // \"brimvel.powerUser\": true,\r  \"settings.whitelist\": "
                                             "[\"/home/me/Taxes\"]\r}\r");
                       },
                       classicCopy, {"/home/me/Taxes"}, "commented", false, false, {keptTaxes, takenOut},
                       {"/home/me/Old", "/home/me/Taxes"}},
        EditedFileCase{"ABlockCommentLeftOpenAboveOverCarriageReturns",
                       [] {
                           return QByteArray("{\r  /* the paths I keep\r  \"settings.whitelist\": [\"/home/me/Taxes\"],\r  "
                                             "\"brimvel.powerUser\": true\r}\r");
                       },
                       nullptr, {"/home/me/Taxes"}, "classic", false, false, {keptTaxes, keptClassic},
                       {"/home/me/Taxes"}},
        EditedFileCase{"ACommentAboveTheKeysOverCarriageReturnsAndLineFeeds",
                       [] {
                           return QByteArray("{\r\n  // kept by hand\r\n  \"settings.whitelist\": [\"/home/me/Taxes\"],\r\n  "
                                             "\"brimvel.powerUser\": true\r\n}\r\n");
                       },
                       nullptr, {"/home/me/Taxes"}, "classic", false, false, {keptTaxes, keptClassic},
                       {"/home/me/Taxes"}},
        // What only looks like a comment.
        EditedFileCase{"SlashesAndAHashInPaths",
                       [] {
                           return QByteArray(R"({"settings.whitelist": ["//server/share", "/home/me/#1 /* a */"], )"
                                             R"("brimvel.powerUser": true,})");
                       },
                       nullptr, {"//server/share", "/home/me/#1 /* a */"}, "classic", false, false, {keptClassic},
                       {"//server/share", "/home/me/#1 /* a */"}},
        EditedFileCase{"ABlockCommentLeftOpenAbove",
                       [] {
                           return QByteArray("{\n  /* the paths I keep\n  \"settings.whitelist\": [\"/home/me/Taxes\"],\n  "
                                             "\"brimvel.powerUser\": true\n}\n");
                       },
                       nullptr, {"/home/me/Taxes"}, "classic", false, false, {keptTaxes, keptClassic},
                       {"/home/me/Taxes"}}),
    [](const testing::TestParamInfo<EditedFileCase>& param) { return std::string(param.param.label); });

struct SlowingCase {
    const char* label;
    QByteArray (*below)(qint64 size);  // what follows the protected list, `size` bytes or so
    qint64 size;
};

void PrintTo(const SlowingCase& value, std::ostream* out)
{
    *out << value.label;
}

// Objects opened inside one another, then as many "]" as the rest holds: each one matches
// no list open.
QByteArray objectsThenBrackets(qint64 size)
{
    QByteArray bytes = "\"a\": ";
    while (bytes.size() < size / 2)
        bytes += "{\"a\": ";
    return bytes + QByteArray(size - bytes.size(), ']');
}

// `line` written again and again, to `size` bytes at least.
QByteArray repeated(const QByteArray& line, qint64 size)
{
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += line;
    return bytes;
}

// The key of the protected list written again and again, over lists left open.
QByteArray listsLeftOpen(qint64 size)
{
    return repeated("\"settings.whitelist\": [[\n", size);
}

// The shell choice written again and again, over lists left open.
QByteArray choicesOverListsLeftOpen(qint64 size)
{
    return repeated("\"brimvel.powerUser\": [[\n", size);
}

// A second protected list of as many paths as fit, and a stray comma after it.
QByteArray manyPaths(qint64 size)
{
    QByteArray bytes = "\"settings.whitelist\": [";
    for (int path = 0; bytes.size() < size; ++path)
        bytes += (path ? ", \"/p/" : "\"/p/") + QByteArray::number(path) + '"';
    return bytes + "],";
}

// Lines of comments, each ended by a lone carriage return.
QByteArray commentsOverCarriageReturns(qint64 size)
{
    return repeated("// a note\r# another\r", size);
}

// Lines of texts whose closing quote was lost, each ended by a lone carriage return.
QByteArray quotesLostOverCarriageReturns(qint64 size)
{
    return repeated("\"/home/me/a,\r", size);
}

class TheRescueOfAFileMadeToSlowIt : public testing::TestWithParam<SlowingCase> {
protected:
    // The allocator takes a large buffer from the system, and gives it back, once it passes a
    // threshold that it raises by itself as buffers are given back: a smaller file's buffers
    // then come from memory an earlier reading left in the process, with its pages in place,
    // and a larger file's (past the highest threshold) from the system, each page of them
    // faulted in on the processor time measured. That alone made the whole file cost four to
    // five times as much per byte as a 32nd of it. With the threshold held, every reading's
    // large buffers come the same way, and the two readings compare the rescue's own work.
    static void SetUpTestSuite()
    {
        ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    }

    // The processor time this process spends reading a broken file of the row's kind,
    // `size` bytes below its protected list, at the least of `runs` readings, each of a
    // file of its own; -1 when one reading did not keep the protected list.
    static std::chrono::nanoseconds rescueTime(const SlowingCase& row, qint64 size, int runs)
    {
        const QByteArray bytes = "{\n  \"settings.whitelist\": [\"/home/me/Taxes\"],\n" + row.below(size);
        auto least = std::chrono::nanoseconds::max();
        for (int run = 0; run < runs; ++run) {
            const QTemporaryDir dir;
            const QString path = dir.filePath(u"defaults.json"_s);
            if (!FixtureFiles::write(path, bytes))
                return std::chrono::nanoseconds(-1);
            const auto before = processorTime();
            const UserDefaults defaults(path, [](const QString&) {});
            const auto took = processorTime() - before;
            if (!defaults.setAside() || !defaults.setAside()->kept.contains(u"/home/me/Taxes"_s))
                return std::chrono::nanoseconds(-1);
            least = std::min(least, took);
        }
        return least;
    }

private:
    static std::chrono::nanoseconds processorTime()
    {
        timespec now {};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }
};

// A broken settings file built to slow the scanner that reads what it still holds (as
// large as the settings' bound, and as large as the rescue reads) is read in time that
// grows with its bytes: the settings are read, the protected list above what slows it is
// kept, and a file 32 times as large takes not much more than 32 times the processor time,
// never the square of it. Before the mend such a file of 1 MB took the scanner the square
// of its bytes (one and a half to five minutes here, on the window's thread at start).
// Processor time, compared between two sizes far enough apart that the square stands well
// clear of what a busy machine's shared caches add to the larger reading, holds on a
// machine whose every core is busy.
TEST_P(TheRescueOfAFileMadeToSlowIt, KeepsWhatItHoldsInTimeThatGrowsWithItsBytes)
{
    const SlowingCase& row = GetParam();
    const auto small = rescueTime(row, row.size / 32, 3);
    // The least of a few readings on either side: one reading alone may be the one that a
    // busy machine's other work held up (page faults, caches shared with other processes).
    const auto large = rescueTime(row, row.size, 3);
    ASSERT_GE(small.count(), 0) << "the protected list above a 32nd of the file was not kept";
    ASSERT_GE(large.count(), 0) << "the protected list above the whole file was not kept";
    // Time that grows with the bytes makes about 32 (twice that where the paths kept are
    // hundreds of thousands); the square of them, 1,024.
    EXPECT_LT(large.count(), 256 * std::max<std::int64_t>(small.count(), 1))
        << "a 32nd of the file took " << small.count() / 1000 << " µs, the whole " << large.count() / 1000 << " µs";
}

INSTANTIATE_TEST_SUITE_P(
    Files, TheRescueOfAFileMadeToSlowIt,
    testing::Values(
        SlowingCase{"ObjectsThenBracketsOfAMegabyte", objectsThenBrackets, UserDefaults::maxFileBytes - 100},
        SlowingCase{"ListsLeftOpenOfAMegabyte", listsLeftOpen, UserDefaults::maxFileBytes - 100},
        SlowingCase{"ChoicesOverListsLeftOpenOfAMegabyte", choicesOverListsLeftOpen, UserDefaults::maxFileBytes - 100},
        SlowingCase{"ManyPathsOfAMegabyte", manyPaths, UserDefaults::maxFileBytes - 100},
        SlowingCase{"CommentsOverCarriageReturnsOfAMegabyte", commentsOverCarriageReturns,
                    UserDefaults::maxFileBytes - 100},
        SlowingCase{"QuotesLostOverCarriageReturnsOfAMegabyte", quotesLostOverCarriageReturns,
                    UserDefaults::maxFileBytes - 100},
        SlowingCase{"ObjectsThenBracketsAsFarAsTheRescueReads", objectsThenBrackets, UserDefaults::maxRescueBytes - 100},
        SlowingCase{"ListsLeftOpenAsFarAsTheRescueReads", listsLeftOpen, UserDefaults::maxRescueBytes - 100},
        SlowingCase{"ManyPathsAsFarAsTheRescueReads", manyPaths, UserDefaults::maxRescueBytes - 100}),
    [](const testing::TestParamInfo<SlowingCase>& param) { return std::string(param.param.label); });

struct BrokenCopyCase {
    const char* label;
    const char* file;  // nullptr: missing
    QStringList paths;  // the protected paths read
};

void PrintTo(const BrokenCopyCase& value, std::ostream* out)
{
    *out << value.label;
}

class BrokenLastGoodCopy : public UserDefaultsTest, public testing::WithParamInterface<BrokenCopyCase> {};

// The settings file cannot be read (missing, empty, cut) and its last good copy is cut
// too, after a whole protected list: the copy's list is kept as a broken file's is, and
// the copy, which the notice names, is written over only once the notice is dismissed.
// Before the mend the copy's list was never read, and the first save wrote over the copy.
TEST_P(BrokenLastGoodCopy, GivesItsListAndStaysUntilTheNoticeIsDismissed)
{
    const QString copy = UserDefaults::lastGoodPath(path());
    const QByteArray copyBytes = R"({"settings.whitelist": ["/Users/me/Keep", "/Users/me/Taxes"], "settings.appea)";
    ASSERT_TRUE(FixtureFiles::write(copy, copyBytes));
    if (GetParam().file) {
        ASSERT_TRUE(FixtureFiles::write(path(), GetParam().file));
    }
    QStringList notices;
    UserDefaults defaults(path(), [&](const QString& sentence) { notices.append(sentence); });

    EXPECT_EQ(defaults.stringArray(UserDefaults::protectedListKey).value_or(QStringList()), GetParam().paths);
    ASSERT_TRUE(defaults.setAside().has_value());
    EXPECT_EQ(defaults.setAside()->kept, GetParam().paths);
    EXPECT_EQ(defaults.setAside()->brokenCopy, copy);
    EXPECT_TRUE(anySays(notices, copy)) << notices.join(u'\n').toStdString();

    defaults.set(QStringLiteral("settings.appearance"), QStringLiteral("dark"));
    EXPECT_EQ(FixtureFiles::read(copy), copyBytes);
    UserDefaults restarted(path(), [](const QString&) {});
    EXPECT_EQ(restarted.stringArray(UserDefaults::protectedListKey).value_or(QStringList()), GetParam().paths);
    ASSERT_TRUE(restarted.setAside().has_value());
    EXPECT_EQ(restarted.setAside()->brokenCopy, copy);
    restarted.set(QStringLiteral("settings.logRetentionDays"), qint64(45));
    EXPECT_EQ(FixtureFiles::read(copy), copyBytes);

    restarted.dismissNotice();
    restarted.set(QStringLiteral("settings.logRetentionDays"), qint64(60));
    EXPECT_EQ(QJsonDocument::fromJson(FixtureFiles::read(copy)).object().value(u"settings.logRetentionDays"_s).toInteger(),
              60)
        << FixtureFiles::read(copy).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenLastGoodCopy,
    testing::Values(BrokenCopyCase{"FileMissing", nullptr, {u"/Users/me/Keep"_s, u"/Users/me/Taxes"_s}},
                    BrokenCopyCase{"FileEmpty", "", {u"/Users/me/Keep"_s, u"/Users/me/Taxes"_s}},
                    BrokenCopyCase{"FileCut", R"({"settings.whitelist": ["/a"], "watchForThr)",
                                   {u"/a"_s, u"/Users/me/Keep"_s, u"/Users/me/Taxes"_s}}),
    [](const testing::TestParamInfo<BrokenCopyCase>& param) { return std::string(param.param.label); });

// A broken settings file that holds a long protected list (1,500 paths), beside a last good
// copy broken too: the record of it (about 100 KB) is read back whole, so the notice and the
// hold stay at the next change and after a restart, and the copy the notice names is not
// written over. Before the mend, the record was read only up to 64 KiB: both went at the
// first change, and the copy was written over.
TEST_F(UserDefaultsTest, ALongProtectedListKeepsTheNoticeTheHoldAndTheBrokenCopy)
{
    QStringList paths;
    for (int index = 0; index < 1500; ++index)
        paths.append(u"/home/me/Clients/client-%1/Contracts and quarterly reports"_s.arg(index));
    const QByteArray list = QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact);
    ASSERT_TRUE(FixtureFiles::write(path(), "{\"settings.whitelist\": " + list + ", \"watchForThr"));
    const QString copy = UserDefaults::lastGoodPath(path());
    const QByteArray copyBytes = R"({"settings.appearance": "da)";
    ASSERT_TRUE(FixtureFiles::write(copy, copyBytes));

    UserDefaults defaults(path(), [](const QString&) {});
    ASSERT_TRUE(defaults.setAside().has_value());
    ASSERT_EQ(defaults.setAside()->kept, paths);
    EXPECT_GT(QFileInfo(path() + u".set-aside"_s).size(), 64 * 1024);

    defaults.set(QStringLiteral("settings.logRetentionDays"), qint64(45));
    ASSERT_TRUE(defaults.setAside().has_value()) << "the notice went at the first change";
    EXPECT_EQ(defaults.setAside()->kept, paths);
    EXPECT_EQ(FixtureFiles::read(copy), copyBytes) << "the broken copy the notice names was written over";
    EXPECT_EQ(defaults.stringArray(UserDefaults::protectedListKey), paths);

    UserDefaults restarted(path(), [](const QString&) {});
    ASSERT_TRUE(restarted.setAside().has_value()) << "the notice is gone after a restart";
    EXPECT_EQ(restarted.setAside()->kept, paths);
    EXPECT_EQ(restarted.setAside()->brokenCopy, copy);
    EXPECT_EQ(restarted.stringArray(UserDefaults::protectedListKey), paths);
}

// A dismissal made while another program held the settings lock could not remove the
// record: it goes with the next write made under the lock, so the next start does not
// show the notice (and hold removals) again. Before the mend the record stayed.
// A settings file that reads as broken is set aside, and the user dismisses the notice
// while another copy holds the settings lock, which it lets go right after.
void dismissWhileAnotherCopyHoldsTheLock(UserDefaults& defaults, const QString& record)
{
    ASSERT_TRUE(defaults.setAside().has_value());
    ASSERT_TRUE(QFileInfo::exists(record));
    const int holder = ::open(QFile::encodeName(UserDefaults::lockPath(defaults.filePath())).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    defaults.dismissNotice();
    ::close(holder);
}

TEST_F(UserDefaultsTest, ADismissalThatCouldNotBeSavedGoesWithTheNextWrite)
{
    ASSERT_TRUE(FixtureFiles::write(path(), R"({"settings.whitelist": ["/a"],})"));
    const QString record = path() + u".set-aside"_s;
    UserDefaults defaults(path(), [](const QString&) {});
    dismissWhileAnotherCopyHoldsTheLock(defaults, record);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(defaults.setAside().has_value());
    EXPECT_TRUE(QFileInfo::exists(record)) << "the lock was held: nothing could be removed";
    EXPECT_TRUE(defaults.unsaved().has_value()) << "the dismissal is not on disk, and that is said";

    defaults.set(QStringLiteral("settings.logRetentionDays"), qint64(45));
    EXPECT_FALSE(QFileInfo::exists(record));
    EXPECT_FALSE(defaults.unsaved().has_value());
    EXPECT_FALSE(defaults.setAside().has_value());
    EXPECT_FALSE(UserDefaults(path(), [](const QString&) {}).setAside().has_value());
}

// Without another change: the record goes by itself once the lock is let go, and a
// restart shows no notice.
TEST_F(UserDefaultsTest, ADismissalThatCouldNotBeSavedGoesOnceTheLockIsLetGo)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    ASSERT_TRUE(FixtureFiles::write(path(), R"({"settings.whitelist": ["/a"],})"));
    const QString record = path() + u".set-aside"_s;
    UserDefaults defaults(path(), [](const QString&) {});
    dismissWhileAnotherCopyHoldsTheLock(defaults, record);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(QFileInfo::exists(record));

    QElapsedTimer waited;
    waited.start();
    while (QFileInfo::exists(record) && waited.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(QFileInfo::exists(record));
    // The retry runs where the settings' saves run: its pass has ended once flushed.
    defaults.flush();
    EXPECT_FALSE(defaults.dismissalUnsaved());
    EXPECT_FALSE(defaults.unsaved().has_value());
    EXPECT_FALSE(UserDefaults(path(), [](const QString&) {}).setAside().has_value());
}

} // namespace

namespace {

// Keeps the calling thread's events going for `milliseconds`, or until `done` holds.
bool processUntil(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// The notice of a set-aside file is dismissed while its folder cannot be written again
// (nothing else waits to be saved): the notice and its hold go at once, but that the
// dismissal is not on disk is said, and stays said through every retry, which comes
// back as for a change until the folder can be written; then the record goes by itself
// and a restart shows nothing. Before the mend the first retry dropped the word and never
// came back: the record went only with a later change or at quit.
TEST_F(UserDefaultsTest, ADismissalTheFolderRefusesIsSaidAndSavedOnceItCanBe)
{
    ASSERT_TRUE(FixtureFiles::write(path(), R"({"settings.whitelist": ["/a"],})"));
    const QString record = path() + u".set-aside"_s;
    UserDefaults defaults(path(), [](const QString&) {});
    ASSERT_TRUE(defaults.setAside().has_value());
    ASSERT_TRUE(QFileInfo::exists(record));
    auto frozen = std::make_unique<FixtureFiles::FrozenFolder>(dir.path());
    if (!frozen->made())
        GTEST_SKIP() << "the folder cannot be made immutable here";

    defaults.dismissNotice();
    EXPECT_FALSE(defaults.setAside().has_value()) << "the notice stands";
    EXPECT_FALSE(defaults.valuesPending());
    EXPECT_TRUE(defaults.pending()) << "the dismissal waits to be saved, as a change does";
    // Two seconds: the retries at 0.5 s and 1.5 s fail as the first try did.
    processUntil([] { return false; }, 2'000);
    EXPECT_TRUE(QFileInfo::exists(record));
    EXPECT_TRUE(defaults.dismissalUnsaved());
    EXPECT_EQ(defaults.unsaved(), u"Operation not permitted"_s) << "the dismissal not on disk is not said";

    frozen.reset();
    EXPECT_TRUE(processUntil([&] { return !QFileInfo::exists(record); }, 40'000))
        << "the dismissal never reached the disk by itself";
    EXPECT_TRUE(processUntil([&] { return !defaults.dismissalUnsaved() && !defaults.unsaved(); }, 30'000));
    EXPECT_FALSE(defaults.setAside().has_value());
    EXPECT_FALSE(UserDefaults(path(), [](const QString&) {}).setAside().has_value());
}

} // namespace

namespace {

// On the window's thread, the file broken again (another copy set it aside) and read again
// while a save of this instance (the dismissal of an earlier notice) is still under way
// on the stores' threads: the reading is not dropped; it is made right after that save,
// and the new notice (with its hold) stands. Before the mend the reading was skipped and
// the retry that came back read nothing, as nothing waited to be saved: the notice and the
// hold stayed away until some later change ("Shells/DismissalNotOnDisk…/Classic" met that
// on a busy machine).
TEST(UserDefaultsOnTheWindowThread, AReloadAskedForWhileASaveRunsReadsTheFileAfterIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"defaults.json"_s);
    ASSERT_TRUE(FixtureFiles::write(path, R"({"settings.whitelist": ["/a"],})"));
    StoreEngine::setMainThreadWaits(false);
    const auto restore = qScopeGuard([] { StoreEngine::setMainThreadWaits(std::nullopt); });
    UserDefaults defaults(path, [](const QString&) {});
    ASSERT_TRUE(processUntil([&] { return !defaults.pending(); }, Waits::patient)) << "the start's save never ended";
    ASSERT_TRUE(defaults.setAside().has_value());

    // The dismissal's save stops where it tells the observers, on the stores' thread,
    // until the file is broken again and read again on this one.
    std::atomic<bool> arrived{false};
    std::atomic<bool> go{false};
    const Qt::HANDLE window = QThread::currentThreadId();
    const int observer = defaults.observeNotice([&] {
        if (QThread::currentThreadId() == window || go)
            return;
        arrived = true;
        for (int waited = 0; !go && waited < 5'000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    defaults.dismissNotice();
    ASSERT_TRUE(processUntil([&] { return arrived.load(); }, Waits::patient)) << "the dismissal's save never told";
    ASSERT_TRUE(FixtureFiles::write(path, R"({"settings.whitelist": ["/a", "/b"],})"));
    defaults.reload();
    go = true;

    EXPECT_TRUE(processUntil([&] { return defaults.setAside().has_value(); }, Waits::patient))
        << "the file broken again was never read";
    EXPECT_TRUE(processUntil([&] { return !defaults.pending(); }, Waits::patient));
    defaults.stopObserving(observer);
    defaults.flush();
    EXPECT_TRUE(defaults.setAside().has_value());
    EXPECT_EQ(QDir(dir.path()).entryList({u"defaults.json.unreadable-*"_s}, QDir::Files).size(), 2);
}

// On the window's thread, a change saved on the stores' thread while the window reads the
// file again (refresh(), as a removal does for the protected paths) without the lock: a
// reading begun before the save put the file in place must never take the change back.
// Before the mend the save counted the change as on disk as soon as the file was in place
// but marked its reading only after renewing the last good copy; a reading of the old file
// adopted in between had nothing left to make on top of it, and the value set a moment
// before was gone from the readers until the save ended (on a busy machine the menu bar's
// junk figure was read as none, and forgot what the Uninstall room removed).
TEST(UserDefaultsOnTheWindowThread, ARefreshWhileAChangeIsSavedNeverTakesItBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"defaults.json"_s);
    StoreEngine::setMainThreadWaits(false);
    const auto restore = qScopeGuard([] { StoreEngine::setMainThreadWaits(std::nullopt); });
    UserDefaults defaults(path, [](const QString&) {});
    ASSERT_TRUE(processUntil([&] { return !defaults.pending(); }, Waits::patient));

    const QString key = u"care.junkBytes"_s;
    int refreshes = 0;
    for (qint64 value = 1; value <= 200; ++value) {
        defaults.set(key, value);
        // Read again and again until the save has ended, as fast as the thread can.
        do {
            ASSERT_TRUE(defaults.refresh());
            ++refreshes;
            ASSERT_EQ(defaults.object(key).toLongLong(), value) << "after " << refreshes << " readings";
        } while (defaults.pending());
        defaults.flush();
        ASSERT_EQ(defaults.object(key).toLongLong(), value);
    }
    EXPECT_EQ(UserDefaults(path, [](const QString&) {}).integer(key), 200);
}

// The bytes this thread has read through read() and the like so far.
qint64 bytesReadHere()
{
    const QByteArray io = FixtureFiles::read(QStringLiteral("/proc/thread-self/io"));
    for (const QByteArray& line : io.split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// A whole settings file of 2 MB met at a start on the window's thread (this thread stands
// for it): it is not read there, its size looked at first, and the window's thread shows the
// last good copy's settings at once; the save that sets the file aside reads it on the
// stores' thread and keeps the protected list and the shell choice at its top. Before the
// mend that save set it aside unread: the settings written anew protected nothing.
TEST(UserDefaultsOnTheWindowThread, AFileLargerThanSettingsAreIsReadByTheSaveThatSetsItAside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"defaults.json"_s);
    ASSERT_TRUE(FixtureFiles::write(path, EditedSettings::twoMegabytes()));
    ASSERT_TRUE(FixtureFiles::write(UserDefaults::lastGoodPath(path), R"({"settings.whitelist": ["/home/me/Old"]})"));
    StoreEngine::setMainThreadWaits(false);
    const auto restore = qScopeGuard([] { StoreEngine::setMainThreadWaits(std::nullopt); });
    const qint64 before = bytesReadHere();
    UserDefaults defaults(path, [](const QString&) {});
    EXPECT_LT(bytesReadHere() - before, UserDefaults::maxFileBytes) << "the window's thread read the large file";
    EXPECT_EQ(defaults.stringArray(UserDefaults::protectedListKey), QStringList{u"/home/me/Old"_s});

    ASSERT_TRUE(processUntil([&] { return defaults.setAside() && !defaults.setAside()->keptAs.isEmpty(); }, Waits::patient))
        << "the file was never set aside";
    EXPECT_EQ(defaults.setAside()->kept, QStringList{u"/home/me/Taxes"_s});
    EXPECT_EQ(defaults.setAside()->keptShell, std::optional(true));
    EXPECT_EQ(defaults.stringArray(UserDefaults::protectedListKey), (QStringList{u"/home/me/Old"_s, u"/home/me/Taxes"_s}));
    EXPECT_TRUE(processUntil([&] { return !defaults.pending(); }, Waits::patient));
    defaults.flush();
    EXPECT_EQ(UserDefaults(path, [](const QString&) {}).stringArray(UserDefaults::protectedListKey),
              (QStringList{u"/home/me/Old"_s, u"/home/me/Taxes"_s}));
}

} // namespace
