/*
 * Asks the system through sysconf and getifaddrs on every call and keeps nothing between calls. A
 * failed sysconf gives a default value, while a failed interface listing gives no list at all.
 */
#include "platform/HostCounters.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <linux/if_link.h>
#include <netpacket/packet.h>
#endif
#ifdef Q_OS_MACOS
#include <net/if_dl.h>
#endif

namespace HostCounters {

quint64 pageSize()
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? quint64(size) : 4096;
}

quint64 clockTicksPerSecond()
{
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? quint64(ticks) : 100;
}

std::optional<QList<InterfaceBytes>> interfaces()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    QList<InterfaceBytes> result;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_data)
            continue;
#ifdef Q_OS_LINUX
        // getifaddrs can give an interface several entries, one per address; the link-level one
        // carries these counters, so the others are passed over.
        if (entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* stats = static_cast<const rtnl_link_stats*>(entry->ifa_data);
        const quint32 in = stats->rx_bytes;
        const quint32 out = stats->tx_bytes;
#elif defined(Q_OS_MACOS)
        if (entry->ifa_addr->sa_family != AF_LINK)
            continue;
        const auto* stats = static_cast<const if_data*>(entry->ifa_data);
        const quint32 in = stats->ifi_ibytes;
        const quint32 out = stats->ifi_obytes;
#else
        continue;
#endif
        // The name is copied into a QString here, because the list it points into is freed before
        // the return.
        result.append(InterfaceBytes{QString::fromLocal8Bit(entry->ifa_name), (entry->ifa_flags & IFF_LOOPBACK) != 0,
                                     in, out});
    }
    ::freeifaddrs(list);
    return result;
}

} // namespace HostCounters
