/*
 * Picks the copy that stays by one path lookup, which the name and the freed bytes share, so both
 * speak of the same item; only keeper() has no fallback to the first item.
 */
#include "shared/DuplicateGroup.h"

#include <algorithm>

namespace {

const ClutterItem* findKeeper(const DuplicateGroup& group)
{
    const auto found = std::find_if(group.items.cbegin(), group.items.cend(),
                                    [&group](const ClutterItem& item) { return item.path == group.keeperID; });
    // The pointer leads into the group's own list, so it holds only while that list is unchanged.
    return found == group.items.cend() ? nullptr : &*found;
}

} // namespace

std::optional<ClutterItem> DuplicateGroup::keeper() const
{
    if (const ClutterItem* item = findKeeper(*this))
        return *item;
    return std::nullopt;
}

QString DuplicateGroup::name() const
{
    if (const ClutterItem* item = findKeeper(*this))
        return item->name;
    return items.isEmpty() ? QString() : items.constFirst().name;
}

quint64 DuplicateGroup::freeableBytes() const
{
    if (items.isEmpty())
        return 0;
    const ClutterItem* stays = findKeeper(*this);
    if (!stays)
        stays = &items.constFirst();
    quint64 total = 0;
    for (const ClutterItem& item : items) {
        // Compared by address, not path: with items of 100, 80 and 80 bytes and the second
        // staying, the sum is 180, even if another item repeats its path.
        if (&item != stays)
            total += item.bytes;
    }
    return total;
}
