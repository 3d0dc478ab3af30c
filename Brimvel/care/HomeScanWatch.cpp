/*
 * Keeps one shared list of weak pointers to home cores: adding drops dead entries and ignores null
 * or duplicates, and the search returns the first core scanning.
 */
#include "care/HomeScanWatch.h"

#include "cleaning/CleanCore.h"

HomeScanWatch& HomeScanWatch::shared()
{
    static HomeScanWatch watch;
    return watch;
}

void HomeScanWatch::add(CleanCore* core)
{
    m_cores.removeIf([](const QPointer<CleanCore>& listed) { return listed.isNull(); });
    if (core && !m_cores.contains(core))
        m_cores.append(core);
}

CleanCore* HomeScanWatch::scanning() const
{
    for (const QPointer<CleanCore>& core : m_cores) {
        if (core && core->state().isScanning)
            return core.data();
    }
    return nullptr;
}
