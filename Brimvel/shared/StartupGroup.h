#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

// The folder a launch agent or daemon property list lies in. The raw value is the
// case name.
namespace StartupGroupType {
Q_NAMESPACE
enum class StartupGroup {
    yourAccount,  // the user's own launch agents
    allUsers,     // launch agents for every user
    system,       // system launch daemons; changing them needs administrator rights
};
Q_ENUM_NS(StartupGroup)
} // namespace StartupGroupType

using StartupGroupType::StartupGroup;

namespace StartupGroups {

QString rawValue(StartupGroup group);
// Exactly "yourAccount", "allUsers" or "system"; nothing for any other text.
std::optional<StartupGroup> fromRawValue(QStringView text);
const QList<StartupGroup>& allCases();

} // namespace StartupGroups
