/*
 * Remembers sent notifications by service number and turns the service's signals back into routed
 * answers. m_sent holds the entries and m_order their age, so both must always hold the same
 * numbers. actionInvoked() and closed() both go through fromOwner() before they use an entry.
 */
#include "shared/SentNotificationTable.h"

void SentNotificationTable::remember(uint serviceId, SentNotification sent)
{
    // A number given again (the notification was replaced) moves to the newest place.
    m_order.removeOne(serviceId);
    m_order.append(serviceId);
    m_sent.insert(serviceId, std::move(sent));
    // The 257th number pushes out the oldest, from both containers at once.
    while (m_order.size() > capacity)
        m_sent.remove(m_order.takeFirst());
}

std::optional<uint> SentNotificationTable::serviceIdFor(const QString& requestIdentifier) const
{
    // Searched from the newest end, since several numbers may share one request identifier.
    for (auto it = m_order.crbegin(); it != m_order.crend(); ++it) {
        if (m_sent.value(*it).requestIdentifier == requestIdentifier)
            return *it;
    }
    return std::nullopt;
}

const SentNotification* SentNotificationTable::fromOwner(const QString& sender, const QString& currentOwner,
                                                         uint serviceId) const
{
    // Two empty names would compare equal, so an empty sender is refused first.
    if (sender.isEmpty() || sender != currentOwner)
        return nullptr;
    const auto found = m_sent.constFind(serviceId);
    // A new owner of the name passes the test above, but its numbers may repeat an earlier
    // service's, so the issuer must match too.
    if (found == m_sent.cend() || found->issuer != sender)
        return nullptr;
    // Points into the table, so it must not be used after an entry is added or removed.
    return &*found;
}

std::optional<NotificationResponse> SentNotificationTable::actionInvoked(const QString& sender,
                                                                         const QString& currentOwner, uint serviceId,
                                                                         const QString& actionKey) const
{
    const SentNotification* sent = fromOwner(sender, currentOwner, serviceId);
    if (!sent || !sent->actionIdentifiers.contains(actionKey))
        return std::nullopt;
    QVariantMap info;
    for (auto it = sent->userInfo.cbegin(); it != sent->userInfo.cend(); ++it)
        info.insert(it.key(), it.value());
    return NotificationResponse{sent->requestIdentifier, actionKey, sent->userInfo,
                                NotificationRoute::route(actionKey, info)};
}

void SentNotificationTable::closed(const QString& sender, const QString& currentOwner, uint serviceId)
{
    if (!fromOwner(sender, currentOwner, serviceId))
        return;
    m_sent.remove(serviceId);
    m_order.removeOne(serviceId);
}
