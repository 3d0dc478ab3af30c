#pragma once

#include "platform/WorkPool.h"
#include "shared/ProtectedPathMatching.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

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

    // The cover of `paths`, made on a free thread of the pool while `work` runs on this one
    // (after it when no thread is free): a scan has it ready when its walk ends.
    template <typename Work>
    static ProtectedCover madeDuring(const QStringList& paths, Work&& work)
    {
        std::optional<ProtectedCover> cover;
        {
            WorkPool::Helpers helper;
            helper.tryStart([&cover, &paths] { cover.emplace(paths); });
            std::forward<Work>(work)();
        }
        return cover ? std::move(*cover) : ProtectedCover(paths);
    }

    // The protected paths, as given.
    const QStringList& paths() const { return m_paths; }
    bool isEmpty() const { return m_empty; }

    // What the protected paths are to the path (links resolved): its cover, what it holds
    // (an entry lies inside the folder at the path), or nothing.
    ProtectedPathMatching::Reach reach(const QString& path) const
    {
        return isEmpty() ? ProtectedPathMatching::Reach::none : m_reach(path);
    }
    // The reach of what a walk of `folder` met at `names` below it, only the folder
    // resolved (ProtectedPathMatching::ReachMatcher::below).
    ProtectedPathMatching::Reach reachBelow(const QString& folder, QStringView names) const
    {
        return isEmpty() ? ProtectedPathMatching::Reach::none : m_reach.below(folder, names);
    }
    // reachBelow for many paths below one folder, the folder resolved once: `resolved` is
    // resolvedFolder(folder), `names` not empty.
    QString resolvedFolder(const QString& folder) const { return isEmpty() ? QString() : m_reach.resolvedFolder(folder); }
    ProtectedPathMatching::Reach reachIn(const QString& resolved, QStringView names) const
    {
        return isEmpty() ? ProtectedPathMatching::Reach::none : m_reach.in(resolved, names);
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
    bool m_empty = true;  // no entry is an absolute path other than "/"
    ProtectedPathMatching::ReachMatcher m_reach;
};
Q_DECLARE_METATYPE(ProtectedCover)
