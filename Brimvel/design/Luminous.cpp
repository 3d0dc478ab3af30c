/*
 * Passes a colour family and a pause flag down the object tree through QML attached properties.
 * Each attached object keeps its own optional values apart from the resolved ones that readers
 * see. A change of an own value, or of a watched item's parent, makes every registered object
 * resolve again by walking up its logical parents. Signals are sent only by objects whose resolved
 * value really changed.
 */
#include "design/Luminous.h"

#include <QQuickItem>
#include <QSet>
#include <QtQml/qqml.h>

namespace {

// Every live attached object; all of them live on the main thread.
QSet<LuminousAttached*>& registry()
{
    static QSet<LuminousAttached*> attached;
    return attached;
}

LuminousAttached* attachedTo(QObject* object)
{
    // Passing false looks the object up without creating it, so a walk up the tree adds no
    // attached objects.
    return qobject_cast<LuminousAttached*>(qmlAttachedPropertiesObject<Luminous>(object, false));
}

} // namespace

LuminousAttached::LuminousAttached(QObject* attachee) : QObject(attachee), m_attachee(attachee)
{
    registry().insert(this);
    watchAncestors();
    resolve();
}

LuminousAttached::~LuminousAttached()
{
    // Leaving the registry first keeps resolveAll() from reaching an object that is being
    // destroyed.
    registry().remove(this);
    for (const QMetaObject::Connection& watch : std::as_const(m_watches))
        disconnect(watch);
}

QObject* LuminousAttached::logicalParent(QObject* object)
{
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        QObject* owner = item->parent();
        // Checked before the visual parent, because a popup's item is shown under the window's
        // overlay, which would bypass the place where the popup was declared.
        if (owner && owner->inherits("QQuickPopup"))
            return owner;
        if (item->parentItem())
            return item->parentItem();
        return owner;
    }
    return object->parent();
}

void LuminousAttached::setFamily(LuminousFamily family)
{
    // An unset value differs from every family, so setting the one already inherited still pins it
    // against later changes above.
    if (m_ownFamily == family)
        return;
    m_ownFamily = family;
    resolveAll();
}

void LuminousAttached::setFamilyValue(int family)
{
    setFamily(luminousCase<LuminousFamily>(family));
}

void LuminousAttached::resetFamily()
{
    if (!m_ownFamily)
        return;
    m_ownFamily.reset();
    resolveAll();
}

void LuminousAttached::setPaused(bool paused)
{
    if (m_ownPaused == paused)
        return;
    m_ownPaused = paused;
    resolveAll();
}

void LuminousAttached::resetPaused()
{
    if (!m_ownPaused)
        return;
    m_ownPaused.reset();
    resolveAll();
}

void LuminousAttached::resolve()
{
    std::optional<LuminousFamily> family = m_ownFamily;
    std::optional<bool> paused = m_ownPaused;
    // Family and pause flag may come from different ancestors, so the walk goes on until both are
    // found. It reads only own values, never resolved ones, which is why resolveAll() can visit
    // the objects in any order.
    for (QObject* object = logicalParent(m_attachee); object && (!family || !paused); object = logicalParent(object)) {
        const LuminousAttached* above = attachedTo(object);
        if (!above)
            continue;
        if (!family && above->m_ownFamily)
            family = above->m_ownFamily;
        if (!paused && above->m_ownPaused)
            paused = above->m_ownPaused;
    }
    const LuminousFamily newFamily = family.value_or(LuminousFamily::smartCare);
    const bool newPaused = paused.value_or(false);
    const bool familyChanges = newFamily != m_family;
    const bool pausedChanges = newPaused != m_paused;
    // Both fields are stored before either signal, so a slot never sees a new family with an old
    // pause flag.
    m_family = newFamily;
    m_paused = newPaused;
    if (familyChanges)
        emit familyChanged();
    if (pausedChanges)
        emit pausedChanged();
}

// Watches the parent changes of the objects between this one and the nearest ancestor
// with its own attached object (which watches the stretch above it), so that moving any
// of them re-resolves everything below.
void LuminousAttached::watchAncestors()
{
    for (const QMetaObject::Connection& watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();
    const auto changed = [this] {
        // The move may have changed the chain of ancestors, so the watches are rebuilt before the
        // values are resolved.
        watchAncestors();
        resolveAll();
    };
    for (QObject* object = m_attachee; object; object = logicalParent(object)) {
        if (object != m_attachee && attachedTo(object))
            break;
        // Only items report parent changes; other objects on the way, such as a popup or window,
        // are walked through unwatched.
        if (auto* item = qobject_cast<QQuickItem*>(object))
            m_watches.append(connect(item, &QQuickItem::parentChanged, this, changed));
    }
}

void LuminousAttached::resolveAll()
{
    // Iterates over a copy, because a slot run by a signal may create an attached object and so
    // alter the set.
    const QList<LuminousAttached*> all(registry().begin(), registry().end());
    for (LuminousAttached* attached : all)
        attached->resolve();
}

LuminousAttached* Luminous::qmlAttachedProperties(QObject* object)
{
    // The constructor makes `object` the parent, which then deletes the attached object along with
    // itself.
    return new LuminousAttached(object);
}
