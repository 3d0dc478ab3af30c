/*
 * Models the usage events as a closed set of small structs held in one std::variant, so an event
 * is a plain value that can be copied and compared. The static factories choose the alternative,
 * name() and parameters() derive their text from it on each call, and value() gives access to the
 * exact data before bucketing.
 */
#pragma once

#include "shared/AnalyticsSink.h"
#include "shared/BrimvelModule.h"

#include <QString>
#include <QtGlobal>

#include <variant>

// One usage event: a camel-case name and text parameters in coarse buckets.
//   Analytics::shared().send(FunnelEvent::roomOpened(BrimvelModule::clutter));
class FunnelEvent {
public:
    // The factory fills this aggregate by position, so exchanging the two flags here would still
    // compile but swap their meaning.
    struct AppLaunched {
        bool first = false;
        bool fda = false;
        QString version;
        bool operator==(const AppLaunched&) const = default;
    };
    // Both fields have the same type and are filled by position: the old version first, then the
    // new one.
    struct AppUpdated {
        QString from;
        QString to;
        bool operator==(const AppUpdated&) const = default;
    };
    struct FdaGranted {
        // Kept exact here; parameters() passes on only the bucket.
        double seconds = 0;
        bool operator==(const FdaGranted&) const = default;
    };
    struct FirstScanCompleted {
        quint64 junkBytes = 0;
        bool fda = false;
        bool operator==(const FirstScanCompleted&) const = default;
    };
    struct CareRunCompleted {
        quint64 freedBytes = 0;
        qint64 tasks = 0;
        bool operator==(const CareRunCompleted&) const = default;
    };
    struct RoomOpened {
        // The default only makes the struct default-constructible; the factory always sets the
        // caller's room.
        BrimvelModule room = BrimvelModule::home;
        bool operator==(const RoomOpened&) const = default;
    };
    struct ScanCompleted {
        BrimvelModule room = BrimvelModule::home;
        quint64 bytes = 0;
        bool operator==(const ScanCompleted&) const = default;
    };
    struct CleanCompleted {
        BrimvelModule room = BrimvelModule::home;
        quint64 freedBytes = 0;
        bool operator==(const CleanCompleted&) const = default;
    };
    struct ActionTapped {
        BrimvelModule room = BrimvelModule::home;
        QString action;
        bool operator==(const ActionTapped&) const = default;
    };
    // Carries no fields: which alternative is held is the whole message, and two of them are
    // always equal.
    struct FdaShown {
        bool operator==(const FdaShown&) const = default;
    };
    struct FdaSkipped {
        bool operator==(const FdaSkipped&) const = default;
    };
    struct CareRunStarted {
        bool operator==(const CareRunStarted&) const = default;
    };
    struct MenuBarOpened {
        bool operator==(const MenuBarOpened&) const = default;
    };

    using Value = std::variant<AppLaunched, AppUpdated, FdaGranted, FirstScanCompleted, CareRunCompleted, RoomOpened,
                               ScanCompleted, CleanCompleted, ActionTapped, FdaShown, FdaSkipped, CareRunStarted,
                               MenuBarOpened>;

    // Explicit, so that an event struct or a Value never turns into a FunnelEvent unnoticed.
    explicit FunnelEvent(Value value) : m_value(std::move(value)) {}

    static FunnelEvent appLaunched(bool first, bool fda, const QString& version);
    static FunnelEvent appUpdated(const QString& from, const QString& to);
    static FunnelEvent fdaGranted(double seconds);
    static FunnelEvent firstScanCompleted(quint64 junkBytes, bool fda);
    static FunnelEvent careRunCompleted(quint64 freedBytes, qint64 tasks);
    static FunnelEvent roomOpened(BrimvelModule room);
    static FunnelEvent scanCompleted(BrimvelModule room, quint64 bytes);
    static FunnelEvent cleanCompleted(BrimvelModule room, quint64 freedBytes);
    static FunnelEvent actionTapped(BrimvelModule room, const QString& action);
    static FunnelEvent fdaShown();
    static FunnelEvent fdaSkipped();
    static FunnelEvent careRunStarted();
    static FunnelEvent menuBarOpened();

    // The reference points into this event and must not outlive it.
    const Value& value() const { return m_value; }
    QString name() const;
    EventParameters parameters() const;

    // "<500M", "0.5-2G", "2-10G", ">10G" (decimal thresholds).
    static QString sizeBucket(quint64 bytes);
    // "<30s", "30-120s", ">120s".
    static QString timeBucket(double seconds);

    // Compares the alternative and its exact fields, not the reported text: fdaGranted(5) and
    // fdaGranted(6) differ although both report "<30s".
    bool operator==(const FunnelEvent&) const = default;

private:
    Value m_value;
};
