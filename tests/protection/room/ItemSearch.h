#pragma once

#include <QQuickItem>
#include <QString>

// The first item named `name` at or below `item`, depth first; null when there is none.
inline QQuickItem* findIn(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findIn(child, name))
            return found;
    }
    return nullptr;
}
