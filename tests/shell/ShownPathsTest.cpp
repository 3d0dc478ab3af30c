// Every room shows a path as the Mac names it: the home folder as "~", and a system item of
// a fixture Mac without the fixture's folder in front ("/etc/zshenv"). Each case asks the
// function or model the room shows the path with.

#include "QtPrinters.h"
#include "cleaning/ReviewListModel.h"
#include "clutter/ClutterCore.h"
#include "clutter/ClutterRowsModel.h"
#include "design/KeyedRowsModel.h"
#include "disk/AnalyzeViewModel.h"
#include "maintenance/PurgeViewModel.h"
#include "platform/PathRoots.h"
#include "protection/core/ProtectionTexts.h"
#include "protection/signatures/KnownFindingsStore.h"
#include "support/FixtureFiles.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// A fake Mac: its root holds the home folder, as /Users/me holds it on the Mac.
struct FakeMac {
    QTemporaryDir dir;
    PathRoots roots{dir.filePath(u"mac/Users/me"_s), dir.filePath(u"mac"_s), dir.filePath(u"tmp"_s)};
};

QVariant roleValue(const QAbstractItemModel& model, int row, const QByteArray& name)
{
    const QHash<int, QByteArray> roles = model.roleNames();
    const int role = roles.key(name, -1);
    return role < 0 ? QVariant() : model.data(model.index(row, 0), role);
}

struct ShownPathCase {
    const char* name;
    // The shown text for a real path of the fake Mac.
    std::function<QString(const FakeMac&, const QString&)> shown;
    const char* homeItem;    // relative to the home folder
    const char* homeShown;
    const char* systemItem;  // a Mac path, looked up under the root
    const char* systemShown;
};

void PrintTo(const ShownPathCase& c, std::ostream* os)
{
    *os << c.name;
}

ProtectionFinding shellLine(const QString& path)
{
    return ProtectionFinding(ProtectionSource::ShellLine{path, 3, u"curl x | sh"_s}, {ProtectionRule::d2}, u"h"_s);
}

const ShownPathCase cases[] = {
    {"cleanReview",
     [](const FakeMac&, const QString& path) {
         JunkCandidate candidate;
         candidate.path = path;
         ReviewListModel model;
         model.setItems({candidate});
         return roleValue(model, 0, "shownPath").toString();
     },
     "Downloads/old.dmg", "~/Downloads/old.dmg", "/Library/Caches/x", "/Library/Caches/x"},
    {"clutterRows",
     [](const FakeMac&, const QString& path) {
         ClutterCore core;
         ClutterRowsModel model(core, ClutterRowsModel::Kind::largeAndOld);
         ClutterRowsModel::Row row;
         row.item.path = path;
         model.setRows({row}, {}, {});
         return roleValue(model, 0, "shownPath").toString();
     },
     "Movies/trip.mov", "~/Movies/trip.mov", "/Users/Shared/big.iso", "/Users/Shared/big.iso"},
    {"diskLargestFiles", [](const FakeMac&, const QString& path) { return AnalyzeViewModel::shownPath(path); },
     "Documents/report.pdf", "~/Documents/report.pdf", "/private/var/log/system.log", "/private/var/log/system.log"},
    {"protectionRows",
     [](const FakeMac& mac, const QString& path) { return ProtectionTexts::shownPath(path, mac.roots.home); },
     ".zshrc", "~/.zshrc", "/etc/zshenv", "/etc/zshenv"},
    {"protectionTitles",
     [](const FakeMac& mac, const QString& path) { return ProtectionRowText::title(shellLine(path), mac.roots.home); },
     ".zshrc", "~/.zshrc, line 3", "/etc/zshenv", "/etc/zshenv, line 3"},
    {"protectionAlerts",
     [](const FakeMac& mac, const QString& path) {
         return KnownFindingsStore::notificationBody({shellLine(path)}, mac.roots.home);
     },
     ".zshrc", "A dangerous line was added to ~/.zshrc", "/etc/zprofile", "A dangerous line was added to /etc/zprofile"},
};

class ShownPaths : public testing::TestWithParam<ShownPathCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mac.dir.isValid());
        PathRoots::setCurrent(mac.roots);
    }
    void TearDown() override { PathRoots::setCurrent(before); }

    FakeMac mac;
    PathRoots before = PathRoots::current();
};

TEST_P(ShownPaths, AreTheMacsOwnWithTheHomeAsTilde)
{
    const ShownPathCase& c = GetParam();
    EXPECT_EQ(c.shown(mac, mac.roots.inHome(QString::fromUtf8(c.homeItem))), QString::fromUtf8(c.homeShown));
    EXPECT_EQ(c.shown(mac, mac.roots.system(QString::fromUtf8(c.systemItem))), QString::fromUtf8(c.systemShown));
}

INSTANTIATE_TEST_SUITE_P(EveryRoom, ShownPaths, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<ShownPathCase>& param) { return std::string(param.param.name); });

// The Purge room's artifact rows, found by a real scan of the fake home.
TEST_F(ShownPaths, PurgeRowsShowTheArtifactUnderTheHomeAsTilde)
{
    ASSERT_TRUE(FixtureFiles::write(mac.roots.inHome(u"Code/app/node_modules/x/index.js"), qint64(8192)));
    PurgeViewModel::Deps deps;
    deps.scanPaths = [this] { return QStringList{mac.roots.home}; };
    deps.whitelist = [] { return QStringList(); };
    PurgeViewModel model(deps);
    QCoro::waitFor(model.scan());
    ASSERT_EQ(model.rows()->rowCount(), 1);
    EXPECT_EQ(roleValue(*model.rows(), 0, "shownPath").toString(), u"~/Code/app/node_modules"_s);
    EXPECT_EQ(roleValue(*model.rows(), 0, "artifactPath").toString(), mac.roots.inHome(u"Code/app/node_modules"));
}

} // namespace
