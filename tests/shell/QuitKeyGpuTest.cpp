#include "LiveWindows.h"
#include "XInput.h"
#include "Waits.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <string>

namespace {

// Ctrl+Q pressed on the keyboard of the test's X server quits from whichever window has
// the focus: the main window, or the Settings window opened over it. Before the mend the
// key did nothing while the Settings window had the focus.
class QuitKeyOnTheServer : public testing::TestWithParam<bool> {};

TEST_P(QuitKeyOnTheServer, QuitsFromTheFocusedWindow)
{
    XInput input;
    ASSERT_TRUE(input.isOpen()) << "no X server with XTEST at $DISPLAY";
    LiveWindows live(false);
    ASSERT_TRUE(live.open());
    QQuickWindow* window = live.main();
    if (GetParam()) {
        live.windows->openSettings(0);
        window = live.windows->settingsWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
    }
    ASSERT_TRUE(QTest::qWaitFor([window] { return QGuiApplication::focusWindow() == window; }, Waits::patient))
        << "the window never had the keyboard";

    ASSERT_TRUE(input.chord({QStringLiteral("Control_L"), QStringLiteral("q")}));
    EXPECT_TRUE(QTest::qWaitFor([&live] { return live.quits > 0; }, Waits::patient)) << "Ctrl+Q did nothing";
    EXPECT_EQ(live.quits, 1);
}

INSTANTIATE_TEST_SUITE_P(Windows, QuitKeyOnTheServer, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& settings) {
                             return std::string(settings.param ? "Settings" : "Main");
                         });

} // namespace
