#pragma once

#include "shared/ActivityLog.h"

#include <QDateTime>
#include <QIcon>
#include <QObject>

#include <functional>
#include <optional>

class ActivityStore;
class AppCommands;
class UserDefaults;

// The status-bar item's label and its two hooks, made once at start-up and kept for the
// whole run:
//   - the icon: the status symbol "bubbles.and.sparkles" (the application's icon only
//     when the symbol's font cannot draw it), with a small amber dot while the watch for
//     threats has findings the user has not seen;
//   - when a command becomes pending on the command bus after launch has finished, it
//     raises the main window, or opens a new one when none is shown or minimised (a
//     command pending before then waits for the main window to take it);
//   - when a newer last-care date appears in the activity history, it marks the care
//     nudge resolved ("care.lastReasonResolved" true), forgets the care check's junk
//     ("care.junkBytes") and has the care reminder computed again. A history that
//     becomes empty, or an entry older than the newest, changes nothing. A history read
//     only after the label was made (its file could not be read at first) is no care
//     run: what it holds was there before, and only a run this process recorded
//     meanwhile counts.
// Main thread only.
class MenuBarLabel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showsDot READ showsDot NOTIFY iconChanged)

public:
    struct Deps {
        AppCommands* commands = nullptr;         // null: AppCommands::shared()
        ActivityStore* activity = nullptr;       // null: ActivityStore::shared()
        UserDefaults* defaults = nullptr;        // null: UserDefaults::standard()
        std::function<bool()> launchFinished;    // empty: true
        std::function<bool()> raiseMainWindow;   // false: no main window to raise
        std::function<void()> openMainWindow;
        // Re-computes the pending care reminder (the application's care reminders);
        // empty: nothing is re-computed.
        std::function<void()> refreshReminder;
        // Whether the watch for threats has unseen findings, and its change signal (the
        // application binds them to the protection monitor through
        // ProtectionWatchBinding); empty: no dot.
        std::function<bool()> protectionUnseen;
        std::function<void(QObject* context, std::function<void()> changed)> watchProtection;
        bool isUnderTest = false;  // no dot under test
    };

    explicit MenuBarLabel(Deps deps, QObject* parent = nullptr);

    bool showsDot() const;
    // The label drawn at `size` pixels, with the dot when it shows.
    QIcon icon(int size = 22) const;

signals:
    void iconChanged();

private:
    void pendingChanged();
    void historyChanged();
    void careRan();

    Deps m_deps;
    // The last care run as the history told it; nothing until it was read.
    std::optional<LastCare> m_lastCare;
};
