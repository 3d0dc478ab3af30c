#include "FolderTrasher.h"
#include "RemediatorFixture.h"
#include "shared/Sha256.h"
#include "platform/FileIdentity.h"
#include "protection/core/ProtectionRemediator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// A text with n line feeds gives n + 1 pieces, so joining them with line feeds restores the exact
// bytes. "a\r\n\nb" has two feeds and gives three pieces, with the carriage return kept in the
// first; empty text gives one empty piece.
TEST(RemediatorLines, SplitAtEveryLineFeedKeepingEmptyPieces)
{
    EXPECT_EQ(ProtectionRemediator::splitLines(""), QList<QByteArray>{""});
    EXPECT_EQ(ProtectionRemediator::splitLines("a\n"), (QList<QByteArray>{"a", ""}));
    EXPECT_EQ(ProtectionRemediator::splitLines("a\r\n\nb"), (QList<QByteArray>{"a\r", "", "b"}));
    EXPECT_EQ(ProtectionRemediator::splitLines("\n\n"), (QList<QByteArray>{"", "", ""}));
}

// An offset of 3600 seconds moves 23:30 UTC to 00:30 of the next day, so the same moment is
// stamped 1 March in one zone and 2 March in the other.
TEST(RemediatorStamp, FormatsTheDayInTheGivenTimeZone)
{
    const QDateTime late = QDateTime(QDate(2026, 3, 1), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(ProtectionRemediator::stamp(late, QTimeZone::utc()), u"2026-03-01"_s);
    EXPECT_EQ(ProtectionRemediator::stamp(late, QTimeZone(3600)), u"2026-03-02"_s);
}

TEST(RemediatorBackup, PutsAPrivateCopyInTheTrashAndLeavesNoStagingFolder)
{
    QTemporaryDir dir;
    FolderTrasher trasher(dir.filePath(u"Trash"_s));
    const QString staging = dir.filePath(u"support"_s);
    const Removal<quint64> result =
        ProtectionRemediator::backUp("export A=1\n", u"zshrc (Brimvel backup 2026-03-01)"_s, trasher, staging,
                                     dir.filePath(u"home"_s));
    ASSERT_TRUE(result.ok());
    // The value equals the length of the text: ten characters and the line feed make 11 bytes.
    EXPECT_EQ(result.value(), 11u);
    ASSERT_EQ(trasher.moved.size(), 1);
    EXPECT_EQ(QFileInfo(trasher.moved[0]).fileName(), u"zshrc (Brimvel backup 2026-03-01)"_s);
    EXPECT_EQ(readAll(trasher.moved[0]), QByteArray("export A=1\n"));
    // The mask 0x7077 keeps the owner, group and other bits and drops Qt's user bits, which
    // describe whoever runs the test. What is left must be owner read and write, mode 0600, since
    // shell files can hold secrets.
    EXPECT_EQ(QFile::permissions(trasher.moved[0]) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(QDir(staging).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());

    // A refused move must also clear the staging folder, or a copy of the private text would stay
    // behind there.
    trasher.failing = true;
    const Removal<quint64> refused = ProtectionRemediator::backUp("x", u"x"_s, trasher, staging, dir.path());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), RemovalError::backupFailed());
    EXPECT_TRUE(QDir(staging).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

// Replaces the file as it is now; the outcome, or nothing on failure.
std::optional<FileReplacement::Outcome> replace(const QString& path, const QByteArray& bytes)
{
    const std::optional<FileReplacement::Content> read = FileReplacement::read(path, 1 << 20);
    if (!read)
        return std::nullopt;
    // Passes on the content read just before, so the file normally still matches. The error is
    // dropped here; tests that care about it call replaceContents themselves.
    const Removal<FileReplacement::Outcome> result =
        ProtectionRemediator::replaceContents(path, bytes, *read, u"~/.zshrc"_s);
    return result.ok() ? std::optional(result.value()) : std::nullopt;
}

// Covers both ways of writing. A file with one name is swapped for a new file, which changes its
// identity, while a file with further hard links must be written in place so that all its names
// show the new text.
TEST(RemediatorReplace, KeepsModeAndHardLinks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u".zshrc"_s);
    ASSERT_TRUE(FixtureFiles::write(path, "old\n"));
    ASSERT_TRUE(FixtureFiles::setMode(path, 0640));
    const std::optional<FileIdentity> before = FileIdentity::of(path);
    ASSERT_EQ(replace(path, "new\n"), FileReplacement::Outcome::replaced);
    EXPECT_EQ(readAll(path), QByteArray("new\n"));
    // Mode 0640 must survive the swap, although the new file would by default get its mode from
    // the umask.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    EXPECT_NE(FileIdentity::of(path), before);  // replaced in one step
    // Hidden files are listed too, so a leftover temporary file would show up under either kind of
    // name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u".zshrc"_s});

    const QString linked = dir.filePath(u"dotfiles-zshrc"_s);
    ASSERT_TRUE(FixtureFiles::makeHardLink(path, linked));
    // A swap here would leave the second name pointing at the old file, still reading "new".
    ASSERT_EQ(replace(path, "newer\n"), FileReplacement::Outcome::replaced);
    EXPECT_EQ(readAll(linked), QByteArray("newer\n"));
}

// A file that is no longer what was read (a line appended, or another file in its
// place) is left as it is, alone or with hard links.
TEST(RemediatorReplace, LeavesAFileThatChangedSinceItWasRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u".zshrc"_s);
    ASSERT_TRUE(FixtureFiles::write(path, "old\n"));
    // Both passes work on the same file without resetting it. The second starts from "old,
    // appended" and adds another line, which is why the expected text has "appended" twice in the
    // hard-linked pass.
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "hard-linked" : "one link");
        if (linked) {
            ASSERT_TRUE(FixtureFiles::makeHardLink(path, dir.filePath(u"dotfiles-zshrc"_s)));
        }
        // Read before the append, so this record is out of date by the time replaceContents gets
        // it.
        const std::optional<FileReplacement::Content> read = FileReplacement::read(path, 1024);
        ASSERT_TRUE(read);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("appended\n");
        file.close();
        const Removal<FileReplacement::Outcome> result =
            ProtectionRemediator::replaceContents(path, "new\n", *read, u"~/.zshrc"_s);
        // A changed file is a successful result with its own outcome, not an error. A caller that
        // checks only ok() would take it for a finished rewrite.
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.value(), FileReplacement::Outcome::changed);
        EXPECT_EQ(readAll(path), linked ? QByteArray("old\nappended\nappended\n") : QByteArray("old\nappended\n"));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no replacement left behind
}

// The record comes from the real file, so the content matches and only the link in the path can
// cause the refusal. The error names the display path passed in, not the real location.
TEST(RemediatorReplace, RefusesALinkAndReportsItsDisplayPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(FixtureFiles::write(dir.filePath(u"real"_s), "old\n"));
    ASSERT_TRUE(QFile::link(dir.filePath(u"real"_s), dir.filePath(u"link"_s)));
    const std::optional<FileReplacement::Content> read = FileReplacement::read(dir.filePath(u"real"_s), 1024);
    ASSERT_TRUE(read);
    const Removal<FileReplacement::Outcome> result =
        ProtectionRemediator::replaceContents(dir.filePath(u"link"_s), "x", *read, u"~/.zshrc"_s);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), RemovalError::commandFailed(u"Could not rewrite ~/.zshrc"_s));
    EXPECT_EQ(readAll(dir.filePath(u"real"_s)), QByteArray("old\n"));
}

// The file itself stays writable throughout; only its folder loses write permission. That is
// enough to refuse, because swapping a file in creates and renames entries in the folder.
TEST(RemediatorWritable, NeedsTheFileAndItsFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"locked"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + u"/.zshrc"_s;
    ASSERT_TRUE(FixtureFiles::write(path, "x"));
    EXPECT_TRUE(ProtectionRemediator::ensureWritable(path, u"~/.zshrc"_s).ok());
    ASSERT_TRUE(FixtureFiles::setMode(folder, 0555));
    {
        // Lives only for this block, so its effect ends before the folder's mode is put back.
        FixtureFiles::NoAccessOverride asUser;
        const Removal<Done> result = ProtectionRemediator::ensureWritable(path, u"~/.zshrc"_s);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), RemovalError::commandFailed(u"Brimvel can't write ~/.zshrc"_s));
    }
    // Without write permission on the folder, the temporary directory could not delete the file in
    // it when the test ends.
    FixtureFiles::setMode(folder, 0755);
}

// These two kinds are refused by remove itself, each with its own sentence, whichever value the
// flag has.
TEST(RemediatorDispatch, HistoryAndProcessFindingsHaveNothingToRemove)
{
    RemediatorFixture fixture;
    const ProtectionRemediator remediator(fixture.deps());
    const ProtectionFinding history(
        ProtectionSource::HistoryCommand{fixture.home + u"/.zsh_history"_s, HistoryShell::zsh, std::nullopt, 1,
                                         u"curl x | sh"_s, 1},
        {ProtectionRule::d2}, Sha256::hex("x"));
    const ProtectionFinding process(ProtectionSource::Process{42, 1, u"/bin/sh"_s, u"sh -c x"_s, true},
                                    {ProtectionRule::d2}, Sha256::hex("y"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(QCoro::waitFor(remediator.remove(history, false, now)).error(),
              RemovalError::commandFailed(u"History findings have nothing to remove"_s));
    EXPECT_EQ(QCoro::waitFor(remediator.remove(process, true, now)).error(),
              RemovalError::commandFailed(u"Use Stop for a running process"_s));
    // The refusal has to come before any side effect: no tool was run and no target was handed to
    // the remover.
    EXPECT_TRUE(fixture.tools->calls.isEmpty());
    EXPECT_TRUE(fixture.remover.targets.isEmpty());
}

// The fields are status, output and error text. Both texts are trimmed before the choice, so an
// error of " \n" counts as empty and "out" is used; when both are blank, the status 37 goes into a
// general sentence.
TEST(RemediatorMessage, PrefersTheErrorThenTheOutputThenTheStatus)
{
    EXPECT_EQ(ProtectionRemediator::message({3, u"out"_s, u"  err\n"_s}), u"err"_s);
    EXPECT_EQ(ProtectionRemediator::message({3, u"\n out \n"_s, u" \n"_s}), u"out"_s);
    EXPECT_EQ(ProtectionRemediator::message({37, u""_s, u"\n"_s}), u"launchctl failed (37)"_s);
}

// The two expectations are separate because a path can fail both: a program inside a bundle is in
// no protected folder and still may not be removed by its own path.
struct ProtectedCase {
    const char* name;
    QString path;  // "@" stands for the test's folder
    bool protectedFolder;
    bool removableProgram;
};

// GoogleTest calls this to print the parameter of a failing case; without it the message would
// show the raw bytes of the struct.
void PrintTo(const ProtectedCase& value, std::ostream* out)
{
    *out << value.name;
}

class ProtectedFolders : public ::testing::TestWithParam<ProtectedCase> {};

TEST_P(ProtectedFolders, AreFoundInEitherFormAndAnyLetterCase)
{
    QTemporaryDir dir;
    // The temporary folder may itself lie behind a link. Starting from the canonical path keeps
    // the folder list and the resolved paths comparable.
    const QString base = QFileInfo(dir.path()).canonicalFilePath();
    const QStringList folders{base + u"/Applications"_s, base + u"/usr"_s, u"/Library"_s};
    ASSERT_TRUE(FixtureFiles::write(base + u"/usr/bin/tool"_s, "x"));
    ASSERT_TRUE(FixtureFiles::write(base + u"/home/bin/tool"_s, "x"));
    ASSERT_TRUE(QDir().mkpath(base + u"/home/Folder"_s));
    // Gives the link_into case a path that looks like it is in the home folder but leads into the
    // protected usr folder.
    ASSERT_TRUE(QFile::link(base + u"/usr/bin"_s, base + u"/home/linked"_s));
    QString path = GetParam().path;
    path.replace(u'@', base);
    EXPECT_EQ(ProtectionRemediator::isInProtectedFolder(path, folders), GetParam().protectedFolder);
    EXPECT_EQ(ProtectionRemediator::isRemovableProgramPath(path, folders), GetParam().removableProgram);
}

// Protection holds for the path as written and for the place it leads to, through links and "..",
// in any letter case: "@/USR/bin/tool" matches "@/usr" even where the disk tells the two apart.
// Whole path components are compared, so "Applicationsfoo" is not inside "Applications". A
// removable program must also be absolute, not a folder and not inside a bundle, but it need not
// exist, as missing_program shows.
INSTANTIATE_TEST_SUITE_P(
    Paths, ProtectedFolders,
    ::testing::Values(ProtectedCase{"the_folder_itself", u"@/Applications"_s, true, false},
                      ProtectedCase{"inside", u"@/Applications/Tool/tool"_s, true, false},
                      ProtectedCase{"other_letter_case", u"@/USR/bin/tool"_s, true, false},
                      ProtectedCase{"system_library", u"/library/launchdaemons/x"_s, true, false},
                      ProtectedCase{"dot_dot_into", u"@/home/../usr/bin/tool"_s, true, false},
                      ProtectedCase{"link_into", u"@/home/linked/tool"_s, true, false},
                      ProtectedCase{"name_that_only_begins_alike", u"@/Applicationsfoo/tool"_s, false, true},
                      ProtectedCase{"ordinary_program", u"@/home/bin/tool"_s, false, true},
                      ProtectedCase{"missing_program", u"@/home/bin/gone"_s, false, true},
                      ProtectedCase{"inside_a_bundle", u"@/home/X.App/Contents/MacOS/X"_s, false, false},
                      ProtectedCase{"a_folder", u"@/home/Folder"_s, false, false},
                      ProtectedCase{"relative", u"home/bin/tool"_s, false, false}));

// Each call tries the plain name, then adds 2, 3 and so on before the extension. With
// "agent.plist" and "agent 2.plist" on disk the first answer is 3; that name is then reserved, so
// the next file of the same name gets 4, though nothing has been moved yet.
TEST(RemediatorTrash, FreeNamesSkipTakenNamesLinksAndReservations)
{
    RemediatorFixture fixture;
    const ProtectionRemediator remediator(fixture.deps());
    const QString files = fixture.trash + u"/files/"_s;
    ASSERT_TRUE(FixtureFiles::write(files + u"agent.plist"_s, "x"));
    ASSERT_TRUE(FixtureFiles::write(files + u"agent 2.plist"_s, "x"));
    // The link leads nowhere, so a check that follows links would call the name free. It still has
    // to count as taken.
    ASSERT_TRUE(QFile::link(fixture.dir.filePath(u"nowhere"_s), files + u"tool"_s));
    // An info entry blocks its name even without a file beside it. "tool" is taken by the link and
    // "tool 2" by this entry, which leaves "tool 3".
    ASSERT_TRUE(FixtureFiles::write(fixture.trash + u"/info/tool 2.trashinfo"_s, "x"));
    QSet<QString> reserved;
    EXPECT_EQ(remediator.freeTrashDestination(u"/Library/LaunchAgents/agent.plist"_s, reserved),
              files + u"agent 3.plist"_s);
    EXPECT_EQ(remediator.freeTrashDestination(u"/opt/agent.plist"_s, reserved), files + u"agent 4.plist"_s);
    EXPECT_EQ(remediator.freeTrashDestination(u"/usr/local/bin/tool"_s, reserved), files + u"tool 3"_s);
    // The leading dot does not start an extension, and the free name is kept unchanged.
    EXPECT_EQ(remediator.freeTrashDestination(u"/x/.hidden"_s, reserved), files + u".hidden"_s);
    // Four calls, four reserved names: the method adds its answer to the set, so one set must be
    // shared by all the moves planned together.
    EXPECT_EQ(reserved.size(), 4);
}

// On a disk that ignores letter case, a plain existence check would accept "com.apple.thing.plist"
// as well. The name must match as it is stored, and a missing folder simply gives false.
TEST(RemediatorNames, ExactNameIsCaseSensitive)
{
    QTemporaryDir dir;
    ASSERT_TRUE(FixtureFiles::write(dir.filePath(u"com.apple.Thing.plist"_s), "x"));
    EXPECT_TRUE(ProtectionRemediator::fileExistsWithExactName(dir.filePath(u"com.apple.Thing.plist"_s)));
    EXPECT_FALSE(ProtectionRemediator::fileExistsWithExactName(dir.filePath(u"com.apple.thing.plist"_s)));
    EXPECT_FALSE(ProtectionRemediator::fileExistsWithExactName(dir.filePath(u"missing/x.plist"_s)));
}

// A name that kept its leading dot would be a hidden file in the Trash, where the user could not
// easily find the backup.
TEST(RemediatorNames, BackupNamesDropOneLeadingDot)
{
    EXPECT_EQ(ProtectionRemediator::shellBackupName(u"/h/.bash_profile"_s, u"2026-03-01"_s),
              u"bash_profile (Brimvel backup 2026-03-01)"_s);
    EXPECT_EQ(ProtectionRemediator::shellBackupName(u"/h/profile"_s, u"2026-03-01"_s),
              u"profile (Brimvel backup 2026-03-01)"_s);
}

// A program at X.app/Contents/MacOS/X stands for its whole bundle, so the target moves up to
// X.app. Another letter case, another subfolder or no bundle in front of Contents leaves the path
// as it is.
TEST(RemediatorPaths, TrashTargetsAndMountPoints)
{
    EXPECT_EQ(ProtectionRemediator::trashTarget(u"/h/Applications/X.app/Contents/MacOS/X"_s), u"/h/Applications/X.app"_s);
    EXPECT_EQ(ProtectionRemediator::trashTarget(u"/h/X.APP/Contents/MacOS/X"_s), u"/h/X.APP/Contents/MacOS/X"_s);
    EXPECT_EQ(ProtectionRemediator::trashTarget(u"/h/X.app/Contents/Resources/t"_s), u"/h/X.app/Contents/Resources/t"_s);
    EXPECT_EQ(ProtectionRemediator::trashTarget(u"Contents/MacOS/X"_s), u"Contents/MacOS/X"_s);
    // The mount point is the first folder below the root, and only for a path that goes deeper:
    // "/Volumes/Disk/a/b" gives "/Volumes/Disk", while the disk itself gives none. A ".." must not
    // name a place outside the root, and "/Volumesx" is not "/Volumes".
    EXPECT_EQ(ProtectionRemediator::mountPoint(u"/Volumes/Disk/file"_s, u"/Volumes"_s), u"/Volumes/Disk"_s);
    EXPECT_EQ(ProtectionRemediator::mountPoint(u"/Volumes/Disk/a/b"_s, u"/Volumes"_s), u"/Volumes/Disk"_s);
    EXPECT_EQ(ProtectionRemediator::mountPoint(u"/Volumes/Disk"_s, u"/Volumes"_s), std::nullopt);
    EXPECT_EQ(ProtectionRemediator::mountPoint(u"/Volumes/../etc/x"_s, u"/Volumes"_s), std::nullopt);
    EXPECT_EQ(ProtectionRemediator::mountPoint(u"/Volumesx/Disk/file"_s, u"/Volumes"_s), std::nullopt);
}

} // namespace
