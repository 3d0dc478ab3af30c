#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

// The shell a history file belongs to. The raw value is the case name.
namespace HistoryShellType {
Q_NAMESPACE
enum class HistoryShell {
    zsh,
    bash,
    fish,
};
Q_ENUM_NS(HistoryShell)
} // namespace HistoryShellType

using HistoryShellType::HistoryShell;

namespace HistoryShells {

QString rawValue(HistoryShell shell);
// Exactly "zsh", "bash" or "fish"; nothing for any other text.
std::optional<HistoryShell> fromRawValue(QStringView text);
const QList<HistoryShell>& allCases();

} // namespace HistoryShells
