#pragma once

#include <QPoint>
#include <QStringList>

// Key presses and clicks through the X server (its XTEST extension), as a keyboard and a
// mouse make them: the server hands them to the window that has the input focus, or lies
// under the pointer, and Qt reads them from its own connection like any other input.
// For tests that run on an X server of their own (tests/support/on-virtual-display.sh).
class XInput {
public:
    // Opens the display named by $DISPLAY; isOpen() is false without one or without XTEST.
    XInput();
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // Presses the keys in order and releases them in reverse, by X key names
    // ({"Control_L", "3"}); false when a name has no key on this keyboard. Returns once
    // the server has handed the events on.
    bool chord(const QStringList& keyNames);

    // Moves the pointer to a point of the screen and clicks the first button there.
    void click(QPoint screenPoint);
    // Moves the pointer to a point of the screen, as a mouse does; returns once the server
    // has handed the motion on.
    void move(QPoint screenPoint);

private:
    struct _XDisplay* m_display = nullptr;
};
