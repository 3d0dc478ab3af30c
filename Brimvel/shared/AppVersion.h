#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Dotted version numbers ("1.2", "1.10.3").
namespace AppVersion {

// True when going from `from` to `to` is an upgrade: the pieces between dots compare
// as numbers, left to right, the shorter version padded with zeros ("1.2" < "1.10",
// "1.0" == "1.0.0"). A piece that is not a decimal number ("0b") counts as 0. A first
// run (no `from`) is no upgrade.
bool isUpgrade(const std::optional<QString>& from, const QString& to);

// The numeric pieces of a version, empty pieces skipped.
QList<qint64> pieces(QStringView version);

} // namespace AppVersion
