/*
 * Guards the list with a mutex and emits its signal only after releasing it, so a directly
 * connected slot can call all() without deadlocking.
 */
#include "platform/LostChanges.h"

LostChanges& LostChanges::shared()
{
    static LostChanges* const lost = new LostChanges;  // outlives every store and window
    return *lost;
}

QList<LostAtQuit> LostChanges::all() const
{
    const std::lock_guard guard(m_mutex);
    return m_lost;
}

void LostChanges::add(const LostAtQuit& lost)
{
    {
        const std::lock_guard guard(m_mutex);
        m_lost.append(lost);
    }
    emit changed();
}

void LostChanges::dismiss()
{
    {
        const std::lock_guard guard(m_mutex);
        // An empty list stays as it is, so no signal is sent.
        if (m_lost.isEmpty())
            return;
        m_lost.clear();
    }
    emit changed();
}
