#pragma once

#include "shared/FileNode.h"

#include <QString>

// The child of a measured folder with that name; none where the folder is not listed or
// holds no such child.
inline FileNodePtr childNamed(const FileNodePtr& folder, const QString& name)
{
    if (!folder || !folder->children())
        return {};
    for (const FileNodePtr& child : *folder->children()) {
        if (child->name() == name)
            return child;
    }
    return {};
}
