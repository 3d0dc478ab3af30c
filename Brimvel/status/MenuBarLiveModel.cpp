#include "status/MenuBarLiveModel.h"

#include "platform/BatteryReader.h"
#include "platform/PathRoots.h"
#include "platform/UserDefaults.h"
#include "shared/ActivityStore.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/ThreatWatchReading.h"
#include "status/ProtectionWatchBinding.h"

#include <QSysInfo>

namespace {

// The junk bytes of the last care check ("care.junkBytes").
std::optional<quint64> careCheckJunk(UserDefaults& defaults)
{
    const QVariant stored = defaults.object(QStringLiteral("care.junkBytes"));
    bool ok = false;
    const qint64 value = stored.toLongLong(&ok);
    if (!stored.isValid() || !ok || stored.typeId() == QMetaType::QString || stored.typeId() == QMetaType::Bool)
        return std::nullopt;
    return quint64(std::max<qint64>(0, value));
}

} // namespace

MenuBarLiveModel::MenuBarLiveModel(QObject* parent) : MenuBarLiveModel(Deps{}, parent) {}

MenuBarLiveModel::MenuBarLiveModel(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.analytics)
        m_deps.analytics = &Analytics::shared();
    if (!m_deps.activity)
        m_deps.activity = &ActivityStore::shared();
    if (!m_deps.settings)
        m_deps.settings = &AppSettings::shared();
    if (!m_deps.defaults)
        m_deps.defaults = &UserDefaults::standard();
    if (!m_deps.readPowerUser)
        m_deps.readPowerUser = AppSettings::readPowerUserDefault;

    MenuBarCore::Readers& readers = m_deps.readers;
    if (!readers.battery)
        readers.battery = [] { return BatteryReader::read(); };
    if (!readers.disk)
        readers.disk = [] { return DiskCapacity::read(PathRoots::current().system(u"/")); };
    if (!readers.computerName) {
        readers.computerName = [] {
            const QString name = QSysInfo::machineHostName();
            return name.isEmpty() ? tr("This Mac") : name;
        };
    }
    if (!readers.lastCare) {
        ActivityStore* activity = m_deps.activity;
        readers.lastCare = [activity] { return activity->lastCare(); };
    }
    if (!readers.reminderIntervalDays) {
        AppSettings* settings = m_deps.settings;
        readers.reminderIntervalDays = [settings] { return settings->careReminderDays(); };
    }
    if (!readers.protectionUnseen) {
        readers.protectionUnseen = [unseen = ProtectionWatchBinding::unseen(ThreatWatchReading::shared())] {
            return std::optional<bool>(unseen());
        };
    }
    if (!readers.protectionDangerous)
        readers.protectionDangerous = ProtectionWatchBinding::dangerousCount(ThreatWatchReading::shared());
    if (!m_deps.watchProtection)
        m_deps.watchProtection = ProtectionWatchBinding::watch(ThreatWatchReading::shared());
    if (!readers.junkBytes) {
        AppSettings* settings = m_deps.settings;
        UserDefaults* defaults = m_deps.defaults;
        readers.junkBytes = [settings, defaults]() -> std::optional<quint64> {
            if (const std::optional<quint64> checked = careCheckJunk(*defaults))
                return checked;
            // No home scan has recorded its junk yet: no junk figure.
            if (!defaults->contains(SettingsKey::lastScanJunkBytes))
                return std::nullopt;
            return settings->lastScanJunkBytes();
        };
    }

    m_monitor = std::make_unique<SystemMonitor>(m_deps.readings);
    m_core = std::make_unique<MenuBarCore>(m_monitor->readings(), m_deps.readers, *m_deps.analytics);
    m_state = m_core->state();
    m_core->onChange = [this] {
        const MenuBarState now = m_core->state();
        if (now == m_state)
            return;
        m_state = now;
        emit stateChanged();
    };

    connect(this, &MenuBarLiveModel::stateChanged, this, &MenuBarLiveModel::refreshSnapshot);
    connect(m_monitor.get(), &SystemMonitor::stateChanged, this, &MenuBarLiveModel::refreshSnapshot);
    connect(m_deps.activity, &ActivityStore::entriesChanged, this, &MenuBarLiveModel::refreshSnapshot);
    connect(m_deps.settings, &AppSettings::careReminderDaysChanged, this, &MenuBarLiveModel::refreshSnapshot);
    connect(m_deps.settings, &AppSettings::lastScanJunkBytesChanged, this, &MenuBarLiveModel::refreshSnapshot);
    if (m_deps.watchProtection)
        m_deps.watchProtection(this, [this] { refreshSnapshot(); });

    m_snapshot = m_core->snapshot();
    m_showsRunSmartCare = !m_deps.readPowerUser();
}

MenuBarLiveModel::~MenuBarLiveModel()
{
    if (m_core)
        m_core->onChange = nullptr;
}

void MenuBarLiveModel::refreshSnapshot()
{
    MenuBarSnapshot next = m_core->snapshot();
    const bool showsRun = !m_deps.readPowerUser();
    const bool pollingNow = polling();
    if (next == m_snapshot && showsRun == m_showsRunSmartCare && pollingNow == m_wasPolling)
        return;
    m_snapshot = std::move(next);
    m_showsRunSmartCare = showsRun;
    m_wasPolling = pollingNow;
    emit snapshotChanged();
}

void MenuBarLiveModel::setOpen(bool open)
{
    m_core->setOpen(open);
    refreshSnapshot();
}

void MenuBarLiveModel::stopPolling()
{
    m_monitor->readings().stopPolling();
    refreshSnapshot();
}

QString MenuBarLiveModel::healthText() const
{
    QString grade = m_snapshot.historyRead ? tr("Unknown") : tr("Not read yet");
    if (m_snapshot.health) {
        switch (*m_snapshot.health) {
        case HealthGrade::good: grade = tr("Good"); break;
        case HealthGrade::fair: grade = tr("Fair"); break;
        case HealthGrade::poor: grade = tr("Poor"); break;
        }
    }
    return tr("Mac health: %1").arg(grade);
}

QString MenuBarLiveModel::buttonTitle(const std::optional<Recommendation::Action>& action, bool showsRunSmartCare)
{
    if (!action)
        return {};
    if (action->kind == Recommendation::Action::Kind::runSmartCare)
        return showsRunSmartCare ? tr("Run Smart Care") : QString();
    if (action->module == BrimvelModule::home)
        return tr("Free Up");
    if (action->module == BrimvelModule::protection)
        return tr("Review Findings");
    return tr("Open %1").arg(BrimvelModules::consumerLabel(action->module));
}

QString MenuBarLiveModel::recommendationButton() const
{
    return buttonTitle(m_snapshot.recommendation.action, m_showsRunSmartCare);
}

QString MenuBarLiveModel::recommendationAction() const
{
    const std::optional<Recommendation::Action>& action = m_snapshot.recommendation.action;
    if (!action)
        return {};
    return action->kind == Recommendation::Action::Kind::open ? QStringLiteral("open") : QStringLiteral("runSmartCare");
}

QString MenuBarLiveModel::recommendationRoom() const
{
    const std::optional<Recommendation::Action>& action = m_snapshot.recommendation.action;
    if (!action || action->kind != Recommendation::Action::Kind::open)
        return {};
    return BrimvelModules::rawValue(action->module);
}

QVariantList MenuBarLiveModel::tileMaps(const QList<MenuBarTile>& tiles)
{
    static const char* const kinds[] = {"disk", "memory", "battery", "cpu", "network", "protection"};
    QVariantList list;
    for (const MenuBarTile& tile : tiles) {
        QString action;
        QString room;
        if (tile.destination) {
            switch (tile.destination->kind) {
            case MenuBarAction::Kind::open:
                action = QStringLiteral("open");
                room = BrimvelModules::rawValue(tile.destination->module);
                break;
            case MenuBarAction::Kind::openBrimvel: action = QStringLiteral("openBrimvel"); break;
            case MenuBarAction::Kind::runSmartCare: action = QStringLiteral("runSmartCare"); break;
            }
        }
        list.append(QVariantMap{
            {QStringLiteral("kind"), QString::fromLatin1(kinds[int(tile.kind)])},
            {QStringLiteral("title"), tile.title},
            {QStringLiteral("value"), tile.value},
            {QStringLiteral("icon"), int(tile.icon)},
            {QStringLiteral("tone"), tile.tone ? int(*tile.tone) : -1},
            {QStringLiteral("actionTitle"), tile.actionTitle.value_or(QString())},
            {QStringLiteral("action"), action},
            {QStringLiteral("room"), room},
            {QStringLiteral("accessibilityLabel"), tile.accessibilityLabel()},
            {QStringLiteral("actionAccessibilityLabel"), tile.actionAccessibilityLabel()},
        });
    }
    return list;
}

QVariantList MenuBarLiveModel::tiles() const
{
    return tileMaps(MenuBarTile::tiles(m_snapshot));
}
