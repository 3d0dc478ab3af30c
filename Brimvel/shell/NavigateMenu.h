#pragma once

#include "shared/BrimvelModule.h"

#include <QList>
#include <QString>

#include <optional>

// The "Navigate" menu: one item per room of the window shell in use, each with a
// Ctrl-digit shortcut (Command-digit on macOS). Choosing an item posts "selectModule".
namespace NavigateMenu {

struct Item {
    BrimvelModule module = BrimvelModule::home;
    QString title;
    QChar digit;  // the shortcut's digit key

    bool operator==(const Item&) const = default;
};

// Classic shell: the classic rooms with their labels and digits 1 to 8. Consumer shell:
// the ten consumer menu rooms with their consumer labels and digits 1 to 9, then 0.
QList<Item> items(bool classic);

// The portable text of an item's key sequence, "Ctrl+3" (Qt's Ctrl is the Command key
// on macOS).
QString shortcut(const Item& item);

// The room whose item has `digit` as its key in that shell; absent when none has.
std::optional<BrimvelModule> roomForDigit(bool classic, QChar digit);

} // namespace NavigateMenu
