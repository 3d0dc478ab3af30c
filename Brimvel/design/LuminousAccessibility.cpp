/*
 * Keeps four display settings in one process-wide object that C++ and QML share. They start from
 * environment variables when the object is first used and can be overridden afterwards until the
 * next reset. One signal serves all four, so a listener has to read again whichever settings it
 * depends on.
 */
#include "design/LuminousAccessibility.h"

#include <QJSEngine>

#include <utility>

namespace {

bool environmentFlag(const char* name)
{
    // Unset or non-numeric variables read as 0, so words such as "true" do not switch a flag on.
    return qEnvironmentVariableIntValue(name) == 1;
}

// Every surface of the program is drawn on its dark backdrop, so the appearance is dark
// unless asked otherwise; the desktop's palette says nothing about that backdrop.
bool environmentDarkMode()
{
    return qEnvironmentVariable("BRIMVEL_APPEARANCE").compare(u"light", Qt::CaseInsensitive) != 0;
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
    // Without this the QML engine could try to delete an object that has static storage.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

void LuminousAccessibility::reset()
{
    m_darkMode = environmentDarkMode();
    m_reduceMotion = environmentFlag("BRIMVEL_REDUCE_MOTION");
    m_increasedContrast = environmentFlag("BRIMVEL_INCREASE_CONTRAST");
    m_reduceTransparency = environmentFlag("BRIMVEL_REDUCE_TRANSPARENCY");
    // Sent once after all four are stored, even when none of them changed.
    emit changed();
}

void LuminousAccessibility::setDarkMode(bool on)
{
    // The exchange stores the new value and returns the old one, so listeners already see the new
    // setting and repeated values stay silent.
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
