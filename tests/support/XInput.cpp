/*
 * Injects input over an X connection of its own. The constructor keeps m_display only when both
 * the display and XTEST are there, and each input method does nothing without it. Events are
 * queued in Xlib and then pushed out by XSync, which waits until the server has processed them.
 */
#include "XInput.h"

#include <QByteArray>
#include <QList>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

XInput::XInput()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_display, &event, &error, &major, &minor)) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

XInput::~XInput()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool XInput::chord(const QStringList& keyNames)
{
    if (!m_display)
        return false;
    QList<KeyCode> codes;
    for (const QString& name : keyNames) {
        const KeySym symbol = XStringToKeysym(name.toLatin1().constData());
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(m_display, symbol);
        // Every name is resolved before the first press, so an unknown one returns with no key
        // left down. Only the key is looked up: a capital letter does not add Shift.
        if (code == 0)
            return false;
        codes.append(code);
    }
    for (const KeyCode code : codes)
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    for (auto it = codes.crbegin(); it != codes.crend(); ++it)
        XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
    XSync(m_display, False);
    return true;
}

void XInput::move(QPoint screenPoint)
{
    if (!m_display)
        return;
    // Screen -1 means the one the pointer is on now.
    XTestFakeMotionEvent(m_display, -1, screenPoint.x(), screenPoint.y(), CurrentTime);
    XSync(m_display, False);
}

void XInput::click(QPoint screenPoint)
{
    if (!m_display)
        return;
    XTestFakeMotionEvent(m_display, -1, screenPoint.x(), screenPoint.y(), CurrentTime);
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XSync(m_display, False);
}
