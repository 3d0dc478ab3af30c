/*
 * Builds usage events and turns them into a name and a set of text parameters. Each factory stores
 * its arguments unchanged in one alternative of the variant; rounding happens only in
 * parameters(), where byte counts and seconds pass through sizeBucket and timeBucket. name() and
 * parameters() visit the same variant with one handler per alternative, so a new event type must
 * be handled in both before the code compiles.
 */
#include "shared/FunnelEvent.h"

namespace {

// Parameter values are text, so booleans are spelled out here in one place and read the same in
// every event.
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Merges the lambdas' call operators into one overload set, from which std::visit picks by the
// type of the alternative. Without the using-declaration the inherited operators would be
// ambiguous. The template arguments are deduced from the braces by C++20's rule for aggregates, so
// no deduction guide is written.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

} // namespace

FunnelEvent FunnelEvent::appLaunched(bool first, bool fda, const QString& version)
{
    return FunnelEvent(AppLaunched{first, fda, version});
}

FunnelEvent FunnelEvent::appUpdated(const QString& from, const QString& to)
{
    return FunnelEvent(AppUpdated{from, to});
}

FunnelEvent FunnelEvent::fdaGranted(double seconds)
{
    return FunnelEvent(FdaGranted{seconds});
}

FunnelEvent FunnelEvent::firstScanCompleted(quint64 junkBytes, bool fda)
{
    return FunnelEvent(FirstScanCompleted{junkBytes, fda});
}

FunnelEvent FunnelEvent::careRunCompleted(quint64 freedBytes, qint64 tasks)
{
    return FunnelEvent(CareRunCompleted{freedBytes, tasks});
}

FunnelEvent FunnelEvent::roomOpened(BrimvelModule room)
{
    return FunnelEvent(RoomOpened{room});
}

FunnelEvent FunnelEvent::scanCompleted(BrimvelModule room, quint64 bytes)
{
    return FunnelEvent(ScanCompleted{room, bytes});
}

FunnelEvent FunnelEvent::cleanCompleted(BrimvelModule room, quint64 freedBytes)
{
    return FunnelEvent(CleanCompleted{room, freedBytes});
}

FunnelEvent FunnelEvent::actionTapped(BrimvelModule room, const QString& action)
{
    return FunnelEvent(ActionTapped{room, action});
}

FunnelEvent FunnelEvent::fdaShown()
{
    return FunnelEvent(FdaShown{});
}

FunnelEvent FunnelEvent::fdaSkipped()
{
    return FunnelEvent(FdaSkipped{});
}

FunnelEvent FunnelEvent::careRunStarted()
{
    return FunnelEvent(CareRunStarted{});
}

FunnelEvent FunnelEvent::menuBarOpened()
{
    return FunnelEvent(MenuBarOpened{});
}

// The tests run upwards, so each needs only its upper limit, and a value on a limit falls into the
// higher bucket: 499'999'999 gives "<500M", 500'000'000 gives "0.5-2G" and 10'000'000'000 gives
// ">10G".
QString FunnelEvent::sizeBucket(quint64 bytes)
{
    if (bytes < 500'000'000ull)
        return QStringLiteral("<500M");
    if (bytes < 2'000'000'000ull)
        return QStringLiteral("0.5-2G");
    if (bytes < 10'000'000'000ull)
        return QStringLiteral("2-10G");
    return QStringLiteral(">10G");
}

QString FunnelEvent::timeBucket(double seconds)
{
    if (seconds < 30)
        return QStringLiteral("<30s");
    // Unlike the size limits, this one is inclusive: 30 and 120 both read "30-120s", while 120.5
    // reads ">120s".
    if (seconds <= 120)
        return QStringLiteral("30-120s");
    return QStringLiteral(">120s");
}

// The handlers ignore the fields, so the name depends only on which alternative is held.
QString FunnelEvent::name() const
{
    return std::visit(Overloaded{
                          [](const AppLaunched&) { return QStringLiteral("appLaunched"); },
                          [](const AppUpdated&) { return QStringLiteral("appUpdated"); },
                          [](const FdaGranted&) { return QStringLiteral("fdaGranted"); },
                          [](const FirstScanCompleted&) { return QStringLiteral("firstScanCompleted"); },
                          [](const CareRunCompleted&) { return QStringLiteral("careRunCompleted"); },
                          [](const RoomOpened&) { return QStringLiteral("roomOpened"); },
                          [](const ScanCompleted&) { return QStringLiteral("scanCompleted"); },
                          [](const CleanCompleted&) { return QStringLiteral("cleanCompleted"); },
                          [](const ActionTapped&) { return QStringLiteral("actionTapped"); },
                          [](const FdaShown&) { return QStringLiteral("fdaShown"); },
                          [](const FdaSkipped&) { return QStringLiteral("fdaSkipped"); },
                          [](const CareRunStarted&) { return QStringLiteral("careRunStarted"); },
                          [](const MenuBarOpened&) { return QStringLiteral("menuBarOpened"); },
                      },
                      m_value);
}

// std::visit needs one return type from all handlers, so events without data return an empty
// EventParameters. A clean that freed 750'000'000 bytes reports its "freed" as "0.5-2G".
EventParameters FunnelEvent::parameters() const
{
    using BrimvelModules::rawValue;
    return std::visit(
        Overloaded{
            [](const AppLaunched& event) {
                // "edition" is a constant added here; it has no field in the event.
                return EventParameters{{QStringLiteral("first"), flag(event.first)},
                                       {QStringLiteral("fda"), flag(event.fda)},
                                       {QStringLiteral("version"), event.version},
                                       {QStringLiteral("edition"), QStringLiteral("main")}};
            },
            [](const AppUpdated& event) {
                return EventParameters{{QStringLiteral("from"), event.from}, {QStringLiteral("to"), event.to}};
            },
            [](const FdaGranted& event) {
                return EventParameters{{QStringLiteral("seconds"), timeBucket(event.seconds)}};
            },
            [](const FirstScanCompleted& event) {
                return EventParameters{{QStringLiteral("junk"), sizeBucket(event.junkBytes)},
                                       {QStringLiteral("fda"), flag(event.fda)}};
            },
            [](const CareRunCompleted& event) {
                // The task count is sent as an exact number; only the bytes are bucketed.
                return EventParameters{{QStringLiteral("freed"), sizeBucket(event.freedBytes)},
                                       {QStringLiteral("tasks"), QString::number(event.tasks)}};
            },
            [](const RoomOpened& event) { return EventParameters{{QStringLiteral("room"), rawValue(event.room)}}; },
            [](const ScanCompleted& event) {
                return EventParameters{{QStringLiteral("room"), rawValue(event.room)},
                                       {QStringLiteral("size"), sizeBucket(event.bytes)}};
            },
            [](const CleanCompleted& event) {
                return EventParameters{{QStringLiteral("room"), rawValue(event.room)},
                                       {QStringLiteral("freed"), sizeBucket(event.freedBytes)}};
            },
            [](const ActionTapped& event) {
                // The action text goes out word for word, so callers decide how many distinct
                // values appear.
                return EventParameters{{QStringLiteral("room"), rawValue(event.room)},
                                       {QStringLiteral("action"), event.action}};
            },
            [](const FdaShown&) { return EventParameters{}; },
            [](const FdaSkipped&) { return EventParameters{}; },
            [](const CareRunStarted&) { return EventParameters{}; },
            [](const MenuBarOpened&) { return EventParameters{}; },
        },
        m_value);
}
