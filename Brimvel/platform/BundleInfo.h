#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The application's bundle information: the keys an application bundle's Info.plist
// carries ("CFBundleShortVersionString", "CFBundleVersion", "BrimvelUsageKitAppID", …).
// This build has no bundle, so the values are fixed when the program is built: the
// version comes from the project version, the other keys from the build's cache
// variables, and a key set to an empty text counts as missing.
class BundleInfo {
public:
    static inline const QString shortVersionKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString buildVersionKey = QStringLiteral("CFBundleVersion");
    static inline const QString usageAppIDKey = QStringLiteral("BrimvelUsageKitAppID");

    explicit BundleInfo(QVariantMap values);

    // The information of the running program.
    static const BundleInfo& main();

    // The value under the key, or an invalid QVariant when the key is missing.
    QVariant object(const QString& key) const;
    // The value when it is text; nothing when the key is missing or holds anything else.
    std::optional<QString> string(const QString& key) const;

    const QVariantMap& values() const { return m_values; }

private:
    QVariantMap m_values;
};
