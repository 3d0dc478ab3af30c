#pragma once

#include "platform/FileIdentity.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Sizes summed with every file counted once, however many names it has.
namespace AllocatedSize {

// The item's identity (file-system number, file number), read without following a
// symbolic link; absent when the item cannot be looked up.
std::optional<FileIdentity> fileID(const QString& path);

// The total of the sizes, each file counted once: the first of several pairs naming one
// file (hard links to it, or the same path listed again) counts with its size, the
// others are skipped. A pair whose item cannot be looked up is known by its path
// instead, so an unreadable path listed twice also counts once. Equal file numbers on
// different devices are different files. Long lists are looked up on several threads;
// the result does not depend on that.
quint64 uniqueBytes(const QList<std::pair<QString, quint64>>& pairs);

// An item with its size and the identity read for it once, so that what remains of a
// list after some of its items went is totalled again without looking anything up.
struct Sized {
    QString path;
    quint64 bytes = 0;
    std::optional<FileIdentity> identity;  // absent: the item could not be looked up

    bool operator==(const Sized&) const = default;
};

// Each pair with its identity (one lstat each): slow for long lists, off the main thread.
QList<Sized> identified(const QList<std::pair<QString, quint64>>& pairs);
// The total of uniqueBytes, over the identities read when the items were: it reads
// nothing from the disk.
quint64 uniqueBytes(const QList<Sized>& items);

} // namespace AllocatedSize
