#pragma once

#include "platform/FileTrasher.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <mutex>

// A Trashing that moves items to the real (test) Trash, except the paths it is told to
// refuse, which fail with "Permission denied" and stay where they are. Records every call.
class FakeTrasher final : public Trashing {
public:
    QSet<QString> refused;

    TrashResult moveToTrash(const QString& path) override
    {
        {
            std::lock_guard guard(m_mutex);
            m_calls.append(path);
        }
        if (refused.contains(path))
            return Failure::fromErrno(EACCES);
        return FileTrasher::moveToTrash(path);
    }

    QStringList calls() const
    {
        std::lock_guard guard(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_calls;
};
