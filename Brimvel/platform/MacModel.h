#pragma once

#include <QString>

#include <optional>

// The machine's hardware model identifier, as the support link carries it. On macOS it
// is the "hw.model" system control ("MacBookPro18,3"); on this machine it is the
// firmware's product name (/sys/class/dmi/id/product_name).
namespace MacModel {

// The identifier, or absent when it cannot be read or is empty.
std::optional<QString> hwModel();

// The identifier as read from a product-name file: the text up to the first NUL,
// without surrounding white space; absent when unreadable or empty.
std::optional<QString> hwModel(const QString& productNameFile);

} // namespace MacModel
