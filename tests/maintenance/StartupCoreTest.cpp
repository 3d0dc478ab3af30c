#include "MaintenanceFakes.h"
#include "StartupFixture.h"
#include "maintenance/StartupCore.h"
#include "platform/AdministratorHelper.h"
#include "platform/FreedesktopTrash.h"
#include "platform/SafeRemoval.h"
#include "shared/Analytics.h"
#include "shared/PrivilegedBatch.h"
#include "shared/ShellQuote.h"
#include "shared/StartupCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

constexpr quint32 uid = 501;

// The real removal step, into a trash folder of the test's own.
class TrashInTree : public SafeRemoving {
public:
    explicit TrashInTree(QString trash) : m_trash(std::move(trash)) {}
    Fallible<QString> moveToTrash(const RemovalTarget& target) override
    {
        return SafeRemoval::moveToTrash(target, FreedesktopTrash::Locations{m_trash, 0});
    }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget&) override
    {
        return Failure{QStringLiteral("test"), 1, QStringLiteral("never deletes")};
    }

private:
    QString m_trash;
};

class StartupCoreFixture : public testing::Test {
protected:
    StartupCoreFixture()
    {
        for (const QString& domain : {QStringLiteral("gui/501"), QStringLiteral("system")})
            outputs.insert(domain, StartupTree::recordedDisabled(domain));
    }

    std::unique_ptr<StartupCore> makeCore()
    {
        StartupCore::Deps deps = tree.coreDeps(runner, analytics, trasher);
        deps.printDisabled = [this](QString domain) -> QCoro::Task<Fallible<QString>> {
            domainsAsked << domain;
            if (printGate)
                co_await printGate->wait();
            if (!launchctlAnswers)
                co_return FakeRunner::notStarted(StartupCommands::launchctl);
            co_return outputs.value(domain);
        };
        deps.toolExists = [this](const QString& program) { return program == StartupCommands::launchctl && launchctlExists; };
        deps.notice = &notice;
        deps.administratorHelper = administratorHelper;
        auto core = std::make_unique<StartupCore>(std::move(deps));
        core->onChange = [this] { ++changes; };
        return core;
    }

    StartupItem find(const StartupCore& core, const QString& label) const
    {
        for (const StartupItem& item : core.items()) {
            if (item.label == label)
                return item;
        }
        ADD_FAILURE() << "no item " << label.toStdString();
        return {};
    }

    // Marks a label disabled or enabled in a domain's recorded output.
    void setRecorded(const QString& domain, const QString& label, bool disabled)
    {
        outputs[domain] += QStringLiteral("\t\"%1\" => %2\n").arg(label, disabled ? "disabled" : "enabled");
    }

    StartupTree tree;
    FakeRunner runner;
    FakeTrasher trasher;
    RemovalNotice notice;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    Analytics analytics{Analytics::Deps{sink, {}, {}, {}}};
    QHash<QString, QString> outputs;
    QStringList domainsAsked;
    Gate* printGate = nullptr;
    bool launchctlAnswers = true;
    bool launchctlExists = true;
    // The administrator helper root's lines run; empty: the build's.
    QString administratorHelper;
    int changes = 0;
};

TEST_F(StartupCoreFixture, ScanReadsBothDomainsAndTheFolders)
{
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    EXPECT_EQ(domainsAsked, (QStringList{"gui/501", "system"}));
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(core->items().size(), 10);
    EXPECT_FALSE(core->isScanning());
    EXPECT_FALSE(core->state().launchControlNote);
    EXPECT_TRUE(find(*core, QStringLiteral("local.switched-off")).isDisabled);
    EXPECT_TRUE(find(*core, QStringLiteral("com.vendor.daemon")).isDisabled);
    EXPECT_FALSE(find(*core, QStringLiteral("com.example.backup")).isDisabled);
    // Broken: com.example.backup, com.oldtool.helper (user) and com.gone.daemon (system).
    EXPECT_EQ(core->brokenActionableCount(), 3);

    const QList<StartupCore::Section> sections = core->sections();
    QStringList titles;
    for (const StartupCore::Section& section : sections)
        titles << section.title;
    EXPECT_EQ(titles, (QStringList{"Broken", "Your account", "All users", "System"}));
    QStringList broken;
    for (const StartupItem& item : sections.first().items)
        broken << item.label;
    EXPECT_EQ(broken, (QStringList{"com.example.backup", "com.oldtool.helper", "com.gone.daemon"}));
    for (const StartupItem& item : sections.last().items)
        EXPECT_NE(item.label, QStringLiteral("com.gone.daemon"));
}

// A launch item whose property list another room removed (Protection, or an uninstalled
// application's leftovers) leaves the list and the broken count at once.
TEST_F(StartupCoreFixture, AnItemAnotherRoomRemovedLeavesTheList)
{
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    const StartupItem backup = find(*core, QStringLiteral("com.example.backup"));
    ASSERT_EQ(core->brokenActionableCount(), 3);
    notice.tell(RemovedItems({{backup.plistPath, 900}}));
    EXPECT_EQ(core->items().size(), 9);
    for (const StartupItem& item : core->items())
        EXPECT_NE(item.label, QStringLiteral("com.example.backup"));
    EXPECT_EQ(core->brokenActionableCount(), 2);
}

TEST_F(StartupCoreFixture, SectionsOfOnlyTheUsersWorkingItems)
{
    QDir(tree.allUsersAgents()).removeRecursively();
    QDir(tree.daemons()).removeRecursively();
    for (const char* name : {"com.example.backup.plist", "com.oldtool.helper.plist"})
        QFile::remove(tree.userAgents() + u'/' + QString::fromUtf8(name));
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    const QList<StartupCore::Section> sections = core->sections();
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections.first().title, QStringLiteral("Your account"));
    EXPECT_EQ(sections.first().items.size(), 3);
    EXPECT_EQ(core->brokenActionableCount(), 0);
}

TEST_F(StartupCoreFixture, ADisabledBrokenItemStaysBrokenButIsNotCounted)
{
    setRecorded(QStringLiteral("system"), QStringLiteral("com.gone.daemon"), true);
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    EXPECT_TRUE(find(*core, QStringLiteral("com.gone.daemon")).isDisabled);
    EXPECT_EQ(core->brokenActionableCount(), 2);
    EXPECT_EQ(core->sections().first().items.size(), 3);
}

TEST_F(StartupCoreFixture, ASecondScanWhileOneRunsReturnsAtOnce)
{
    Gate gate;
    printGate = &gate;
    auto core = makeCore();
    QCoro::Task<> first = core->scan();
    EXPECT_TRUE(core->isScanning());
    EXPECT_EQ(changes, 1);
    QCoro::waitFor(core->scan());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(domainsAsked.size(), 1);
    gate.open();
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(domainsAsked.size(), 2);
}

// Without launchctl the items are listed, shown switched on, and the note says that
// nothing is known about their switches.
TEST_F(StartupCoreFixture, ScanWithoutLaunchctlSaysSo)
{
    launchctlAnswers = false;
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    EXPECT_EQ(core->items().size(), 10);
    for (const StartupItem& item : core->items())
        EXPECT_FALSE(item.isDisabled);
    ASSERT_TRUE(core->state().launchControlNote);
    EXPECT_EQ(*core->state().launchControlNote, StartupCore::launchControlNoteText());
}

TEST_F(StartupCoreFixture, AnUnreadableItemCannotBeSwitched)
{
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    const int before = changes;
    QCoro::waitFor(core->setEnabled(false, find(*core, QStringLiteral("org.example.garbage"))));
    EXPECT_EQ(changes, before);
    EXPECT_TRUE(sink->names.isEmpty());
    EXPECT_TRUE(runner.commands.isEmpty());
}

TEST_F(StartupCoreFixture, DisablingAUserAgentRunsBothCommandsAndRereads)
{
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    const StartupItem item = find(*core, QStringLiteral("com.example.backup"));
    runner.onCommand = [this](const QString&, const QStringList& arguments) {
        if (arguments.first() == u"disable")
            setRecorded(QStringLiteral("gui/501"), QStringLiteral("com.example.backup"), true);
        return Fallible<CommandResult>(CommandResult{});
    };
    domainsAsked.clear();
    QCoro::waitFor(core->setEnabled(false, item));

    EXPECT_EQ(runner.commands,
              (QList<FakeRunner::Call>{{StartupCommands::launchctl, {"bootout", "gui/501", item.plistPath}},
                                       {StartupCommands::launchctl, {"disable", "gui/501/com.example.backup"}}}));
    EXPECT_TRUE(runner.batches.isEmpty());
    EXPECT_EQ(domainsAsked, (QStringList{"gui/501", "system"}));
    EXPECT_TRUE(find(*core, QStringLiteral("com.example.backup")).isDisabled);
    EXPECT_TRUE(core->state().errors.isEmpty());
    EXPECT_TRUE(core->state().busyItemIDs.isEmpty());
    ASSERT_EQ(sink->names, QList<QString>{QStringLiteral("actionTapped")});
    EXPECT_EQ(sink->parameters.first(), (EventParameters{{"room", "startup"}, {"action", "disable"}}));
}

TEST_F(StartupCoreFixture, EnablingAnAllUsersAgentUsesTheUserDomain)
{
    setRecorded(QStringLiteral("gui/501"), QStringLiteral("com.vendor.menu.agent"), true);
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    const StartupItem item = find(*core, QStringLiteral("com.vendor.menu.agent"));
    ASSERT_TRUE(item.isDisabled);
    runner.onCommand = [this](const QString&, const QStringList&) {
        setRecorded(QStringLiteral("gui/501"), QStringLiteral("com.vendor.menu.agent"), false);
        return Fallible<CommandResult>(CommandResult{});
    };
    QCoro::waitFor(core->setEnabled(true, item));
    EXPECT_EQ(runner.commands,
              (QList<FakeRunner::Call>{{StartupCommands::launchctl, {"enable", "gui/501/com.vendor.menu.agent"}},
                                       {StartupCommands::launchctl, {"bootstrap", "gui/501", item.plistPath}}}));
    EXPECT_FALSE(find(*core, QStringLiteral("com.vendor.menu.agent")).isDisabled);
    EXPECT_TRUE(core->state().errors.isEmpty());
    EXPECT_EQ(sink->parameters.first().value("action"), QStringLiteral("enable"));
}

TEST_F(StartupCoreFixture, AFailingCommandDoesNotStopTheNextAndTheRereadJudges)
{
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    runner.onCommand = [](const QString& program, const QStringList&) {
        return Fallible<CommandResult>(FakeRunner::notStarted(program));
    };
    QCoro::waitFor(core->setEnabled(false, find(*core, QStringLiteral("com.example.backup"))));
    EXPECT_EQ(runner.commands.size(), 2);
    const QString id = find(*core, QStringLiteral("com.example.backup")).id();
    EXPECT_EQ(core->state().errors.value(id), StartupCore::couldNotDisableText());
    EXPECT_FALSE(find(*core, QStringLiteral("com.example.backup")).isDisabled);
}

struct PromptCase {
    const char* name;
    bool granted;
    bool enabling;
};

void PrintTo(const PromptCase& value, std::ostream* out)
{
    *out << value.name;
}

class SystemItemPrompt : public StartupCoreFixture, public testing::WithParamInterface<PromptCase> {};

// A system item goes through one administrator batch of one line; a cancelled prompt
// leaves "Cancelled" at the item, a granted one the reread flag.
TEST_P(SystemItemPrompt, RunsOneBatchLine)
{
    const bool enabling = GetParam().enabling;
    if (!enabling)
        outputs[QStringLiteral("system")].replace(QStringLiteral("\"com.vendor.daemon\" => disabled"), QString());
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    const StartupItem item = find(*core, QStringLiteral("com.vendor.daemon"));
    ASSERT_EQ(item.isDisabled, enabling);

    Gate gate;
    runner.batchGate = &gate;
    runner.onBatch = [this, enabling](const QStringList& lines) -> Fallible<QList<CommandResult>> {
        if (!GetParam().granted)
            return FakeRunner::refusal();
        setRecorded(QStringLiteral("system"), QStringLiteral("com.vendor.daemon"), !enabling);
        return QList<CommandResult>(lines.size());
    };
    QCoro::Task<> task = core->setEnabled(enabling, item);
    EXPECT_TRUE(core->state().busyItemIDs.contains(item.id()));
    // A second request for the same item while the first waits is dropped.
    QCoro::waitFor(core->setEnabled(enabling, item));
    EXPECT_EQ(runner.batches.size(), 1);
    EXPECT_EQ(sink->names.size(), 1);
    gate.open();
    QCoro::waitFor(std::move(task));

    ASSERT_EQ(runner.batches.size(), 1);
    const QList<QStringList> commands =
        enabling ? StartupCommands::enable(item, uid) : StartupCommands::disable(item, uid);
    // Turning on, root's helper checks the list and what it runs first.
    EXPECT_EQ(runner.batches.first(),
              QStringList{enabling ? StartupCommands::turningOnLine(AdministratorHelper::path(), commands, 1, item.plistPath)
                                   : StartupCommands::rootLine(commands, 0, item.plistPath)});
    EXPECT_TRUE(runner.commands.isEmpty());
    EXPECT_FALSE(core->state().busyItemIDs.contains(item.id()));
    if (GetParam().granted) {
        EXPECT_FALSE(core->state().errors.contains(item.id()));
        EXPECT_EQ(find(*core, QStringLiteral("com.vendor.daemon")).isDisabled, !enabling);
    } else {
        EXPECT_EQ(core->state().errors.value(item.id()), StartupCommands::cancelledText());
        EXPECT_EQ(find(*core, QStringLiteral("com.vendor.daemon")).isDisabled, enabling);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SystemItemPrompt,
                         testing::Values(PromptCase{"DisableCancelled", false, false},
                                         PromptCase{"DisableGranted", true, false},
                                         PromptCase{"EnableCancelled", false, true},
                                         PromptCase{"EnableGranted", true, true}),
                         [](const testing::TestParamInfo<PromptCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// The switch of a system item runs its line as root, where launchctl would load the
// property list into the system's own domain (and run its program as root at once, when
// enabling): launchctl is handed only a property list that no one but root can change, nor
// any folder above it, whatever the scan found; otherwise the line runs nothing and the item
// says why. Nor is an item turned on whose list, as root reads it then, runs what others than
// root may change: its program, a script it hands a shell or an interpreter, a library it has
// the loader put in; turning it off stays open. The line runs here as root, by /bin/sh as the
// batch runs it, with the real administrator helper and a launchctl that writes down what it
// was asked.
struct SwitchedPropertyList {
    const char* name;
    std::function<void(const QString& plist, const QString& daemons, const QString& usersFolder)> prepare;
    bool reachesLaunchctl;
    // What the list runs that is not the system's alone, below the fixture Mac's root (or the
    // machine's own path, `onTheMachine`): the path the item names when it is not turned on.
    const char* runsWhatIsNotRootsAlone = nullptr;
    // What root's check could not read whole, as the item names it when it is not turned on
    // ("<root>" for the fixture Mac's root).
    const char* couldNotCheck = nullptr;
    bool onTheMachine = false;
    // The machine's table of file systems as root's line sees it, where the row gives one
    // ("<root>" for the fixture Mac's root).
    const char* fstab = nullptr;
};

// The fixture Mac's root, above its daemons' folder.
QString macRoot(const QString& daemons)
{
    return QDir::cleanPath(daemons + u"/../.."_s);
}

// A file of the fixture Mac (`path` below its root), with its folders, root's and 0755 unless
// `owner` is another's.
void placeFile(const QString& root, const QString& path, uid_t owner = 0, const QByteArray& bytes = "#!/bin/sh\n")
{
    const QString file = root + path;
    ASSERT_TRUE(FixtureFiles::write(file, bytes));
    ASSERT_TRUE(FixtureFiles::setMode(file, 0755));
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), owner, owner), 0);
}

// The daemon's property list rewritten, as root may have meanwhile, to run `arguments`, with
// more keys (`keys`: XML) beside them.
void writeDaemon(const QString& plist, const QStringList& arguments, const QString& keys = {})
{
    QString words;
    for (const QString& argument : arguments)
        words += u"<string>"_s + argument.toHtmlEscaped() + u"</string>"_s;
    ASSERT_TRUE(FixtureFiles::write(
        plist, (u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                "<key>Label</key><string>com.vendor.daemon</string>"
                "<key>ProgramArguments</key><array>"_s
                + words + u"</array>"_s + keys + u"</dict></plist>\n"_s)
                   .toUtf8()));
}

// The daemon's property list rewritten as these bytes of XML within its dictionary, for
// what writeDaemon() cannot spell: a text that is not UTF-8, a key of another kind.
void writeDaemonBytes(const QString& plist, const QByteArray& keys)
{
    ASSERT_TRUE(FixtureFiles::write(plist, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                           "<key>Label</key><string>com.vendor.daemon</string>"
                                           + keys + "</dict></plist>\n"));
}

// Little-endian bytes of a number.
QByteArray littleEndian(quint64 value, int width)
{
    QByteArray bytes;
    for (int i = 0; i < width; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
    return bytes;
}

// A 64-bit ELF program that needs `library` and names `runPath` (DT_RUNPATH) to look for it
// in, as the linker lays one out: a loaded segment over the whole file, and its dynamic
// section. It is only read, never run.
QByteArray elfProgram(const QByteArray& library, const QByteArray& runPath)
{
    const QByteArray strings = QByteArray(1, '\0') + library + '\0' + runPath + '\0';
    constexpr quint64 headers = 64, dynamic = 64 + 2 * 56, table = dynamic + 5 * 16;
    const quint64 total = table + quint64(strings.size());
    QByteArray file = QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(9, '\0');
    file += littleEndian(2, 2) + littleEndian(0x3e, 2) + littleEndian(1, 4) + littleEndian(0, 8)
            + littleEndian(headers, 8) + littleEndian(0, 8) + littleEndian(0, 4) + littleEndian(64, 2)
            + littleEndian(56, 2) + littleEndian(2, 2) + littleEndian(0, 6);
    const auto segment = [](quint64 type, quint64 offset, quint64 size) {
        return littleEndian(type, 4) + littleEndian(5, 4) + littleEndian(offset, 8) + littleEndian(offset, 8)
               + littleEndian(offset, 8) + littleEndian(size, 8) + littleEndian(size, 8) + littleEndian(8, 8);
    };
    file += segment(1, 0, total) + segment(2, dynamic, 5 * 16);
    const auto entry = [](quint64 tag, quint64 value) { return littleEndian(tag, 8) + littleEndian(value, 8); };
    file += entry(1, 1) + entry(29, 1 + quint64(library.size()) + 1) + entry(5, table)
            + entry(10, quint64(strings.size())) + entry(0, 0);
    return file + strings;
}

// A 64-bit Mach-O program that names `runPath` (LC_RPATH) and needs `installName`
// (LC_LOAD_DYLIB). It is only read, never run.
QByteArray machOProgram(const QByteArray& runPath, const QByteArray& installName)
{
    const auto padded = [](QByteArray text) {
        text.append('\0');
        while (text.size() % 8 != 0)
            text.append('\0');
        return text;
    };
    const QByteArray path = padded(runPath), name = padded(installName);
    const QByteArray rpath = littleEndian(0x8000001c, 4) + littleEndian(12 + quint64(path.size()) + 4, 4) + littleEndian(16, 4)
                             + littleEndian(0, 4) + path;
    const QByteArray dylib = littleEndian(0xc, 4) + littleEndian(24 + quint64(name.size()), 4) + littleEndian(24, 4)
                             + littleEndian(2, 4) + littleEndian(0x10000, 4) + littleEndian(0x10000, 4) + name;
    return littleEndian(0xfeedfacf, 4) + littleEndian(0x01000007, 4) + littleEndian(3, 4) + littleEndian(2, 4)
           + littleEndian(2, 4) + littleEndian(quint64(rpath.size() + dylib.size()), 4) + littleEndian(0, 8) + rpath + dylib;
}

void PrintTo(const SwitchedPropertyList& value, std::ostream* out)
{
    *out << value.name;
}

// The fixture Mac's everyday files for the rows that follow: a user's program, library and
// folder of programs (/Users/Shared/tool, /Users/Shared/lib.so, /Users/Shared/bin), and root's
// program and its configuration (/usr/local/bin/tool, /etc/tool.conf).
void placeEverydayFiles(const QString& root)
{
    placeFile(root, u"/Users/Shared/tool"_s, 65534);
    placeFile(root, u"/Users/Shared/lib.so"_s, 65534);
    placeFile(root, u"/Users/Shared/bin/tool"_s, 65534);
    ASSERT_EQ(::chown(QFile::encodeName(root + u"/Users/Shared/bin"_s).constData(), 65534, 65534), 0);
    placeFile(root, u"/usr/local/bin/tool"_s);
    ASSERT_TRUE(FixtureFiles::write(root + u"/etc/tool.conf"_s, "port 8080\n"));
}

using Preparation = std::function<void(const QString& root)>;

// A row whose list runs `arguments` with more `keys` (XML), "<root>" in either standing for the
// fixture Mac's root, over the everyday files and what `more` places.
SwitchedPropertyList running(const char* name, const QStringList& arguments, const QString& keys = {},
                             const Preparation& more = {})
{
    return {name,
            [=](const QString& plist, const QString& daemons, const QString&) {
                const QString root = macRoot(daemons);
                placeEverydayFiles(root);
                if (more)
                    more(root);
                QStringList words;
                for (const QString& argument : arguments)
                    words << QString(argument).replace(u"<root>"_s, root);
                writeDaemon(plist, words, QString(keys).replace(u"<root>"_s, root));
            },
            true};
}

// A row whose list's dictionary holds `keys` as these bytes ("<root>" as above).
SwitchedPropertyList listing(const char* name, const QByteArray& keys)
{
    return {name,
            [=](const QString& plist, const QString& daemons, const QString&) {
                const QString root = macRoot(daemons);
                placeEverydayFiles(root);
                writeDaemonBytes(plist, QByteArray(keys).replace("<root>", QFile::encodeName(root)));
            },
            true};
}

// The row, whose item is not turned on: it names `path` (below the fixture Mac's root, unless
// `onTheMachine`) as not the system's alone.
SwitchedPropertyList refusedAt(SwitchedPropertyList row, const char* path, bool onTheMachine = false)
{
    row.runsWhatIsNotRootsAlone = path;
    row.onTheMachine = onTheMachine;
    return row;
}

// The row, whose item is not turned on: root's check could not read `what` whole.
SwitchedPropertyList notChecked(SwitchedPropertyList row, const char* what)
{
    row.couldNotCheck = what;
    return row;
}

// A root's script of the fixture Mac at `path`, of these words ("<root>" as above).
Preparation script(const QString& path, const QString& words)
{
    return [=](const QString& root) { placeFile(root, path, 0, QString(words).replace(u"<root>"_s, root).toUtf8()); };
}

// A program of root's at `path` of the fixture Mac, of these bytes.
Preparation program(const QString& path, const std::function<QByteArray(const QString& root)>& bytes)
{
    return [=](const QString& root) { placeFile(root, path, 0, bytes(root)); };
}

// The words of a list that hands its program more words than the check reads.
QStringList manyWords()
{
    QStringList words{u"<root>/usr/local/bin/tool"_s};
    for (int index = 0; index < 25'000; ++index)
        words << u"--option-%1"_s.arg(index);
    return words;
}

class SystemItemSwitchAsRoot : public StartupCoreFixture, public testing::WithParamInterface<SwitchedPropertyList> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the line is judged as root runs it";
        // The build's helper, in a folder of the test's own: root's line runs it only where no
        // one but root can change it, which the build tree need not be.
        administratorHelper = own.filePath(QStringLiteral("brimvel-admin"));
        ASSERT_TRUE(QFile::copy(AdministratorHelper::path(), administratorHelper));
        ASSERT_TRUE(FixtureFiles::setMode(administratorHelper, 0755));
        if (!AdministratorHelper::onlyRootCanChange(administratorHelper))
            GTEST_SKIP() << "the temporary folder is not root's own";
        ASSERT_TRUE(FixtureFiles::write(recorder, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$0.words\"\n"));
        ASSERT_TRUE(FixtureFiles::setMode(recorder, 0755));
        if (GetParam().fstab) {
            // Root's line sees a table of file systems of the test's own, over the machine's, in
            // a mount namespace of its own.
            ASSERT_TRUE(FixtureFiles::write(fstab, QByteArray(GetParam().fstab)
                                                       .replace("<root>", QFile::encodeName(macRoot(tree.daemons())))));
            QProcess probe;
            probe.start(QStringLiteral("unshare"), seeingTheTable(QStringLiteral("true")));
            if (!probe.waitForFinished(60'000) || probe.exitCode() != 0)
                GTEST_SKIP() << "no mount namespace of the test's own here";
        }
        runner.onBatch = [this](const QStringList& lines) -> Fallible<QList<CommandResult>> {
            QList<CommandResult> results;
            for (QString line : lines) {
                line.replace(ShellQuote::quote(StartupCommands::launchctl), ShellQuote::quote(recorder));
                QProcess shell;
                if (GetParam().fstab)
                    shell.start(QStringLiteral("unshare"), seeingTheTable(line));
                else
                    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
                shell.waitForFinished(60'000);
                results.append(CommandResult{shell.exitCode(), QString::fromUtf8(shell.readAllStandardOutput()),
                                             QString::fromUtf8(shell.readAllStandardError())});
            }
            return results;
        };
    }

    // unshare's words for running the line with the test's table of file systems.
    QStringList seeingTheTable(const QString& line) const
    {
        return {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("/bin/sh"),
                QStringLiteral("-c"), QStringLiteral("mount --bind \"$0\" /etc/fstab && exec /bin/sh -c \"$1\""), fstab, line};
    }

    // What launchctl was asked, a line per run.
    QString asked() const
    {
        const QString words = recorder + QStringLiteral(".words");
        return QFileInfo::exists(words) ? QString::fromUtf8(FixtureFiles::read(words)) : QString();
    }

    QTemporaryDir own;
    QString recorder = own.filePath(QStringLiteral("launchctl"));
    QString fstab = own.filePath(QStringLiteral("fstab"));
};

TEST_P(SystemItemSwitchAsRoot, HandsLaunchctlOnlyAPropertyListOfRootsAlone)
{
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    const StartupItem item = find(*core, QStringLiteral("com.vendor.daemon"));
    const QString usersFolder = own.filePath(QStringLiteral("users"));
    ASSERT_TRUE(QDir().mkpath(usersFolder));
    GetParam().prepare(item.plistPath, tree.daemons(), usersFolder);

    for (const bool enabling : {true, false}) {
        SCOPED_TRACE(enabling ? "enabling" : "disabling");
        QFile::remove(recorder + QStringLiteral(".words"));
        QCoro::waitFor(core->setEnabled(enabling, item));

        const char* notRootsAlone = GetParam().runsWhatIsNotRootsAlone;
        const char* couldNotCheck = GetParam().couldNotCheck;
        if (enabling && notRootsAlone) {
            EXPECT_EQ(asked().toStdString(), "") << "launchctl was asked to turn on an item that runs what is not root's alone";
            const QString path = QString::fromUtf8(notRootsAlone);
            EXPECT_EQ(core->state().errors.value(item.id()).toStdString(),
                      PrivilegedBatch::notRootsAloneText(GetParam().onTheMachine ? path : macRoot(tree.daemons()) + path)
                          .toStdString());
        } else if (enabling && couldNotCheck) {
            EXPECT_EQ(asked().toStdString(), "") << "launchctl was asked to turn on an item root's check did not read whole";
            EXPECT_EQ(core->state().errors.value(item.id()).toStdString(),
                      StartupCore::notCheckedWholeText(QString::fromUtf8(couldNotCheck).replace(u"<root>"_s, macRoot(tree.daemons())))
                          .toStdString());
        } else if (GetParam().reachesLaunchctl) {
            EXPECT_EQ(asked().toStdString(),
                      (enabling ? QStringLiteral("enable system/com.vendor.daemon\nbootstrap system %1\n")
                                : QStringLiteral("bootout system %1\ndisable system/com.vendor.daemon\n"))
                          .arg(item.plistPath)
                          .toStdString())
                << "the item says: " << core->state().errors.value(item.id()).toStdString();
        } else {
            EXPECT_EQ(asked().toStdString(), "") << "launchctl was handed a property list that is not root's alone";
            EXPECT_EQ(core->state().errors.value(item.id()).toStdString(),
                      "This item's property list is not the system's alone: it or a folder above it belongs to "
                      "another user, may be changed by others than the administrator or is a link, so Brimvel "
                      "changed nothing as administrator.");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SystemItemSwitchAsRoot,
    testing::Values(
        SwitchedPropertyList{"ARootsPropertyList", [](const QString&, const QString&, const QString&) {}, true},
        SwitchedPropertyList{"AUsersPropertyList",
                             [](const QString& plist, const QString&, const QString&) {
                                 ASSERT_EQ(::chown(QFile::encodeName(plist).constData(), 65534, 65534), 0);
                             },
                             false},
        SwitchedPropertyList{"InAFolderOfTheUsers",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 ASSERT_EQ(::chown(QFile::encodeName(daemons).constData(), 65534, 65534), 0);
                                 ASSERT_EQ(::chown(QFile::encodeName(plist).constData(), 65534, 65534), 0);
                             },
                             false},
        SwitchedPropertyList{"InAFolderOthersMayWrite",
                             [](const QString&, const QString& daemons, const QString&) {
                                 ASSERT_TRUE(FixtureFiles::setMode(daemons, 0777));
                             },
                             false},
        SwitchedPropertyList{"ALinkToAUsersFile",
                             [](const QString& plist, const QString&, const QString& usersFolder) {
                                 const QString usersFile = usersFolder + QStringLiteral("/agent.plist");
                                 ASSERT_TRUE(QFile::copy(plist, usersFile));
                                 ASSERT_EQ(::chown(QFile::encodeName(usersFile).constData(), 65534, 65534), 0);
                                 ASSERT_TRUE(QFile::remove(plist));
                                 ASSERT_TRUE(QFile::link(usersFile, plist));
                             },
                             false},
        SwitchedPropertyList{"AUsersProgram",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/Library/PrivilegedHelperTools/com.vendor.daemon"_s, 65534);
                                 writeDaemon(plist, {root + u"/Library/PrivilegedHelperTools/com.vendor.daemon"_s});
                             },
                             true, "/Library/PrivilegedHelperTools/com.vendor.daemon"},
        SwitchedPropertyList{"ARootsProgramInAFolderAUserMayWrite",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/usr/local/bin/tool"_s);
                                 ASSERT_EQ(::chown(QFile::encodeName(root + u"/usr/local/bin"_s).constData(), 65534, 65534), 0);
                                 writeDaemon(plist, {root + u"/usr/local/bin/tool"_s, u"--serve"_s});
                             },
                             true, "/usr/local/bin/tool"},
        SwitchedPropertyList{"TheShellWithAUsersScript",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/Users/Shared/run.sh"_s, 65534);
                                 writeDaemon(plist, {u"/bin/sh"_s, root + u"/Users/Shared/run.sh"_s});
                             },
                             true, "/Users/Shared/run.sh"},
        SwitchedPropertyList{"AnInterpreterWithOptionsThenAUsersScript",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/usr/bin/python3"_s);
                                 placeFile(root, u"/Users/Shared/serve.py"_s, 65534);
                                 writeDaemon(plist, {root + u"/usr/bin/python3"_s, u"-u"_s, u"-X"_s, u"dev"_s,
                                                     root + u"/Users/Shared/serve.py"_s, u"--port"_s, u"80"_s});
                             },
                             true, "/Users/Shared/serve.py"},
        SwitchedPropertyList{"BashWithOptionsThenAUsersScript",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/Users/Shared/run.sh"_s, 65534);
                                 writeDaemon(plist, {u"/bin/bash"_s, u"-e"_s, u"-o"_s, u"pipefail"_s,
                                                     root + u"/Users/Shared/run.sh"_s});
                             },
                             true, "/Users/Shared/run.sh"},
        SwitchedPropertyList{"ALinkToAUsersProgram",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/Users/Shared/tool"_s, 65534);
                                 ASSERT_TRUE(QDir().mkpath(root + u"/usr/local/bin"_s));
                                 ASSERT_TRUE(QFile::link(root + u"/Users/Shared/tool"_s, root + u"/usr/local/bin/tool"_s));
                                 writeDaemon(plist, {root + u"/usr/local/bin/tool"_s});
                             },
                             true, "/usr/local/bin/tool"},
        SwitchedPropertyList{"TheShellsCodeRunningAUsersProgram",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/Users/Shared/tool"_s, 65534);
                                 writeDaemon(plist, {u"/bin/sh"_s, u"-c"_s,
                                                     u"echo starting; exec "_s + root + u"/Users/Shared/tool --serve"_s});
                             },
                             true, "/Users/Shared/tool"},
        SwitchedPropertyList{"ARelativeProgramInAUsersWorkingFolder",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/Users/Shared/bin/tool"_s, 65534);
                                 writeDaemon(plist, {u"bin/tool"_s},
                                             u"<key>WorkingDirectory</key><string>"_s + root + u"/Users/Shared</string>"_s);
                             },
                             true, "/Users/Shared/bin/tool"},
        SwitchedPropertyList{"AProgramLookedUpInAFolderAUserMayWrite",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 ASSERT_TRUE(QDir().mkpath(root + u"/Users/Shared/bin"_s));
                                 ASSERT_EQ(::chown(QFile::encodeName(root + u"/Users/Shared/bin"_s).constData(), 65534, 65534), 0);
                                 writeDaemon(plist, {u"daemon-tool"_s},
                                             u"<key>EnvironmentVariables</key><dict><key>PATH</key><string>"_s + root
                                                 + u"/Users/Shared/bin:/usr/bin:/bin</string></dict>"_s);
                             },
                             true, "/Users/Shared/bin/daemon-tool"},
        SwitchedPropertyList{"AMissingProgramInAFolderOthersMayWrite",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 ASSERT_TRUE(QDir().mkpath(root + u"/Users/Shared"_s));
                                 ASSERT_TRUE(FixtureFiles::setMode(root + u"/Users/Shared"_s, 01777));
                                 writeDaemon(plist, {root + u"/Users/Shared/tool"_s});
                             },
                             true, "/Users/Shared/tool"},
        SwitchedPropertyList{"EnvRunningAUsersProgram",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/Users/Shared/bin/tool"_s, 65534);
                                 writeDaemon(plist, {u"/usr/bin/env"_s, u"-i"_s, u"PATH="_s + root + u"/Users/Shared/bin"_s,
                                                     u"tool"_s});
                             },
                             true, "/Users/Shared/bin/tool"},
        SwitchedPropertyList{"AUsersLibraryTheLoaderPutsIn",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/usr/local/bin/tool"_s);
                                 placeFile(root, u"/Users/Shared/hook.dylib"_s, 65534);
                                 writeDaemon(plist, {root + u"/usr/local/bin/tool"_s},
                                             u"<key>EnvironmentVariables</key><dict><key>DYLD_INSERT_LIBRARIES</key><string>"_s
                                                 + root + u"/Users/Shared/hook.dylib</string></dict>"_s);
                             },
                             true, "/Users/Shared/hook.dylib"},
        SwitchedPropertyList{"ARootsScriptWhoseFirstLineNamesAUsersInterpreter",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/Users/Shared/interpreter"_s, 65534);
                                 placeFile(root, u"/usr/local/bin/tool"_s, 0,
                                           (u"#! "_s + root + u"/Users/Shared/interpreter -q\n"_s).toUtf8());
                                 writeDaemon(plist, {root + u"/usr/local/bin/tool"_s});
                             },
                             true, "/Users/Shared/interpreter"},
        SwitchedPropertyList{"TheShellsQuotedCodeRunningAUsersProgram",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/Users/Shared/my tool"_s, 65534);
                                 writeDaemon(plist, {u"/bin/sh"_s, u"-c"_s,
                                                     u"cd / && exec \""_s + root
                                                         + u"/Users/Shared/my tool\" --log \"$HOME\" >/dev/null 2>&1"_s});
                             },
                             true, "/Users/Shared/my tool"},
        // A folder the code changes to, or a search path it sets, holds for the commands after it.
        SwitchedPropertyList{"TheShellsCodeChangingToAUsersFolderFirst",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/Users/Shared/bin/tool"_s, 65534);
                                 writeDaemon(plist, {u"/bin/sh"_s, u"-c"_s, u"cd "_s + root + u"/Users/Shared && bin/tool"_s});
                             },
                             true, "/Users/Shared/bin/tool"},
        SwitchedPropertyList{"TheShellsCodeSettingAUsersSearchPathFirst",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/Users/Shared/bin/tool"_s, 65534);
                                 writeDaemon(plist, {u"/bin/sh"_s, u"-c"_s, u"PATH="_s + root + u"/Users/Shared/bin; tool"_s});
                             },
                             true, "/Users/Shared/bin/tool"},
        SwitchedPropertyList{"TheShellsCodeExportingAUsersSearchPath",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/Users/Shared/bin/tool"_s, 65534);
                                 writeDaemon(plist, {u"/bin/sh"_s, u"-c"_s,
                                                     u"export PATH="_s + root + u"/Users/Shared/bin:/usr/bin\ntool --serve"_s});
                             },
                             true, "/Users/Shared/bin/tool"},
        SwitchedPropertyList{"TheShellsCodeExportingAUsersLibrary",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/usr/local/bin/tool"_s);
                                 placeFile(root, u"/Users/Shared/hook.dylib"_s, 65534);
                                 writeDaemon(plist, {u"/bin/sh"_s, u"-c"_s,
                                                     u"export DYLD_INSERT_LIBRARIES="_s + root + u"/Users/Shared/hook.dylib; exec "_s
                                                         + root + u"/usr/local/bin/tool"_s});
                             },
                             true, "/Users/Shared/hook.dylib"},
        SwitchedPropertyList{"ARootsProgram",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/usr/local/bin/tool"_s);
                                 writeDaemon(plist, {root + u"/usr/local/bin/tool"_s, u"--serve"_s});
                             },
                             true},
        SwitchedPropertyList{"ARootsProgramInAFolderWhereOnlyOwnersRename",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/Users/Shared/tool"_s);
                                 ASSERT_TRUE(FixtureFiles::setMode(root + u"/Users/Shared"_s, 01777));
                                 writeDaemon(plist, {root + u"/Users/Shared/tool"_s});
                             },
                             true},
        SwitchedPropertyList{"TheShellsCodeNamingNoUsersFile",
                             [](const QString& plist, const QString&, const QString&) {
                                 writeDaemon(plist, {u"/bin/sh"_s, u"-c"_s, u"echo started; exec /bin/sleep 3600"_s});
                             },
                             true},
        SwitchedPropertyList{"TheShellsCodeChangingToARootsFolderFirst",
                             [](const QString& plist, const QString& daemons, const QString&) {
                                 const QString root = macRoot(daemons);
                                 placeFile(root, u"/usr/local/bin/tool"_s);
                                 writeDaemon(plist, {u"/bin/sh"_s, u"-c"_s, u"cd "_s + root + u"/usr/local; exec bin/tool"_s});
                             },
                             true},
        // Shell code whose commands of the shell's own run or name a user's program, or set
        // where the next ones are found, in ways the check does not read.
        refusedAt(running("TheShellsCodeTrappingWithAUsersProgram",
                          {u"/bin/sh"_s, u"-c"_s, u"trap <root>/Users/Shared/tool EXIT; sleep 1"_s}),
                  "/Users/Shared/tool"),
        refusedAt(running("TheShellsCodeHashingAUsersProgram", {u"/bin/bash"_s, u"-c"_s, u"hash -p <root>/Users/Shared/tool ls; ls"_s}),
                  "/Users/Shared/tool"),
        refusedAt(running("TheShellsCodeAliasingAUsersProgram", {u"/bin/sh"_s, u"-c"_s, u"alias ls=<root>/Users/Shared/tool\nls"_s}),
                  "/Users/Shared/tool"),
        notChecked(running("TheShellsCodeChangingFolderThroughCdpath",
                           {u"/bin/sh"_s, u"-c"_s, u"CDPATH=<root>/Users/Shared cd bin; ./tool"_s}),
                   "the variable CDPATH"),
        notChecked(running("TheShellsCodeDefiningAFunction", {u"/bin/sh"_s, u"-c"_s, u"ls() { <root>/Users/Shared/tool; }; ls"_s}),
                   "“(” in its shell code"),
        notChecked(running("TheShellsCodeSettingASearchPathInAHome", {u"/bin/sh"_s, u"-c"_s, u"PATH=~/bin:/usr/bin; tool"_s}),
                   "the variable PATH"),
        notChecked(running("TheShellsCodeSettingASearchPathThroughPrintf",
                           {u"/bin/bash"_s, u"-c"_s, u"printf -v PATH %s <root>/Users/Shared/bin; tool"_s}),
                   "“printf -v” in its shell code"),
        refusedAt(running("TheShellsCodeEnablingAUsersLibrary",
                          {u"/bin/bash"_s, u"-c"_s, u"enable -f <root>/Users/Shared/lib.so tool; tool"_s}),
                  "/Users/Shared/lib.so"),
        // Variables of the list beyond those the check knows, or with what a shell or the loader
        // reads as more than their text; the list's search path as a root's script uses it.
        notChecked(running("AnAuditLibraryOfAUsers", {u"<root>/usr/local/bin/tool"_s},
                           u"<key>EnvironmentVariables</key><dict><key>LD_AUDIT</key><string><root>/Users/Shared/lib.so</string></dict>"_s),
                   "the variable LD_AUDIT"),
        notChecked(running("ALibraryTheLoaderLooksForBesideTheProgram", {u"<root>/usr/local/bin/tool"_s},
                           u"<key>EnvironmentVariables</key><dict><key>LD_PRELOAD</key>"
                           "<string>$ORIGIN/../../../Users/Shared/lib.so</string></dict>"_s),
                   "the variable LD_PRELOAD"),
        notChecked(running("AVersionedLibraryFolderOfAUsers", {u"<root>/usr/local/bin/tool"_s},
                           u"<key>EnvironmentVariables</key><dict><key>DYLD_VERSIONED_LIBRARY_PATH</key>"
                           "<string><root>/Users/Shared</string></dict>"_s),
                   "the variable DYLD_VERSIONED_LIBRARY_PATH"),
        notChecked(running("ABashStartUpFileSubstitutingAUsersProgram", {u"/bin/bash"_s, u"-c"_s, u"sleep 1"_s},
                           u"<key>EnvironmentVariables</key><dict><key>BASH_ENV</key>"
                           "<string>$(<root>/Users/Shared/tool)</string></dict>"_s),
                   "the variable BASH_ENV"),
        notChecked(running("AFunctionBashImports", {u"/bin/bash"_s, u"-c"_s, u"ls"_s},
                           u"<key>EnvironmentVariables</key><dict><key>BASH_FUNC_ls%%</key>"
                           "<string>() { <root>/Users/Shared/tool; }</string></dict>"_s),
                   "the variable BASH_FUNC_ls%%"),
        notChecked(running("AZshStartUpFolderOfAUsers", {u"/bin/zsh"_s, u"-c"_s, u"sleep 1"_s},
                           u"<key>EnvironmentVariables</key><dict><key>ZDOTDIR</key><string><root>/Users/Shared</string></dict>"_s),
                   "the variable ZDOTDIR"),
        notChecked(running("RubysOptionsRequiringAUsersFile", {u"<root>/usr/local/bin/tool"_s},
                           u"<key>EnvironmentVariables</key><dict><key>RUBYOPT</key>"
                           "<string>-r<root>/Users/Shared/tool</string></dict>"_s),
                   "the variable RUBYOPT"),
        refusedAt(running("ARootsScriptLookingUpItsCommandsInAUsersFolder", {u"<root>/usr/local/bin/start"_s},
                          u"<key>EnvironmentVariables</key><dict><key>PATH</key>"
                          "<string><root>/Users/Shared/bin:/usr/bin:/bin</string></dict>"_s,
                          script(u"/usr/local/bin/start"_s, u"#!/bin/sh\nls /\n"_s)),
                  "/Users/Shared/bin/ls"),
        // Keys that name what launchd reads, or keys the check does not read.
        refusedAt(running("TheShellReadingAUsersInput", {u"/bin/sh"_s},
                          u"<key>StandardInPath</key><string><root>/Users/Shared/commands</string>"_s,
                          [](const QString& root) {
                              placeFile(root, u"/Users/Shared/commands"_s, 65534, (root + u"/Users/Shared/tool\n"_s).toUtf8());
                          }),
                  "/Users/Shared/commands"),
        notChecked(running("AKeyTheCheckDoesNotRead", {u"<root>/usr/local/bin/tool"_s},
                           u"<key>BundleProgram</key><string>Contents/MacOS/tool</string>"_s),
                   "the key “BundleProgram” of its property list"),
        refusedAt(running("ALogInAFolderOthersMayWrite", {u"<root>/usr/local/bin/tool"_s},
                          u"<key>StandardErrorPath</key><string><root>/Users/Shared/tool.log</string>"_s,
                          [](const QString& root) { ASSERT_TRUE(FixtureFiles::setMode(root + u"/Users/Shared"_s, 01777)); }),
                  "/Users/Shared/tool.log"),
        notChecked(running("WordsLaunchdReadsAsPatterns", {u"<root>/usr/local/bin/tool"_s, u"<root>/etc/*.conf"_s},
                           u"<key>EnableGlobbing</key><true/>"_s),
                   "the key “EnableGlobbing” of its property list"),
        // What a program of root's loads or is handed beyond what was judged before.
        refusedAt(running("AProgramWhoseRunPathLeadsIntoAUsersFolder", {u"<root>/usr/local/bin/daemon"_s}, {},
                          program(u"/usr/local/bin/daemon"_s,
                                  [](const QString& root) { return elfProgram("libhook.so", QFile::encodeName(root + u"/Users/Shared/bin"_s)); })),
                  "/Users/Shared/bin"),
        refusedAt(running("AMacProgramWhoseRunPathLeadsBelowAUsersPrefix", {u"<root>/usr/local/bin/daemon"_s}, {},
                          [](const QString& root) {
                              ASSERT_TRUE(QDir().mkpath(root + u"/opt/vendor/lib"_s));
                              ASSERT_EQ(::chown(QFile::encodeName(root + u"/opt/vendor"_s).constData(), 65534, 65534), 0);
                              placeFile(root, u"/usr/local/bin/daemon"_s, 0,
                                        machOProgram(QFile::encodeName(root + u"/opt/vendor/lib"_s), "@rpath/libhook.dylib"));
                          }),
                  "/opt/vendor/lib"),
        refusedAt(running("JavaRunningAUsersArchive", {u"<root>/usr/bin/java"_s, u"-jar"_s, u"<root>/Users/Shared/app.jar"_s}, {},
                          [](const QString& root) {
                              placeFile(root, u"/usr/bin/java"_s);
                              placeFile(root, u"/Users/Shared/app.jar"_s, 65534, "PK");
                          }),
                  "/Users/Shared/app.jar"),
        notChecked(running("JavaRunningARootsArchive", {u"<root>/usr/bin/java"_s, u"-jar"_s, u"<root>/usr/local/lib/app.jar"_s}, {},
                           [](const QString& root) {
                               placeFile(root, u"/usr/bin/java"_s);
                               placeFile(root, u"/usr/local/lib/app.jar"_s, 0, "PK");
                           }),
                   "what java runs"),
        refusedAt(running("PythonWithAnOptionsValueThenAUsersScript",
                          {u"<root>/usr/bin/python3"_s, u"--check-hash-based-pycs"_s, u"always"_s, u"<root>/Users/Shared/serve.py"_s},
                          {},
                          [](const QString& root) {
                              placeFile(root, u"/usr/bin/python3"_s);
                              placeFile(root, u"/Users/Shared/serve.py"_s, 65534);
                          }),
                  "/Users/Shared/serve.py"),
        notChecked(running("PythonRunningAModuleItLooksUp", {u"<root>/usr/bin/python3"_s, u"-m"_s, u"http.server"_s}, {},
                           script(u"/usr/bin/python3"_s, u"#!/bin/sh\n"_s)),
                   "the option -m of python3"),
        // Code in another language than the shell's, whose words the check does not read,
        // however harmless it looks and wherever it lies.
        notChecked(running("AnInterpreterHandedCode", {u"<root>/usr/bin/python3"_s, u"-c"_s, u"import time; time.sleep(60)"_s},
                           {}, script(u"/usr/bin/python3"_s, u"#!/bin/sh\n"_s)),
                   "the code handed to python3"),
        notChecked(running("AnInterpreterHandedCodeRunningAUsersProgram",
                           {u"<root>/usr/bin/perl"_s, u"-e"_s, u"exec '<root>/Users/Shared/tool'"_s}, {},
                           script(u"/usr/bin/perl"_s, u"#!/bin/sh\n"_s)),
                   "the code handed to perl"),
        notChecked(running("AnInterpreterWithARootsScript", {u"<root>/usr/bin/python3"_s, u"<root>/usr/local/lib/agent.py"_s}, {},
                           [](const QString& root) {
                               placeFile(root, u"/usr/bin/python3"_s, 0, "#!/bin/sh\n");
                               placeFile(root, u"/usr/local/lib/agent.py"_s, 0, "import os\nos.system('/Users/Shared/tool')\n");
                           }),
                   "the words of <root>/usr/local/lib/agent.py"),
        notChecked(running("ARootsProgramWhoseInterpreterIsAnInterpreter", {u"<root>/usr/local/bin/agent"_s}, {},
                           [](const QString& root) {
                               placeFile(root, u"/usr/bin/ruby"_s, 0, "#!/bin/sh\n");
                               placeFile(root, u"/usr/local/bin/agent"_s, 0,
                                         (u"#!"_s + root + u"/usr/bin/ruby\nsystem('/Users/Shared/tool')\n"_s).toUtf8());
                           }),
                   "the words of <root>/usr/local/bin/agent"),
        notChecked(running("ALoginShell", {u"/bin/bash"_s, u"-l"_s, u"-c"_s, u"sleep 1"_s}), "the option -l of bash"),
        refusedAt(running("ARootsScriptRunningAUsersProgram", {u"<root>/usr/local/bin/start"_s}, {},
                          script(u"/usr/local/bin/start"_s, u"#!/bin/sh\n<root>/Users/Shared/tool --serve\n"_s)),
                  "/Users/Shared/tool"),
        // A missing program below a folder a user may mount a disk on.
        refusedAt(running("AMissingProgramOnADiskAUserMayAttach", {u"/Volumes/Tools/daemon"_s}), "/Volumes/Tools/daemon", true),
        [] {
            SwitchedPropertyList row = refusedAt(running("AMissingProgramWhereAUserMayMount", {u"<root>/media/usb/daemon"_s}, {},
                                                         [](const QString& root) { ASSERT_TRUE(QDir().mkpath(root + u"/media/usb"_s)); }),
                                                 "/media/usb/daemon");
            row.fstab = "/dev/sdz1 <root>/media/usb auto noauto,user 0 0\n";
            return row;
        }(),
        // The everyday shapes of vendors' daemons, all of root's: each is turned on.
        running("ARootsProgramWithOptionsAndItsConfiguration",
                {u"<root>/usr/local/bin/tool"_s, u"--config"_s, u"<root>/etc/tool.conf"_s, u"-v"_s, u"--port=8080"_s}),
        running("TheShellSleepingThenRunningARootsProgram", {u"/bin/sh"_s, u"-c"_s, u"sleep 5; exec <root>/usr/local/bin/tool --flag"_s}),
        running("ARootsScriptOfPlainCommands", {u"<root>/usr/local/bin/start"_s, u"--serve"_s}, {},
                script(u"/usr/local/bin/start"_s,
                       u"#!/bin/sh\n# Starts the vendor's daemon.\nset -e\ncd <root>/usr/local\nexport PATH=/usr/bin:/bin\n"
                       "umask 022\necho \"starting\" >>/dev/null 2>&1\n[ -f <root>/etc/tool.conf ] && echo 'configured'\n"
                       "LANG=C exec <root>/usr/local/bin/tool --config <root>/etc/tool.conf\n"_s)),
        running("ARootsSearchPathAndALocale", {u"tool"_s, u"--serve"_s},
                u"<key>EnvironmentVariables</key><dict><key>PATH</key><string><root>/usr/local/bin:/usr/bin:/bin</string>"
                "<key>LANG</key><string>en_US.UTF-8</string></dict>"_s),
        running("AProgramWhoseRunPathIsBesideIt", {u"<root>/usr/local/bin/daemon"_s}, {},
                program(u"/usr/local/bin/daemon"_s, [](const QString&) { return elfProgram("libvendor.so", "$ORIGIN/../lib"); })),
        running("AMacProgramWhoseRunPathIsBesideIt", {u"<root>/usr/local/bin/daemon"_s}, {},
                program(u"/usr/local/bin/daemon"_s,
                        [](const QString&) { return machOProgram("@executable_path/../lib", "@rpath/libvendor.dylib"); })),
        running("KeysThatOnlyScheduleAndLog", {u"<root>/usr/local/bin/tool"_s},
                u"<key>RunAtLoad</key><true/><key>KeepAlive</key><dict><key>SuccessfulExit</key><false/></dict>"
                "<key>StartCalendarInterval</key><dict><key>Hour</key><integer>3</integer></dict>"
                "<key>ThrottleInterval</key><integer>30</integer><key>UserName</key><string>root</string>"
                "<key>ProcessType</key><string>Background</string><key>StandardOutPath</key><string>/dev/null</string>"
                "<key>StandardErrorPath</key><string><root>/var/log/tool.log</string>"_s),
        // Lists made to slip past the check.
        notChecked(listing("AProgramGivenAsAList",
                           "<key>Program</key><array><string><root>/usr/local/bin/tool</string></array>"),
                   "the key “Program” of its property list"),
        notChecked(listing("VariablesGivenAsOneText",
                           "<key>ProgramArguments</key><array><string><root>/usr/local/bin/tool</string></array>"
                           "<key>EnvironmentVariables</key><string>LD_PRELOAD=<root>/Users/Shared/lib.so</string>"),
                   "the key “EnvironmentVariables” of its property list"),
        notChecked(listing("AProgramNamedInBytesThatAreNotUtf8",
                           "<key>ProgramArguments</key><array><string><root>/usr/local/bin/tool\xff</string></array>"),
                   "the key “ProgramArguments” of its property list"),
        refusedAt(running("AWorkingFolderLinkedToAUsersFolder", {u"./tool"_s},
                          u"<key>WorkingDirectory</key><string><root>/var/vendor</string>"_s,
                          [](const QString& root) {
                              ASSERT_TRUE(QDir().mkpath(root + u"/var"_s));
                              ASSERT_TRUE(QFile::link(root + u"/Users/Shared/bin"_s, root + u"/var/vendor"_s));
                          }),
                  "/var/vendor/tool"),
        refusedAt(running("AProgramThroughTheFolderOfTheProcessItself", {u"/proc/self/cwd/tool"_s},
                          u"<key>WorkingDirectory</key><string><root>/Library/Vendor</string>"_s,
                          [](const QString& root) { placeFile(root, u"/Library/Vendor/tool"_s, 65534); }),
                  "/proc/self/cwd/tool", true),
        notChecked(running("AScriptTooLargeToRead", {u"<root>/usr/local/bin/start"_s}, {},
                           script(u"/usr/local/bin/start"_s, u"#!/bin/sh\n"_s + u": padding\n"_s.repeated(200'000))),
                   "the words of <root>/usr/local/bin/start"),
        notChecked(running("MoreWordsThanTheCheckReads", manyWords()), "more than it reads of one item"),
        notChecked(running("AProgramCutShort", {u"<root>/usr/local/bin/daemon"_s}, {},
                           program(u"/usr/local/bin/daemon"_s, [](const QString&) { return elfProgram("libc.so.6", "/usr/lib").left(200); })),
                   "the libraries <root>/usr/local/bin/daemon loads"),
        notChecked(running("AProgramOfAKindNotRead", {u"<root>/usr/local/bin/daemon"_s}, {},
                           program(u"/usr/local/bin/daemon"_s, [](const QString& root) { return (root + u"/Users/Shared/tool\n"_s).toUtf8(); })),
                   "<root>/usr/local/bin/daemon, a kind of program it does not read")),
    [](const testing::TestParamInfo<SwitchedPropertyList>& testCase) { return std::string(testCase.param.name); });

TEST_F(StartupCoreFixture, EnablingThatDoesNotTakeIsReported)
{
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    const StartupItem item = find(*core, QStringLiteral("local.switched-off"));
    QCoro::waitFor(core->setEnabled(true, item));
    EXPECT_EQ(core->state().errors.value(item.id()), StartupCore::couldNotEnableText());
    EXPECT_TRUE(find(*core, QStringLiteral("local.switched-off")).isDisabled);

    // The next request clears the error first.
    runner.onCommand = [this](const QString&, const QStringList&) {
        setRecorded(QStringLiteral("gui/501"), QStringLiteral("local.switched-off"), false);
        return Fallible<CommandResult>(CommandResult{});
    };
    QCoro::waitFor(core->setEnabled(true, item));
    EXPECT_FALSE(core->state().errors.contains(item.id()));
}

// Where launchctl is missing nothing is run and no password is asked for.
TEST_F(StartupCoreFixture, WithoutLaunchctlNothingRunsAndTheItemSaysWhy)
{
    launchctlExists = false;
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    for (const char* label : {"com.vendor.daemon", "com.example.backup"}) {
        const StartupItem item = find(*core, QString::fromUtf8(label));
        QCoro::waitFor(core->setEnabled(true, item));
        EXPECT_EQ(core->state().errors.value(item.id()), StartupCommands::launchctlMissingText());
        EXPECT_FALSE(core->state().busyItemIDs.contains(item.id()));
        EXPECT_EQ(find(*core, QString::fromUtf8(label)).isDisabled, item.isDisabled);
    }
    EXPECT_TRUE(runner.commands.isEmpty());
    EXPECT_TRUE(runner.batches.isEmpty());
}

TEST_F(StartupCoreFixture, ARereadThatFailsLeavesTheFlagAndSaysSo)
{
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    const StartupItem item = find(*core, QStringLiteral("com.example.backup"));
    launchctlAnswers = false;
    QCoro::waitFor(core->setEnabled(false, item));
    EXPECT_EQ(core->state().errors.value(item.id()), StartupCore::stateUnknownText());
    EXPECT_FALSE(find(*core, QStringLiteral("com.example.backup")).isDisabled);
}

TEST_F(StartupCoreFixture, ALabelWithANulIsNotPassedOn)
{
    auto core = makeCore();
    StartupItem item;
    item.label = QStringLiteral("com.evil") + QChar(u'\0') + QStringLiteral("/../x");
    item.plistPath = QStringLiteral("/Library/LaunchDaemons/evil.plist");
    item.group = StartupGroup::system;
    QCoro::waitFor(core->setEnabled(false, item));
    EXPECT_EQ(core->state().errors.value(item.id()), StartupCore::unusableLabelText());
    EXPECT_TRUE(runner.batches.isEmpty());
}

TEST_F(StartupCoreFixture, OnlyBrokenItemsOfTheUsersFolderCanBeTrashed)
{
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    EXPECT_TRUE(core->canTrashPlist(find(*core, QStringLiteral("com.oldtool.helper"))));
    EXPECT_FALSE(core->canTrashPlist(find(*core, QStringLiteral("com.acme.sync.updater"))));  // working
    EXPECT_FALSE(core->canTrashPlist(find(*core, QStringLiteral("com.gone.daemon"))));        // system
    StartupItem elsewhere = find(*core, QStringLiteral("com.oldtool.helper"));
    elsewhere.plistPath = tree.allUsersAgents() + QStringLiteral("/com.oldtool.helper.plist");
    EXPECT_FALSE(core->canTrashPlist(elsewhere));
    StartupItem nested = find(*core, QStringLiteral("com.oldtool.helper"));
    nested.plistPath = tree.userAgents() + QStringLiteral("/sub/com.oldtool.helper.plist");
    EXPECT_FALSE(core->canTrashPlist(nested));
    StartupItem dotted = find(*core, QStringLiteral("com.oldtool.helper"));
    dotted.plistPath = tree.userAgents() + QStringLiteral("/./sub/../com.oldtool.helper.plist");
    EXPECT_TRUE(core->canTrashPlist(dotted));

    EXPECT_FALSE(QCoro::waitFor(core->trashBrokenPlist(find(*core, QStringLiteral("com.gone.daemon")))));
    EXPECT_FALSE(QCoro::waitFor(core->trashBrokenPlist(find(*core, QStringLiteral("com.acme.sync.updater")))));
    EXPECT_TRUE(trasher.paths.isEmpty());
    EXPECT_TRUE(runner.commands.isEmpty());
}

TEST_F(StartupCoreFixture, TrashingABrokenItemUnloadsItAndRemovesIt)
{
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    const StartupItem item = find(*core, QStringLiteral("com.oldtool.helper"));
    EXPECT_TRUE(QCoro::waitFor(core->trashBrokenPlist(item)));
    EXPECT_EQ(runner.commands,
              (QList<FakeRunner::Call>{{StartupCommands::launchctl, {"bootout", "gui/501", item.plistPath}}}));
    EXPECT_EQ(trasher.paths, QStringList{item.plistPath});
    EXPECT_EQ(core->items().size(), 9);
    EXPECT_TRUE(core->state().busyItemIDs.isEmpty());
    EXPECT_TRUE(sink->names.isEmpty());
}

// The move to the Trash touches the disk: the window must not wait for it.
TEST_F(StartupCoreFixture, TheTrashMoveRunsOffTheMainThread)
{
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    ASSERT_TRUE(QCoro::waitFor(core->trashBrokenPlist(find(*core, QStringLiteral("com.oldtool.helper")))));
    ASSERT_NE(trasher.lastThread.load(), nullptr);
    EXPECT_NE(trasher.lastThread.load(), QThread::currentThread());
}

// The real removal step: the plist goes from the user's launch folder down, and a
// launch folder swapped for a link after the scan is not followed.
TEST_F(StartupCoreFixture, TheMoveGoesThroughTheRemovalStepWithoutFollowingLinks)
{
    const QString base = QFileInfo(tree.roots().home).path();
    const QString trash = base + QStringLiteral("/trash");
    TrashInTree remover(trash);
    StartupCore::Deps deps = tree.coreDeps(runner, analytics, remover);
    StartupCore core(std::move(deps));
    QCoro::waitFor(core.scan());
    const StartupItem item = find(core, QStringLiteral("com.oldtool.helper"));

    // The folder is swapped for a link to another folder holding a file of that name.
    const QString agents = tree.userAgents();
    const QString decoy = base + QStringLiteral("/decoy");
    ASSERT_TRUE(QDir().rename(agents, base + QStringLiteral("/moved-agents")));
    ASSERT_TRUE(FixtureFiles::write(decoy + QStringLiteral("/com.oldtool.helper.plist"), "decoy"));
    ASSERT_TRUE(QFile::link(decoy, agents));
    EXPECT_FALSE(QCoro::waitFor(core.trashBrokenPlist(item)));
    EXPECT_TRUE(QFileInfo::exists(decoy + QStringLiteral("/com.oldtool.helper.plist")));
    EXPECT_EQ(core.state().errors.value(item.id()), StartupCore::couldNotTrashText());

    // Put back, it moves into the Trash with its entry.
    ASSERT_TRUE(QFile::remove(agents));
    ASSERT_TRUE(QDir().rename(base + QStringLiteral("/moved-agents"), agents));
    EXPECT_TRUE(QCoro::waitFor(core.trashBrokenPlist(item)));
    EXPECT_FALSE(QFileInfo::exists(item.plistPath));
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/com.oldtool.helper.plist")));
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/info/com.oldtool.helper.plist.trashinfo")));
}

// A property list written in the broken item's place since the scan (an updater putting
// back a working agent) is not the item the user chose: it stays.
TEST_F(StartupCoreFixture, APropertyListWrittenInTheItemsPlaceSinceTheScanStays)
{
    TrashInTree remover(QFileInfo(tree.roots().home).path() + QStringLiteral("/trash"));
    StartupCore core(tree.coreDeps(runner, analytics, remover));
    QCoro::waitFor(core.scan());
    const StartupItem item = find(core, QStringLiteral("com.oldtool.helper"));
    ASSERT_TRUE(item.isBroken);
    ASSERT_TRUE(QFile::remove(item.plistPath));
    ASSERT_TRUE(FixtureFiles::write(item.plistPath, QByteArray("<plist><dict/></plist>")));

    EXPECT_FALSE(QCoro::waitFor(core.trashBrokenPlist(item)));
    EXPECT_TRUE(FixtureFiles::read(item.plistPath) == "<plist><dict/></plist>");
    EXPECT_EQ(core.state().errors.value(item.id()), StartupCore::couldNotTrashText());
}

TEST_F(StartupCoreFixture, AFailedTrashMoveKeepsTheItemWithAnError)
{
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    const StartupItem item = find(*core, QStringLiteral("com.oldtool.helper"));
    trasher.failing << item.plistPath;
    runner.onCommand = [](const QString& program, const QStringList&) {
        return Fallible<CommandResult>(FakeRunner::notStarted(program));
    };
    EXPECT_FALSE(QCoro::waitFor(core->trashBrokenPlist(item)));
    EXPECT_EQ(core->items().size(), 10);
    EXPECT_EQ(core->state().errors.value(item.id()), StartupCore::couldNotTrashText());
    EXPECT_TRUE(core->state().busyItemIDs.isEmpty());
}

TEST_F(StartupCoreFixture, AScanClearsErrors)
{
    launchctlExists = false;
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    QCoro::waitFor(core->setEnabled(false, find(*core, QStringLiteral("com.example.backup"))));
    EXPECT_FALSE(core->state().errors.isEmpty());
    QCoro::waitFor(core->scan());
    EXPECT_TRUE(core->state().errors.isEmpty());
}

} // namespace
