/*
 * Connects the background signature watcher to the user's notifications. The first start builds
 * the watcher from the app's paths, settings and stores and gives it two callbacks: one reads the
 * trusted items, the other turns a batch of new findings into a single notification. Later stops
 * and starts reuse that watcher, which is destroyed when the application is about to quit.
 */
#include "protection/signatures/SignatureThreatWatch.h"

#include "platform/PathRoots.h"
#include "protection/signatures/KnownFindingsStore.h"
#include "protection/signatures/SignatureWatch.h"
#include "shared/AppSettings.h"
#include "shared/NotificationScheduling.h"
#include "shared/TrustedItem.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Takes its strings by value because the coroutine suspends while permission is asked for, and the
// locals of notify() may be gone when it resumes. A failed or refused request ends it without a
// notification.
QCoro::Task<> post(NotificationScheduling* notifications, QString identifier, QString body, QString findingID)
{
    const Fallible<bool> allowed = co_await notifications->requestAuthorization();
    if (!allowed || !allowed.value())
        co_return;
    const NotificationUserInfo info{{QStringLiteral("protectionFindingID"), findingID}};
    co_await notifications->schedule(identifier, QStringLiteral("Brimvel Protection"), body, info, QString());
}

} // namespace

SignatureThreatWatch::SignatureThreatWatch(NotificationScheduling& notifications) : m_notifications(notifications)
{
}

SignatureThreatWatch::~SignatureThreatWatch() = default;

QList<TrustedItem> SignatureThreatWatch::readTrustedItems(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    QList<TrustedItem> items;
    for (const QJsonValue& value : document.array()) {
        const std::optional<TrustedItem> item = value.isObject() ? fromJson<TrustedItem>(value.toObject()) : std::nullopt;
        // One entry that is not an object or does not parse discards the whole list, including the
        // items read before it.
        if (!item)
            return {};
        items.append(*item);
    }
    return items;
}

void SignatureThreatWatch::start()
{
    if (!m_watch) {
        const QString trusted = PathRoots::current().applicationSupport() + QStringLiteral("/trusted.json");
        m_watch = SignatureWatch::live(
            PathRoots::current().home, KnownFindingsStore::shared(), [trusted] { return readTrustedItems(trusted); },
            AppSettings::shared().whitelist(), [this](const QList<ProtectionFinding>& findings) { notify(findings); });
        // The watcher's stream thread and timers end with the application, not at exit.
        if (QCoreApplication* application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, application, [this] { m_watch.reset(); });
    }
    m_watch->start();
}

void SignatureThreatWatch::stop()
{
    if (m_watch)
        m_watch->stop();
}

void SignatureThreatWatch::notify(const QList<ProtectionFinding>& findings)
{
    if (findings.isEmpty())
        return;
    const QString body = KnownFindingsStore::notificationBody(findings, PathRoots::current().home);
    // Several findings share one notification, identified by the first of them.
    const QString id = findings.front().id();
    auto task = post(&m_notifications, QStringLiteral("protection-") + id, body, id);
    Q_UNUSED(task)
}
