#pragma once

#include <QLocale>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The address of the maker's support form, with what a support person needs to know.
namespace SupportLink {

// The form itself: the site root, no query of its own.
inline const QString formAddress = QStringLiteral("https://support.brimvel.app/");

struct OSVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    bool operator==(const OSVersion&) const = default;
};

// The form's address with the query items app_version, build, os, device, locale, in
// that order; an item whose value is missing is left out.
QUrl url(const QVariantMap& info, OSVersion os, const std::optional<QString>& device, const QLocale& locale);

// The running operating system's version (missing parts are 0).
OSVersion currentOSVersion();

} // namespace SupportLink
