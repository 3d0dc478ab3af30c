#pragma once

#include "platform/MountTable.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>

// Follows the mount table by polling it. start() reports every mount point present then
// as mounted (a volume attached before the watching began is new to whoever watches), and
// from then on the mount points that came and went since the last look. Main thread.
class MountWatch : public QObject {
public:
    using Handler = std::function<void(const QString& mountPoint)>;

    struct Deps {
        std::function<QList<MountTable::Mount>()> read;  // empty: MountTable::read
        int intervalMs = 2000;
    };

    MountWatch(Handler mounted, Handler unmounted);
    MountWatch(Handler mounted, Handler unmounted, Deps deps);

    // Reports what is mounted now, then polls on the interval.
    void start();
    // One look at the table (the timer's work; tests call it).
    void poll();

private:
    Handler m_mounted;
    Handler m_unmounted;
    Deps m_deps;
    QSet<QString> m_known;
    QTimer m_timer;
};
