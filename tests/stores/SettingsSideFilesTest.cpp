#include "StoreKinds.h"

#include "ChildSteps.h"
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "platform/StoreEngine.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

// The settings' side files (the last good copy, the set-aside record) when they cannot be
// read for a moment (an input-output error): never taken for files that are not there.

namespace {

using namespace Qt::StringLiterals;

const QString protectedList = u"settings.whitelist"_s;

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

bool holdsPath(const UserDefaults& defaults, const QString& path)
{
    return defaults.stringArray(protectedList).value_or(QStringList()).contains(path);
}

// The child: the settings opened while their last good copy gives an input-output error,
// as the application opens them ("window": on the window's thread, whose saves run on the
// stores' threads) or as a command-line tool does ("tool"), and changed once meanwhile;
// the copy reads again 0.5 s later. It waits (at most 15 s) until the settings are read
// and nothing waits to be saved, and prints what it saw, one fact a line.
const bool copyAdded = ChildSteps::add("copy-unreadable-at-start", [](const QStringList& arguments) {
    const auto eio = StoreKinds::faultLibrary<void (*)(const char*)>("brimvel_store_faults_eio");
    if (arguments.size() != 2 || !eio)
        return 2;
    const QString& path = arguments.at(0);
    StoreEngine::setMainThreadWaits(arguments.at(1) == u"tool"_s);
    eio("/defaults.json.last-good");
    QStringList said;
    UserDefaults defaults(path, [&said](const QString& sentence) { said.append(sentence); });
    defaults.set(u"settings.careReminderDays"_s, 30);
    QTest::qWait(500);
    say(u"read while unreadable: %1"_s.arg(defaults.loaded()));
    eio(nullptr);
    static_cast<void>(QTest::qWaitFor([&] { return defaults.loaded() && !defaults.pending(); }, 15'000));
    defaults.flush();
    say(u"read at last: %1"_s.arg(defaults.loaded()));
    for (const QString& sentence : said)
        say(u"said: "_s + sentence);
    return 0;
});

struct CopyCase {
    const char* label;
    bool fileMissing;  // else empty
    bool window;       // else a command-line tool
};

void PrintTo(const CopyCase& row, std::ostream* out)
{
    *out << row.label;
}

class LastGoodCopyUnreadable : public testing::TestWithParam<CopyCase> {};

// The settings file is empty (or missing) and its last good copy, which holds a protected
// folder and "usage statistics off", gives an input-output error for its first half
// second: the settings are not taken as read meanwhile (so every removal holds), nothing
// is written over the copy, and once it reads, the settings come from it and the change
// made meanwhile is saved on top. Before the mend the start said "there is no good copy of
// it, so the settings start from their defaults", and the change wrote the defaults over
// the copy: the protected folder and the choice were in no file any more.
TEST_P(LastGoodCopyUnreadable, IsReadAgainAndNeverWrittenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"config/brimvel/defaults.json"_s);
    ASSERT_TRUE(FixtureFiles::write(
        UserDefaults::lastGoodPath(path),
        R"({"settings.whitelist": ["/home/me/Taxes"], "settings.shareAnalytics": false, "settings.logRetentionDays": 60})"));
    if (!GetParam().fileMissing) {
        ASSERT_TRUE(FixtureFiles::write(path, ""));
    }
    const MarkedProcesses marked;

    QProcess child;
    child.setProcessEnvironment(StoreKinds::withFaults());
    ChildSteps::start(child, "copy-unreadable-at-start", {path, GetParam().window ? u"window"_s : u"tool"_s});
    ASSERT_TRUE(child.waitForFinished(40'000));
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();

    EXPECT_TRUE(output.contains(u"read while unreadable: 0"_s)) << output.toStdString();
    EXPECT_TRUE(output.contains(u"read at last: 1"_s)) << output.toStdString();
    EXPECT_FALSE(output.contains(u"start from their defaults"_s)) << output.toStdString();
    const UserDefaults stored(path, [](const QString&) {});
    EXPECT_TRUE(holdsPath(stored, u"/home/me/Taxes"_s)) << FixtureFiles::read(path).toStdString();
    EXPECT_TRUE(stored.object(u"settings.shareAnalytics"_s).isValid()) << FixtureFiles::read(path).toStdString();
    EXPECT_FALSE(stored.boolValue(u"settings.shareAnalytics"_s));
    EXPECT_EQ(stored.integer(u"settings.logRetentionDays"_s), 60);
    EXPECT_EQ(stored.integer(u"settings.careReminderDays"_s), 30);
    EXPECT_TRUE(FixtureFiles::read(UserDefaults::lastGoodPath(path)).contains("/home/me/Taxes"))
        << "the copy was written over";
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Settings, LastGoodCopyUnreadable,
                         testing::Values(CopyCase{"EmptyFileOnTheWindowThread", false, true},
                                         CopyCase{"EmptyFileInATool", false, false},
                                         CopyCase{"MissingFileOnTheWindowThread", true, true},
                                         CopyCase{"MissingFileInATool", true, false}),
                         [](const testing::TestParamInfo<CopyCase>& param) { return std::string(param.param.label); });

// The child: the application's settings, with a set-aside file's notice standing, doing
// what the row names while the record ("<file>.set-aside") gives an input-output error:
//   protect: protects a folder;
//   dismiss: dismisses the notice;
//   refresh: reads the settings again before a removal (UserDefaults::refresh).
// Half a second later the record reads again; it waits (at most 15 s) until nothing waits
// to be saved, and prints what it saw, one fact a line.
const bool recordAdded = ChildSteps::add("record-unreadable", [](const QStringList& arguments) {
    const auto eio = StoreKinds::faultLibrary<void (*)(const char*)>("brimvel_store_faults_eio");
    if (arguments.size() != 2 || !eio)
        return 2;
    StoreEngine::setMainThreadWaits(false);
    const QString& path = arguments.at(0);
    const QString& action = arguments.at(1);
    UserDefaults defaults(path, [](const QString& sentence) { say(u"said: "_s + sentence); });
    say(u"notice at start: %1"_s.arg(defaults.setAside().has_value()));
    eio("/defaults.json.set-aside");
    if (action == u"protect"_s) {
        defaults.update(protectedList, [](const QVariant& stored) {
            QVariantList list = stored.toList();
            list.append(u"/home/me/Photos"_s);
            return QVariant(list);
        });
    } else if (action == u"dismiss"_s) {
        defaults.dismissNotice();
    } else if (action == u"refresh"_s) {
        say(u"refreshed: %1"_s.arg(defaults.refresh()));
    }
    QTest::qWait(500);
    say(u"notice while unreadable: %1"_s.arg(defaults.setAside().has_value()));
    say(u"waiting while unreadable: %1"_s.arg(defaults.pending()));
    eio(nullptr);
    static_cast<void>(QTest::qWaitFor([&] { return !defaults.pending(); }, 15'000));
    defaults.flush();
    say(u"notice at last: %1"_s.arg(defaults.setAside().has_value()));
    say(u"waiting at last: %1"_s.arg(defaults.pending()));
    return 0;
});

struct RecordCase {
    const char* label;
    const char* action;
};

void PrintTo(const RecordCase& row, std::ostream* out)
{
    *out << row.label;
}

class SetAsideRecordUnreadable : public testing::TestWithParam<RecordCase> {};

// A settings file was set aside earlier and its notice (with the removals' hold) stands; its
// record cannot be read for half a second. A folder protected meanwhile waits and is saved
// once the record reads, and the notice stands all along; a Dismiss pressed meanwhile waits
// as a change does and goes to the disk once the record reads; a reading before a removal
// meanwhile gives no answer (the removal holds) and leaves the notice. Before the mend each
// took the record for gone: the protected folder's save dropped the notice and the hold
// (and they stayed gone after the record read again), the Dismiss was taken for saved and
// the record stayed on disk (the next start showed the notice again), and the reading
// before a removal said all was read and lifted the hold.
TEST_P(SetAsideRecordUnreadable, IsNeverTakenForGone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"config/brimvel/defaults.json"_s);
    const QString record = path + u".set-aside"_s;
    const QString aside = path + u".unreadable-20250101T000000"_s;
    ASSERT_TRUE(FixtureFiles::write(path, R"({"settings.whitelist": ["/home/me/Taxes"]})"));
    ASSERT_TRUE(FixtureFiles::write(UserDefaults::lastGoodPath(path), R"({"settings.whitelist": ["/home/me/Taxes"]})"));
    ASSERT_TRUE(FixtureFiles::write(aside, R"({"settings.whitelist": ["/home/me/Taxes"],})"));
    ASSERT_TRUE(FixtureFiles::write(record, QStringLiteral(R"({"file": "%1", "keptAs": "%2", "fromLastGoodCopy": true,
                                                              "wasMissing": false, "kept": ["/home/me/Taxes"]})")
                                                .arg(path, aside)
                                                .toUtf8()));
    const MarkedProcesses marked;

    QProcess child;
    child.setProcessEnvironment(StoreKinds::withFaults());
    ChildSteps::start(child, "record-unreadable", {path, QString::fromLatin1(GetParam().action)});
    ASSERT_TRUE(child.waitForFinished(40'000));
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains(u"notice at start: 1"_s)) << output.toStdString();

    const QString action = QString::fromLatin1(GetParam().action);
    if (action == u"dismiss"_s) {
        EXPECT_TRUE(output.contains(u"waiting while unreadable: 1"_s)) << output.toStdString();
        EXPECT_TRUE(output.contains(u"notice at last: 0"_s)) << output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(record)) << "the dismissal never reached the disk: " << output.toStdString();
    } else {
        EXPECT_TRUE(output.contains(u"notice while unreadable: 1"_s)) << output.toStdString();
        EXPECT_TRUE(output.contains(u"notice at last: 1"_s)) << output.toStdString();
        EXPECT_TRUE(QFileInfo::exists(record));
    }
    if (action == u"protect"_s) {
        EXPECT_TRUE(output.contains(u"waiting while unreadable: 1"_s)) << output.toStdString();
        const UserDefaults stored(path, [](const QString&) {});
        EXPECT_TRUE(holdsPath(stored, u"/home/me/Photos"_s)) << FixtureFiles::read(path).toStdString();
        EXPECT_TRUE(holdsPath(stored, u"/home/me/Taxes"_s)) << FixtureFiles::read(path).toStdString();
    }
    if (action == u"refresh"_s) {
        EXPECT_TRUE(output.contains(u"refreshed: 0"_s)) << output.toStdString();
    }
    EXPECT_TRUE(output.contains(u"waiting at last: 0"_s)) << output.toStdString();
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Settings, SetAsideRecordUnreadable,
                         testing::Values(RecordCase{"AFolderProtected", "protect"},
                                         RecordCase{"TheNoticeDismissed", "dismiss"},
                                         RecordCase{"ReadBeforeARemoval", "refresh"}),
                         [](const testing::TestParamInfo<RecordCase>& param) { return std::string(param.param.label); });

} // namespace
