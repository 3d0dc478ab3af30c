/*
 * Checks the tables that decide what each room shows and how the Navigate menu lists the rooms, by
 * calling free functions and comparing their answers with rows written out here. Routes run as one
 * parameterized test body fed by two lists of cases, one for each shell. Sidebar rooms and
 * families run as plain loops over module pairs, and the menu is flattened to text lines and
 * compared as a whole. No window or room model is built, and the tests share no state, so they can
 * run in any order.
 */
#include "shell/NavigateMenu.h"
#include "shell/RoomRouting.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using RoomRouting::WindowModel;
using enum BrimvelModule;

// One expected route: `module` and `classic` are the inputs to RoomRouting::route, the remaining
// fields the answer it must give.
struct RouteCase {
    BrimvelModule module;
    bool classic;
    const char* view;
    const char* row;
    // std::nullopt is an expectation too: the route must then name no window model.
    std::optional<WindowModel> model;
    bool inChrome;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RouteCase. A failing case then reads, say, "classic/" and the module's raw value instead of a
// dump of bytes.
void PrintTo(const RouteCase& value, std::ostream* out)
{
    *out << (value.classic ? "classic/" : "consumer/") << BrimvelModules::rawValue(value.module).toStdString();
}

class RoomRoutes : public testing::TestWithParam<RouteCase> {};

TEST_P(RoomRoutes, GiveEachRoomItsViewRowAndModel)
{
    const RouteCase& item = GetParam();
    const RoomRouting::RoomRoute route = RoomRouting::route(item.module, item.classic);
    EXPECT_EQ(route.view, QLatin1String(item.view));
    EXPECT_EQ(route.row, QLatin1String(item.row));
    EXPECT_EQ(route.windowModel, item.model);
    EXPECT_EQ(route.inChrome, item.inChrome);
}

// In this shell several modules share a view, and the row can differ from it: purge and installer
// both open "home" but give the row "purge", while clean gives "home" for both. No room here is
// expected in the chrome.
INSTANTIATE_TEST_SUITE_P(
    Consumer, RoomRoutes,
    testing::Values(RouteCase{smartCare, false, "smartCare", "smartCare", WindowModel::smartCare, false},
                    RouteCase{activity, false, "activity", "activity", WindowModel::activityStore, false},
                    RouteCase{home, false, "home", "home", WindowModel::home, false},
                    RouteCase{clean, false, "home", "home", WindowModel::home, false},
                    RouteCase{purge, false, "home", "purge", WindowModel::home, false},
                    RouteCase{installer, false, "home", "purge", WindowModel::home, false},
                    RouteCase{uninstall, false, "uninstall", "uninstall", std::nullopt, false},
                    RouteCase{protection, false, "protection", "protection", WindowModel::protection, false},
                    RouteCase{optimize, false, "optimize", "optimize", WindowModel::optimize, false},
                    RouteCase{startup, false, "startup", "startup", WindowModel::startup, false},
                    RouteCase{clutter, false, "clutter", "clutter", WindowModel::clutter, false},
                    RouteCase{analyze, false, "analyze", "analyze", std::nullopt, false},
                    RouteCase{status, false, "status", "status", std::nullopt, false}));

// Five modules fall back to the dashboard here, without a window model. The same module can route
// differently by shell: optimize keeps its view and model but is in the chrome only here.
INSTANTIATE_TEST_SUITE_P(
    Classic, RoomRoutes,
    testing::Values(RouteCase{home, true, "dashboard", "dashboard", std::nullopt, false},
                    RouteCase{smartCare, true, "dashboard", "dashboard", std::nullopt, false},
                    RouteCase{activity, true, "dashboard", "dashboard", std::nullopt, false},
                    RouteCase{startup, true, "dashboard", "dashboard", std::nullopt, false},
                    RouteCase{clutter, true, "dashboard", "dashboard", std::nullopt, false},
                    RouteCase{clean, true, "clean", "clean", WindowModel::clean, false},
                    RouteCase{uninstall, true, "uninstall", "uninstall", std::nullopt, true},
                    RouteCase{optimize, true, "optimize", "optimize", WindowModel::optimize, true},
                    RouteCase{analyze, true, "analyze", "analyze", std::nullopt, true},
                    RouteCase{status, true, "status", "status", std::nullopt, true},
                    RouteCase{purge, true, "purge", "purge", std::nullopt, false},
                    RouteCase{installer, true, "installer", "installer", std::nullopt, false},
                    RouteCase{protection, true, "protection", "protection", WindowModel::protection, true}));

// Walks the enum's own list, so a module added there is checked even before it gets a row in the
// tables above, though only for a view that isn't empty.
TEST(RoomRouting, EveryRoomHasAViewInBothShells)
{
    for (const BrimvelModule module : BrimvelModules::allCases()) {
        for (const bool classic : {false, true})
            EXPECT_FALSE(RoomRouting::route(module, classic).view.isEmpty());
    }
}

// The classic sidebar's button that shows each room's view: Home for the Dashboard's
// rooms, none for Protection.
TEST(RoomRouting, SidebarRoomOfEveryRoom)
{
    const std::pair<BrimvelModule, std::optional<BrimvelModule>> table[] = {
        {home, home},           {smartCare, home},     {activity, home},         {startup, home},
        {clutter, home},        {clean, clean},        {uninstall, uninstall},   {optimize, optimize},
        {analyze, analyze},     {status, status},      {purge, purge},           {installer, installer},
        {protection, std::nullopt},
    };
    // Every pass fails at the same source line, so the streamed raw value is what tells which
    // module was wrong.
    for (const auto& [module, room] : table)
        EXPECT_EQ(RoomRouting::sidebarRoom(module), room) << BrimvelModules::rawValue(module).toStdString();
}

TEST(RoomRouting, FamiliesOfTheRooms)
{
    // The family depends on the module alone, not on the shell. Clean and home differ here (status
    // against cleanup), although the consumer shell routes both to the same view.
    const std::pair<BrimvelModule, LuminousFamily> table[] = {
        {home, LuminousFamily::cleanup},     {clean, LuminousFamily::status},
        {uninstall, LuminousFamily::apps},   {optimize, LuminousFamily::speed},
        {analyze, LuminousFamily::cleanup},  {status, LuminousFamily::status},
        {purge, LuminousFamily::status},     {installer, LuminousFamily::status},
        {smartCare, LuminousFamily::smartCare}, {activity, LuminousFamily::status},
        {startup, LuminousFamily::speed},    {clutter, LuminousFamily::cleanup},
        {protection, LuminousFamily::protection},
    };
    for (const auto& [module, family] : table)
        EXPECT_EQ(RoomRouting::roomFamily(module), family) << BrimvelModules::rawValue(module).toStdString();
}

// Turns each item into its title, a space and its shortcut, such as "Home Ctrl+1", so that one
// list comparison covers count, order, titles and keys.
QStringList describe(const QList<NavigateMenu::Item>& items)
{
    QStringList lines;
    for (const NavigateMenu::Item& item : items)
        lines.append(item.title + u' ' + NavigateMenu::shortcut(item));
    return lines;
}

TEST(NavigateMenu, ClassicShellListsEightRoomsWithDigitsOneToEight)
{
    EXPECT_EQ(describe(NavigateMenu::items(true)),
              (QStringList{"Home Ctrl+1", "Clean Ctrl+2", "Uninstall Ctrl+3", "Optimize Ctrl+4", "Analyze Ctrl+5",
                           "Status Ctrl+6", "Purge Ctrl+7", "Installer Ctrl+8"}));
}

TEST(NavigateMenu, ConsumerShellListsTenRoomsEndingWithActivityOnZero)
{
    const QList<NavigateMenu::Item> items = NavigateMenu::items(false);
    EXPECT_EQ(describe(items),
              (QStringList{"Smart Care Ctrl+1", "Protection Ctrl+2", "Clean Ctrl+3", "Apps Ctrl+4", "Startup Ctrl+5",
                           "Clutter Ctrl+6", "Optimize Ctrl+7", "Disk Ctrl+8", "Status Ctrl+9", "Activity Ctrl+0"}));
    // The titles can't show which module an entry opens: the third one reads "Clean" but must lead
    // to home, not to clean.
    EXPECT_EQ(items[2].module, home);
    EXPECT_EQ(items.last().module, activity);
}

} // namespace
