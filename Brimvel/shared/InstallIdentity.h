#pragma once

#include <QString>

class BundleInfo;
class UserDefaults;

// The application's version text and the identity of this installation.
namespace InstallIdentity {

inline const QString installIDKey = QStringLiteral("settings.installID");

// The bundle's "CFBundleShortVersionString" when it is text, else "0".
QString appVersion();
QString appVersion(const BundleInfo& bundle);

// The text under "settings.installID" in `defaults`; when there is none, a new random
// UUID in upper case ("0F8E…-…", 36 characters) is stored there and returned. Made
// once per installation, never changed afterwards.
QString installID(UserDefaults& defaults);

} // namespace InstallIdentity
