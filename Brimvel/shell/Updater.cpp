/*
 * Sits between the application's update controls and the update component. The constructor copies
 * the stored preference, decides whether the component may run, subscribes to its can-check flag
 * and then starts it if allowed. Later reports pass through setCanCheck(), which signals real
 * changes, while user requests go straight to the component.
 */
#include "shell/Updater.h"

#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"

#include <QPointer>

namespace {

#ifdef NDEBUG
constexpr bool isDebugBuild = false;
#else
constexpr bool isDebugBuild = true;
#endif

QString trimmedOfSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

Updater::Updater(const QVariantMap& info, bool isUnderTest, bool isDebug, std::unique_ptr<UpdateComponent> component,
                 QObject* parent)
    : UpdaterControlling(parent), m_component(std::move(component))
{
    m_automaticallyChecksForUpdates = m_component->automaticallyChecksForUpdates();
    m_isActive = shouldStart(info, isUnderTest, isDebug);
    // The component may keep the handler, so the handler checks a guarded pointer instead of
    // relying on this object still existing.
    QPointer<Updater> self(this);
    m_component->observeCanCheck([self](std::optional<bool> reported) {
        if (!self)
            return;
        self->setCanCheck(reported.value_or(self->m_component->canCheckForUpdates()));
    });
    // Started after subscribing, so a change of the flag during start() is reported too.
    if (m_isActive)
        m_component->start();
}

Updater& Updater::shared()
{
    // Never deleted, so the reference stays valid until the process ends.
    static Updater* updater = new Updater(BundleInfo::main().values(), false, isDebugBuild,
                                          std::make_unique<LocalUpdateComponent>(UserDefaults::standard()));
    return *updater;
}

bool Updater::shouldStart(const QVariantMap& info, bool isUnderTest, bool isDebug)
{
    if (isUnderTest || isDebug)
        return false;
    const std::optional<QString> key = BundleInfo(info).string(publicKeyInfoKey);
    return key && !trimmedOfSpacesAndTabs(*key).isEmpty();
}

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    if (on != m_automaticallyChecksForUpdates) {
        m_automaticallyChecksForUpdates = on;
        emit automaticallyChecksForUpdatesChanged();
    }
    // Passes the member, not `on`: if a listener of the signal above set another value, that newer
    // one is stored.
    m_component->setAutomaticallyChecksForUpdates(m_automaticallyChecksForUpdates);
}

void Updater::checkForUpdates()
{
    m_component->checkForUpdates();
}

void Updater::setCanCheck(bool canCheck)
{
    if (canCheck == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = canCheck;
    emit canCheckForUpdatesChanged();
}
