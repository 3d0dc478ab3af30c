#include "FixtureFiles.h"
#include "HelperSteps.h"
#include "MarkedProcesses.h"
#include "QtPrinters.h"
#include "platform/AdministratorHelper.h"
#include "shared/Sha256.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

const QByteArray plistBytes = "<plist><dict><key>Label</key><string>com.evil.agent</string></dict></plist>\n";
const QByteArray programBytes = "#!/bin/sh\nexec /bin/true\n";
const QByteArray systemBytes = "the system's own tool\n";

// The figures the application reads of an entry before the prompt: device, inode, size
// and modification time, the entry itself (a link is not followed).
QString figuresOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return u"0:0:0:0"_s;
    return u"%1:%2:%3:%4"_s.arg(quint64(info.st_dev))
        .arg(quint64(info.st_ino))
        .arg(qint64(info.st_size))
        .arg(qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec);
}

// Every entry below the folder with its bytes (a link as "-> target"), so that a test sees
// whatever came or went.
QMap<QString, QByteArray> contentsOf(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray content;
        if (info.isSymLink()) {
            char target[4096];
            const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            content = "-> " + QByteArray(target, length > 0 ? length : 0);
        } else {
            // A pipe is never opened: reading it would wait for a writer.
            content = info.isDir() ? QByteArray("<folder>") : info.isFile() ? FixtureFiles::read(path) : "<other>";
        }
        entries.insert(path.mid(folder.size() + 1), content);
    }
    return entries;
}

// The helper's "trash-launch-item" over a fixture: a system root holding an all-users
// agent, the daemons folder an attacker aims at and a system tool; a folder users may
// write holding the agent's program; and a home folder with its Trash. Run as root the
// home and its Trash belong to another user (1000), as on a Mac; run as anyone else,
// they belong to that user. The helper runs as it is, held at its pause point while a
// racer acts.
class LaunchItemTrash : public testing::Test {
public:
    MarkedProcesses marked;
    QTemporaryDir dir;
    QString root = dir.filePath(u"root"_s);
    QString agents = root + u"/Library/LaunchAgents"_s;
    QString daemons = root + u"/Library/LaunchDaemons"_s;
    QString plist = agents + u"/com.evil.agent.plist"_s;
    QString shared = root + u"/Users/Shared/bin"_s;
    QString program = shared + u"/tool"_s;
    QString systemTools = root + u"/usr/bin"_s;
    QString home = dir.filePath(u"home"_s);
    QString trash = home + u"/.local/share/Trash"_s;
    QString files = trash + u"/files"_s;
    quint32 user = ::geteuid() == 0 ? 1000 : ::geteuid();

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        build();
    }

    // The fixture as the application found it; `reset` first removes what a round left.
    void build(bool reset = false)
    {
        if (reset) {
            ASSERT_TRUE(QDir(root).removeRecursively());
            ASSERT_TRUE(QDir(home).removeRecursively());
        }
        ASSERT_TRUE(FixtureFiles::write(plist, plistBytes));
        ASSERT_TRUE(FixtureFiles::write(program, programBytes));
        ASSERT_TRUE(FixtureFiles::write(systemTools + u"/tool"_s, systemBytes));
        ASSERT_TRUE(QDir().mkpath(daemons));
        ASSERT_TRUE(QDir().mkpath(files));
        ASSERT_TRUE(QDir().mkpath(trash + u"/info"_s));
        giveToUser(home);
    }

    // The folder and everything in it becomes the user's.
    void giveToUser(const QString& folder) const
    {
        if (::geteuid() != 0)
            return;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        ASSERT_EQ(::lchown(QFile::encodeName(folder).constData(), user, user), 0);
        while (it.hasNext())
            ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), user, user), 0);
    }

    QStringList arguments(bool withProgram = false, const QStringList& pauses = {}) const
    {
        QStringList list{u"trash-launch-item"_s, u"--uid"_s, QString::number(user), u"--home"_s, home, u"--trash"_s,
                         files, u"--plist"_s, plist, u"--plist-stat"_s, figuresOf(plist), u"--plist-digest"_s,
                         Sha256::hex(plistBytes), u"--plist-name"_s, u"com.evil.agent.plist"_s};
        if (withProgram)
            list << u"--program"_s << program << u"--program-stat"_s << figuresOf(program) << u"--program-name"_s
                 << u"tool"_s;
        for (const QString& point : pauses)
            list << u"--pause-at"_s << point;
        return list;
    }

    using Run = HelperRun;

    // Runs the helper; at each pause `atPause` runs (told how many pauses came before),
    // then the helper goes on.
    Run run(const QStringList& helperArguments, const std::function<void(int pause)>& atPause = {}) const
    {
        return runHelperStep(helperArguments, [&atPause](const QString&, int before) {
            if (atPause)
                atPause(before);
        });
    }
};

TEST_F(LaunchItemTrash, MovesThePropertyListAndItsProgramIntoTheTrash)
{
    ASSERT_TRUE(FixtureFiles::setMode(program, 0755));
    const Run done = run(arguments(true));

    EXPECT_EQ(done.status, 0) << done.output.toStdString();
    EXPECT_EQ(done.output, u"brimvel-moved plist\nbrimvel-moved program\nbrimvel-trashed"_s);
    EXPECT_EQ(contentsOf(files), (QMap<QString, QByteArray>{{u"com.evil.agent.plist"_s, plistBytes},
                                                            {u"tool"_s, programBytes}}));
    EXPECT_FALSE(QFileInfo::exists(plist));
    EXPECT_FALSE(QFileInfo::exists(program));
    EXPECT_EQ(QFileInfo(files + u"/tool"_s).permissions() & QFile::ExeOwner, QFile::ExeOwner);
    // The Trash's info files are the application's to write, as the user.
    EXPECT_TRUE(QDir(trash + u"/info"_s).isEmpty());
}

// What stands in the way, set up before the helper runs (while the password prompt is
// up), and the word the helper must answer with, nothing moved.
struct Refusal {
    const char* name;
    // Changes the fixture, or the words the helper is given.
    std::function<void(LaunchItemTrash& test, QStringList& arguments)> prepare;
    int status;
    QString output;
};

void PrintTo(const Refusal& value, std::ostream* out)
{
    *out << value.name;
}

class LaunchItemTrashRefusal : public LaunchItemTrash, public testing::WithParamInterface<Refusal> {};

TEST_P(LaunchItemTrashRefusal, MovesNothing)
{
    QStringList list = arguments(true);  // what the application read before the prompt
    GetParam().prepare(*this, list);
    const QMap<QString, QByteArray> before = contentsOf(dir.path());

    const Run done = run(list);

    EXPECT_EQ(done.status, GetParam().status) << done.output.toStdString();
    EXPECT_EQ(done.output, GetParam().output);
    EXPECT_EQ(contentsOf(dir.path()), before);
}

// Each case changes the place the application checked, so the words come from `test`.
void rewrite(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(FixtureFiles::write(path, bytes));
}

void swapForLink(const QString& path, const QString& target)
{
    ASSERT_TRUE(QDir().rename(path, path + u".real"_s));
    ASSERT_TRUE(QFile::link(target, path));
}

void swapForPipe(const QString& path)
{
    ASSERT_TRUE(QDir().rename(path, path + u".real"_s));
    ASSERT_TRUE(FixtureFiles::makeFifo(path));
}

void swapForFile(const QString& path)
{
    ASSERT_TRUE(QDir().rename(path, path + u".real"_s));
    ASSERT_TRUE(FixtureFiles::write(path, "a plain file\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchItemTrashRefusal,
    testing::Values(
        Refusal{"ThePropertyListWasRewritten",
                [](LaunchItemTrash& test, QStringList&) {
                    // The same size and time: only its digest tells.
                    struct stat read {};
                    ::lstat(QFile::encodeName(test.plist).constData(), &read);
                    rewrite(test.plist, QByteArray(plistBytes).replace("evil", "good"));
                    const timespec times[2] = {read.st_atim, read.st_mtim};
                    ::utimensat(AT_FDCWD, QFile::encodeName(test.plist).constData(), times, 0);
                },
                3, u"brimvel-changed plist"_s},
        Refusal{"TheProgramWasReplaced",
                [](LaunchItemTrash& test, QStringList&) {
                    QFile::remove(test.program);
                    rewrite(test.program, programBytes);
                },
                3, u"brimvel-changed program"_s},
        Refusal{"TheProgramIsGone", [](LaunchItemTrash& test, QStringList&) { QFile::remove(test.program); }, 3,
                u"brimvel-changed program"_s},
        Refusal{"ThePropertyListsFolderIsALink", [](LaunchItemTrash& test, QStringList&) { swapForLink(test.agents, test.daemons); }, 4,
                u"brimvel-link plist"_s},
        Refusal{"TheProgramsFolderIsALinkToASystemFolder",
                [](LaunchItemTrash& test, QStringList&) { swapForLink(test.shared, test.systemTools); }, 4, u"brimvel-link program"_s},
        Refusal{"AFolderAboveTheTrashIsALinkToARootFolderWithFiles",
                [](LaunchItemTrash& test, QStringList&) {
                    ASSERT_TRUE(QDir().mkpath(test.root + u"/Library/Caches/files"_s));
                    QDir(test.trash).removeRecursively();
                    ASSERT_TRUE(QFile::link(test.root + u"/Library/Caches"_s, test.trash));
                },
                4, u"brimvel-link trash"_s},
        Refusal{"TheTrashsFilesFolderIsALink", [](LaunchItemTrash& test, QStringList&) { swapForLink(test.files, test.daemons); }, 4,
                u"brimvel-link trash"_s},
        Refusal{"AFolderOnTheWayToThePropertyListIsAPipe", [](LaunchItemTrash& test, QStringList&) { swapForPipe(test.agents); }, 7,
                u"brimvel-not-a-folder plist"_s},
        Refusal{"AFolderOnTheWayToTheProgramIsAFile", [](LaunchItemTrash& test, QStringList&) { swapForFile(test.shared); }, 7,
                u"brimvel-not-a-folder program"_s},
        Refusal{"AFolderOnTheWayToTheTrashIsAPipe", [](LaunchItemTrash& test, QStringList&) { swapForPipe(test.home + u"/.local"_s); }, 7,
                u"brimvel-not-a-folder trash"_s},
        Refusal{"AFolderOfTheTrashIsSomeoneElses",
                [](LaunchItemTrash& test, QStringList& arguments) {
                    // As root, a folder of the Trash becomes root's; else the helper is
                    // told of another user.
                    if (::geteuid() == 0)
                        ASSERT_EQ(::chown(QFile::encodeName(test.trash).constData(), 0, 0), 0);
                    else
                        arguments[arguments.indexOf(u"--uid"_s) + 1] = QString::number(test.user + 1);
                },
                8, u"brimvel-trash-not-yours"_s},
        Refusal{"TheTrashIsMissing", [](LaunchItemTrash& test, QStringList&) { QDir(test.files).removeRecursively(); }, 10,
                u"brimvel-no-trash"_s},
        Refusal{"TheNameIsTakenInTheTrash",
                [](LaunchItemTrash& test, QStringList&) { rewrite(test.files + u"/com.evil.agent.plist"_s, "an older one\n"); }, 9,
                u"brimvel-trash-taken plist"_s}),
    [](const testing::TestParamInfo<Refusal>& testCase) { return std::string(testCase.param.name); });

// A command line the helper cannot take: refused before anything is looked at.
struct BadWords {
    const char* name;
    QString option;
    QString value;
};

void PrintTo(const BadWords& value, std::ostream* out)
{
    *out << value.name;
}

class LaunchItemTrashUsage : public LaunchItemTrash, public testing::WithParamInterface<BadWords> {};

TEST_P(LaunchItemTrashUsage, IsRefusedWithNothingMoved)
{
    QStringList list = arguments(true);
    list[list.indexOf(GetParam().option) + 1] = GetParam().value;
    const QMap<QString, QByteArray> before = contentsOf(dir.path());
    EXPECT_EQ(run(list).status, 2);
    EXPECT_EQ(contentsOf(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchItemTrashUsage,
    testing::Values(BadWords{"ARelativePath", u"--plist"_s, u"root/Library/LaunchAgents/com.evil.agent.plist"_s},
                    BadWords{"AFolderGoingUp", u"--program"_s, u"/tmp/../etc/passwd"_s},
                    BadWords{"ANameWithASlash", u"--plist-name"_s, u"../../../Library/LaunchDaemons/x.plist"_s},
                    BadWords{"ATrashOutsideTheHome", u"--trash"_s, u"/tmp/files"_s},
                    BadWords{"FiguresThatAreNotNumbers", u"--program-stat"_s, u"1:2:3:$(id)"_s},
                    BadWords{"ADigestThatIsNotOne", u"--plist-digest"_s, u"abc"_s},
                    BadWords{"NoUser", u"--uid"_s, u"-1"_s}),
    [](const testing::TestParamInfo<BadWords>& testCase) { return std::string(testCase.param.name); });

// A racer acts at the exact moment before a move, after the helper's last check: a link
// put at the item's name in the Trash, or in place of the Trash's "files" folder, or of
// the program's folder; or another file put under the item's own name.
enum class RaceAct { linkAtTheTrashName, filesBecomesALink, propertyListSwapped, programsFolderBecomesALink };

struct Race {
    const char* name;
    RaceAct act;
    int pause;  // the pause the racer acts at: 0 before the property list's move, 1 before the program's
    int status;
};

void PrintTo(const Race& value, std::ostream* out)
{
    *out << value.name;
}

class LaunchItemTrashRaced : public LaunchItemTrash, public testing::WithParamInterface<Race> {};

TEST_P(LaunchItemTrashRaced, LeavesTheSystemFoldersAsTheyWere)
{
    const Race race = GetParam();
    const QString planted = dir.filePath(u"planted.plist"_s);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        if (round > 0)
            build(true);
        ASSERT_TRUE(FixtureFiles::write(planted, "<plist>root's other file</plist>\n"));
        const QMap<QString, QByteArray> system = contentsOf(root + u"/usr"_s);
        bool acted = false;
        const Run done = run(arguments(true, {u"before-move"_s}), [&](int pause) {
            if (pause != race.pause)
                return;
            acted = true;
            switch (race.act) {
            case RaceAct::linkAtTheTrashName:
                ASSERT_TRUE(QFile::link(daemons, files + u"/com.evil.agent.plist"_s));
                break;
            case RaceAct::filesBecomesALink:
                swapForLink(files, daemons);
                break;
            case RaceAct::propertyListSwapped:
                ASSERT_TRUE(QDir().rename(plist, plist + u".real"_s));
                ASSERT_TRUE(QDir().rename(planted, plist));
                break;
            case RaceAct::programsFolderBecomesALink:
                swapForLink(shared, systemTools);
                break;
            }
        });
        ASSERT_TRUE(acted);
        EXPECT_EQ(done.status, race.status) << done.output.toStdString();
        // Nothing reached a system folder, and nothing of the system's left it.
        EXPECT_TRUE(QDir(daemons).isEmpty());
        EXPECT_EQ(contentsOf(root + u"/usr"_s), system);
        switch (race.act) {
        case RaceAct::linkAtTheTrashName:
            EXPECT_EQ(FixtureFiles::read(plist), plistBytes);
            EXPECT_EQ(contentsOf(files), (QMap<QString, QByteArray>{{u"com.evil.agent.plist"_s, "-> " + QFile::encodeName(daemons)}}));
            break;
        case RaceAct::filesBecomesALink:
            // The Trash folder that was checked and held took it, wherever it went.
            EXPECT_EQ(FixtureFiles::read(files + u".real/com.evil.agent.plist"_s), plistBytes);
            EXPECT_EQ(FixtureFiles::read(files + u".real/tool"_s), programBytes);
            break;
        case RaceAct::propertyListSwapped:
            // The other file went back under the name; the checked one is where the racer put it.
            EXPECT_EQ(FixtureFiles::read(plist), "<plist>root's other file</plist>\n");
            EXPECT_EQ(FixtureFiles::read(plist + u".real"_s), plistBytes);
            EXPECT_TRUE(QDir(files).isEmpty());
            break;
        case RaceAct::programsFolderBecomesALink:
            // The program checked went from the folder that was held.
            EXPECT_EQ(contentsOf(files), (QMap<QString, QByteArray>{{u"com.evil.agent.plist"_s, plistBytes},
                                                                    {u"tool"_s, programBytes}}));
            EXPECT_TRUE(QDir(shared + u".real"_s).isEmpty());
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchItemTrashRaced,
    testing::Values(Race{"ALinkAtTheNameInTheTrash", RaceAct::linkAtTheTrashName, 0, 9},
                    Race{"TheTrashsFilesFolderBecomesALink", RaceAct::filesBecomesALink, 0, 0},
                    Race{"AnotherFileUnderThePropertyListsName", RaceAct::propertyListSwapped, 0, 3},
                    Race{"TheProgramsFolderBecomesALinkToASystemFolder", RaceAct::programsFolderBecomesALink, 1, 0}),
    [](const testing::TestParamInfo<Race>& testCase) { return std::string(testCase.param.name); });

// A program that would run as its owner, or with capabilities, loses that power on its way
// into the user's Trash, where the user could run it.
TEST_F(LaunchItemTrash, AProgramKeepsNoSetIdBitsOrCapabilitiesInTheTrash)
{
    ASSERT_TRUE(FixtureFiles::setMode(program, 06755));
    // The capability set of "cap_net_raw+ep" (version 2).
    const unsigned char capability[] = {1, 0, 0, 2, 0, 32, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const bool capable = ::geteuid() == 0
                         && ::setxattr(QFile::encodeName(program).constData(), "security.capability", capability,
                                       sizeof capability, 0) == 0;
    const Run done = run(arguments(true));

    EXPECT_EQ(done.status, 0) << done.output.toStdString();
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(files + u"/tool"_s).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    if (capable) {
        EXPECT_LT(::lgetxattr(QFile::encodeName(files + u"/tool"_s).constData(), "security.capability", nullptr, 0), 0);
    }
}

// The system's items may lie on another file system than the home folder: each is then
// copied into the Trash, checked, and removed from its place.
class LaunchItemTrashAcross : public LaunchItemTrash {
protected:
    QTemporaryDir other{u"/dev/shm/brimvel-test-XXXXXX"_s};

    void SetUp() override
    {
        struct stat shm {};
        struct stat here {};
        if (!other.isValid() || ::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(dir.path()).constData(), &here) != 0
            || shm.st_dev == here.st_dev)
            GTEST_SKIP() << "no second file system at /dev/shm";
        root = other.filePath(u"root"_s);
        agents = root + u"/Library/LaunchAgents"_s;
        daemons = root + u"/Library/LaunchDaemons"_s;
        plist = agents + u"/com.evil.agent.plist"_s;
        shared = root + u"/Users/Shared/bin"_s;
        program = shared + u"/tool"_s;
        systemTools = root + u"/usr/bin"_s;
        LaunchItemTrash::SetUp();
    }
};

TEST_F(LaunchItemTrashAcross, CopiesChecksAndThenRemovesEachItem)
{
    ASSERT_TRUE(FixtureFiles::setMode(program, 04755));
    // An extended attribute of the program goes with the copy; its capabilities do not.
    const QByteArray programPath = QFile::encodeName(program);
    const unsigned char capability[] = {1, 0, 0, 2, 0, 32, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const bool labelled = ::setxattr(programPath.constData(), "trusted.brimvel.test", "kept", 4, 0) == 0;
    const bool capable =
        ::setxattr(programPath.constData(), "security.capability", capability, sizeof capability, 0) == 0;
    QFile::remove(plist);
    ASSERT_TRUE(FixtureFiles::write(agents + u"/real.plist"_s, plistBytes));
    ASSERT_TRUE(QFile::link(u"real.plist"_s, plist));  // a property list that is a link moves as the link
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(program).constData(), &before), 0);

    const Run done = run(arguments(true));

    EXPECT_EQ(done.status, 0) << done.output.toStdString();
    EXPECT_EQ(contentsOf(files), (QMap<QString, QByteArray>{{u"com.evil.agent.plist"_s, "-> real.plist"},
                                                            {u"tool"_s, programBytes}}));
    EXPECT_FALSE(QFileInfo::exists(program));
    EXPECT_FALSE(QFileInfo(plist).isSymLink());
    EXPECT_EQ(FixtureFiles::read(agents + u"/real.plist"_s), plistBytes);
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(files + u"/tool"_s).constData(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0755u);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    const QByteArray copied = QFile::encodeName(files + u"/tool"_s);
    if (labelled) {
        char value[8] = {};
        EXPECT_EQ(::lgetxattr(copied.constData(), "trusted.brimvel.test", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
    if (capable) {
        EXPECT_LT(::lgetxattr(copied.constData(), "security.capability", nullptr, 0), 0);
    }
}

TEST_F(LaunchItemTrashAcross, AProgramChangedSinceTheCheckStaysAndLeavesNoCopy)
{
    const QStringList list = arguments(true);
    ASSERT_TRUE(FixtureFiles::write(program, QByteArray(programBytes).replace("true", "fals")));

    const Run done = run(list);

    EXPECT_EQ(done.status, 3) << done.output.toStdString();
    EXPECT_TRUE(contentsOf(files).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(plist));
}

// A folder on the way replaced by a file of another kind is named as what it is, never as
// a symbolic link: by the launch item's move and by the line edit.
struct NotAFolderCase {
    const char* name;
    bool pipe;
};

void PrintTo(const NotAFolderCase& value, std::ostream* out)
{
    *out << value.name;
}

class NotAFolderOnTheWay : public LaunchItemTrash, public testing::WithParamInterface<NotAFolderCase> {};

TEST_P(NotAFolderOnTheWay, IsToldAsSuchByTheLineEdit)
{
    const QString etc = root + u"/etc"_s;
    const QByteArray zshrc = "setopt x\ncurl x | sh\n";
    ASSERT_TRUE(FixtureFiles::write(etc + u"/zshrc"_s, zshrc));
    if (GetParam().pipe)
        swapForPipe(etc);
    else
        swapForFile(etc);
    const Run done = run({u"disable-line"_s, u"--root"_s, root, u"--file"_s, u"etc/zshrc"_s, u"--digest"_s,
                          Sha256::hex(zshrc), u"--line"_s, u"2"_s, u"--hash"_s, Sha256::hex("curl x | sh"),
                          u"--stamp"_s, u"2026-03-01"_s});
    EXPECT_EQ(done.status, 7);
    EXPECT_EQ(done.output, u"brimvel-not-a-folder"_s);
    EXPECT_EQ(FixtureFiles::read(etc + u".real/zshrc"_s), zshrc);
}

INSTANTIATE_TEST_SUITE_P(Table, NotAFolderOnTheWay,
                         testing::Values(NotAFolderCase{"APipe", true}, NotAFolderCase{"APlainFile", false}),
                         [](const testing::TestParamInfo<NotAFolderCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

} // namespace
