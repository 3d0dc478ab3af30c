/*
 * Turns notification requests into asynchronous D-Bus calls and matches the service's signals back
 * to them. Both schedule overloads end in deliver(): one awaits it, the other leaves the request
 * with m_triggers, whose callback starts it. deliver() records each number the service assigns in
 * m_sent; the signal slots look there first, then ask the bus who owns the service name before the
 * table decides. Buttons are looked up in m_categories at delivery, so registerCategories() must
 * run before a notification that needs them is delivered.
 */
#include "shared/SystemNotificationScheduler.h"

#include <QCoroDBusPendingCall>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString busInterface = QStringLiteral("org.freedesktop.DBus");

QDBusMessage busCall(const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(busService, busPath, busInterface, method);
    call.setArguments(arguments);
    return call;
}

} // namespace

SystemNotificationScheduler::SystemNotificationScheduler(QObject* parent)
    : SystemNotificationScheduler(Deps{}, parent)
{
}

SystemNotificationScheduler::SystemNotificationScheduler(Deps deps, QObject* parent)
    : QObject(parent),
      m_deps(std::move(deps)),
      m_triggers(new CalendarTriggers(CalendarTriggers::Deps{m_deps.now, m_deps.longestTimerWait}, this))
{
    qRegisterMetaType<NotificationResponse>();
    // Without a bus the object stays usable: permission() says denied and both schedule overloads
    // return unavailable().
    if (!m_deps.bus.isConnected())
        return;
    // The bus passes on only the signals of the name's current owner; the handlers check
    // again, against the owner at the time of the answer.
    m_deps.bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                       SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    // The slot texts are resolved at run time and must match the declarations in the header; a
    // mismatch still compiles, but the signal never arrives. The trailing QDBusMessage receives
    // the signal message itself, from which the sender is read.
    m_deps.bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                       SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

SystemNotificationScheduler::~SystemNotificationScheduler()
{
    if (!m_deps.bus.isConnected())
        return;
    // Disconnecting needs the same arguments as the constructor's connect.
    m_deps.bus.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                          SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_deps.bus.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                          SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

SystemNotificationScheduler& SystemNotificationScheduler::shared()
{
    // Held by pointer and never deleted, so the destructor does not use the bus while the process
    // is exiting.
    static SystemNotificationScheduler* const scheduler = new SystemNotificationScheduler;
    return *scheduler;
}

Failure SystemNotificationScheduler::unavailable() const
{
    return Failure{errorDomain, int(QDBusError::Disconnected), tr("Notifications are not available on this desktop.")};
}

QCoro::Task<NotificationPermission> SystemNotificationScheduler::permission()
{
    // This copy lives in the coroutine, so the second call below needs no member after the first
    // wait.
    const QDBusConnection bus = m_deps.bus;
    if (!bus.isConnected())
        co_return NotificationPermission::denied;
    const QDBusPendingCall running = bus.asyncCall(busCall(QStringLiteral("NameHasOwner"), {serviceName}));
    const QDBusMessage owned = co_await running;
    if (owned.type() == QDBusMessage::ReplyMessage && owned.arguments().value(0).toBool())
        co_return NotificationPermission::authorized;
    // Reached when nobody owns the name or the first call failed. A service the bus can start is
    // enough, since the first method call sent to it starts it.
    const QDBusPendingCall listing = bus.asyncCall(busCall(QStringLiteral("ListActivatableNames")));
    const QDBusMessage activatable = co_await listing;
    if (activatable.type() == QDBusMessage::ReplyMessage
        && activatable.arguments().value(0).toStringList().contains(serviceName))
        co_return NotificationPermission::authorized;
    co_return NotificationPermission::denied;
}

QCoro::Task<Fallible<bool>> SystemNotificationScheduler::requestAuthorization()
{
    // The desktop asks nothing: notifications are allowed while a service shows them.
    const NotificationPermission now = co_await permission();
    // Denial travels as the bool; no path here returns a Failure.
    co_return Fallible<bool>(NotificationPermissions::isAuthorized(now));
}

QCoro::Task<bool> SystemNotificationScheduler::isAuthorized()
{
    const NotificationPermission now = co_await permission();
    co_return NotificationPermissions::isAuthorized(now);
}

QCoro::Task<bool> SystemNotificationScheduler::isDenied()
{
    const NotificationPermission now = co_await permission();
    co_return NotificationPermissions::isDenied(now);
}

QCoro::Task<> SystemNotificationScheduler::cancel(QString identifier)
{
    // Drops only a request still waiting for its date; a notification already sent is not closed.
    // The task runs as soon as it is called, so the removal does not depend on the caller awaiting
    // it.
    m_triggers->remove(identifier);
    co_return;
}

QCoro::Task<> SystemNotificationScheduler::registerCategories()
{
    // Rebuilt from nothing, so a repeated call leaves no stale category; of two with the same
    // identifier the later wins.
    m_categories.clear();
    for (const NotificationCategory& category : NotificationCategories::all())
        m_categories.insert(category.identifier, category);
    co_return;
}

QList<NotificationCategory> SystemNotificationScheduler::categories() const
{
    QList<NotificationCategory> list = m_categories.values();
    // The hash has no dependable order; sorting makes the result repeatable.
    std::sort(list.begin(), list.end(),
              [](const NotificationCategory& a, const NotificationCategory& b) { return a.identifier < b.identifier; });
    return list;
}

QStringList SystemNotificationScheduler::pendingIdentifiers() const
{
    return m_triggers->identifiers();
}

QCoro::Task<Fallible<>> SystemNotificationScheduler::schedule(QString identifier, QString title, QString body,
                                                              NotificationUserInfo userInfo, QString categoryIdentifier)
{
    // A new request replaces a waiting one of the same identifier.
    m_triggers->remove(identifier);
    Request request{identifier, title, body, userInfo, categoryIdentifier};
    co_return co_await deliver(std::move(request));
}

QCoro::Task<Fallible<>> SystemNotificationScheduler::schedule(QString identifier, QString title, QString body,
                                                              QString categoryIdentifier, QDateTime at)
{
    if (!m_deps.bus.isConnected())
        co_return unavailable();
    Request request{identifier, title, body, {}, categoryIdentifier};
    // The request is captured by value because this coroutine has ended long before the timer
    // fires. From here on the caller has its success, so a later failure can only be logged.
    m_triggers->add(identifier, at, [this, request] { static_cast<void>(deliverWhenDue(request)); });
    co_return Fallible<>();
}

QCoro::Task<> SystemNotificationScheduler::deliverWhenDue(Request request)
{
    // Copied first, because the request is moved away and the warning still needs its identifier.
    const QString identifier = request.identifier;
    const Fallible<> delivered = co_await deliver(std::move(request));
    if (!delivered)
        qWarning("Notification %s could not be shown: %s", qUtf8Printable(identifier),
                 qUtf8Printable(delivered.error().localizedDescription));
}

QCoro::Task<bool> SystemNotificationScheduler::bodyTakesMarkup()
{
    const QDBusPendingCall running = m_deps.bus.asyncCall(
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("GetCapabilities")));
    const QDBusMessage reply = co_await running;
    // Unsure: escape, so that text is never read as markup.
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return true;
    // A service without this capability shows the body literally, so escaping "a < b" for it would
    // display "a &lt; b".
    co_return reply.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
}

QCoro::Task<Fallible<>> SystemNotificationScheduler::deliver(Request request)
{
    const QDBusConnection bus = m_deps.bus;
    if (!bus.isConnected())
        co_return unavailable();
    // Becomes null if the scheduler is destroyed during a wait; m_categories and m_sent may be
    // used only after checking it.
    const QPointer<SystemNotificationScheduler> self(this);

    const bool markup = co_await bodyTakesMarkup();
    if (!self)
        co_return unavailable();

    // The protocol wants a flat list of key and label pairs, while offered keeps the keys alone.
    // One category action "open" titled "Open" gives default, empty label, open, Open in the first
    // and default, open in the second.
    QStringList actions{NotificationCategories::defaultAction, QString()};
    QStringList offered{NotificationCategories::defaultAction};
    // The iterator must not be kept across a wait, during which registerCategories() could clear
    // the table.
    const auto category = m_categories.constFind(request.categoryIdentifier);
    if (!request.categoryIdentifier.isEmpty() && category != m_categories.cend()) {
        for (const NotificationAction& action : category->actions) {
            actions << action.identifier << action.title;
            offered << action.identifier;
        }
    }
    const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message")}};
    // Zero asks for a new notification; a remembered number makes the service replace that one.
    const uint replaces = m_sent.serviceIdFor(request.identifier).value_or(0);

    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
    // Order and types must match the Notify signature: application name, replaced id, icon,
    // summary, body, actions, hints, timeout. Only the body can carry markup, so the title goes
    // unescaped, and -1 leaves the expiry to the service.
    call << QStringLiteral("Brimvel") << replaces << QString() << request.title
         << (markup ? request.body.toHtmlEscaped() : request.body) << actions << hints << qint32(-1);
    const QDBusPendingCall running = bus.asyncCall(call);
    const QDBusMessage reply = co_await running;
    if (!self)
        co_return unavailable();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        co_return Failure{errorDomain, int(QDBusError(reply).type()),
                          tr("The notification could not be shown: %1").arg(reply.errorMessage())};
    }
    // The number means something only to the service process that assigned it, so the replier's
    // bus name is stored beside it.
    const uint serviceId = reply.arguments().value(0).toUInt();
    m_sent.remember(serviceId, SentNotification{request.identifier, request.categoryIdentifier, request.userInfo,
                                                offered, reply.service()});
    co_return Fallible<>();
}

QCoro::Task<QString> SystemNotificationScheduler::currentOwner()
{
    const QDBusPendingCall running = m_deps.bus.asyncCall(busCall(QStringLiteral("GetNameOwner"), {serviceName}));
    const QDBusMessage reply = co_await running;
    // GetNameOwner answers with an error when nobody owns the name, so that case and a failed call
    // both end as an empty owner.
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return QString();
    co_return reply.arguments().value(0).toString();
}

void SystemNotificationScheduler::onActionInvoked(uint serviceId, const QString& actionKey, const QDBusMessage& message)
{
    // The service tells every application about every notification: most are not ours.
    if (m_sent.contains(serviceId))
        static_cast<void>(answerAction(message.service(), serviceId, actionKey));
}

void SystemNotificationScheduler::onNotificationClosed(uint serviceId, uint reason, const QDBusMessage& message)
{
    // Whatever ended the notification, its entry is dropped.
    Q_UNUSED(reason);
    if (m_sent.contains(serviceId))
        static_cast<void>(forget(message.service(), serviceId));
}

QCoro::Task<> SystemNotificationScheduler::answerAction(QString sender, uint serviceId, QString actionKey)
{
    const QPointer<SystemNotificationScheduler> self(this);
    const QString owner = co_await currentOwner();
    if (!self)
        co_return;
    // The entry may have gone during the wait; without a response nothing is emitted.
    if (const std::optional<NotificationResponse> response = m_sent.actionInvoked(sender, owner, serviceId, actionKey))
        emit responded(*response);
}

QCoro::Task<> SystemNotificationScheduler::forget(QString sender, uint serviceId)
{
    const QPointer<SystemNotificationScheduler> self(this);
    // A service may close a notification right after its action. Both handlers wait for one
    // identical bus call, and replies arrive in order, so the action is looked up before its entry
    // is forgotten. An extra wait in answerAction() would break that.
    const QString owner = co_await currentOwner();
    if (self)
        m_sent.closed(sender, owner, serviceId);
}
