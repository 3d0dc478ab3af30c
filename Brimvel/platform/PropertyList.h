#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

// Property lists in their XML and binary forms, read into Qt values:
//   dictionary -> QVariantMap       array  -> QVariantList
//   string     -> QString           boolean -> bool (never an integer)
//   integer    -> qint64            real   -> double
//   date       -> QDateTime (UTC)   data   -> QByteArray
//   UID        -> quint64
// A property-list Boolean stays a Boolean (QMetaType::Bool), so callers can tell
// <true/> from <integer>1</integer>. Old-style (OpenStep) and JSON forms are not read.
namespace PropertyList {

// The deepest nesting of arrays and dictionaries that is read; anything deeper is
// treated as not a property list.
inline constexpr int maxDepth = 128;

// The most objects a property list may hold, counting an object once for every place
// it is referenced from (the library copies shared references as it reads); a list
// that stands for more is treated as not a property list, however small its bytes.
inline constexpr quint64 maxObjects = 250'000;

// The value held by `data`, or absent when it is not a property list in XML or
// binary form (or is nested deeper than maxDepth, or holds more than maxObjects). Never throws; safe on any bytes.
std::optional<QVariant> parse(const QByteArray& data);

} // namespace PropertyList
