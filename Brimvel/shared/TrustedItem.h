#pragma once

#include "shared/JsonCoding.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One finding the user trusted. It stays trusted only while the finding's id and
// content hash both equal these. Stored as JSON by the trust store.
struct TrustedItem {
    QString id;           // the finding's id
    QString contentHash;  // the finding's content hash when it was trusted
    QString displayName;  // the name shown in the trusted list

    bool operator==(const TrustedItem&) const = default;
};

QJsonObject toJson(const TrustedItem& item);
// Needs "id", "contentHash" and "displayName", all texts; other keys are ignored.
template <>
std::optional<TrustedItem> fromJson<TrustedItem>(const QJsonObject& object);
