#include "LiveWindows.h"
#include "XInput.h"

#include "disk/AnalyzeViewModel.h"
#include "platform/SafeRemoval.h"
#include "shared/FileNode.h"

#include "FixtureFiles.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

namespace {

// Moves nothing: every move to the Trash fails as across file systems.
class RefusingRemover final : public SafeRemoving {
public:
    Fallible<QString> moveToTrash(const RemovalTarget&) override { return Failure::fromErrno(EXDEV); }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget&) override { return Failure::fromErrno(EPERM); }
};

struct AlertKeyCase {
    bool classic;
    const char* key;  // the X key name
};

void PrintTo(const AlertKeyCase& value, std::ostream* out)
{
    *out << (value.classic ? "Classic " : "Consumer ") << value.key;
}

// The Disk room's alert of a failed move ("Couldn't move it to the Trash", OK) in the
// window of either shell, answered on the keyboard of the test's X server: Return, the
// keypad's Enter and Space close it as OK does, with nothing moved. Before the mend only
// Escape or a click closed it.
class AlertKeysOnTheServer : public testing::TestWithParam<AlertKeyCase> {};

TEST_P(AlertKeysOnTheServer, CloseTheOneButtonAlert)
{
    XInput input;
    ASSERT_TRUE(input.isOpen()) << "no X server with XTEST at $DISPLAY";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(FixtureFiles::write(folder.filePath(QStringLiteral("notes.txt")), QByteArray(64 * 1024, 'n')));

    // Made before the windows, so it goes after the room that shows it.
    RefusingRemover remover;
    AnalyzeViewModel::Deps deps;
    deps.core.remover = &remover;
    const QString home = folder.path();
    deps.core.homePath = [home] { return home; };
    AnalyzeViewModel disk(deps);

    LiveWindows live(GetParam().classic);
    ASSERT_TRUE(live.open());
    live.model()->select(BrimvelModule::analyze);
    QQuickItem* room = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (room = live.roomView()) && room->objectName() == u"analyzeView"; }, 3000));

    room->setProperty("viewModel", QVariant::fromValue<QObject*>(&disk));
    QCoro::waitFor(disk.core().scan());
    ASSERT_TRUE(disk.hasResult());
    QObject* notes = nullptr;
    for (QObject* child : disk.children()) {
        if (child->property("name").toString() == u"notes.txt")
            notes = child;
    }
    ASSERT_NE(notes, nullptr);
    disk.requestTrash(notes);
    disk.confirmTrash();
    ASSERT_TRUE(QTest::qWaitFor([&] { return disk.hasTrashError(); }, 5000));
    QQuickItem* message = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        message = LiveWindows::findIn(live.main()->contentItem(), QStringLiteral("failureMessage"), true);
        return message != nullptr;
    }, 3000)) << "the alert never showed";
    QTest::qWait(100);

    ASSERT_TRUE(input.chord({QString::fromUtf8(GetParam().key)}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !disk.hasTrashError(); }, 3000)) << GetParam().key << " left the alert";
    EXPECT_EQ(LiveWindows::findIn(live.main()->contentItem(), QStringLiteral("failureMessage"), true), nullptr);
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("notes.txt"))));
}

INSTANTIATE_TEST_SUITE_P(Keys, AlertKeysOnTheServer,
                         testing::Values(AlertKeyCase{false, "Return"}, AlertKeyCase{false, "KP_Enter"},
                                         AlertKeyCase{false, "space"}, AlertKeyCase{true, "Return"},
                                         AlertKeyCase{true, "KP_Enter"}, AlertKeyCase{true, "space"}),
                         [](const testing::TestParamInfo<AlertKeyCase>& keyCase) {
                             std::string name = keyCase.param.classic ? "Classic" : "Consumer";
                             for (const char* c = keyCase.param.key; *c; ++c) {
                                 if (*c != '_')
                                     name += *c;
                             }
                             return name;
                         });

} // namespace
