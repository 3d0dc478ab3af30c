#pragma once

#include "platform/Fallible.h"

#include <QString>

#include <optional>

// Moving one item to the user's Trash: the single way the rooms remove anything.
//
// The result is the item's new location in the Trash (absent when the system reports
// none), or the system's error, with the item left where it was. Nothing is measured,
// logged or checked against the protected paths here; that is the callers' business.
using TrashResult = Fallible<std::optional<QString>>;

namespace FileTrasher {

// Moves the item at the path, taken unchanged: no "~" expansion, no resolution of
// symbolic links (a link is moved itself), no check beforehand that the item exists.
// On macOS this is the system Trash; here it is the freedesktop.org Trash of the
// user's data folder (see FreedesktopTrash).
TrashResult moveToTrash(const QString& path);

} // namespace FileTrasher

// The move-to-Trash service, so that cores can be run against a fake.
class Trashing {
public:
    virtual ~Trashing() = default;
    // Exactly the contract of FileTrasher::moveToTrash.
    virtual TrashResult moveToTrash(const QString& path) = 0;
};

// The production Trashing: FileTrasher::moveToTrash.
class SystemTrasher final : public Trashing {
public:
    // One for the whole program; it holds no state and lasts until the program ends.
    static SystemTrasher& shared();
    TrashResult moveToTrash(const QString& path) override;
};
