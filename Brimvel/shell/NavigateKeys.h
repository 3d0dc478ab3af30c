#pragma once

#include "shared/BrimvelModule.h"

#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;
class QQuickWindow;

// The Navigate menu's Ctrl-digit keys (Command-digit on macOS) in a main window. The window
// takes them itself, before its shortcuts and its items see them: Qt Quick hands a window's
// shortcuts to no one while a popup that closes on Escape is open (a row's "…" menu left
// open), so the keys of the window's menus were lost whenever a room had such a menu open.
// Only a modal sheet keeps them: it waits for its answer, and the room beneath it does not
// change meanwhile.
class NavigateKeys : public QObject {
    Q_OBJECT

public:
    struct Deps {
        std::function<bool()> classic;                // the classic shell is in use (read afresh)
        std::function<void(BrimvelModule)> navigate;  // posts "selectModule" with the room
    };

    // Filters the events of `window`, whose child it becomes.
    NavigateKeys(QQuickWindow* window, Deps deps);

    // The room of a Navigate key: Ctrl (Command on macOS) with a digit and no other
    // modifier, the digit of one of the shell's rooms; absent for any other key.
    static std::optional<BrimvelModule> room(const QKeyEvent& key, bool classic);

    // Whether a modal popup (a sheet or a confirmation) is open in `window`.
    static bool hasModalPopup(QQuickWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QQuickWindow* m_window;
    Deps m_deps;
};
