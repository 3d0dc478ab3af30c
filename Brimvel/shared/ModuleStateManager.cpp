/*
 * Keeps the set of busy rooms and signals after each update, so a slot that reads the set back
 * sees the new state.
 */
#include "shared/ModuleStateManager.h"

ModuleStateManager::ModuleStateManager(QObject* parent) : QObject(parent) {}

ModuleStateManager& ModuleStateManager::shared()
{
    // Made on the first call and never deleted, so no destructor runs for it at exit.
    static ModuleStateManager* manager = new ModuleStateManager;
    return *manager;
}

void ModuleStateManager::setActiveModules(const QSet<BrimvelModule>& modules)
{
    if (modules == m_active)
        return;
    m_active = modules;
    emit activeModulesChanged();
}

void ModuleStateManager::setActive(BrimvelModule module)
{
    m_active.insert(module);
    emit activeModulesChanged();
}

void ModuleStateManager::setInactive(BrimvelModule module)
{
    m_active.remove(module);
    emit activeModulesChanged();
}

bool ModuleStateManager::isActive(const QString& moduleRawValue) const
{
    // A raw value that names no module counts as inactive.
    const auto module = BrimvelModules::fromRawValue(moduleRawValue);
    return module && m_active.contains(*module);
}
