#pragma once

#include "shared/ProtectedPathMatching.h"
#include "shared/RemovedItems.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The protected paths as a room tests its listed items against them: what lies at an entry
// or inside it, and every folder that holds an entry (taking it whole would take the entry
// with it), links resolved on both sides (ProtectedPathMatching::keptMatcher), so an entry
// named through a link to a folder keeps what lies in that folder. Exactly what the rooms'
// removals leave in place for protection, which test with the same matcher. Built once per
// change; each folder is resolved once for the cover's life, so a room goes through a list
// of any length at about one look at the disk a row.
class ProtectedCover {
public:
    ProtectedCover() = default;
    explicit ProtectedCover(const QStringList& paths);

    // The protected paths, as given.
    const QStringList& paths() const { return m_paths; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // What the protected paths are to the path (links resolved): its cover, what it holds
    // (an entry lies inside the folder at the path), or nothing.
    ProtectedPathMatching::Reach reach(const QString& path) const
    {
        return isEmpty() ? ProtectedPathMatching::Reach::none : m_reach(path);
    }
    // The path is an entry, or lies inside one.
    bool covers(const QString& path) const { return reach(path) == ProtectedPathMatching::Reach::covered; }
    // No removal takes the item at the path: it is protected, or holds what is.
    bool keeps(const QString& path) const { return reach(path) != ProtectedPathMatching::Reach::none; }

    // Drops, in one pass, every entry of the list that the protected paths keep; true
    // when any went.
    template <typename T, typename PathOf>
    bool dropKept(QList<T>& list, PathOf pathOf) const
    {
        if (isEmpty())
            return false;
        return list.removeIf([&](const T& entry) { return keeps(pathOf(entry)); }) > 0;
    }

private:
    QStringList m_paths;
    RemovedItems m_entries;
    std::function<ProtectedPathMatching::Reach(const QString&)> m_reach;
};
Q_DECLARE_METATYPE(ProtectedCover)

// The process's notice that the protected paths changed: the settings file was read at
// last (it could not be when the rooms scanned, and they scanned without the user's
// protected items), the user changed them in Settings, or another copy of the program did
// and a removal read them again. Every room that lists removable items hears it and drops
// what the protected paths now keep from its lists and totals, so nothing protected stays
// offered or counted; a scan that runs leaves it out of what it brings. Main thread only:
// `tell` reaches every listener before it returns.
class ProtectedPathsNotice : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The application's notice, told by AppSettings::shared() whenever its protected paths
    // change; rooms take it unless given their own (tests).
    static ProtectedPathsNotice& shared();

    // Tells every listener of the protected paths now.
    void tell(const QStringList& paths);

signals:
    void protectedPathsChanged(const ProtectedCover& cover);
};
