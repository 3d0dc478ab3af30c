/*
 * Tests how InstantHistory tells whether a shell already saves each command to history at once,
 * and how it adds the lines that make it do so. The table of cases runs isOn against a reader made
 * up in memory, so those cases touch no disk. The TurningOn tests work on real files in a
 * temporary home: they call turnOn, then compare file bytes, permissions and the backups that its
 * callback collected. A final test checks how the path of a shell program picks the LoginShell
 * value.
 */
#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "platform/FileIdentity.h"
#include "protection/scan/InstantHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Fixed time, because the backup name carries the day. turnOn is given UTC along with it, so the
// expected 2026-03-01 doesn't shift with the time zone of the machine.
const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
// The exact bytes expected for zsh, last line feed included. Whole files are compared with it, so
// a changed word or a second copy of the block fails.
const QByteArray zshBlock = "# Added by Brimvel: save each command to history right away\nsetopt INC_APPEND_HISTORY\n";

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A failed open gives a marker text, so a missing file can't pass for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// One start-up file and the answer expected for it. The file is a name inside the home folder, not
// a full path.
struct OnCase {
    const char* name;
    LoginShell shell;
    QString file;
    QString text;
    bool on;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OnCase; without it a failure would show the struct as raw bytes.
void PrintTo(const OnCase& value, std::ostream* out)
{
    *out << value.name;
}

class InstantHistoryIsOn : public testing::TestWithParam<OnCase> {};

TEST_P(InstantHistoryIsOn, ReadsTheStartUpFiles)
{
    const OnCase& value = GetParam();
    const auto read = [&value](const QString& path) -> std::optional<QString> {
        // Only this one path can be read; nullopt stands for a missing file at any other path.
        // That is how otherFileOnly shows that zsh doesn't look into .bashrc.
        if (path == u"/h/"_s + value.file)
            return value.text;
        return std::nullopt;
    };
    EXPECT_EQ(InstantHistory::isOn(value.shell, u"/h"_s, read), value.on);
}

// The zsh rows show that case and underscores don't matter in option names (SHAREHISTORY), that
// later words of one setopt count too, and that a no_ prefix or a # before the option turns the
// match off. For bash, "history -a" writes the history and counts, while "history -n" only reads
// it and doesn't.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstantHistoryIsOn,
    testing::Values(
        OnCase{"fishIsAlwaysOn", LoginShell::other, u".zshrc"_s, QString(), true},
        OnCase{"shareHistory", LoginShell::zsh, u".zshrc"_s, u"setopt share_history"_s, true},
        OnCase{"shareHistoryCase", LoginShell::zsh, u".zshenv"_s, u"  setopt SHAREHISTORY"_s, true},
        OnCase{"secondOption", LoginShell::zsh, u".zlogin"_s, u"setopt autocd INC_APPEND_HISTORY_TIME"_s, true},
        OnCase{"negated", LoginShell::zsh, u".zshrc"_s, u"setopt no_share_history"_s, false},
        OnCase{"commentLine", LoginShell::zsh, u".zshrc"_s, u"# setopt share_history"_s, false},
        OnCase{"afterComment", LoginShell::zsh, u".zshrc"_s, u"setopt autocd #INC_APPEND_HISTORY"_s, false},
        OnCase{"ohMyZsh", LoginShell::zsh, u".zshrc"_s, u"source $ZSH/oh-my-zsh.sh"_s, true},
        OnCase{"ohMyZshAfterTest", LoginShell::zsh, u".zshrc"_s, u"[ -f x ] && . ~/.oh-my-zsh/oh-my-zsh.sh"_s, true},
        OnCase{"otherFileOnly", LoginShell::zsh, u".bashrc"_s, u"setopt share_history"_s, false},
        OnCase{"bashExport", LoginShell::bash, u".profile"_s, u"export PROMPT_COMMAND=\"history -a; $PC\""_s, true},
        OnCase{"bashAppend", LoginShell::bash, u".bashrc"_s, u"PROMPT_COMMAND+='; history -a'"_s, true},
        OnCase{"bashReadInstead", LoginShell::bash, u".bash_profile"_s, u"PROMPT_COMMAND=\"history -n\""_s, false}),
    [](const testing::TestParamInfo<OnCase>& param) { return std::string(param.param.name); });

// GoogleTest builds a new fixture for each test, so the folder, the backup list and the failure
// switch never carry over from one test to the next.
class TurningOn : public testing::Test {
protected:
    QTemporaryDir dir;
    QString home() const { return dir.path() + u"/home"_s; }
    QString inHome(const QString& name) const { return home() + u'/' + name; }
    QList<std::pair<QByteArray, QString>> backups;
    // When true, the callback still records the backup but reports failure to turnOn.
    bool backupFails = false;

    // A fatal failure here keeps the test body from running, so no test starts without its home
    // folder.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(home())); }

    std::optional<InstantHistoryError> turnOn(LoginShell shell)
    {
        return InstantHistory::turnOn(shell, home(), now, QTimeZone::utc(),
                                      [this](const QByteArray& bytes, const QString& name) {
                                          backups.append({bytes, name});
                                          return !backupFails;
                                      });
    }
};

TEST_F(TurningOn, CreatesAMissingZshrcWithoutABackup)
{
    EXPECT_EQ(turnOn(LoginShell::zsh), std::nullopt);
    EXPECT_EQ(contents(inHome(u".zshrc"_s)), zshBlock);
    // The mask 0x7077 drops Qt's "User" bits (0x0700), which depend on who runs the test. What is
    // left is owner, group and other, here rw-r--r-- or 0644.
    EXPECT_EQ(QFileInfo(inHome(u".zshrc"_s)).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    EXPECT_TRUE(backups.isEmpty());
    EXPECT_TRUE(InstantHistory::isOn(LoginShell::zsh, home()));
    EXPECT_EQ(turnOn(LoginShell::zsh), std::nullopt);  // already on: nothing more
    EXPECT_EQ(contents(inHome(u".zshrc"_s)), zshBlock);
}

TEST_F(TurningOn, AppendsAfterALineFeedAndBacksUpFirst)
{
    // No line feed at the end, so turnOn has to add one first; otherwise the block's comment would
    // run on from "export A=1".
    ASSERT_TRUE(FixtureFiles::write(inHome(u".zshrc"_s), "export A=1"));
    // Narrower than the 0644 of a newly created file, so the check below shows that the old mode
    // is kept.
    ASSERT_TRUE(FixtureFiles::setMode(inHome(u".zshrc"_s), 0600));
    // A second name for the same file. Replacing .zshrc by a renamed new file would leave this
    // name with the old text, so the file must be written in place.
    ASSERT_TRUE(FixtureFiles::makeHardLink(inHome(u".zshrc"_s), inHome(u"dotfiles-zshrc"_s)));
    EXPECT_EQ(turnOn(LoginShell::zsh), std::nullopt);
    EXPECT_EQ(contents(inHome(u".zshrc"_s)), "export A=1\n" + zshBlock);
    EXPECT_EQ(contents(inHome(u"dotfiles-zshrc"_s)), "export A=1\n" + zshBlock);
    EXPECT_EQ(QFileInfo(inHome(u".zshrc"_s)).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_EQ(backups.size(), 1);
    // The backup holds the bytes from before the change, without even the added line feed.
    EXPECT_EQ(backups[0].first, QByteArray("export A=1"));
    EXPECT_EQ(backups[0].second, u"zshrc (Brimvel backup 2026-03-01)"_s);
}

TEST_F(TurningOn, AnEmptyFileGetsTheBlockAlone)
{
    ASSERT_TRUE(FixtureFiles::write(inHome(u".zshrc"_s), ""));
    EXPECT_EQ(turnOn(LoginShell::zsh), std::nullopt);
    EXPECT_EQ(contents(inHome(u".zshrc"_s)), zshBlock);
}

TEST_F(TurningOn, BashPrefersAnExistingLoginFile)
{
    ASSERT_TRUE(FixtureFiles::write(inHome(u".bash_login"_s), "echo hi\n"));
    ASSERT_TRUE(FixtureFiles::write(inHome(u".profile"_s), "echo profile\n"));
    EXPECT_EQ(turnOn(LoginShell::bash), std::nullopt);
    // ${PROMPT_COMMAND:+; $PROMPT_COMMAND} expands to "; " and the old command only if there is
    // one, so an unset variable leaves plain "history -a" with no stray semicolon.
    EXPECT_EQ(contents(inHome(u".bash_login"_s)),
              "echo hi\n# Added by Brimvel: save each command to history right away\n"
              "PROMPT_COMMAND=\"history -a${PROMPT_COMMAND:+; $PROMPT_COMMAND}\"\n");
    EXPECT_EQ(contents(inHome(u".profile"_s)), QByteArray("echo profile\n"));
    // value(0) gives an empty pair if no backup was made, so the check fails instead of reading
    // past the end of the list.
    EXPECT_EQ(backups.value(0).second, u"bash_login (Brimvel backup 2026-03-01)"_s);
    EXPECT_TRUE(InstantHistory::isOn(LoginShell::bash, home()));
}

TEST_F(TurningOn, RewritesTheTargetOfALinkAndKeepsTheLink)
{
    ASSERT_TRUE(FixtureFiles::write(home() + u"/dotfiles/zshrc"_s, "export A=1\n"));
    ASSERT_TRUE(QFile::link(home() + u"/dotfiles/zshrc"_s, inHome(u".zshrc"_s)));
    EXPECT_EQ(turnOn(LoginShell::zsh), std::nullopt);
    EXPECT_TRUE(QFileInfo(inHome(u".zshrc"_s)).isSymLink());
    EXPECT_EQ(contents(home() + u"/dotfiles/zshrc"_s), "export A=1\n" + zshBlock);
    EXPECT_EQ(backups.value(0).second, u"zshrc (Brimvel backup 2026-03-01)"_s);
}

TEST_F(TurningOn, FailuresLeaveTheFileAsItWas)
{
    // Nothing exists at the target. Writing through the link would create that file, so turnOn
    // must notice the dangling link first.
    ASSERT_TRUE(QFile::link(home() + u"/missing"_s, inHome(u".zshrc"_s)));
    const std::optional<InstantHistoryError> dangling = turnOn(LoginShell::zsh);
    ASSERT_TRUE(dangling.has_value());
    EXPECT_EQ(dangling->description(), u".zshrc is a link to a file that doesn't exist; nothing was added"_s);
    // Removes the link itself, which frees the name for the next failure in the same home.
    ASSERT_TRUE(QFile::remove(inHome(u".zshrc"_s)));

    ASSERT_TRUE(FixtureFiles::write(inHome(u".zshrc"_s), "export A=1\n"));
    backupFails = true;
    const std::optional<InstantHistoryError> refused = turnOn(LoginShell::zsh);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind, InstantHistoryError::Case::backupFailed);
    EXPECT_EQ(refused->description(), u"Brimvel couldn't copy .zshrc to the Trash first; nothing was added"_s);
    EXPECT_EQ(contents(inHome(u".zshrc"_s)), QByteArray("export A=1\n"));

    ASSERT_TRUE(QFile::remove(inHome(u".zshrc"_s)));
    // A plain open of a pipe for reading waits for a writer, and here there is none, so a turnOn
    // that opened it that way would hang the test. backupFails is still true, so the kind
    // "unreadable" also shows that this failure comes before the backup.
    ASSERT_TRUE(FixtureFiles::makeFifo(inHome(u".zshrc"_s)));
    const std::optional<InstantHistoryError> pipe = turnOn(LoginShell::zsh);
    ASSERT_TRUE(pipe.has_value());
    EXPECT_EQ(pipe->kind, InstantHistoryError::Case::unreadable);
}

// The last part of the path has to match as a whole: zsh5 begins with zsh but is still "other".
TEST(InstantHistoryShell, FromTheShellPath)
{
    EXPECT_EQ(InstantHistory::shell(u"/bin/zsh"_s), LoginShell::zsh);
    EXPECT_EQ(InstantHistory::shell(u"/usr/local/bin/bash"_s), LoginShell::bash);
    EXPECT_EQ(InstantHistory::shell(u"/opt/homebrew/bin/fish"_s), LoginShell::other);
    EXPECT_EQ(InstantHistory::shell(u"/bin/zsh5"_s), LoginShell::other);
}

} // namespace
