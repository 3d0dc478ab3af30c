/*
 * Checks that named work runs once its date has come on a clock the test controls. The fixture
 * hands the triggers a function that reads its clock, and the work they run appends a name to a
 * shared list. A test adds triggers, moves the clock by hand and then lets the event loop run,
 * because moving the clock alone fires nothing. The list and the identifiers still waiting are
 * then compared with what should be left.
 */
#include "shared/CalendarTriggers.h"

#include "Waits.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Triggers on a clock the test moves; timers look at it every few milliseconds.
class CalendarFixture : public testing::Test {
protected:
    CalendarFixture()
        : triggers(CalendarTriggers::Deps{[this] { return clock; }, std::chrono::milliseconds(5)})
    {
    }

    // Declared before the triggers, so it is constructed before they are given a function that
    // reads it. It starts on a whole second, which the rounding test relies on.
    QDateTime clock = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC);
    CalendarTriggers triggers;
    QStringList fired;

    std::function<void()> record(const QString& name)
    {
        return [this, name] { fired << name; };
    }
};

TEST_F(CalendarFixture, FiresOnceWhenTheDateComesAndNotBefore)
{
    triggers.add(QStringLiteral("reminder"), clock.addSecs(3600), record(QStringLiteral("reminder")));
    // Long enough for several looks at the clock, which are 5 ms apart.
    QTest::qWait(40);
    EXPECT_TRUE(fired.isEmpty());
    EXPECT_EQ(triggers.identifiers(), QStringList{QStringLiteral("reminder")});

    clock = clock.addSecs(3600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fired.isEmpty(); }, Waits::patient));
    // Goes on running events after the first firing, so that a second one would show in the list.
    QTest::qWait(30);
    EXPECT_EQ(fired, QStringList{QStringLiteral("reminder")});
    EXPECT_TRUE(triggers.identifiers().isEmpty());
}

TEST_F(CalendarFixture, RemovedTriggerNeverFires)
{
    triggers.add(QStringLiteral("reminder"), clock.addSecs(10), record(QStringLiteral("reminder")));
    EXPECT_TRUE(triggers.remove(QStringLiteral("reminder")));
    EXPECT_FALSE(triggers.remove(QStringLiteral("reminder")));
    clock = clock.addSecs(20);
    QTest::qWait(40);
    EXPECT_TRUE(fired.isEmpty());
}

TEST_F(CalendarFixture, SameIdentifierReplacesTheWaitingTrigger)
{
    triggers.add(QStringLiteral("nudge"), clock.addSecs(10), record(QStringLiteral("first")));
    triggers.add(QStringLiteral("nudge"), clock.addSecs(30), record(QStringLiteral("second")));
    EXPECT_EQ(triggers.identifiers().size(), 1);
    // Now 15 seconds on: past the first date (10) but before the second (30), so a replaced
    // trigger left behind would fire here. The next step reaches 30 exactly, which counts as due.
    clock = clock.addSecs(15);
    QTest::qWait(40);
    EXPECT_TRUE(fired.isEmpty());
    clock = clock.addSecs(15);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fired.isEmpty(); }, Waits::patient));
    EXPECT_EQ(fired, QStringList{QStringLiteral("second")});
}

TEST_F(CalendarFixture, DateAlreadyPastFiresAtOnce)
{
    triggers.add(QStringLiteral("late"), clock.addSecs(-60), record(QStringLiteral("late")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fired.isEmpty(); }, Waits::patient));
}

TEST_F(CalendarFixture, DateIsTakenToTheWholeSecond)
{
    // The fraction is cut off, not rounded: 05:06:07 plus 1999 ms is 05:06:08.999, kept as
    // 05:06:08.
    triggers.add(QStringLiteral("r"), clock.addMSecs(1999), record(QStringLiteral("r")));
    EXPECT_EQ(triggers.fireDate(QStringLiteral("r")), clock.addSecs(1));
    clock = clock.addSecs(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fired.isEmpty(); }, Waits::patient));
}

TEST_F(CalendarFixture, OthersKeepWaitingWhenOneFires)
{
    triggers.add(QStringLiteral("a"), clock.addSecs(5), record(QStringLiteral("a")));
    triggers.add(QStringLiteral("b"), clock.addSecs(50), record(QStringLiteral("b")));
    clock = clock.addSecs(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fired.isEmpty(); }, Waits::patient));
    EXPECT_EQ(fired, QStringList{QStringLiteral("a")});
    EXPECT_EQ(triggers.identifiers(), QStringList{QStringLiteral("b")});
}

TEST_F(CalendarFixture, WorkMayAddItsOwnIdentifierAgain)
{
    // The fired trigger must be taken out before its work runs. Taken out afterwards by
    // identifier, it would carry off the new one that the work has just added under the same name.
    triggers.add(QStringLiteral("again"), clock, [this] {
        fired << QStringLiteral("once");
        triggers.add(QStringLiteral("again"), clock.addSecs(100), record(QStringLiteral("twice")));
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fired.isEmpty(); }, Waits::patient));
    EXPECT_EQ(triggers.identifiers(), QStringList{QStringLiteral("again")});
    EXPECT_EQ(triggers.fireDate(QStringLiteral("again")), clock.addSecs(100));
}

} // namespace
