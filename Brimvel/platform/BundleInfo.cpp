/*
 * Holds a fixed map of program information and looks values up in it. The running program's map is
 * filled from build-time macros on first use and then shared by all callers.
 */
#include "platform/BundleInfo.h"

#ifndef BRIMVEL_VERSION
#error "BRIMVEL_VERSION must be defined by the build"
#endif
#ifndef BRIMVEL_BUNDLE_BUILD
#define BRIMVEL_BUNDLE_BUILD ""
#endif
#ifndef BRIMVEL_BUNDLE_USAGE_APP_ID
#define BRIMVEL_BUNDLE_USAGE_APP_ID ""
#endif

namespace {

void insertWhenSet(QVariantMap& values, const QString& key, const char* value)
{
    const QString text = QString::fromUtf8(value);
    if (!text.isEmpty())
        values.insert(key, text);
}

} // namespace

BundleInfo::BundleInfo(QVariantMap values) : m_values(std::move(values)) {}

const BundleInfo& BundleInfo::main()
{
    // Built once, on the first call; C++ makes this initialisation thread-safe, and the returned
    // reference stays valid until static destruction.
    static const BundleInfo info = [] {
        QVariantMap values;
        insertWhenSet(values, shortVersionKey, BRIMVEL_VERSION);
        insertWhenSet(values, buildVersionKey, BRIMVEL_BUNDLE_BUILD);
        insertWhenSet(values, usageAppIDKey, BRIMVEL_BUNDLE_USAGE_APP_ID);
        return BundleInfo(std::move(values));
    }();
    return info;
}

QVariant BundleInfo::object(const QString& key) const
{
    return m_values.value(key);
}

std::optional<QString> BundleInfo::string(const QString& key) const
{
    const QVariant value = m_values.value(key);
    // The type is checked because toString() would also turn a number or a bool into text.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}
