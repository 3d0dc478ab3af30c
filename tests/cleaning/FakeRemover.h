#pragma once

#include "platform/SafeRemoval.h"
#include "shared/RemovalPart.h"

#include <QFileInfo>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <mutex>

// A SafeRemoving over the real removal step and the real (test) Trash, except for the
// items it is told to refuse (by their shown path), which fail with "Permission denied"
// and stay where they are. Records every call: moves and deletes by shown path.
class FakeRemover final : public SafeRemoving {
public:
    QSet<QString> refused;

    Fallible<QString> moveToTrash(const RemovalTarget& target) override
    {
        record(m_moves, target);
        if (refused.contains(target.displayPath()))
            return Failure::fromErrno(EACCES);
        return SafeRemoval::moveToTrash(target);
    }

    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget& target) override
    {
        record(m_deletes, target);
        if (refused.contains(target.displayPath()))
            return Failure::fromErrno(EACCES);
        return SafeRemoval::deleteForGood(target);
    }

    QStringList calls() const
    {
        std::lock_guard guard(m_mutex);
        return m_moves;
    }
    QStringList deletes() const
    {
        std::lock_guard guard(m_mutex);
        return m_deletes;
    }

private:
    void record(QStringList& list, const RemovalTarget& target)
    {
        std::lock_guard guard(m_mutex);
        list.append(target.displayPath());
    }

    mutable std::mutex m_mutex;
    QStringList m_moves;
    QStringList m_deletes;
};

// The item at the path as a scan records it: below its parent folder, with the identity
// it has now (a missing item gets a zero identity, which matches nothing).
inline RemovalTarget scannedTarget(const QString& path)
{
    const QFileInfo info(path);
    return RemovalTarget::under(info.path(), QFile::encodeName(info.fileName()),
                                FileIdentity::of(path).value_or(FileIdentity{}));
}

inline RemovalParts scannedParts(const QString& path, quint64 size)
{
    return {RemovalPart{scannedTarget(path), size}};
}
