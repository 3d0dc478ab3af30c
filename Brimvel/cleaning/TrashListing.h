#pragma once

#include <QString>

// What a junk scan could not read or count of the Trash. Where the Trash's own listing
// failed, what it holds is not known, and the rooms say so rather than leave it out; where
// the Trash is offered whole, the entries it lists that no part takes (hidden ones, empty
// ones, folders whose listing failed) stay in the Trash when it is deleted, and the
// confirmation says so.
struct TrashListing {
    QString error;       // why its own listing failed, in the system's words; "" when it was read
    int leftOut = 0;     // entries directly in it that no part of it takes
    int unreadable = 0;  // of them, the folders whose listing failed

    bool operator==(const TrashListing&) const = default;
};
