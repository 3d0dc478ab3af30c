#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// Whether a pointer is pressed in a window: a mouse button held down or a finger on the
// screen, from the press to its release, wherever in the window and whatever item takes
// it. It watches the window's own events before the window delivers them and takes none,
// so no item's grab or filter hides a press from it. A view holds back what would move
// its content under the pointer while `held` (a notice that appears above a list):
//
//   LuminousPointerHeld { id: press; window: root.Window.window }
//   Binding { …; when: !press.held; restoreMode: Binding.RestoreNone }
class LuminousPointerHeld : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool held READ held NOTIFY heldChanged)

public:
    using QObject::QObject;

    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);
    bool held() const { return m_held; }

signals:
    void windowChanged();
    void heldChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHeld(bool held);

    QPointer<QQuickWindow> m_window;
    bool m_held = false;
};
