#pragma once

#include "platform/SafeRemoval.h"
#include "shared/RemovalPart.h"

#include <QFileInfo>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <condition_variable>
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

// A removal step that holds every removal on the thread that asks for it until `open()`
// is called, then hands it on. While it is closed a removal cannot finish, so a test can
// look at a room or a run while it is certain to be busy removing (without the gate a
// small pile may be moved before the caller reaches its await).
class GatedRemover final : public SafeRemoving {
public:
    explicit GatedRemover(SafeRemoving& inner) : m_inner(inner) {}
    ~GatedRemover() override { open(); }

    void open()
    {
        {
            std::lock_guard guard(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

    Fallible<QString> moveToTrash(const RemovalTarget& target) override
    {
        wait();
        return m_inner.moveToTrash(target);
    }

    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget& target) override
    {
        wait();
        return m_inner.deleteForGood(target);
    }

private:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }

    SafeRemoving& m_inner;
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};
