#include "platform/DirWalker.h"
#include "platform/FileTrasher.h"
#include "platform/PathRoots.h"
#include "platform/PathBytes.h"
#include "platform/TrashEmptying.h"
#include "platform/UserDefaults.h"
#include "shared/ActivityLog.h"
#include "shared/OperationLogger.h"
#include "shared/ProtectedPaths.h"
#include "shared/RelaunchLog.h"

#include "ChildSteps.h"
#include "EnvironmentSet.h"
#include "FixtureFiles.h"
#include "QtPrinters.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include <sys/stat.h>

namespace {

// The child: what a run of the program writes to the home and the data folder the
// environment names: a setting, an entry of the history, a line of the operation log and
// of the relaunch log, and a file moved to the Trash (the one named, on the home's device).
const bool writesAdded = ChildSteps::add("write-in-the-home", [](const QStringList& arguments) {
    if (arguments.size() != 1)
        return 2;
    UserDefaults(UserDefaults::standardFilePath(), [](const QString&) {})
        .set(QStringLiteral("settings.logRetentionDays"), qint64(45));
    {
        ActivityLog history(ActivityLog::defaultURL());
        ActivityEntry entry;
        entry.date = QDateTime::currentDateTimeUtc();
        entry.freedBytes = 4096;
        history.append(entry);
    }
    OperationLogger::shared().log(QStringLiteral("Clean"), QStringLiteral("Cleaned"), 1, 4096, QStringLiteral("Done"));
    RelaunchLog::live().write(QStringLiteral("settings_opened had_access=false"));
    const TrashResult moved = FileTrasher::moveToTrash(arguments.at(0));
    return moved ? 0 : 3;
});

bool existsAt(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

struct HomeName {
    const char* label;
    QByteArray home;      // under the test's folder
    QByteArray dataHome;  // under the test's folder; empty: XDG_DATA_HOME unset
};

void PrintTo(const HomeName& name, std::ostream* out)
{
    *out << name.label;
}

class HomeNotInUtf8 : public testing::TestWithParam<HomeName> {};

// A home ($HOME) or data folder ($XDG_DATA_HOME) whose name is not UTF-8 is that folder:
// the settings (no $XDG_CONFIG_HOME), the history, the logs and the Trash go there, a
// trashed file lands in the Trash every desktop shows and can be emptied from it, and no
// folder of another name is made beside it.
TEST_P(HomeNotInUtf8, HoldsTheSettingsTheHistoryTheLogsAndTheTrash)
{
    const HomeName& name = GetParam();
    QTemporaryDir dir;
    const QByteArray top = QFile::encodeName(dir.path());
    const QByteArray home = top + '/' + name.home;
    const QByteArray data = name.dataHome.isEmpty() ? home + "/.local/share" : top + '/' + name.dataHome;
    ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
    const QString item = dir.filePath(QStringLiteral("old.zip"));
    ASSERT_TRUE(FixtureFiles::write(item, "zip"));
    // Given UTF-8 names at the end, so that the temporary folder can go whole.
    const auto rename = qScopeGuard([&] {
        ::rename(home.constData(), (top + "/home-gone").constData());
        if (!name.dataHome.isEmpty())
            ::rename(data.constData(), (top + "/data-gone").constData());
    });

    const EnvironmentSet homeSet("HOME", home);
    const EnvironmentSet dataSet("XDG_DATA_HOME", name.dataHome.isEmpty() ? QByteArray() : data);
    const EnvironmentSet configSet("XDG_CONFIG_HOME", QByteArray());
    const EnvironmentSet defaultsSet("BRIMVEL_DEFAULTS_FILE", QByteArray());
    QByteArray output;
    EXPECT_EQ(ChildSteps::run("write-in-the-home", {item}, &output), 0) << output.toStdString();

    EXPECT_TRUE(existsAt(home + "/.config/brimvel/defaults.json"));
    EXPECT_EQ(UserDefaults(PathBytes::text(home + "/.config/brimvel/defaults.json"), [](const QString&) {})
                  .integer(QStringLiteral("settings.logRetentionDays")),
              45);
    EXPECT_TRUE(existsAt(home + "/Library/Application Support/Brimvel/activity.json"));
    const ActivityLog history(PathBytes::text(home + "/Library/Application Support/Brimvel/activity.json"));
    EXPECT_EQ(history.entries().value().size(), 1);
    const QList<QByteArray> logs = FixtureFiles::namesIn(home + "/Library/Logs/Brimvel");
    ASSERT_EQ(logs.size(), 2) << QString::fromUtf8(logs.join(' ')).toStdString();
    EXPECT_TRUE(logs.at(0).startsWith("brimvel-") && logs.at(0).endsWith(".log")) << logs.at(0).toStdString();
    EXPECT_TRUE(FixtureFiles::readBytes(home + "/Library/Logs/Brimvel/" + logs.at(0)).contains("[Clean] Cleaned 1 item"));
    EXPECT_EQ(logs.at(1), "fda-relaunch.log");

    EXPECT_FALSE(existsAt(QFile::encodeName(item)));
    EXPECT_EQ(FixtureFiles::readBytes(data + "/Trash/files/old.zip"), "zip");
    const QByteArray info = FixtureFiles::readBytes(data + "/Trash/info/old.zip.trashinfo");
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + QFile::encodeName(item).toPercentEncoding("/") + '\n'))
        << info.toStdString();

    // Nothing was made under another name.
    QList<QByteArray> expected{name.home};  // old.zip went
    if (!name.dataHome.isEmpty())
        expected.append(name.dataHome);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FixtureFiles::namesIn(top), expected);

    // The Trash of that folder is the one emptied.
    const TrashEmptying::Emptied emptied = TrashEmptying::emptyFolder(TrashEmptying::userTrashFiles());
    EXPECT_EQ(emptied.failedItems, 0);
    EXPECT_EQ(emptied.removed.items, 1u);
    EXPECT_EQ(FixtureFiles::namesIn(data + "/Trash/files"), QList<QByteArray>{});
    EXPECT_EQ(FixtureFiles::namesIn(data + "/Trash/info"), QList<QByteArray>{});
}

// The program's own files go to the home by its bytes, but scanned paths keep the form
// Qt gives them, and so does the home they are compared with: a protected item under a
// home whose name is not UTF-8 ("~/Documents") stays protected for a walk that reaches it
// from above (the Disk room's walk of the whole disk).
TEST(HomeNotInUtf8Scans, AProtectedItemUnderTheHomeStaysProtected)
{
    QTemporaryDir dir;
    const QByteArray top = QFile::encodeName(dir.path());
    const QByteArray home = top + "/home-\xff";
    ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
    ASSERT_EQ(::mkdir((home + "/Documents").constData(), 0700), 0);
    ASSERT_TRUE(FixtureFiles::writeBytes(home + "/Documents/taxes.pdf", "pdf"));
    const auto rename = qScopeGuard([&] { ::rename(home.constData(), (top + "/home-gone").constData()); });
    const EnvironmentSet homeSet("HOME", home);

    const PathRoots roots = PathRoots::fromEnvironment();
    EXPECT_EQ(PathBytes::bytes(roots.applicationSupport()), home + "/Library/Application Support/Brimvel");
    const QStringList protectedPaths =
        ProtectedPaths::read(QVariant(QStringList{QStringLiteral("~/Documents")}), roots.home).paths;
    QStringList walked;
    for (const DirWalker::Entry& entry : DirWalker::listAll(dir.path(), DirWalker::Options())) {
        if (entry.pathBytes == home + "/Documents/taxes.pdf")
            walked.append(entry.path);
    }
    ASSERT_EQ(walked.size(), 1);
    EXPECT_TRUE(ProtectedPaths::isProtected(walked.at(0), protectedPaths)) << walked.at(0).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Names, HomeNotInUtf8,
    testing::Values(HomeName{"HomeNotUtf8", "home-\xff\xfe", {}}, HomeName{"DataFolderNotUtf8", "home", "data-\xff"},
                    HomeName{"BothInLatin1", "caf\xe9", "donn\xe9" "es"}),
    [](const testing::TestParamInfo<HomeName>& param) { return std::string(param.param.label); });

} // namespace
