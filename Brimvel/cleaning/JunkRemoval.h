#pragma once

#include <QString>

#include <optional>

class Trashing;

// How one junk item leaves its place, the same for every room that removes junk: an
// item outside the Trash is moved to the Trash; what already lies in the Trash is
// deleted for good (its info file with it), and the Trash's own folder is emptied.
// Blocks its thread.
namespace JunkRemoval {

struct Result {
    enum class Kind { moved, deleted, failed };

    Kind kind = Kind::failed;
    std::optional<QString> trashedAt;  // moved: where it lies now, when the system said
    quint64 partlyFreed = 0;           // failed emptying of the Trash: what it deleted all the same
    QString error;                     // failed: the system's words

    bool succeeded() const { return kind != Kind::failed; }
};

// `trashFiles` is the user's Trash folder ("files"), without trailing slashes.
Result remove(const QString& path, Trashing& trasher, const QString& trashFiles);

} // namespace JunkRemoval
