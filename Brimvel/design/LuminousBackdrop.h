#pragma once

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// What the blur of glass surfaces shows: the items that lie behind a surface and are
// frosted by it. A room's backdrop scene is a base (opaque, filling its rectangle: a
// surface blurs only where a base lies behind it); a glass fill is an overlay, drawn over
// a base and frosted along with it by the glass in front of it.
//
//   LuminousScene { LuminousBackdrop.role: LuminousBackdrop.Base }
class LuminousBackdropAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int role READ role WRITE setRole NOTIFY roleChanged)

public:
    explicit LuminousBackdropAttached(QObject* attachee);
    ~LuminousBackdropAttached() override;

    int role() const { return m_role; }
    void setRole(int role);
    QQuickItem* item() const;

    // The items of every window that declare a role, in no particular order.
    static QList<LuminousBackdropAttached*> all();

    // Said by a backdrop whenever what it draws changes (a new frame of its motion), so
    // that the glass in front takes it again: the glass does not follow its backdrop's
    // every change by itself, which would cost a second frame for each one.
    Q_INVOKABLE void markChanged() { emit contentChanged(); }

signals:
    void roleChanged();
    void contentChanged();

private:
    QObject* m_attachee;
    int m_role = 0;
};

class LuminousBackdrop : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("LuminousBackdrop only carries attached properties")
    QML_ATTACHED(LuminousBackdropAttached)

public:
    enum Role { None, Base, Overlay };
    Q_ENUM(Role)

    static LuminousBackdropAttached* qmlAttachedProperties(QObject* object);

    // Whether `a` is drawn before `b` in their window: neither contains the other, and at
    // their nearest common ancestor a's branch comes first (a lower z, or the same z and
    // an earlier child). Items of different windows or trees are never ordered.
    static bool drawnBefore(const QQuickItem* a, const QQuickItem* b);
};
