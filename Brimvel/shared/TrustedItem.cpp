/*
 * Converts a trusted finding to and from JSON; both directions share the key constants, so
 * changing one makes items already stored unreadable.
 */
#include "shared/TrustedItem.h"

#include <QJsonValue>

namespace {

const QString idKey = QStringLiteral("id");
const QString contentHashKey = QStringLiteral("contentHash");
const QString displayNameKey = QStringLiteral("displayName");

} // namespace

QJsonObject toJson(const TrustedItem& item)
{
    return QJsonObject{{idKey, item.id}, {contentHashKey, item.contentHash}, {displayNameKey, item.displayName}};
}

template <>
std::optional<TrustedItem> fromJson<TrustedItem>(const QJsonObject& object)
{
    const QJsonValue id = object.value(idKey);
    const QJsonValue contentHash = object.value(contentHashKey);
    const QJsonValue displayName = object.value(displayNameKey);
    // A missing key gives an undefined value, refused like a wrong type; an empty text passes.
    if (!id.isString() || !contentHash.isString() || !displayName.isString())
        return std::nullopt;
    return TrustedItem{id.toString(), contentHash.toString(), displayName.toString()};
}
