#pragma once

#include <QString>
#include <QStringList>

// The windows an X server shows, as the desktop sees them: for the tests that start a
// program on an X server of their own and look for its window there. The connection stays
// open while the instance lives: an X server resets when its last client leaves, and a
// program connecting meanwhile is turned away.
class XWindows {
public:
    // Connects to the X server at `display` (":N"); isOpen() is false when it cannot.
    explicit XWindows(const QString& display);
    ~XWindows();
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // The names (_NET_WM_NAME, else WM_NAME) of the windows the server shows: mapped, with
    // every window above them mapped too.
    QStringList shown() const;

    // The name of the window the keyboard types into (the input focus, or the named window
    // it lies in); empty when none has it.
    QString focused() const;

private:
    struct _XDisplay* m_display = nullptr;
};
