#pragma once

#include <QObject>

#include <functional>
#include <optional>

// The background watch for threats as the rooms outside protection read it (the menu-bar
// extra): the unseen mark, the dangerous items that remain, and their changes. The
// protection monitor implements it, in either window shell, with or without a
// Protection room. Main thread only.
class ThreatWatchReading {
public:
    virtual ~ThreatWatchReading() = default;

    // The application's watch: the protection monitor (defined beside it).
    static ThreatWatchReading& shared();

    // Whether the watch holds findings the user has not looked at yet.
    virtual bool hasUnseen() const = 0;
    // The dangerous items the protection scan and the watch know of: as a main window's
    // protection core counts them once it has checked, else as the watch's own scans and
    // live findings give them; absent while neither has checked anything.
    virtual std::optional<int> dangerousItems() const = 0;
    // Connects `changed` to every change of the watch's state and of the dangerous items,
    // for as long as `context` lives.
    virtual void watch(QObject* context, std::function<void()> changed) = 0;
};
