/*
 * Turns this machine's facts into the query of the support form's address. The caller passes the
 * bundle information, system version, device and locale to url(), so that function reads no system
 * state itself; currentOSVersion() is the part that asks the system.
 */
#include "shell/SupportLink.h"

#include "platform/BundleInfo.h"

#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QUrlQuery>

namespace SupportLink {

QUrl url(const QVariantMap& info, OSVersion os, const std::optional<QString>& device, const QLocale& locale)
{
    const BundleInfo bundle(info);
    const std::pair<QString, std::optional<QString>> pairs[] = {
        {QStringLiteral("app_version"), bundle.string(BundleInfo::shortVersionKey)},
        {QStringLiteral("build"), bundle.string(BundleInfo::buildVersionKey)},
        {QStringLiteral("os"),
         QStringLiteral("%1.%2.%3").arg(os.major).arg(os.minor).arg(os.patch)},
        {QStringLiteral("device"), device},
        {QStringLiteral("locale"), locale.name()},
    };
    QUrlQuery query;
    for (const auto& [name, value] : pairs) {
        // A missing value drops the whole item. Names and values are encoded before they go in, so
        // a "&", "=" or "+" inside a value cannot be read as query syntax.
        if (value)
            query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                               QString::fromLatin1(QUrl::toPercentEncoding(*value)));
    }
    QUrl address(formAddress);
    address.setQuery(query);
    return address;
}

OSVersion currentOSVersion()
{
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    // Qt gives -1 for a part it doesn't know, which becomes 0.
    if (current.type() != QOperatingSystemVersion::Unknown && current.majorVersion() > 0)
        return {current.majorVersion(), std::max(current.minorVersion(), 0), std::max(current.microVersion(), 0)};
    // Elsewhere the distribution's release ("12", "22.04").
    const QStringList parts = QSysInfo::productVersion().split(u'.');
    OSVersion version;
    int* const fields[] = {&version.major, &version.minor, &version.patch};
    // "22.04" gives 22, 4, 0; parts past the third are ignored, and text that is no number counts
    // as 0.
    for (qsizetype index = 0; index < parts.size() && index < 3; ++index)
        *fields[index] = parts[index].toInt();
    return version;
}

} // namespace SupportLink
