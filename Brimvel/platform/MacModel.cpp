/*
 * Reads the model from the system control on macOS and from a firmware file elsewhere, both
 * passing through fromBytes for the same trimming.
 */
#include "platform/MacModel.h"

#include "platform/SafeFile.h"

#ifdef Q_OS_MACOS
#include <QByteArray>
#include <sys/sysctl.h>
#include <sys/types.h>
#endif

namespace MacModel {

namespace {

std::optional<QString> fromBytes(QByteArray bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString text = QString::fromUtf8(bytes).trimmed();
    // Text that is only white space is empty after trimming and counts as absent.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

std::optional<QString> hwModel(const QString& productNameFile)
{
    const auto bytes = SafeFile::readWhole(productNameFile, 4096);
    return bytes ? fromBytes(*bytes) : std::nullopt;
}

std::optional<QString> hwModel()
{
#ifdef Q_OS_MACOS
    // The first call has no buffer and only asks for the size, which the second needs to fill one.
    size_t size = 0;
    if (::sysctlbyname("hw.model", nullptr, &size, nullptr, 0) != 0 || size < 1)
        return std::nullopt;
    QByteArray buffer(qsizetype(size), '\0');
    if (::sysctlbyname("hw.model", buffer.data(), &size, nullptr, 0) != 0)
        return std::nullopt;
    return fromBytes(buffer);
#else
    return hwModel(QStringLiteral("/sys/class/dmi/id/product_name"));
#endif
}

} // namespace MacModel
