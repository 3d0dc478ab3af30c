#include "FixtureFiles.h"
#include "FolderRacer.h"
#include "HelperSteps.h"
#include "MarkedProcesses.h"
#include "SmallDisk.h"
#include "QtPrinters.h"
#include "platform/AdministratorHelper.h"
#include "shared/FileHasher.h"
#include "shared/Sha256.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

const QByteArray plistBytes = "<plist><dict><key>Label</key><string>com.evil.agent</string></dict></plist>\n";
const QByteArray programBytes = "#!/bin/sh\nexec /bin/true\n";
const QByteArray systemBytes = "the system's own tool\n";

// The capability set of "cap_net_raw+ep" (version 2), and the attribute that holds it.
const QByteArray netRawCapability("\x01\x00\x00\x02\x00\x20\x00\x00\x00\x20\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                                  20);
constexpr const char* capabilityAttribute = "security.capability";

bool setCapabilities(const QString& path, const QByteArray& set)
{
    return ::setxattr(QFile::encodeName(path).constData(), capabilityAttribute, set.constData(), size_t(set.size()), 0)
           == 0;
}

// The capabilities of the entry itself; empty when it has none.
QByteArray capabilitiesOf(const QString& path)
{
    char value[64];
    const ssize_t length = ::lgetxattr(QFile::encodeName(path).constData(), capabilityAttribute, value, sizeof value);
    return length < 0 ? QByteArray() : QByteArray(value, length);
}

// A file as these tests compare it: the digest of its bytes, its permission bits (set-ID
// bits included) and its capabilities.
struct FileState {
    QString digest;
    unsigned mode = 0;
    QByteArray capabilities;
    bool operator==(const FileState&) const = default;

    // The same file as it may stand in the user's Trash: without run-as powers.
    FileState powerless() const { return {digest, mode & ~06000u, {}}; }
};

void PrintTo(const FileState& value, std::ostream* out)
{
    *out << "{" << value.digest.left(12).toStdString() << "…, mode " << std::oct << value.mode << std::dec
         << (value.capabilities.isEmpty() ? "" : ", with capabilities") << "}";
}

// The regular file at the path; nothing when nothing stands there.
std::optional<FileState> stateOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileState{FileHasher::fullDigest(path).value_or(u"<not a readable file>"_s), unsigned(info.st_mode & 07777),
                     capabilitiesOf(path)};
}

// Whether the two folders lie on different file systems.
bool onOtherFileSystems(const QString& one, const QString& other)
{
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(one).constData(), &first) == 0
           && ::stat(QFile::encodeName(other).constData(), &second) == 0 && first.st_dev != second.st_dev;
}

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

    // The system root (and so the items) in `folder` instead, before SetUp builds it.
    void placeRootIn(const QString& folder)
    {
        root = folder + u"/root"_s;
        agents = root + u"/Library/LaunchAgents"_s;
        daemons = root + u"/Library/LaunchDaemons"_s;
        plist = agents + u"/com.evil.agent.plist"_s;
        shared = root + u"/Users/Shared/bin"_s;
        program = shared + u"/tool"_s;
        systemTools = root + u"/usr/bin"_s;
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

// Run as root, the step moves only an item of root's that no one else may change, in
// folders from "/" down that are root's and that no one else may write (a folder with the
// sticky bit aside): a program of a user's that names its own folder as the system's, or
// that may change the item or a folder on the way to it, has nothing moved, with one word
// that names the item. What is not root's alone is the user's to move.
struct NotRootsAlone {
    const char* name;
    std::function<void(LaunchItemTrash& test)> prepare;
    QString output;
};

void PrintTo(const NotRootsAlone& value, std::ostream* out)
{
    *out << value.name;
}

void setOwner(const QString& path, uid_t owner, gid_t group)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), owner, group), 0);
}

class LaunchItemTrashOfWhatIsNotRootsAlone : public LaunchItemTrash, public testing::WithParamInterface<NotRootsAlone> {};

TEST_P(LaunchItemTrashOfWhatIsNotRootsAlone, MovesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a step run as root holds to what is root's alone";
    ASSERT_TRUE(FixtureFiles::setMode(program, 0755));
    GetParam().prepare(*this);
    const QStringList list = arguments(true);  // what the application read before the prompt
    const QMap<QString, QByteArray> before = contentsOf(dir.path());

    const Run done = run(list);

    EXPECT_EQ(done.status, 12) << done.output.toStdString();
    EXPECT_EQ(done.output, GetParam().output);
    EXPECT_EQ(contentsOf(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchItemTrashOfWhatIsNotRootsAlone,
    testing::Values(
        NotRootsAlone{"TheUsersOwnFolderNamedAsTheSystems",
                      [](LaunchItemTrash& test) { test.giveToUser(test.root); }, u"brimvel-not-roots plist"_s},
        NotRootsAlone{"AUsersPropertyListInRootsFolder",
                      [](LaunchItemTrash& test) { setOwner(test.plist, test.user, test.user); },
                      u"brimvel-not-roots plist"_s},
        NotRootsAlone{"APropertyListOthersMayWrite",
                      [](LaunchItemTrash& test) { ASSERT_TRUE(FixtureFiles::setMode(test.plist, 0646)); },
                      u"brimvel-not-roots plist"_s},
        NotRootsAlone{"AFolderOfThePropertyListThatItsGroupMayWrite",
                      [](LaunchItemTrash& test) {
                          setOwner(test.agents, 0, test.user);
                          ASSERT_TRUE(FixtureFiles::setMode(test.agents, 0775));
                      },
                      u"brimvel-not-roots plist"_s},
        NotRootsAlone{"AUsersProgram",
                      [](LaunchItemTrash& test) { setOwner(test.program, test.user, test.user); },
                      u"brimvel-not-roots program"_s},
        NotRootsAlone{"AFolderOfTheProgramThatOthersMayWrite",
                      [](LaunchItemTrash& test) { ASSERT_TRUE(FixtureFiles::setMode(test.shared, 0777)); },
                      u"brimvel-not-roots program"_s}),
    [](const testing::TestParamInfo<NotRootsAlone>& testCase) { return std::string(testCase.param.name); });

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
    const bool capable = ::geteuid() == 0 && setCapabilities(program, netRawCapability);
    const Run done = run(arguments(true));

    EXPECT_EQ(done.status, 0) << done.output.toStdString();
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(files + u"/tool"_s).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    if (capable) {
        EXPECT_TRUE(capabilitiesOf(files + u"/tool"_s).isEmpty());
    }
}

// The system's items may lie on another file system than the home folder: each is then
// copied into the Trash, checked, and removed from its place.
class LaunchItemTrashAcross : public LaunchItemTrash {
protected:
    QTemporaryDir other{u"/dev/shm/brimvel-test-XXXXXX"_s};

    void SetUp() override
    {
        if (!other.isValid() || !onOtherFileSystems(other.path(), dir.path()))
            GTEST_SKIP() << "no second file system at /dev/shm";
        placeRootIn(other.path());
        LaunchItemTrash::SetUp();
    }
};

TEST_F(LaunchItemTrashAcross, CopiesChecksAndThenRemovesEachItem)
{
    ASSERT_TRUE(FixtureFiles::setMode(program, 04755));
    // An extended attribute of the program goes with the copy; its capabilities do not.
    const QByteArray programPath = QFile::encodeName(program);
    const bool labelled = ::setxattr(programPath.constData(), "trusted.brimvel.test", "kept", 4, 0) == 0;
    const bool capable = setCapabilities(program, netRawCapability);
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
        EXPECT_TRUE(capabilitiesOf(files + u"/tool"_s).isEmpty());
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

// A file another name shares, such as an agent's program made a hard link to a system tool
// (any user may link a file it can read on the Mac, and wherever hard-link protection is
// off): refused with nothing moved or changed, so the tool keeps its set-ID bits and
// capabilities under its own name.
struct SharedFile {
    const char* name;
    unsigned toolMode;      // the system's file: a tool, or a daemon's property list
    bool toolCapabilities;  // the tool carries file capabilities
    bool propertyList;      // the shared name is the item's property list, else its program
    QString output;
};

void PrintTo(const SharedFile& value, std::ostream* out)
{
    *out << value.name;
}

class LaunchItemTrashSharedFile : public LaunchItemTrash, public testing::WithParamInterface<SharedFile> {};

TEST_P(LaunchItemTrashSharedFile, IsRefusedAndTheSystemsNameKeepsItsPowers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a system tool's capabilities are root's to set";
    const SharedFile shared = GetParam();
    const QString tool = systemTools + (shared.propertyList ? u"/com.apple.daemon.plist"_s : u"/passwd"_s);
    const QString& item = shared.propertyList ? plist : program;
    ASSERT_TRUE(FixtureFiles::write(tool, shared.propertyList ? plistBytes : systemBytes));
    ASSERT_TRUE(FixtureFiles::setMode(tool, shared.toolMode));
    if (shared.toolCapabilities) {
        ASSERT_TRUE(setCapabilities(tool, netRawCapability));
    }
    ASSERT_TRUE(QFile::remove(item));
    ASSERT_TRUE(FixtureFiles::makeHardLink(tool, item));
    const std::optional<FileState> toolBefore = stateOf(tool);
    const QStringList list = arguments(true);  // what the application read before the prompt
    const QMap<QString, QByteArray> before = contentsOf(dir.path());

    const Run done = run(list);

    EXPECT_EQ(done.status, 5) << done.output.toStdString();
    EXPECT_EQ(done.output, shared.output);
    EXPECT_EQ(stateOf(tool), toolBefore);
    EXPECT_EQ(stateOf(item), toolBefore);
    EXPECT_EQ(contentsOf(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchItemTrashSharedFile,
    testing::Values(SharedFile{"ASetUserIdTool", 04755, false, false, u"brimvel-hard-links program"_s},
                    SharedFile{"ASetGroupIdTool", 02755, false, false, u"brimvel-hard-links program"_s},
                    SharedFile{"AToolWithCapabilities", 0755, true, false, u"brimvel-hard-links program"_s},
                    SharedFile{"ASystemDaemonsPropertyList", 0644, false, true, u"brimvel-hard-links plist"_s}),
    [](const testing::TestParamInfo<SharedFile>& testCase) { return std::string(testCase.param.name); });

// A second name made for the program's file after every check, in the last instant before
// its move: the file is left as it was, powers and all, under both names.
TEST_F(LaunchItemTrash, AHardLinkMadeAtTheLastMomentLeavesTheFileAsItWas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "capabilities are root's to set";
    ASSERT_TRUE(FixtureFiles::setMode(program, 04755));
    ASSERT_TRUE(setCapabilities(program, netRawCapability));
    const std::optional<FileState> was = stateOf(program);
    const QString other = systemTools + u"/tool-too"_s;

    const Run done = run(arguments(true, {u"before-move"_s}), [&](int pause) {
        if (pause == 1) {
            ASSERT_TRUE(FixtureFiles::makeHardLink(program, other));
        }
    });

    EXPECT_EQ(done.status, 5) << done.output.toStdString();
    EXPECT_EQ(done.output, u"brimvel-moved plist\nbrimvel-hard-links program"_s);
    EXPECT_EQ(stateOf(other), was);
    EXPECT_EQ(stateOf(program), was);
    EXPECT_EQ(contentsOf(files), (QMap<QString, QByteArray>{{u"com.evil.agent.plist"_s, plistBytes}}));
}

// Where a kill leaves an item: in its place as it was, in the Trash under its name without
// run-as powers, or both (a copy that had its name before the item went).
enum class Left { inPlace, inTrash, both };

// Checks where the item is after a kill; `was` is the item before the step.
void expectLeft(const QString& item, const QString& inTrash, const std::optional<FileState>& was, Left left)
{
    ASSERT_TRUE(was);
    const std::optional<FileState> none;
    EXPECT_EQ(stateOf(item), left == Left::inTrash ? none : was) << item.toStdString();
    EXPECT_EQ(stateOf(inTrash), left == Left::inPlace ? none : was->powerless()) << inTrash.toStdString();
}

// Whether the item is where a kill may leave it, whatever the instant: in its place as it
// was (with at most its whole powerless copy in the Trash), or only in the Trash, powerless.
bool soundlyLeft(const QString& item, const QString& inTrash, const FileState& was)
{
    const std::optional<FileState> there = stateOf(item);
    const std::optional<FileState> trashed = stateOf(inTrash);
    if (there)
        return there == was && (!trashed || trashed == was.powerless());
    return trashed == was.powerless();
}

// The entries of the folder that are not among `expected`.
QStringList othersIn(const QString& folder, const QStringList& expected)
{
    QStringList others = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    others.removeIf([&expected](const QString& name) { return expected.contains(name); });
    return others;
}

// The step killed at one of its points: whatever ends it (the batch's SIGKILL, the
// out-of-memory killer), each item is in its place as it was or in the Trash without
// run-as powers, and nothing else is left in the Trash.
struct Killed {
    const char* name;
    const char* point;
    int occurrence;  // at the point's first (0) or second (1) pause, the second item's
    bool powered;    // the program is set-user-ID and carries capabilities
    bool across;     // the items lie on another file system than the Trash
    Left plist;
    Left program;
};

void PrintTo(const Killed& value, std::ostream* out)
{
    *out << value.name;
}

class LaunchItemTrashKilled : public LaunchItemTrash, public testing::WithParamInterface<Killed> {
protected:
    QTemporaryDir other{u"/dev/shm/brimvel-test-XXXXXX"_s};

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the step runs as root, and capabilities are root's to set";
        if (GetParam().across) {
            if (!other.isValid() || !onOtherFileSystems(other.path(), dir.path()))
                GTEST_SKIP() << "no second file system at /dev/shm";
            placeRootIn(other.path());
        }
        LaunchItemTrash::SetUp();
    }
};

TEST_P(LaunchItemTrashKilled, LeavesEachItemInPlaceOrInTheTrash)
{
    const Killed killed = GetParam();
    if (killed.powered) {
        ASSERT_TRUE(FixtureFiles::setMode(program, 04755));
        ASSERT_TRUE(setCapabilities(program, netRawCapability));
    }
    const std::optional<FileState> plistWas = stateOf(plist);
    const std::optional<FileState> programWas = stateOf(program);
    int seen = 0;
    bool acted = false;

    const HelperRun done = runHelperStepHeld(arguments(true, {QString::fromLatin1(killed.point)}), [&](const HelperPause& pause) {
        if (pause.point != QLatin1String(killed.point) || seen++ != killed.occurrence)
            return;
        acted = ::kill(pid_t(pause.pid), SIGKILL) == 0;
    });

    ASSERT_TRUE(acted) << "never reached: " << done.output.toStdString();
    EXPECT_TRUE(done.killed);
    expectLeft(plist, files + u"/com.evil.agent.plist"_s, plistWas, killed.plist);
    expectLeft(program, files + u"/tool"_s, programWas, killed.program);
    EXPECT_EQ(othersIn(files, {u"com.evil.agent.plist"_s, u"tool"_s}), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchItemTrashKilled,
    testing::Values(
        Killed{"APoweredProgramRightBeforeItsMove", "before-move", 1, true, false, Left::inTrash, Left::inPlace},
        Killed{"APoweredProgramMidCopy", "mid-copy", 0, true, false, Left::inTrash, Left::inPlace},
        Killed{"APoweredProgramsCopyCheckedNotYetNamed", "before-link", 0, true, false, Left::inTrash, Left::inPlace},
        Killed{"APoweredProgramsCopyNamedBeforeTheProgramWent", "after-link", 0, true, false, Left::inTrash, Left::both},
        Killed{"ThePropertyListMovedNotYetTold", "after-move", 0, false, false, Left::inTrash, Left::inPlace},
        Killed{"AProgramMovedNotYetTold", "after-move", 1, false, false, Left::inTrash, Left::inTrash},
        Killed{"APropertyListMidCopyAcross", "mid-copy", 0, false, true, Left::inPlace, Left::inPlace},
        Killed{"AProgramMidCopyAcross", "mid-copy", 1, false, true, Left::inTrash, Left::inPlace},
        Killed{"APoweredProgramsCopyAcrossNotYetNamed", "before-link", 1, true, true, Left::inTrash, Left::inPlace},
        Killed{"APoweredProgramsCopyAcrossNamedBeforeTheProgramWent", "after-link", 1, true, true, Left::inTrash,
               Left::both}),
    [](const testing::TestParamInfo<Killed>& testCase) { return std::string(testCase.param.name); });

// The step killed at no point of its own, over many rounds: when a watcher sees the
// program's file change or go (as a program of the user's watching for root's change of its
// mode would), when the program's name arrives in the Trash, or after a while.
enum class KillWhen { programChanges, programArrives, afterAWhile };

struct UnpausedKill {
    const char* name;
    KillWhen when;
    bool powered;
};

void PrintTo(const UnpausedKill& value, std::ostream* out)
{
    *out << value.name;
}

class LaunchItemTrashKilledAnyTime : public LaunchItemTrash, public testing::WithParamInterface<UnpausedKill> {};

TEST_P(LaunchItemTrashKilledAnyTime, LeavesEachItemInPlaceOrInTheTrash)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the step runs as root, and capabilities are root's to set";
    const UnpausedKill kill = GetParam();
    std::minstd_rand random(20260301);
    constexpr int rounds = 40;
    int raced = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        if (round > 0)
            build(true);
        if (kill.powered) {
            ASSERT_TRUE(FixtureFiles::setMode(program, 06755));
            ASSERT_TRUE(setCapabilities(program, netRawCapability));
        }
        const std::optional<FileState> plistWas = stateOf(plist);
        const std::optional<FileState> programWas = stateOf(program);
        ASSERT_TRUE(plistWas && programWas);
        std::atomic<qint64> pid{0};
        const auto killHelper = [&pid] {
            if (const qint64 running = pid.load())
                ::kill(pid_t(running), SIGKILL);
        };
        const bool watchesProgram = kill.when == KillWhen::programChanges;
        FolderRacer racer(watchesProgram ? shared : files,
                          watchesProgram ? IN_ATTRIB | IN_DELETE | IN_MOVED_FROM : IN_CREATE | IN_MOVED_TO,
                          [](const QByteArray& name) { return name == "tool"; }, killHelper);
        ASSERT_TRUE(racer.watching());

        QProcess helper;
        helper.start(AdministratorHelper::path(), arguments(true));
        ASSERT_TRUE(helper.waitForStarted(10'000));
        pid = helper.processId();
        racer.arm();
        if (kill.when == KillWhen::afterAWhile) {
            QThread::usleep(std::uniform_int_distribution<unsigned long>(0, 4'000)(random));
            killHelper();
        }
        ASSERT_TRUE(helper.waitForFinished(10'000));
        racer.disarm();
        raced += helper.exitStatus() == QProcess::CrashExit ? 1 : 0;

        EXPECT_TRUE(soundlyLeft(plist, files + u"/com.evil.agent.plist"_s, *plistWas));
        EXPECT_TRUE(soundlyLeft(program, files + u"/tool"_s, *programWas))
            << testing::PrintToString(stateOf(program)) << " in place, " << testing::PrintToString(stateOf(files + u"/tool"_s))
            << " in the Trash";
        EXPECT_EQ(othersIn(files, {u"com.evil.agent.plist"_s, u"tool"_s}), QStringList());
    }
    // The kills must have met the step, or the rounds showed nothing.
    EXPECT_GT(raced, rounds / 4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchItemTrashKilledAnyTime,
    testing::Values(UnpausedKill{"WhenAPoweredProgramChangesOrGoes", KillWhen::programChanges, true},
                    UnpausedKill{"WhenAPoweredProgramArrivesInTheTrash", KillWhen::programArrives, true},
                    UnpausedKill{"WhenAProgramArrivesInTheTrash", KillWhen::programArrives, false},
                    UnpausedKill{"AfterAWhileWithAPoweredProgram", KillWhen::afterAWhile, true}),
    [](const testing::TestParamInfo<UnpausedKill>& testCase) { return std::string(testCase.param.name); });

// A large program copied from another file system, its step stopped mid-copy as the batch
// stops it (SIGTERM, then SIGKILL once the grace is over): nothing stands under its name in
// the Trash, in part or whole, and it is still in its place.
class LaunchItemTrashLargeCopy : public LaunchItemTrash {
protected:
    static constexpr qint64 programSize = 192 << 20;
    SmallDisk disk{programSize + (16 << 20)};

    void SetUp() override
    {
        if (!disk.mounted())
            GTEST_SKIP() << disk.why().toStdString();
        placeRootIn(disk.path());
        LaunchItemTrash::SetUp();
        ASSERT_TRUE(FixtureFiles::write(program, programSize));
        ASSERT_TRUE(FixtureFiles::setMode(program, 0755));
    }

    // How many bytes the process has read so far.
    static qint64 bytesRead(qint64 pid)
    {
        QFile io(u"/proc/%1/io"_s.arg(pid));
        if (!io.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : io.readAll().split('\n')) {
            if (line.startsWith("rchar: "))
                return line.mid(7).toLongLong();
        }
        return -1;
    }

    // SIGTERM, and SIGKILL after `graceMs` unless the helper was over by then.
    static void stop(QProcess& helper, int graceMs)
    {
        ::kill(pid_t(helper.processId()), SIGTERM);
        if (!helper.waitForFinished(graceMs))
            ::kill(pid_t(helper.processId()), SIGKILL);
        helper.waitForFinished(10'000);
    }
};

TEST_F(LaunchItemTrashLargeCopy, StoppedMidCopyLeavesNothingUnderTheName)
{
    const std::optional<FileState> was = stateOf(program);
    // The stop comes at a different point of the copy in each round, and the grace is short
    // enough that a step that went on copying is killed before it is done.
    for (const qint64 copied : {qint64(1) << 20, qint64(32) << 20, qint64(96) << 20}) {
        SCOPED_TRACE(testing::Message() << "stopped after " << (copied >> 20) << " MiB");
        ASSERT_TRUE(QDir(files).removeRecursively() && QDir().mkpath(files));
        giveToUser(files);
        QProcess helper;
        helper.start(AdministratorHelper::path(), arguments(true));
        ASSERT_TRUE(helper.waitForStarted(10'000));
        // The property list's copy is read first: the program's copy is under way once more
        // than it has been read.
        while (helper.state() == QProcess::Running && bytesRead(helper.processId()) < copied + plistBytes.size())
            QThread::usleep(200);
        ASSERT_EQ(helper.state(), QProcess::Running) << "the copy was over before it could be stopped";
        stop(helper, 20);

        EXPECT_EQ(stateOf(files + u"/tool"_s), std::nullopt);
        EXPECT_EQ(stateOf(program), was);
        EXPECT_EQ(othersIn(files, {u"com.evil.agent.plist"_s}), QStringList());
        // The property list went whole before the stop, or stayed.
        EXPECT_TRUE(QFileInfo::exists(plist) != QFileInfo::exists(files + u"/com.evil.agent.plist"_s));
        if (QFileInfo::exists(plist)) {
            continue;
        }
        EXPECT_EQ(FixtureFiles::read(files + u"/com.evil.agent.plist"_s), plistBytes);
        ASSERT_TRUE(FixtureFiles::write(plist, plistBytes));
    }
}

// A stop that comes while the copy is held at its first piece: the step gives the copy up
// and ends on its own, at once. Each piece the copy writes takes ten milliseconds on this
// disk, so a step that copied on would take more than half a minute (and say the same
// sentence, told to stop before naming the copy); the step ends far below that, within a
// few seconds on a machine whose every core is busy. A step the batch had to kill would
// show as killed, with no sentence.
TEST_F(LaunchItemTrashLargeCopy, AStopEndsTheCopyWithinTheGrace)
{
    const std::optional<FileState> was = stateOf(program);
    QProcessEnvironment slowDisk = QProcessEnvironment::systemEnvironment();
    slowDisk.insert(u"LD_PRELOAD"_s, QStringLiteral(BRIMVEL_STORE_FAULTS));
    slowDisk.insert(u"BRIMVEL_STORE_FAULTS_SLOW_WRITE"_s, files);
    slowDisk.insert(u"BRIMVEL_STORE_FAULTS_SLOW_MS"_s, u"10"_s);
    QElapsedTimer stopped;
    const Run done = runHelperStepHeld(
        arguments(true, {u"mid-copy"_s}),
        [&](const HelperPause& pause) {
            if (pause.before == 1) {
                stopped.start();
                ::kill(pid_t(pause.pid), SIGTERM);
            }
        },
        slowDisk);

    ASSERT_TRUE(stopped.isValid());
    EXPECT_LT(stopped.elapsed(), 5'000) << "the copy went on after the stop";
    EXPECT_FALSE(done.killed);
    EXPECT_EQ(done.status, 1);
    EXPECT_EQ(done.output, u"brimvel-moved plist\nbrimvel-failed copy the program: told to stop before the copy was done"_s);
    EXPECT_EQ(stateOf(files + u"/tool"_s), std::nullopt);
    EXPECT_EQ(stateOf(program), was);
}

// Where the file system makes no unnamed files, a copy is made under a name of its own and
// marked: what a killed step left under such a name is removed by the next step into the
// Trash, and nothing else is, not even a file under such a name that carries no mark, or
// one that another step still makes.
TEST_F(LaunchItemTrashLargeCopy, WhatAKilledNamedCopyLeftGoesWithTheNextStep)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the copy's mark is an attribute only root may set";
    const QStringList decoys{u".tool.brimvel-00112233445566778899aabb"_s, u".tool.brimvel-ffeeddccbbaa998877665544"_s};
    ASSERT_TRUE(FixtureFiles::write(files + u'/' + decoys[0], "the user's own\n"));
    ASSERT_TRUE(FixtureFiles::write(files + u'/' + decoys[1], "the user's own, marked in its own namespace\n"));
    ASSERT_EQ(::setxattr(QFile::encodeName(files + u'/' + decoys[1]).constData(), "user.brimvel.copy", "1", 1, 0), 0);
    giveToUser(files);
    QStringList named = arguments(true, {u"mid-copy"_s});
    named << u"--copies"_s << u"named"_s;
    const Run killed = runHelperStepHeld(named, [](const HelperPause& pause) {
        if (pause.before == 1)
            ::kill(pid_t(pause.pid), SIGKILL);
    });
    ASSERT_TRUE(killed.killed);
    const QStringList left = othersIn(files, QStringList(decoys) << u"com.evil.agent.plist"_s);
    ASSERT_EQ(left.size(), 1) << "the kill left no copy under a name of its own";
    EXPECT_TRUE(left.front().startsWith(u".tool.brimvel-"_s)) << left.front().toStdString();
    EXPECT_EQ(stateOf(files + u"/tool"_s), std::nullopt);

    // The next step: the same program, into the same Trash, again under a name of its own.
    const std::optional<FileState> was = stateOf(program);
    ASSERT_TRUE(FixtureFiles::write(plist, plistBytes));
    QStringList next = arguments(true);
    next << u"--copies"_s << u"named"_s;
    next[next.indexOf(u"--plist-name"_s) + 1] = u"com.evil.agent 2.plist"_s;
    const Run done = run(next);

    EXPECT_EQ(done.status, 0) << done.output.toStdString();
    EXPECT_EQ(othersIn(files, {u"com.evil.agent.plist"_s, u"com.evil.agent 2.plist"_s, u"tool"_s}), decoys);
    EXPECT_EQ(stateOf(files + u"/tool"_s), was->powerless());
    EXPECT_EQ(::lgetxattr(QFile::encodeName(files + u"/tool"_s).constData(), "trusted.brimvel.copy", nullptr, 0), -1);
}

// A copy that another step is still making under a name of its own is left to that step by
// a step that starts meanwhile.
TEST_F(LaunchItemTrashLargeCopy, ANamedCopyUnderWayIsLeftToItsStep)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the copy's mark is an attribute only root may set";
    QStringList first = arguments(true, {u"mid-copy"_s});
    first << u"--copies"_s << u"named"_s;
    QProcess held;
    held.start(AdministratorHelper::path(), first);
    ASSERT_TRUE(held.waitForStarted(10'000));
    held.setReadChannel(QProcess::StandardError);
    QByteArray said;
    qsizetype paused = 0;
    while (paused < 2 && held.waitForReadyRead(10'000)) {
        said += held.readAllStandardError();
        const qsizetype now = said.count("paused mid-copy");
        if (paused == 0 && now == 1)
            held.write("\n");  // on from the property list's pause to the program's
        paused = now;
    }
    ASSERT_EQ(paused, 2) << said.toStdString();
    const QStringList underWay = othersIn(files, {u"com.evil.agent.plist"_s});
    ASSERT_EQ(underWay.size(), 1);

    const QString other = agents + u"/com.other.agent.plist"_s;
    ASSERT_TRUE(FixtureFiles::write(other, plistBytes));
    const Run meanwhile = run({u"trash-launch-item"_s, u"--uid"_s, QString::number(user), u"--home"_s, home,
                               u"--trash"_s, files, u"--plist"_s, other, u"--plist-stat"_s, figuresOf(other),
                               u"--plist-digest"_s, Sha256::hex(plistBytes), u"--plist-name"_s,
                               u"com.other.agent.plist"_s, u"--copies"_s, u"named"_s});
    EXPECT_EQ(meanwhile.status, 0) << meanwhile.output.toStdString();
    EXPECT_EQ(othersIn(files, {u"com.evil.agent.plist"_s, u"com.other.agent.plist"_s}), underWay);

    const std::optional<FileState> was = stateOf(program);
    held.write("\n");
    ASSERT_TRUE(held.waitForFinished(20'000));
    EXPECT_EQ(held.exitCode(), 0) << held.readAllStandardOutput().toStdString();
    EXPECT_EQ(stateOf(files + u"/tool"_s), was->powerless());
    EXPECT_EQ(othersIn(files, {u"com.evil.agent.plist"_s, u"com.other.agent.plist"_s, u"tool"_s}), QStringList());
}

} // namespace
