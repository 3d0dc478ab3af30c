#pragma once

#include "shared/InstalledApp.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

// The order of the Uninstall room's list.
namespace SortOptionType {
Q_NAMESPACE
enum class SortOption {
    size,      // largest bundle first
    name,      // by name
    lastUsed,  // never opened first, then the least recently used
};
Q_ENUM_NS(SortOption)
} // namespace SortOptionType

using SortOptionType::SortOption;

namespace SortOptions {
// "Size", "Name", "Last Used": the raw value, which the sort menu shows.
QString rawValue(SortOption option);
// The option whose raw value is the text; nothing for any other text.
std::optional<SortOption> fromRawValue(const QString& text);
const QList<SortOption>& allCases();
} // namespace SortOptions

// A snapshot of the Uninstall room's core; the view model publishes a new one only when
// it differs.
struct UninstallState {
    Q_GADGET
    Q_PROPERTY(int appCount READ appCount)
    Q_PROPERTY(bool hasSelection READ hasSelection)
    Q_PROPERTY(QVariant selectedApp READ selectedAppValue)
    Q_PROPERTY(bool isLoading MEMBER isLoading)
    Q_PROPERTY(QString searchText MEMBER searchText)
    Q_PROPERTY(SortOptionType::SortOption sortBy MEMBER sortBy)
    Q_PROPERTY(QString uninstallError READ uninstallErrorText)
    Q_PROPERTY(QString uninstallResult READ uninstallResultText)
    Q_PROPERTY(QString removalHold MEMBER removalHold)
    Q_PROPERTY(QString heldNote MEMBER heldNote)
    Q_PROPERTY(bool isUninstalling MEMBER isUninstalling)
    Q_PROPERTY(bool isFindingRemnants MEMBER isFindingRemnants)

public:
    QList<InstalledApp> apps;                // the inventory, by name
    std::optional<InstalledApp> selectedApp; // with the leftovers found for it
    bool isLoading = false;                  // the inventory is being read
    QString searchText;
    SortOption sortBy = SortOption::size;
    std::optional<QString> uninstallError;   // the last failed uninstall, in plain words
    std::optional<QString> uninstallResult;  // what the last uninstall moved to the Trash
    QString removalHold;                     // while removals are held, why; "" otherwise
    QString heldNote;                        // why the last uninstall moved nothing, until the hold lifts
    bool isUninstalling = false;             // an uninstall runs; no other may start
    bool isFindingRemnants = false;          // the leftovers of a chosen application are being looked up

    bool operator==(const UninstallState&) const = default;

private:
    int appCount() const { return int(apps.size()); }
    bool hasSelection() const { return selectedApp.has_value(); }
    QVariant selectedAppValue() const { return selectedApp ? QVariant::fromValue(*selectedApp) : QVariant(); }
    QString uninstallErrorText() const { return uninstallError.value_or(QString()); }
    QString uninstallResultText() const { return uninstallResult.value_or(QString()); }
};
