#pragma once

#include <QJsonObject>

#include <optional>

// Records that are stored as JSON give a free `QJsonObject toJson(const T&)` and a
// specialisation of this template; a missing required key or a value of the wrong
// type gives nothing, so a store can tell a damaged entry from a good one.
//
//     const std::optional<SignatureMatch> match = fromJson<SignatureMatch>(object);
template <typename T>
std::optional<T> fromJson(const QJsonObject& object);
