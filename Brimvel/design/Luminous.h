#pragma once

#include "design/LuminousEnums.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The design context of an item: the room's colour family and the pause flag. An item
// that sets neither takes each from its nearest ancestor that sets it (through popups to
// the item that declares them, and from a window's content to the window); changes and
// re-parenting reach every item below at once.
//
//   RoomScaffold { Luminous.family: LuminousFamily.cleanup }   // set
//   color: LuminousStyle.end(Luminous.family)                   // read
//   Luminous.family: undefined                                  // back to the inherited value
class LuminousAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int family READ familyValue WRITE setFamilyValue RESET resetFamily NOTIFY familyChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused RESET resetPaused NOTIFY pausedChanged)

public:
    explicit LuminousAttached(QObject* attachee);
    ~LuminousAttached() override;

    LuminousFamily family() const { return m_family; }
    void setFamily(LuminousFamily family);
    // QML's view: the LuminousFamily singleton's values; out of range counts as smartCare.
    int familyValue() const { return int(m_family); }
    void setFamilyValue(int family);
    void resetFamily();

    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    void resetPaused();

    bool setsFamily() const { return m_ownFamily.has_value(); }
    bool setsPaused() const { return m_ownPaused.has_value(); }

    // The object the design context passes through above this one: a popup's item goes to
    // its popup, an item to its parent item, a window's content item to the window.
    static QObject* logicalParent(QObject* object);

signals:
    void familyChanged();
    void pausedChanged();

private:
    void resolve();
    void watchAncestors();
    static void resolveAll();

    QObject* m_attachee;
    std::optional<LuminousFamily> m_ownFamily;
    std::optional<bool> m_ownPaused;
    LuminousFamily m_family = LuminousFamily::smartCare;
    bool m_paused = false;
    QList<QMetaObject::Connection> m_watches;
};

class Luminous : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Luminous only carries attached properties")
    QML_ATTACHED(LuminousAttached)

public:
    static LuminousAttached* qmlAttachedProperties(QObject* object);
};
