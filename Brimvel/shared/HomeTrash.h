#pragma once

#include "shared/TrashSplit.h"

#include <QSet>
#include <QString>
#include <QUuid>

// What a removal of the home core will take, waiting for the user's confirmation: the
// whole safe pile, or the chosen candidates of the review pile.
struct HomeTrashIntent {
    enum class Kind { safe, review };

    Kind kind = Kind::safe;
    QSet<QUuid> ids;  // review only: the chosen candidates

    static HomeTrashIntent safe() { return {}; }
    static HomeTrashIntent review(QSet<QUuid> ids) { return {Kind::review, std::move(ids)}; }

    bool operator==(const HomeTrashIntent&) const = default;
};

// The result of a removal of the home core: the bytes freed, or, when nothing at all
// could be moved, or what it moved to delete for good could not be deleted, a sentence
// saying why.
struct HomeTrashOutcome {
    enum class Kind { freed, failed };

    Kind kind = Kind::freed;
    // What it freed as asked: moved to the Trash, or deleted for good; never what it meant
    // to delete and left in the Trash.
    quint64 freedBytes = 0;
    QString message;  // failed only
    // What was deleted for good and what lies in the Trash, as the result sentence says
    // (a failure only where it moved items it could not delete).
    TrashSplit trash;
    // The items it left where they were, refused (the Trash's entries it could not delete
    // among them, trash.failedDeletes): with trash.notEmptied, what of the removal asked it
    // could not do (RemovalText::fellShort).
    int failedItems = 0;

    static HomeTrashOutcome freed(quint64 bytes, TrashSplit trash = {}, int failedItems = 0)
    {
        return {Kind::freed, bytes, {}, trash, failedItems};
    }
    static HomeTrashOutcome failed(QString message, TrashSplit trash = {})
    {
        return {Kind::failed, 0, std::move(message), trash, 0};
    }

    bool operator==(const HomeTrashOutcome&) const = default;
};
