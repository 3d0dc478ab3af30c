#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The accessibility settings the design system follows: light or dark appearance,
// reduce motion, increased contrast and reduce transparency. One process-wide object,
// read by QML as the singleton LuminousAccessibility and set by tests.
//
// On this system the desktop offers no such settings to Qt 6.4; they start from the
// environment (BRIMVEL_REDUCE_MOTION, BRIMVEL_INCREASE_CONTRAST, BRIMVEL_REDUCE_TRANSPARENCY
// set to 1; BRIMVEL_APPEARANCE set to "light" for the light appearance, dark otherwise).
class LuminousAccessibility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool darkMode READ darkMode WRITE setDarkMode NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
    Q_PROPERTY(bool increasedContrast READ increasedContrast WRITE setIncreasedContrast NOTIFY changed)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency WRITE setReduceTransparency NOTIFY changed)

public:
    static LuminousAccessibility& shared();
    static LuminousAccessibility* create(QQmlEngine*, QJSEngine*);

    bool darkMode() const { return m_darkMode; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool increasedContrast() const { return m_increasedContrast; }
    bool reduceTransparency() const { return m_reduceTransparency; }

    void setDarkMode(bool on);
    void setReduceMotion(bool on);
    void setIncreasedContrast(bool on);
    void setReduceTransparency(bool on);

    // Back to what the environment says (tests call it between cases).
    Q_INVOKABLE void reset();

signals:
    void changed();

private:
    // One process-wide object: QML and C++ see the same settings.
    explicit LuminousAccessibility(QObject* parent = nullptr);

    bool m_darkMode = true;
    bool m_reduceMotion = false;
    bool m_increasedContrast = false;
    bool m_reduceTransparency = false;
};
