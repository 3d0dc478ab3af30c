/*
 * Checks how a ProtectionRemediator takes a found file away: what it moves to the Trash, what it
 * stops first, and which error it gives when the file stays. The helper remove() builds a finding
 * for a path and waits for the answer, while the fixture records the stops, moves and tool calls
 * asked for. The cases range from refusals before anything is stopped, through a swap during the
 * stop, to a move refused on a mounted disk image. The last test reads disk image listings alone.
 */
#include "RemediatorFixture.h"
#include "shared/Sha256.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

class FileRemoval : public ::testing::Test {
protected:
    RemediatorFixture fixture;
    QByteArray malware = "BRIMVEL-TEST-PAYLOAD-NOT-MALWARE\n";

    Removal<quint64> remove(const QString& path, std::optional<QString> hash = std::nullopt)
    {
        return remove(ProtectionRemediator(fixture.deps()), path, hash);
    }
    Removal<quint64> remove(const ProtectionRemediator& remediator, const QString& path,
                            std::optional<QString> hash = std::nullopt)
    {
        // The hash is that of malware, not of what lies at the path, so a test that writes other
        // content there gets a file that has changed since its scan.
        const ProtectionFinding finding(
            ProtectionSource::File{path, Sha256::hex(malware), {}, FileOrigin::downloads()}, {ProtectionRule::d7},
            hash.value_or(Sha256::hex(malware)));
        // The removal is a coroutine; waitFor() blocks until it ends, so a test can check the
        // result and the fixture right after.
        return QCoro::waitFor(remediator.remove(finding, false, QDateTime::currentDateTimeUtc()));
    }
};

TEST_F(FileRemoval, BundleProgramTakesItsWholeBundleAfterStoppingIt)
{
    const QString bundle = fixture.home + u"/Applications/X.app"_s;
    const QString program = bundle + u"/Contents/MacOS/X"_s;
    ASSERT_TRUE(FixtureFiles::write(program, malware));
    ASSERT_TRUE(FixtureFiles::write(bundle + u"/Contents/Info.plist"_s, 100));

    const Removal<quint64> result = remove(program);

    ASSERT_TRUE(result.ok()) << outcome(result).toStdString();
    // The freed size is that of the whole bundle as it now lies in the Trash: at least the
    // program's 33 bytes and the 100 of Info.plist, so 133.
    EXPECT_EQ(result.value(), ProtectionRemediator::totalSize(fixture.trash + u"/files/X.app"_s));
    EXPECT_GE(result.value(), quint64(malware.size() + 100));
    EXPECT_EQ(fixture.stopped, QStringList{bundle});
    EXPECT_EQ(fixture.trashed(), QStringList{u"X.app"_s});
    EXPECT_TRUE(fixture.hasTrashEntry(u"X.app"_s));
    EXPECT_FALSE(QFileInfo::exists(bundle));
}

TEST_F(FileRemoval, OtherFilesOfABundleGoAlone)
{
    // Only a program directly in Contents/MacOS stands for its bundle. A file under Resources, or
    // one folder deeper in MacOS, is stopped and moved by its own path, and the bundle around it
    // stays.
    for (const QString& relative : {u"X.app/Contents/Resources/tool"_s, u"X.app/Contents/MacOS/Sub/tool"_s}) {
        const QString path = fixture.home + u"/Applications/"_s + relative;
        ASSERT_TRUE(FixtureFiles::write(path, malware));
        const Removal<quint64> result = remove(path);
        ASSERT_TRUE(result.ok()) << outcome(result).toStdString();
        EXPECT_EQ(result.value(), quint64(malware.size()));
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(QFileInfo::exists(fixture.home + u"/Applications/X.app/Contents"_s));
    }
    EXPECT_EQ(fixture.stopped, (QStringList{fixture.home + u"/Applications/X.app/Contents/Resources/tool"_s,
                                            fixture.home + u"/Applications/X.app/Contents/MacOS/Sub/tool"_s}));
}

TEST_F(FileRemoval, ProtectedFolderIsRefusedBeforeAnythingHappens)
{
    const QString program = fixture.root + u"/Applications/X.app/Contents/MacOS/X"_s;
    ASSERT_TRUE(FixtureFiles::write(program, malware));
    EXPECT_EQ(remove(program).error(), RemovalError::protectedFolder());
    // Reached through a link into a protected folder, in another letter case.
    const QString link = fixture.home + u"/apps"_s;
    ASSERT_TRUE(QFile::link(fixture.root + u"/Applications"_s, link));
    EXPECT_EQ(remove(link + u"/X.app/Contents/MacOS/X"_s).error(), RemovalError::protectedFolder());
    // Covers both attempts above: the refusal has to come before the stop, or a program that stays
    // would be ended for nothing.
    EXPECT_TRUE(fixture.stopped.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(program));
}

TEST_F(FileRemoval, ChangedFileIsLeftAndNothingStopped)
{
    const QString path = fixture.home + u"/Downloads/tool"_s;
    ASSERT_TRUE(FixtureFiles::write(path, "something else"));
    EXPECT_EQ(remove(path).error(), RemovalError::changedSinceScan());
    QFile::remove(path);
    // A file that is gone gets the same answer as one with other content, not a success.
    EXPECT_EQ(remove(path).error(), RemovalError::changedSinceScan());
    // A pipe in its place is not waited on.
    ASSERT_TRUE(FixtureFiles::makeFifo(path));
    EXPECT_EQ(remove(path).error(), RemovalError::changedSinceScan());
    EXPECT_TRUE(fixture.stopped.isEmpty());
    EXPECT_TRUE(fixture.remover.targets.isEmpty());
}

TEST_F(FileRemoval, FileSwappedForALinkAfterTheCheckIsNotMoved)
{
    const QString path = fixture.home + u"/Downloads/tool"_s;
    const QString precious = fixture.home + u"/Documents/thesis.txt"_s;
    ASSERT_TRUE(FixtureFiles::write(path, malware));
    ASSERT_TRUE(FixtureFiles::write(precious, "years of work"));
    // Runs during the stop, after the content was found to match and before the move. This is the
    // gap in which a path can come to name something else, so the check before the stop can't be
    // the only one.
    fixture.whileStopping = [&](const QString&) {
        // The file has to go first, since QFile::link() does not replace an existing one.
        QFile::remove(path);
        QFile::link(precious, path);
    };
    const Removal<quint64> result = remove(path);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), RemovalError::changedSinceScan());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readAll(precious), QByteArray("years of work"));
    EXPECT_TRUE(fixture.trashed().isEmpty());
}

TEST_F(FileRemoval, ProcessThatCannotBeStoppedKeepsTheFile)
{
    const QString path = fixture.home + u"/Downloads/tool"_s;
    ASSERT_TRUE(FixtureFiles::write(path, malware));
    fixture.stopFailure = u"Couldn't read the process list"_s;
    EXPECT_EQ(remove(path).error(), RemovalError::couldNotStop(u"Couldn't read the process list"_s));
    EXPECT_TRUE(QFileInfo::exists(path));
}

// A file on a volume whose move to the Trash is refused as read-only.
class DiskImageRemoval : public FileRemoval {
protected:
    QString mount = fixture.volumes + u"/Installer"_s;
    // Lies under Resources, so the file is to be moved alone and not as a bundle.
    QString path = mount + u"/Installer.app/Contents/Resources/payload"_s;
    bool readOnly = true;
    bool detachRefused = false;
    QString imageFile = fixture.home + u"/Downloads/Installer.dmg"_s;

    void SetUp() override
    {
        ASSERT_TRUE(FixtureFiles::write(path, malware));
        fixture.remover.failure = Failure::fromErrno(30);  // EROFS
        // Answers only the two expected hdiutil calls. Another program gets 127 and other
        // arguments get 1, so a call with the wrong mount point fails like a real one.
        fixture.tools->answer = [this](const RecordingToolRunner::Call& call) {
            if (call.executable != u"/usr/bin/hdiutil"_s)
                return ToolResult{127, {}, {}};
            if (call.arguments == QStringList{u"info"_s, u"-plist"_s})
                return ToolResult{0, infoPlist(), {}};
            if (call.arguments == QStringList{u"detach"_s, mount})
                return ToolResult{detachRefused ? 16 : 0, {}, {}};
            return ToolResult{1, {}, {}};
        };
    }
    QByteArray infoPlist() const
    {
        // Built anew at each call, so a test may change imageFile first. The first image is
        // mounted at the same path with "-2" added and would be taken by a match on the beginning;
        // the right one has an entry without a mount point before the one that counts.
        return (u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>images</key><array>"
                "<dict><key>image-path</key><string>/elsewhere/Other.dmg</string><key>system-entities</key><array>"
                "<dict><key>mount-point</key><string>"_s
                + mount + u"-2</string></dict></array></dict>"
                          "<dict><key>image-path</key><string>"_s
                + imageFile + u"</string><key>system-entities</key><array><dict><key>content-hint</key>"
                              "<string>GUID_partition_scheme</string></dict><dict><key>mount-point</key><string>"_s
                + mount + u"</string></dict></array></dict></array></dict></plist>\n"_s)
            .toUtf8();
    }
    Removal<quint64> removeOnImage()
    {
        ProtectionRemediator::Deps deps = fixture.deps();
        // Says yes for the mount point alone, so the remediator must ask about the volume and not
        // about the file's own path.
        deps.isReadOnlyVolume = [this](const QString& asked) { return asked == mount && readOnly; };
        return remove(ProtectionRemediator(deps), path);
    }
};

TEST_F(DiskImageRemoval, ImageInDownloadsIsEjectedAndOffered)
{
    const Removal<quint64> result = removeOnImage();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), RemovalError::readOnlyVolume(imageFile));
    EXPECT_EQ(result.error().diskImage(), imageFile);
    // The order matters: the image's path has to be read while it is mounted, as the listing ties
    // it to the mount point.
    EXPECT_EQ(fixture.tools->argumentsOf(u"/usr/bin/hdiutil"_s),
              (QList<QStringList>{{u"info"_s, u"-plist"_s}, {u"detach"_s, mount}}));
    for (const RecordingToolRunner::Call& call : fixture.tools->calls)
        EXPECT_EQ(call.timeLimit, 60.0);
}

TEST_F(DiskImageRemoval, ImageElsewhereIsEjectedButNotOffered)
{
    imageFile = fixture.home + u"/Desktop/Installer.dmg"_s;
    const Removal<quint64> result = removeOnImage();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), RemovalError::readOnlyVolume(std::nullopt));
    EXPECT_EQ(result.error().diskImage(), std::nullopt);
}

TEST_F(DiskImageRemoval, WritableVolumeOrFailedEjectIsATrashFailure)
{
    readOnly = false;
    EXPECT_EQ(removeOnImage().error(), RemovalError::trashFailed());
    // On a writable volume the failed move has nothing to do with a disk image, so hdiutil is not
    // run at all.
    EXPECT_TRUE(fixture.tools->calls.isEmpty());

    readOnly = true;
    detachRefused = true;
    EXPECT_EQ(removeOnImage().error(), RemovalError::trashFailed());

    detachRefused = false;
    // No exit status stands for a tool that did not finish.
    fixture.tools->answer = [](const RecordingToolRunner::Call&) { return ToolResult{std::nullopt, {}, {}}; };
    EXPECT_EQ(removeOnImage().error(), RemovalError::trashFailed());
    // info and detach, then the info that did not finish: no detach follows it.
    ASSERT_EQ(fixture.tools->calls.size(), 3);
    EXPECT_EQ(fixture.tools->calls.back().arguments, (QStringList{u"info"_s, u"-plist"_s}));
}

TEST(DiskImageListing, PicksTheImageMountedExactlyThere)
{
    const QByteArray listing =
        "<plist version=\"1.0\"><dict><key>images</key><array>"
        "<dict><key>image-path</key><string>/a.dmg</string><key>system-entities</key><array>"
        "<dict><key>mount-point</key><string>/Volumes/Tool Extra</string></dict></array></dict>"
        "<dict><key>image-path</key><string>/b.dmg</string></dict>"
        "<dict><key>image-path</key><string>/c.dmg</string><key>system-entities</key><array>"
        "<dict><key>mount-point</key><string>/Volumes/Tool</string></dict></array></dict>"
        "<dict><key>image-path</key><string>/d.dmg</string><key>system-entities</key><array>"
        "<dict><key>mount-point</key><string>/Volumes/Tool</string></dict></array></dict>"
        "</array></dict></plist>";
    // /a.dmg only begins with the path, /b.dmg has no entries, and /c.dmg and /d.dmg both match:
    // the first in the listing wins.
    EXPECT_EQ(ProtectionRemediator::imagePath(listing, u"/Volumes/Tool"_s), u"/c.dmg"_s);
    EXPECT_EQ(ProtectionRemediator::imagePath(listing, u"/Volumes/To"_s), std::nullopt);
    // Text that can't be parsed and a list without images both give no path.
    EXPECT_EQ(ProtectionRemediator::imagePath("not a property list", u"/Volumes/Tool"_s), std::nullopt);
    EXPECT_EQ(ProtectionRemediator::imagePath("<plist version=\"1.0\"><dict/></plist>", u"/Volumes/Tool"_s),
              std::nullopt);
}

} // namespace
