#include "LiveWindows.h"
#include "XInput.h"

#include "shell/NavigateMenu.h"

#include "Waits.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// The Navigate keys pressed on the keyboard of the test's X server, with the focus in each
// room in the ways a user leaves it: nothing of the room focused, the room's view focused,
// a control of the room focused from the keyboard, a row's "…" menu left open.
class NavigateKeysOnTheServer : public testing::TestWithParam<bool> {
protected:
    bool classic() const { return GetParam(); }

    void SetUp() override
    {
        ASSERT_TRUE(input.isOpen()) << "no X server with XTEST at $DISPLAY";
        ASSERT_TRUE(live.open());
        model = live.model();
        ASSERT_NE(model, nullptr);
    }

    // Presses Ctrl and the room's digit on the server's keyboard; false when the window
    // has not moved to that room within three seconds (the frames of the software
    // renderer take a while; the room changes as soon as the key is read).
    bool pressFor(const NavigateMenu::Item& item)
    {
        if (!input.chord({QStringLiteral("Control_L"), QString(item.digit)}))
            return false;
        ++presses;
        return QTest::qWaitFor([&] { return model->selectedModule() == item.module; }, Waits::patient);
    }

    void expectPress(const NavigateMenu::Item& item, const QString& situation)
    {
        if (!pressFor(item)) {
            failures.append(situation + QStringLiteral(": Ctrl+") + item.digit + QStringLiteral(" (") + item.title
                            + QStringLiteral(") left the window in ") + model->selectedRoom());
        }
    }

    // Waits until the room's view is built and drawn.
    QQuickItem* roomOnScreen()
    {
        QQuickItem* view = nullptr;
        if (!QTest::qWaitFor([&] { return (view = live.roomView()) != nullptr; }, Waits::patient))
            return nullptr;
        QTest::qWait(50);
        return view;
    }

    // Clicks an item through the server, at its centre on screen.
    void click(QQuickItem* item)
    {
        input.click(item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    XInput input;
    LiveWindows live{classic()};
    ContentViewModel* model = nullptr;
    int presses = 0;
    QStringList failures;
};

std::string shellName(const testing::TestParamInfo<bool>& info)
{
    return info.param ? "Classic" : "Consumer";
}

TEST_P(NavigateKeysOnTheServer, ReachEveryRoomFromEveryRoomWhateverHasTheFocusInIt)
{
    const QList<NavigateMenu::Item> items = NavigateMenu::items(classic());
    struct Start {
        BrimvelModule room;
        std::function<void()> reach;
    };
    QList<Start> starts;
    for (const NavigateMenu::Item& item : items)
        starts.append({item.module, [&, item] { expectPress(item, QStringLiteral("reaching ") + item.title); }});
    // The classic shell has no key for Protection; the Startup room's jump and the
    // notifications bring the user there.
    if (classic())
        starts.append({BrimvelModule::protection, [&] { model->select(BrimvelModule::protection); }});

    struct Situation {
        const char* name;
        // Leaves the focus that way in the room on screen; false when the room has no such thing.
        std::function<bool(QQuickItem* view)> leave;
    };
    const QList<Situation> situations{
        {"nothing of the room focused", [](QQuickItem*) { return true; }},
        {"the room's view focused",
         [](QQuickItem* view) {
             view->forceActiveFocus();
             return view->hasActiveFocus();
         }},
        {"a control of the room focused from the keyboard",
         [&](QQuickItem* view) {
             for (int tab = 0; tab < 40; ++tab) {
                 QQuickItem* before = live.main()->activeFocusItem();
                 input.chord({QStringLiteral("Tab")});
                 const bool moved = QTest::qWaitFor([&] { return live.main()->activeFocusItem() != before; },
                                                    Waits::patient);
                 QQuickItem* focused = live.main()->activeFocusItem();
                 if (focused && view->isAncestorOf(focused))
                     return true;
                 if (!moved)
                     return false;  // nothing more takes the focus from the keyboard
             }
             return false;
         }},
        {"a row's menu left open",
         [&](QQuickItem* view) {
             QQuickItem* button = LiveWindows::findIn(view, QStringLiteral("rowMenu"), true);
             if (!button)
                 return false;
             QObject* menu = button->property("menu").value<QObject*>();
             click(button);
             return menu && QTest::qWaitFor([menu] { return menu->property("opened").toBool(); }, Waits::patient);
         }},
    };

    QStringList situationsSeen;
    for (const Start& start : starts) {
        start.reach();
        const QString room = BrimvelModules::rawValue(start.room);
        for (const Situation& situation : situations) {
            if (model->selectedModule() != start.room)
                model->select(start.room);
            QQuickItem* view = roomOnScreen();
            if (!view) {
                failures.append(room + QStringLiteral(": the room's view was never built"));
                break;
            }
            if (!situation.leave(view))
                continue;
            situationsSeen.append(room + QStringLiteral(" / ") + QLatin1String(situation.name));
            // To the next room of the menu, and back by its own key where it has one.
            qsizetype at = 0;
            while (at < items.size() && items[at].module != start.room)
                ++at;
            const NavigateMenu::Item& away = items[(at + 1) % items.size()];
            expectPress(away, QStringLiteral("in ") + room + QStringLiteral(" with ") + QLatin1String(situation.name));
        }
    }

    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << presses << " presses did nothing:\n"
                                    << failures.join(u'\n').toStdString();
    // Every situation came up where the rooms have it: a row's menu in Protection.
    EXPECT_TRUE(situationsSeen.contains(QStringLiteral("protection / a row's menu left open")))
        << situationsSeen.join(u'\n').toStdString();
    EXPECT_GE(presses, 3 * int(items.size()));
}

TEST_P(NavigateKeysOnTheServer, AModalSheetKeepsThemUntilItIsAnswered)
{
    model->select(BrimvelModule::protection);
    QQuickItem* view = roomOnScreen();
    ASSERT_NE(view, nullptr);
    QQuickItem* link = LiveWindows::findIn(view, QStringLiteral("whatToDoLink"), true);
    ASSERT_NE(link, nullptr);
    click(link);
    QQuickItem* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (sheet = LiveWindows::findIn(live.main()->contentItem(), QStringLiteral("whatToDoTitle"), true)); },
        Waits::patient));

    const NavigateMenu::Item away = NavigateMenu::items(classic()).at(2);
    ASSERT_TRUE(input.chord({QStringLiteral("Control_L"), QString(away.digit)}));
    // Escape closes the sheet; by then the server's earlier key has been read too.
    ASSERT_TRUE(input.chord({QStringLiteral("Escape")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !LiveWindows::findIn(live.main()->contentItem(), QStringLiteral("whatToDoTitle"), true); }, Waits::patient));
    EXPECT_EQ(model->selectedModule(), BrimvelModule::protection);

    EXPECT_TRUE(pressFor(away)) << "still in " << model->selectedRoom().toStdString();
}

TEST_P(NavigateKeysOnTheServer, TheWindowOpensAtItsDefaultSizeInTheMiddleOfARoomyScreen)
{
    QScreen* screen = live.main()->screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->availableGeometry(), QRect(0, 0, 1440, 900));
    EXPECT_EQ(live.main()->geometry(), QRect(170, 100, 1100, 700));
}

INSTANTIATE_TEST_SUITE_P(Shells, NavigateKeysOnTheServer, testing::Values(false, true), shellName);

} // namespace
