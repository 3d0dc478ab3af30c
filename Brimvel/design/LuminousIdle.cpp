#include "design/LuminousIdle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>

LuminousIdle::LuminousIdle(QObject* parent) : QObject(parent)
{
    m_quiet.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, &LuminousIdle::checkQuiet);
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
    noteInput();
}

LuminousIdle& LuminousIdle::shared()
{
    static LuminousIdle instance;
    return instance;
}

LuminousIdle* LuminousIdle::create(QQmlEngine*, QJSEngine*)
{
    LuminousIdle* instance = &shared();
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

void LuminousIdle::setRestAfter(int milliseconds)
{
    m_restAfter = milliseconds;
    m_quiet.stop();
    noteInput();
}

void LuminousIdle::noteInput()
{
    m_sinceInput.start();
    setResting(false);
    // One timer for the whole quiet period: input in between only moves the start, and
    // the timer, when it fires, waits out what is left.
    if (m_restAfter > 0 && !m_quiet.isActive())
        m_quiet.start(m_restAfter);
    else if (m_restAfter <= 0)
        m_quiet.stop();
}

void LuminousIdle::checkQuiet()
{
    if (m_restAfter <= 0)
        return;
    const qint64 left = m_restAfter - m_sinceInput.elapsed();
    if (left > 0)
        m_quiet.start(int(left));
    else
        setResting(true);
}

void LuminousIdle::setResting(bool resting)
{
    if (m_resting == resting)
        return;
    m_resting = resting;
    emit restingChanged();
}

bool LuminousIdle::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletMove:
    case QEvent::Enter:
    case QEvent::WindowActivate:
        // Only what reaches a window counts; the same input is delivered again to items.
        if (watched->isWindowType())
            noteInput();
        break;
    default:
        break;
    }
    return false;
}
