/*
 * Reveals one item by handing its path to FileManager::revealItems() as a one-element list.
 */
#include "platform/FileReveal.h"

#include "platform/FileManager.h"

namespace FileReveal {

void reveal(const QString& path)
{
    FileManager::revealItems({path});
}

} // namespace FileReveal
