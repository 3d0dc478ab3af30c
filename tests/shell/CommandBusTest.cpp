/*
 * Checks the small shared pieces that steer the shell: the module enum's text forms and lists, the
 * command bus, the active-module set and the notification relay. A command enters the bus through
 * request or requestOpen, waits as the single pending value and leaves through take, which empties
 * the slot. Where notices matter, QSignalSpy counts emissions, so a superfluous signal fails a
 * test just as a missing one does. The tests share no objects and can run in any order.
 */
#include "platform/NotificationCenter.h"
#include "shared/AppCommands.h"
#include "shared/BrimvelModule.h"
#include "shared/ModuleStateManager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(BrimvelModule, RawValuesRoundTripAndRejectOtherText)
{
    // The loop below covers only what allCases lists, so without this count a module dropped from
    // the list would go unnoticed.
    ASSERT_EQ(BrimvelModules::allCases().size(), 13);
    for (const BrimvelModule module : BrimvelModules::allCases())
        EXPECT_EQ(BrimvelModules::fromRawValue(BrimvelModules::rawValue(module)), module);
    EXPECT_EQ(BrimvelModules::rawValue(BrimvelModule::smartCare), QStringLiteral("smartCare"));
    // Parsing is exact: a capital letter, empty text or a trailing space gives no module instead
    // of the nearest match.
    EXPECT_FALSE(BrimvelModules::fromRawValue(u"Home").has_value());
    EXPECT_FALSE(BrimvelModules::fromRawValue(u"").has_value());
    EXPECT_FALSE(BrimvelModules::fromRawValue(u"home ").has_value());
}

TEST(BrimvelModule, ShellListsAndTexts)
{
    using enum BrimvelModule;
    EXPECT_EQ(BrimvelModules::classicCases(),
              (QList<BrimvelModule>{home, clean, uninstall, optimize, analyze, status, purge, installer}));
    EXPECT_EQ(BrimvelModules::consumerCases(),
              (QList<BrimvelModule>{smartCare, protection, home, uninstall, startup, clutter, optimize, analyze, status}));
    // One more than the nine consumer rooms above. The assertion stops the test early, because
    // last() must not be called on an empty list.
    ASSERT_EQ(BrimvelModules::consumerMenuCases().size(), 10);
    EXPECT_EQ(BrimvelModules::consumerMenuCases().last(), activity);
    EXPECT_EQ(BrimvelModules::label(home), QStringLiteral("Home"));
    // The same module reads "Home" in one shell and "Clean" in the other, so a label cannot serve
    // as an identifier.
    EXPECT_EQ(BrimvelModules::consumerLabel(home), QStringLiteral("Clean"));
    EXPECT_EQ(BrimvelModules::consumerLabel(uninstall), QStringLiteral("Apps"));
    EXPECT_EQ(BrimvelModules::symbolName(home), QStringLiteral("brimvel.broom"));
    EXPECT_EQ(BrimvelModules::icon(protection), QStringLiteral("shield.lefthalf.filled"));
}

TEST(AppCommands, OnlyTheLastRequestIsDelivered)
{
    AppCommands bus;
    bus.request(AppCommand::open(BrimvelModule::clutter));
    bus.request(AppCommand::openProtection(QStringLiteral("crontab#3")));
    // The second request replaced the first. The empty take that follows shows that clutter was
    // not queued behind it.
    EXPECT_EQ(bus.take(), AppCommand::openProtection(QStringLiteral("crontab#3")));
    EXPECT_FALSE(bus.take().has_value());
}

TEST(AppCommands, ChangeNoticesOnlyForChanges)
{
    AppCommands bus;
    QSignalSpy spy(&bus, &AppCommands::pendingChanged);
    EXPECT_FALSE(bus.take().has_value());
    EXPECT_EQ(spy.count(), 0);  // taking from an empty bus is silent
    bus.request(AppCommand::runSmartCare());
    EXPECT_EQ(spy.count(), 1);
    bus.request(AppCommand::runSmartCare());
    EXPECT_EQ(spy.count(), 1);  // equal to the pending one
    bus.request(AppCommand::openSmartCare());
    EXPECT_EQ(spy.count(), 2);
    // Emptying the slot is a change too, hence the third notice.
    bus.take();
    EXPECT_EQ(spy.count(), 3);
}

TEST(AppCommands, FindingIdsTakePartInEquality)
{
    // The bus stays silent for a request equal to the pending one, so equality also decides
    // whether listeners hear of a new finding.
    EXPECT_NE(AppCommand::openProtection(std::nullopt), AppCommand::openProtection(QStringLiteral("")));
    EXPECT_EQ(AppCommand::openProtection(std::nullopt), AppCommand::openProtection(std::nullopt));
    EXPECT_NE(AppCommand::open(BrimvelModule::home), AppCommand::open(BrimvelModule::clean));
}

TEST(AppCommands, QmlRequestsIgnoreUnknownRooms)
{
    AppCommands bus;
    bus.requestOpen(QStringLiteral("Disk"));
    EXPECT_FALSE(bus.hasPending());
    bus.requestOpen(QStringLiteral("analyze"));
    EXPECT_EQ(bus.take(), AppCommand::open(BrimvelModule::analyze));
}

TEST(ModuleStateManager, SetActiveAndInactiveAlwaysNotify)
{
    ModuleStateManager manager;
    QSignalSpy spy(&manager, &ModuleStateManager::activeModulesChanged);
    manager.setActive(BrimvelModule::purge);
    manager.setActive(BrimvelModule::purge);
    EXPECT_EQ(manager.activeModules().size(), 1);
    manager.setInactive(BrimvelModule::clean);
    EXPECT_EQ(manager.activeModules().size(), 1);
    // Two for purge, though the second added nothing, and one for clean, which was never active.
    EXPECT_EQ(spy.count(), 3);
    EXPECT_TRUE(manager.isActive(QStringLiteral("purge")));
}

TEST(ModuleStateManager, AssigningAnEqualSetIsSilent)
{
    ModuleStateManager manager;
    manager.setActive(BrimvelModule::clean);
    // Created after setActive so that its notice is not counted.
    QSignalSpy spy(&manager, &ModuleStateManager::activeModulesChanged);
    manager.setActiveModules({BrimvelModule::clean});
    EXPECT_EQ(spy.count(), 0);
    manager.setActiveModules({});
    EXPECT_EQ(spy.count(), 1);
}

TEST(NotificationCenter, DeliversNameAndObject)
{
    NotificationCenter center;
    QSignalSpy spy(&center, &NotificationCenter::posted);
    center.post(selectModuleNotification, QVariant::fromValue(BrimvelModule::status));
    ASSERT_EQ(spy.count(), 1);
    // The first index picks the emission, the second its argument: name, then object.
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("selectModule"));
    EXPECT_EQ(spy.at(0).at(1).value<BrimvelModule>(), BrimvelModule::status);
}
