#pragma once

#include <QRect>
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

    // Gives the keyboard to the shown window named `name`, as a desktop does when the user
    // clicks it; false when no window of that name shows.
    bool focus(const QString& name) const;
    // Whether the keyboard is with the shown window named `name` (or a window within it):
    // the keys typed now go to it.
    bool hasFocus(const QString& name) const;
    // Where the shown window named `name` lies on the screen (its inside, without a frame);
    // an empty rectangle when no window of that name shows.
    QRect geometry(const QString& name) const;
    // Asks the shown window named `name` to close (WM_DELETE_WINDOW), as a desktop's close
    // button does; false when no window of that name shows. A program holds such a request
    // in line with the keys typed before it: a window that a modal dialog opened by those
    // keys blocks ignores it.
    bool askToClose(const QString& name) const;

private:
    // The shown window of that name; 0 when none shows.
    unsigned long windowNamed(const QString& name) const;

    struct _XDisplay* m_display = nullptr;
};
