/*
 * Keeps a shared registry of the attached objects that currently declare a backdrop role, and
 * works out which of two items is painted first. Setting a role enters or removes the object and
 * destruction removes it, so a copy of the registry lists the live declarations.
 */
#include "design/LuminousBackdrop.h"

#include <QQuickItem>
#include <QSet>

#include <algorithm>

namespace {

// Every attached object that declares a role; all of them live on the main thread.
QSet<LuminousBackdropAttached*>& registry()
{
    static QSet<LuminousBackdropAttached*> declared;
    return declared;
}

QList<const QQuickItem*> pathFromRoot(const QQuickItem* item)
{
    QList<const QQuickItem*> path;
    for (const QQuickItem* at = item; at; at = at->parentItem())
        path.append(at);
    std::reverse(path.begin(), path.end());
    return path;
}

} // namespace

LuminousBackdropAttached::LuminousBackdropAttached(QObject* attachee) : QObject(attachee), m_attachee(attachee) {}

LuminousBackdropAttached::~LuminousBackdropAttached()
{
    // Keeps a dangling pointer out of the registry; removing an object that was not in it does
    // nothing.
    registry().remove(this);
}

void LuminousBackdropAttached::setRole(int role)
{
    // A role outside the enum counts as None, so 7 is stored as 0 and takes the object out of the
    // registry.
    if (role < LuminousBackdrop::None || role > LuminousBackdrop::Overlay)
        role = LuminousBackdrop::None;
    if (role == m_role)
        return;
    m_role = role;
    if (m_role != LuminousBackdrop::None && item())
        registry().insert(this);
    else
        registry().remove(this);
    emit roleChanged();
}

QQuickItem* LuminousBackdropAttached::item() const
{
    return qobject_cast<QQuickItem*>(m_attachee);
}

QList<LuminousBackdropAttached*> LuminousBackdropAttached::all()
{
    // A copy, so a role may change while the caller walks the list.
    return {registry().begin(), registry().end()};
}

LuminousBackdropAttached* LuminousBackdrop::qmlAttachedProperties(QObject* object)
{
    return new LuminousBackdropAttached(object);
}

bool LuminousBackdrop::drawnBefore(const QQuickItem* a, const QQuickItem* b)
{
    if (!a || !b || a == b)
        return false;
    const QList<const QQuickItem*> pathA = pathFromRoot(a);
    const QList<const QQuickItem*> pathB = pathFromRoot(b);
    if (pathA.first() != pathB.first())
        return false;
    qsizetype depth = 0;
    while (depth < pathA.size() && depth < pathB.size() && pathA[depth] == pathB[depth])
        ++depth;
    // One contains the other: the container's own content and its children are not
    // ordered as a whole.
    if (depth == pathA.size() || depth == pathB.size())
        return false;
    // The roots are equal here, so depth is at least 1. For root/p/x and root/p/y it is 2: x and y
    // are compared, as children of p.
    const QQuickItem* branchA = pathA[depth];
    const QQuickItem* branchB = pathB[depth];
    if (branchA->z() != branchB->z())
        return branchA->z() < branchB->z();
    const QList<QQuickItem*> children = pathA[depth - 1]->childItems();
    return children.indexOf(const_cast<QQuickItem*>(branchA)) < children.indexOf(const_cast<QQuickItem*>(branchB));
}
