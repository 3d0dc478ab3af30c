#include "LiveWindows.h"
#include "XInput.h"
#include "Waits.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// A 980x640 screen, the size of the main window's minimum: the window must fit it, and the
// status-bar panel (380x600) must fit beside its icon without covering it.
class SmallScreen : public testing::TestWithParam<bool> {};

std::string shellName(const testing::TestParamInfo<bool>& info)
{
    return info.param ? "Classic" : "Consumer";
}

TEST_P(SmallScreen, TheMainWindowOpensWithinTheScreen)
{
    LiveWindows live(GetParam());
    ASSERT_TRUE(live.open());
    QQuickWindow* window = live.main();
    const QRect available = window->screen()->availableGeometry();
    ASSERT_EQ(available, QRect(0, 0, 980, 640));
    EXPECT_TRUE(available.contains(window->frameGeometry())) << "frame at " << window->frameGeometry().x() << ","
                                                             << window->frameGeometry().y() << " size "
                                                             << window->frameGeometry().width() << "x"
                                                             << window->frameGeometry().height();
    EXPECT_EQ(window->size(), QSize(980, 640));
    // The room fills the window: its bottom right corner is on the screen.
    QQuickItem* content = LiveWindows::findIn(window->contentItem(), QStringLiteral("contentView"));
    ASSERT_NE(content, nullptr);
    const QPointF corner = content->mapToGlobal(QPointF(content->width(), content->height()));
    EXPECT_LE(corner.x(), available.right() + 1);
    EXPECT_LE(corner.y(), available.bottom() + 1);
}

INSTANTIATE_TEST_SUITE_P(Shells, SmallScreen, testing::Values(false, true), shellName);

struct IconCase {
    const char* name;
    QRect icon;  // empty: the desktop does not tell; the pointer is on the icon
    QPoint pointer;
};

void PrintTo(const IconCase& value, std::ostream* out)
{
    *out << value.name;
}

class PanelOnASmallScreen : public testing::TestWithParam<IconCase> {};

TEST_P(PanelOnASmallScreen, OpensBesideItsIconWhichThenClosesIt)
{
    const IconCase& item = GetParam();
    XInput input;
    ASSERT_TRUE(input.isOpen());
    input.click(item.pointer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == item.pointer; }, Waits::patient));
    LiveWindows live(false, [&] { return item.icon; });
    ASSERT_TRUE(live.open());

    live.windows->toggleMenuBarPanel();
    QQuickWindow* panel = live.windows->menuBarPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    const QRect icon = item.icon.isValid() ? item.icon : QRect(item.pointer, QSize(1, 1));
    const QRect placed = panel->frameGeometry();
    EXPECT_FALSE(placed.intersects(icon)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                          << placed.height();
    EXPECT_TRUE(panel->screen()->availableGeometry().contains(placed));
    EXPECT_EQ(panel->size(), QSize(380, 600));

    // The click on the icon reaches the icon, which closes the panel.
    live.windows->toggleMenuBarPanel();
    EXPECT_FALSE(panel->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Trays, PanelOnASmallScreen,
    testing::Values(IconCase{"bottom right tray", QRect(956, 616, 24, 24), QPoint(968, 628)},
                    IconCase{"top right tray", QRect(956, 0, 24, 24), QPoint(968, 12)},
                    IconCase{"unknown place, pointer at the bottom right", QRect(), QPoint(970, 630)}));

} // namespace
