/*
 * Words an origin for use in sentences and hashes it by the same two fields that equality
 * compares, so equal origins share a hash.
 */
#include "shared/FileOrigin.h"

#include <QCoreApplication>

std::optional<QString> FileOrigin::folderName() const
{
    // The macro around each literal lets the translation tools find it, since they would not see
    // it through this lambda.
    const auto tr = [](const char* text) { return QCoreApplication::translate("FileOrigin", text); };
    switch (m_kind) {
    case Kind::downloads:
        return tr(QT_TRANSLATE_NOOP("FileOrigin", "~/Downloads"));
    case Kind::desktop:
        return tr(QT_TRANSLATE_NOOP("FileOrigin", "the Desktop"));
    case Kind::temporary:
        return tr(QT_TRANSLATE_NOOP("FileOrigin", "a temporary folder"));
    case Kind::shared:
        return tr(QT_TRANSLATE_NOOP("FileOrigin", "/Users/Shared"));
    case Kind::appSupport:
        return tr(QT_TRANSLATE_NOOP("FileOrigin", "Application Support"));
    case Kind::volume:
        // The name is filled in after translation, so the lookup text stays constant.
        return tr(QT_TRANSLATE_NOOP("FileOrigin", "the disk “%1”")).arg(m_volumeName);
    case Kind::program:
        return std::nullopt;
    }
    return std::nullopt;
}

size_t qHash(const FileOrigin& origin, size_t seed) noexcept
{
    return qHashMulti(seed, qToUnderlying(origin.kind()), origin.volumeName());
}
