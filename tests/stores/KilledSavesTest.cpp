#include "StoreKinds.h"

#include "ChildSteps.h"
#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "MarkedProcesses.h"
#include "platform/FileReplacement.h"
#include "platform/FreedesktopTrash.h"
#include "platform/WriteFaults.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

using namespace Qt::StringLiterals;

// The step at which the child kills itself, the first time it comes.
char killAt[32] = {};

void killAtTheStep(const char* step)
{
    if (std::strcmp(step, killAt) == 0)
        ::raise(SIGKILL);
}

// Makes the child kill itself at the step named by the last argument, from then on.
void armKill(const QString& step)
{
    std::strncpy(killAt, step.toLatin1().constData(), sizeof killAt - 1);
    WriteFaults::setHook(killAtTheStep);
}

// The child: one change of the store of the kind named, killed at the step named.
const bool changeAdded = ChildSteps::add("killed-change", [](const QStringList& arguments) {
    const StoreKind* kind = arguments.size() == 4 ? StoreKinds::named(arguments.at(0)) : nullptr;
    if (!kind)
        return 2;
    const auto change = kind->open(arguments.at(1));
    armKill(arguments.at(3));
    change(arguments.at(2));
    return 0;  // the step never came
});

// The child: a rewrite of the start-up file, killed at the step named.
const bool rewriteAdded = ChildSteps::add("killed-rewrite", [](const QStringList& arguments) {
    if (arguments.size() != 2)
        return 2;
    const std::optional<FileReplacement::Content> content = FileReplacement::read(arguments.at(0), 1 << 20);
    if (!content)
        return 3;
    armKill(arguments.at(1));
    FileReplacement::replaceIfUnchanged(arguments.at(0), content->bytes + "# killed\n", *content);
    return 0;
});

// The child: a move into the Trash, killed at the step named.
const bool trashAdded = ChildSteps::add("killed-trash", [](const QStringList& arguments) {
    if (arguments.size() != 3)
        return 2;
    armKill(arguments.at(2));
    FreedesktopTrash::moveToTrash(arguments.at(0), FreedesktopTrash::Locations{arguments.at(1), quint32(::getuid())});
    return 0;
});

QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every step of a save, from the new file's creation to the folder's sync.
const QStringList saveSteps{u"create"_s, u"lock"_s, u"write"_s, u"mode"_s, u"sync"_s, u"close"_s, u"rename"_s,
                            u"sync folder"_s};
constexpr int rounds = 20;

class KilledSaves : public testing::TestWithParam<StoreKind> {};

// A save killed at each of its steps, twenty times over, with the program's own saves in
// between: each save removes what the killed ones left, so nothing piles up beside the
// store, and every change that was saved is there.
TEST_P(KilledSaves, LeaveNothingBehindOnceTheNextSaveRan)
{
    const StoreKind& kind = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Brimvel"_s);
    const QString path = folder + u'/' + QString::fromLatin1(kind.file);
    const MarkedProcesses marked;
    const auto change = kind.open(path);
    change(u"first"_s);

    int killed = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString step = saveSteps.at(round % saveSteps.size());
        const int result = ChildSteps::run("killed-change", {QString::fromLatin1(kind.label), path,
                                                             u"killed-%1"_s.arg(round), step});
        ASSERT_TRUE(result == -SIGKILL || result == 0) << "round " << round << ": " << result;
        killed += result == -SIGKILL ? 1 : 0;
        change(u"saved-%1"_s.arg(round));
    }
    EXPECT_GE(killed, rounds - rounds / saveSteps.size());

    for (const QString& name : listing(folder))
        EXPECT_TRUE(name == QString::fromLatin1(kind.file) || kind.companions.contains(name)) << name.toStdString();
    for (int round = 0; round < rounds; ++round)
        EXPECT_TRUE(kind.holds(path, u"saved-%1"_s.arg(round))) << round;
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stores, KilledSaves, testing::ValuesIn(StoreKinds::all()), StoreKinds::caseName);

// The rewrite of a start-up file killed at each of its steps leaves its new file in the
// home; the next rewrite removes them all, and nothing that only looks like one.
TEST(KilledRewrites, LeaveNothingInTheHomeOnceTheNextRewriteRan)
{
    QTemporaryDir home;
    const QString zshrc = home.filePath(u".zshrc"_s);
    ASSERT_TRUE(FixtureFiles::write(zshrc, "export PATH=/usr/bin\n"));
    // Not a killed rewrite's: another name, a folder, a file with a second link.
    const QString foreign = home.filePath(u"..zshrc.brimvel-notes"_s);
    ASSERT_TRUE(FixtureFiles::write(foreign, "mine"));
    const QString folder = home.filePath(u"..zshrc.brimvel-00000000-0000-0000-0000-000000000000"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString linked = home.filePath(u"..zshrc.brimvel-11111111-2222-3333-4444-555555555555"_s);
    ASSERT_TRUE(FixtureFiles::write(linked, "linked"));
    ASSERT_TRUE(FixtureFiles::makeHardLink(linked, home.filePath(u"kept-link"_s)));
    const QStringList before = listing(home.path());
    const MarkedProcesses marked;

    const QStringList steps{u"create"_s, u"lock"_s, u"write"_s, u"sync"_s, u"close"_s};
    for (int round = 0; round < rounds; ++round) {
        const int result = ChildSteps::run("killed-rewrite", {zshrc, steps.at(round % steps.size())});
        ASSERT_EQ(result, -SIGKILL) << "round " << round;
    }
    // The last killed rewrite's new file is there (each rewrite removes the ones before).
    EXPECT_EQ(listing(home.path()).size(), before.size() + 1) << listing(home.path()).join(u' ').toStdString();

    const std::optional<FileReplacement::Content> content = FileReplacement::read(zshrc, 1 << 20);
    ASSERT_TRUE(content.has_value());
    const Fallible<FileReplacement::Outcome> rewritten =
        FileReplacement::replaceIfUnchanged(zshrc, "export PATH=/bin\n", *content);
    ASSERT_TRUE(rewritten.ok()) << rewritten.error().localizedDescription.toStdString();
    EXPECT_EQ(FixtureFiles::read(zshrc), "export PATH=/bin\n");
    EXPECT_EQ(listing(home.path()), before);
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

// Sets the times of the file `minutes` back.
bool age(const QString& path, int minutes)
{
    const time_t then = ::time(nullptr) - minutes * 60;
    const struct utimbuf times {then, then};
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

// Moves into the Trash killed after the info file was made, before the item moved, leave
// info files without an item, empty ones among them (killed before the info file's one
// write); the next move into that Trash removes those that are the program's own or
// empty, once older than a few minutes, and leaves every other info file alone.
TEST(KilledTrashMoves, LeaveNoInfoFileOnceTheNextMoveRan)
{
    QTemporaryDir dir;
    const QString trash = dir.filePath(u"Trash"_s);
    const QString info = trash + u"/info"_s;
    const MarkedProcesses marked;

    const QStringList steps{u"create info"_s, u"write info"_s, u"close"_s, u"move"_s};
    for (int round = 0; round < rounds; ++round) {
        const QString item = dir.filePath(u"item-%1"_s.arg(round));
        ASSERT_TRUE(FixtureFiles::write(item, "junk"));
        const int result = ChildSteps::run("killed-trash", {item, trash, steps.at(round % steps.size())});
        ASSERT_EQ(result, -SIGKILL) << "round " << round;
        ASSERT_TRUE(QFile::exists(item)) << "round " << round;
    }
    const QStringList orphans = listing(info);
    ASSERT_GE(orphans.size(), rounds / steps.size()) << "the killed moves left no info file";
    QString ownOrphan;
    int empty = 0;
    for (const QString& name : orphans) {
        const QByteArray text = FixtureFiles::read(info + u'/' + name);
        if (text.isEmpty())
            ++empty;
        else if (ownOrphan.isEmpty())
            ownOrphan = name;
        EXPECT_TRUE(text.isEmpty() || (text.startsWith("[Trash Info]\nPath=") && text.endsWith("\n")))
            << "cut short: " << text.toStdString();
        ASSERT_TRUE(age(info + u'/' + name, 10));
    }
    ASSERT_GE(empty, rounds / steps.size()) << "the moves killed before their write left no empty info file";
    ASSERT_FALSE(ownOrphan.isEmpty());
    // Another program's info file, written before its item moves (it has no mark), and one
    // of ours made a moment ago by a move still under way.
    const QByteArray foreignText = "[Trash Info]\nPath=/home/u/report.pdf\nDeletionDate=2024-03-09T07:05:01\n";
    ASSERT_TRUE(FixtureFiles::write(info + u"/report.pdf.trashinfo"_s, foreignText));
    ASSERT_TRUE(age(info + u"/report.pdf.trashinfo"_s, 60));
    const QByteArray ownText = FixtureFiles::read(info + u'/' + ownOrphan);
    ASSERT_TRUE(FixtureFiles::write(info + u"/moving.trashinfo"_s, ownText));
    // And an empty one made a moment ago, whose writer is about to fill it.
    ASSERT_TRUE(FixtureFiles::write(info + u"/filling.trashinfo"_s, ""));

    const QString last = dir.filePath(u"last"_s);
    ASSERT_TRUE(FixtureFiles::write(last, "junk"));
    const Fallible<QString> moved = FreedesktopTrash::moveToTrash(last, {trash, quint32(::getuid())});
    ASSERT_TRUE(moved.ok()) << moved.error().localizedDescription.toStdString();

    EXPECT_EQ(listing(info), (QStringList{u"filling.trashinfo"_s, u"last.trashinfo"_s, u"moving.trashinfo"_s,
                                          u"report.pdf.trashinfo"_s}));
    EXPECT_EQ(FixtureFiles::read(info + u"/report.pdf.trashinfo"_s), foreignText);
    EXPECT_EQ(listing(trash + u"/files"_s), QStringList{u"last"_s});
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

} // namespace
