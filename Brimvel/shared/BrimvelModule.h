#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

// The rooms of the main window, in declaration order. The text form of a room is its
// case name ("smartCare"), which is also what usage events and "selectModule" carry.
namespace BrimvelModuleType {
Q_NAMESPACE
enum class BrimvelModule {
    home,
    clean,
    uninstall,
    optimize,
    analyze,
    status,
    purge,
    installer,
    smartCare,
    activity,
    startup,
    clutter,
    protection,
};
Q_ENUM_NS(BrimvelModule)
} // namespace BrimvelModuleType

using BrimvelModuleType::BrimvelModule;

namespace BrimvelModules {

// The case name: "home", "smartCare", …
QString rawValue(BrimvelModule module);
// The room named exactly by one of the thirteen case names; nothing for any other text.
std::optional<BrimvelModule> fromRawValue(QStringView text);

QString label(BrimvelModule module);          // classic shell
QString consumerLabel(BrimvelModule module);  // consumer shell
QString icon(BrimvelModule module);           // symbol name, classic shell
QString symbolName(BrimvelModule module);     // symbol name, consumer shell

const QList<BrimvelModule>& allCases();
const QList<BrimvelModule>& classicCases();
const QList<BrimvelModule>& consumerCases();
// The consumer rooms followed by activity.
const QList<BrimvelModule>& consumerMenuCases();

} // namespace BrimvelModules

// The notification by which the Navigate menu and room views ask both window shells to
// switch rooms; its object is the BrimvelModule to show.
inline const QString selectModuleNotification = QStringLiteral("selectModule");
// Posted by the classic Dashboard's Quick Clean: the Clean room, scanning when it has no scan.
inline const QString quickCleanNotification = QStringLiteral("quickClean");
