#pragma once

#include <QString>

// Whether the current user may take an item out of its folder (to move it to the
// Trash): the folder must be writable and searchable by the user, and when the folder
// has the sticky bit (as /tmp has), the user must own the item or the folder, or be the
// superuser. A missing item cannot be moved. Links are not followed.
namespace ItemAccess {

bool canMoveToTrash(const QString& path);

} // namespace ItemAccess
