#include "platform/MountWatch.h"

#include <utility>

MountWatch::MountWatch(Handler mounted, Handler unmounted) : MountWatch(std::move(mounted), std::move(unmounted), Deps{})
{
}

MountWatch::MountWatch(Handler mounted, Handler unmounted, Deps deps)
    : m_mounted(std::move(mounted)), m_unmounted(std::move(unmounted)), m_deps(std::move(deps))
{
    if (!m_deps.read)
        m_deps.read = [] { return MountTable::read(); };
    connect(&m_timer, &QTimer::timeout, this, &MountWatch::poll);
}

void MountWatch::start()
{
    m_known.clear();
    poll();
    m_timer.start(m_deps.intervalMs);
}

void MountWatch::poll()
{
    QList<QString> now;
    QSet<QString> present;
    for (const MountTable::Mount& mount : m_deps.read()) {
        if (!present.contains(mount.mountPoint)) {
            present.insert(mount.mountPoint);
            now.append(mount.mountPoint);
        }
    }
    const QSet<QString> before = std::exchange(m_known, present);
    // In table order, so volumes are reported as the system lists them.
    for (const QString& point : std::as_const(now)) {
        if (!before.contains(point))
            m_mounted(point);
    }
    for (const QString& point : before) {
        if (!present.contains(point))
            m_unmounted(point);
    }
}
