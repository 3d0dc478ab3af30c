#include "design/LuminousAccessibility.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>

#include <utility>

namespace {

bool environmentFlag(const char* name)
{
    return qEnvironmentVariableIntValue(name) == 1;
}

bool environmentDarkMode()
{
    const QString appearance = qEnvironmentVariable("BRIMVEL_APPEARANCE").toLower();
    if (appearance == u"light")
        return false;
    if (appearance == u"dark")
        return true;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return true;
}

} // namespace

LuminousAccessibility::LuminousAccessibility(QObject* parent) : QObject(parent)
{
    reset();
}

LuminousAccessibility& LuminousAccessibility::shared()
{
    static LuminousAccessibility instance;
    return instance;
}

LuminousAccessibility* LuminousAccessibility::create(QQmlEngine*, QJSEngine*)
{
    LuminousAccessibility* instance = &shared();
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

void LuminousAccessibility::reset()
{
    m_darkMode = environmentDarkMode();
    m_reduceMotion = environmentFlag("BRIMVEL_REDUCE_MOTION");
    m_increasedContrast = environmentFlag("BRIMVEL_INCREASE_CONTRAST");
    m_reduceTransparency = environmentFlag("BRIMVEL_REDUCE_TRANSPARENCY");
    emit changed();
}

void LuminousAccessibility::setDarkMode(bool on)
{
    if (std::exchange(m_darkMode, on) != on)
        emit changed();
}

void LuminousAccessibility::setReduceMotion(bool on)
{
    if (std::exchange(m_reduceMotion, on) != on)
        emit changed();
}

void LuminousAccessibility::setIncreasedContrast(bool on)
{
    if (std::exchange(m_increasedContrast, on) != on)
        emit changed();
}

void LuminousAccessibility::setReduceTransparency(bool on)
{
    if (std::exchange(m_reduceTransparency, on) != on)
        emit changed();
}
