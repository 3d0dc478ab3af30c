#pragma once

#include <QObject>

#include <functional>
#include <optional>

// The background watch for threats as the rooms outside protection read it (the menu-bar
// extra): the unseen mark, the dangerous count of the main window's protection core, and
// their changes. The protection monitor implements it. Main thread only.
class ThreatWatchReading {
public:
    virtual ~ThreatWatchReading() = default;

    // The application's watch: the protection monitor (defined beside it).
    static ThreatWatchReading& shared();

    // Whether the watch holds findings the user has not looked at yet.
    virtual bool hasUnseen() const = 0;
    // The dangerous items the main window's protection core counts, as the watch holds it;
    // absent until a protection core has told it.
    virtual std::optional<int> roomDangerousCount() const = 0;
    // Connects `changed` to every change of the watch's state and of the room's count, for
    // as long as `context` lives.
    virtual void watch(QObject* context, std::function<void()> changed) = 0;
};
