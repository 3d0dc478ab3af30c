/*
 * Checks that a program's login entry is written, read back and removed as a desktop file in an
 * autostart folder. An instance gets the folder and the program's path; registering writes the
 * entry there, status is judged from what the entry on disk says, and unregistering deletes it.
 * Both operations return nothing on success and a sentence on failure, so the tests compare with
 * nullopt or search the sentence. Other cases cover how the program path is quoted for the Exec
 * line, and a configuration folder whose name is not UTF-8, shared by the settings and the login
 * entry.
 */
#include "platform/SystemLoginItems.h"

#include "platform/PathBytes.h"
#include "platform/PathRoots.h"
#include "platform/UserDefaults.h"

#include "EnvironmentSet.h"
#include "FixtureFiles.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>

#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as "<missing>", so a failed comparison tells it apart from an
// empty file.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

class SystemLoginItemsTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString autostart() const { return dir.filePath(QStringLiteral("config/autostart")); }
    // Must stay declared after `dir`: members are initialised in order, and autostart() reads
    // `dir`. Nothing makes the config/autostart folder beforehand, so registering has to create
    // it.
    SystemLoginItems items{{autostart(), QStringLiteral("/opt/Brimvel/bin/brimvel")}};
};

TEST_F(SystemLoginItemsTest, RegisteringWritesTheEntryAndUnregisteringRemovesIt)
{
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.entryPath(), autostart() + QStringLiteral("/brimvel.desktop"));
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    const QString entry = readAll(items.entryPath());
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
    // The line breaks on both sides require Exec to be a whole line of its own with nothing after
    // the closing quote.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/Brimvel/bin/brimvel\"\n")));

    EXPECT_EQ(items.unregisterItem(), std::nullopt);
    EXPECT_FALSE(QFile::exists(items.entryPath()));
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(items.unregisterItem(), std::nullopt);  // nothing left to remove
}

// On a full disk the entry cannot be written: registering says why and leaves no entry
// (an empty one would be a login item that starts nothing).
TEST(SystemLoginItemsOnAFullDisk, ARegistrationThatCannotBeWrittenSaysWhy)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    SystemLoginItems items{{disk.filePath(QStringLiteral("autostart")), QStringLiteral("/opt/Brimvel/bin/brimvel")}};
    // The folder is made before the disk is filled, so that the failure comes from writing the
    // entry and not from creating its folder.
    ASSERT_TRUE(QDir().mkpath(disk.filePath(QStringLiteral("autostart"))));
    ASSERT_TRUE(disk.fill());

    const std::optional<QString> error = items.registerItem();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("No space left on device"))) << error->toStdString();
    EXPECT_FALSE(QFile::exists(items.entryPath()));
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
}

TEST_F(SystemLoginItemsTest, AHiddenOrSwitchedOffEntryIsNotEnabled)
{
    ASSERT_TRUE(FixtureFiles::write(items.entryPath(), "[Desktop Entry]\nType=Application\nExec=brimvel\nHidden=true\n"));
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    // The switch counts although another group follows it, and a missing Type line plays no part
    // in the outcome.
    ASSERT_TRUE(FixtureFiles::write(
        items.entryPath(), "[Desktop Entry]\nExec=brimvel\nX-GNOME-Autostart-enabled=false\n[Desktop Action x]\n"));
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    // Here Hidden=true stands under [Other], outside the [Desktop Entry] group, so it must not
    // disable the entry.
    ASSERT_TRUE(FixtureFiles::write(items.entryPath(), "[Desktop Entry]\nExec=brimvel\n[Other]\nHidden=true\n"));
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);

    // Registering again replaces a hidden entry with an enabled one.
    ASSERT_TRUE(FixtureFiles::write(items.entryPath(), "[Desktop Entry]\nHidden=true\n"));
    EXPECT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
}

TEST_F(SystemLoginItemsTest, ARefusedRegistrationSaysWhy)
{
    // A regular file at the folder's path makes it impossible to create the folder, whatever
    // rights the test runs with.
    ASSERT_TRUE(FixtureFiles::write(autostart(), "a file where the folder belongs"));
    const std::optional<QString> failure = items.registerItem();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(autostart())) << failure->toStdString();
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
}

TEST_F(SystemLoginItemsTest, AFolderAtTheEntrysPlaceIsNotAnEntry)
{
    // Makes a directory named like the entry itself: something existing at that path is not enough
    // to count as registered.
    QDir().mkpath(items.entryPath());
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(items.registerItem().has_value());
}

struct ExecCase {
    // The raw program path; `written` is the Exec argument expected for it, with its surrounding
    // quotes.
    const char* label;
    QString path;
    QString written;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case.
void PrintTo(const ExecCase& value, std::ostream* out)
{
    *out << value.label;
}

class ExecArguments : public testing::TestWithParam<ExecCase> {};

TEST_P(ExecArguments, AreQuotedForTheDesktop)
{
    EXPECT_EQ(SystemLoginItems::execArgument(GetParam().path), GetParam().written);
}

// Two layers of escaping add up. Quoting puts a backslash before a quote, dollar sign, backtick or
// backslash, then the desktop file's string escaping doubles each backslash: a"b gets two
// backslashes before its quote, and a single backslash becomes four. A percent sign is doubled, so
// that %u is not taken for a field code, and a line break becomes a backslash and an n.
INSTANTIATE_TEST_SUITE_P(
    Table, ExecArguments,
    testing::Values(ExecCase{"plain", QStringLiteral("/usr/bin/brimvel"), QStringLiteral("\"/usr/bin/brimvel\"")},
                    ExecCase{"spaces", QStringLiteral("/opt/My Apps/brimvel"),
                             QStringLiteral("\"/opt/My Apps/brimvel\"")},
                    ExecCase{"shellCharacters", QStringLiteral("/tmp/a;$(rm -rf ~)`x`"),
                             QStringLiteral("\"/tmp/a;\\\\$(rm -rf ~)\\\\`x\\\\`\"")},
                    ExecCase{"quote", QStringLiteral("/tmp/a\"b"), QStringLiteral("\"/tmp/a\\\\\"b\"")},
                    ExecCase{"backslash", QStringLiteral("/tmp/a\\b"), QStringLiteral("\"/tmp/a\\\\\\\\b\"")},
                    ExecCase{"fieldCode", QStringLiteral("/tmp/100%u"), QStringLiteral("\"/tmp/100%%u\"")},
                    ExecCase{"lineBreak", QStringLiteral("/tmp/a\nHidden=true"),
                             QStringLiteral("\"/tmp/a\\nHidden=true\"")}));

TEST_F(SystemLoginItemsTest, AProgramPathCannotAddLinesToTheEntry)
{
    // Written raw, the line break would end the Exec line and start a second one with Hidden.
    SystemLoginItems odd({autostart(), QStringLiteral("/tmp/x\nHidden=true")});
    EXPECT_EQ(odd.registerItem(), std::nullopt);
    EXPECT_EQ(odd.status(), LoginItemStatus::enabled);
}

// Takes the name as bytes and asks the system directly, so no decoding through QString can hide a
// wrong name. Any stat failure counts as absent.
bool existsAt(const QByteArray& path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0;
}

// A configuration folder whose name is not UTF-8 ($XDG_CONFIG_HOME) is that folder, for
// the settings and for the login entry alike. Before the mend its name was decoded with a
// replacement character, and both went to a folder of that other name, which the program
// made itself; the desktop never saw the entry.
TEST(ConfigurationFolderNotInUtf8, HoldsTheSettingsAndTheLoginEntry)
{
    QTemporaryDir dir;
    // The bytes FF and FE never occur in valid UTF-8, so decoding this name in the ordinary way
    // would lose them.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/conf\xff\xfe";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // Given a UTF-8 name at the end, so that the temporary folder can go whole.
    const struct Renamed {
        QByteArray from, to;
        // Locals are destroyed in reverse order, so this rename runs before the QTemporaryDir
        // declared above it removes its tree.
        ~Renamed() { ::rename(from.constData(), to.constData()); }
    } renamed{folder, QFile::encodeName(dir.path()) + "/conf"};
    const EnvironmentSet config("XDG_CONFIG_HOME", folder);
    // standardFilePath() follows this variable when it names a file, so a value set for the test
    // run must not override the folder under test.
    const EnvironmentSet defaultsFile("BRIMVEL_DEFAULTS_FILE", QByteArray());

    EXPECT_EQ(PathBytes::bytes(PathRoots::configHome()), folder);
    const QString settingsPath = UserDefaults::standardFilePath();
    EXPECT_EQ(PathBytes::bytes(settingsPath), folder + "/brimvel/defaults.json");
    {
        // The inner scope ends this instance before the checks, and the value is then read by a
        // new instance, from disk.
        UserDefaults defaults(settingsPath, [](const QString&) {});
        defaults.set(QStringLiteral("settings.logRetentionDays"), qint64(45));
    }
    EXPECT_TRUE(existsAt(folder + "/brimvel/defaults.json"));
    EXPECT_EQ(UserDefaults(settingsPath, [](const QString&) {}).integer(QStringLiteral("settings.logRetentionDays")), 45);

    // autostartFolder() has to be asked while XDG_CONFIG_HOME is set above, since the entry is
    // expected under that folder.
    SystemLoginItems items{{SystemLoginItems::autostartFolder(), QStringLiteral("/opt/Brimvel/bin/brimvel")}};
    ASSERT_EQ(items.registerItem(), std::nullopt);
    EXPECT_TRUE(existsAt(folder + "/autostart/brimvel.desktop"));
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    EXPECT_EQ(items.unregisterItem(), std::nullopt);
    EXPECT_FALSE(existsAt(folder + "/autostart/brimvel.desktop"));
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);

    // Nothing was made beside the folder.
    EXPECT_EQ(FixtureFiles::namesIn(QFile::encodeName(dir.path())), QList<QByteArray>{"conf\xff\xfe"});
}

} // namespace
