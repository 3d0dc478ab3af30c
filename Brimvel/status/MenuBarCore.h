#pragma once

#include "platform/BatteryStatus.h"
#include "shared/ActivityLog.h"
#include "shared/BrimvelModule.h"
#include "shared/DiskCapacity.h"
#include "shared/HealthGrade.h"
#include "status/SystemReadings.h"

#include <QString>

#include <functional>
#include <optional>

class Analytics;

// What the menu-bar panel and its tiles ask for.
struct MenuBarAction {
    enum class Kind { open, openBrimvel, runSmartCare };
    Kind kind = Kind::openBrimvel;
    BrimvelModule module = BrimvelModule::home;  // open only

    static MenuBarAction open(BrimvelModule module) { return {Kind::open, module}; }
    static MenuBarAction openBrimvel() { return {Kind::openBrimvel, BrimvelModule::home}; }
    static MenuBarAction runSmartCare() { return {Kind::runSmartCare, BrimvelModule::home}; }

    bool operator==(const MenuBarAction&) const = default;
};

// The one recommendation of the panel.
struct Recommendation {
    struct Action {
        enum class Kind { open, runSmartCare };
        Kind kind = Kind::runSmartCare;
        BrimvelModule module = BrimvelModule::home;  // open only

        bool operator==(const Action&) const = default;
    };

    QString title;
    QString reason;
    std::optional<Action> action;  // absent: nothing to do

    bool operator==(const Recommendation&) const = default;
};

struct RecommendationInput {
    bool protectionUnseen = false;
    std::optional<quint64> diskFree;
    std::optional<quint64> diskTotal;
    std::optional<quint64> junkBytes;
    std::optional<int> daysSinceCare;
    int reminderIntervalDays = 14;
    int dangerousItems = 0;  // dangerous findings that remain, seen or not
    bool historyRead = true;  // false: the care history could not be read yet
};

namespace MenuBarRecommendation {
// The first rule that holds: unseen findings, dangerous findings that remain, a nearly
// full disk, 5 GB of junk, the care history not read yet, care not due yet, care due,
// care never run.
Recommendation pick(const RecommendationInput& input);
} // namespace MenuBarRecommendation

// The core's current data as one value.
struct MenuBarState {
    SystemReadingsState readings;
    std::optional<BatteryStatus> battery;
    std::optional<DiskCapacity> disk;
    QString computerName;

    bool operator==(const MenuBarState&) const = default;
};

// Everything the panel shows.
struct MenuBarSnapshot {
    // Absent without a usable disk reading, and while the care history could not be read
    // yet (historyRead): a grade without its care points would jump once it reads.
    std::optional<HealthGrade> health;
    bool historyRead = true;
    QString computerName;
    std::optional<DiskCapacity> disk;  // as read, also with a total of 0
    // Each absent while its reading cannot be taken.
    std::optional<int> memoryUsedPercent;
    std::optional<int> cpuLoadPercent;     // 0 to 100
    std::optional<quint64> networkUp;      // bytes per second sent
    std::optional<quint64> networkDown;    // bytes per second received
    std::optional<BatteryStatus> battery;
    // Whether protection holds findings the user has not seen; absent when the core was
    // given no protection reader.
    std::optional<bool> protectionUnseen;
    // How many dangerous items remain, as the Protection room counts them (and Smart
    // Care shows them); absent while no count is known.
    std::optional<int> protectionDangerous;
    Recommendation recommendation;

    bool operator==(const MenuBarSnapshot&) const = default;
};

// The model behind the menu-bar panel: starts the 2-second readings when the panel
// opens and stops them when it closes, reads the battery and the start-up volume on each
// opening (the computer's name on the first), and builds the panel's snapshot on demand
// from readers called afresh each time. Main thread only.
class MenuBarCore {
public:
    struct Readers {
        std::function<std::optional<BatteryStatus>()> battery;
        std::function<std::optional<DiskCapacity>()> disk;
        std::function<QString()> computerName;
        // Whether the watch for threats holds unseen findings (the live model reads
        // ProtectionMonitor::shared()). Empty: the findings rule and the protection tile
        // are left out.
        std::function<std::optional<bool>()> protectionUnseen;
        // The dangerous items that remain (ProtectionCore::dangerousCount); absent while
        // unknown.
        std::function<std::optional<int>()> protectionDangerous;
        // The last care run; nothing while the history could not be read yet.
        std::function<std::optional<LastCare>()> lastCare;
        std::function<int()> reminderIntervalDays;
        // The safe junk last measured; absent while none was measured.
        std::function<std::optional<quint64>()> junkBytes;
    };

    MenuBarCore(SystemReadings& readings, Readers readers, Analytics& analytics);

    // Called after each change of the battery, the disk or the name.
    std::function<void()> onChange;

    MenuBarState state() const;
    // The Mac's health as the rooms grade it (MacHealth::grade of the health score) once
    // a junk figure is known; until then the quick grade of the disk and the last care.
    static HealthGrade healthGrade(double diskFreePercent, std::optional<quint64> junkBytes,
                                   std::optional<int> daysSinceCare);
    // true: the panel is shown and active; false: it is not.
    void setOpen(bool open);
    MenuBarSnapshot snapshot() const;

private:
    void changed();

    SystemReadings& m_readings;
    Readers m_readers;
    Analytics& m_analytics;
    std::optional<BatteryStatus> m_battery;
    std::optional<DiskCapacity> m_disk;
    QString m_computerName;
};
