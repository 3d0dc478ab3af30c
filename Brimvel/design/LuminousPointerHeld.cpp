#include "design/LuminousPointerHeld.h"

#include <QMouseEvent>
#include <QTouchEvent>

void LuminousPointerHeld::setWindow(QQuickWindow* window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    setHeld(false);
    emit windowChanged();
}

bool LuminousPointerHeld::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        setHeld(true);
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        // Up once no button is held any more; a move without a button tells of a release
        // the window never saw (the button let go over another window).
        setHeld(static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton);
        break;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::Hide:
    case QEvent::FocusOut:
        setHeld(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void LuminousPointerHeld::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    emit heldChanged();
}
