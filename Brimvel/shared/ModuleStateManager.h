#pragma once

#include "shared/BrimvelModule.h"

#include <QObject>
#include <QSet>

// The rooms whose scan or action is running; the classic sidebar marks them busy.
// Used on the main thread only.
class ModuleStateManager : public QObject {
    Q_OBJECT

public:
    explicit ModuleStateManager(QObject* parent = nullptr);

    static ModuleStateManager& shared();

    QSet<BrimvelModule> activeModules() const { return m_active; }
    // Replaces the whole set; observers hear of it only when the set differs.
    void setActiveModules(const QSet<BrimvelModule>& modules);
    // Insert or remove one room; observers hear of every call, changed or not.
    void setActive(BrimvelModule module);
    void setInactive(BrimvelModule module);

    Q_INVOKABLE bool isActive(const QString& moduleRawValue) const;

signals:
    void activeModulesChanged();

private:
    QSet<BrimvelModule> m_active;
};
