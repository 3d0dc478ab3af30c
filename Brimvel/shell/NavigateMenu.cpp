/*
 * Builds the Navigate menu's rooms and digits for either shell. Key lookup searches the same list
 * the menu is made from, so the two cannot disagree.
 */
#include "shell/NavigateMenu.h"

namespace NavigateMenu {

namespace {

// The consumer shell's fixed digit per room.
QChar consumerDigit(BrimvelModule module)
{
    using enum BrimvelModule;
    // With no default case, compilers can warn when a new module is left out. The last three rooms
    // get a null digit.
    switch (module) {
    case smartCare:
        return u'1';
    case protection:
        return u'2';
    case home:
        return u'3';
    case uninstall:
        return u'4';
    case startup:
        return u'5';
    case clutter:
        return u'6';
    case optimize:
        return u'7';
    case analyze:
        return u'8';
    case status:
        return u'9';
    case activity:
        return u'0';
    case clean:
    case purge:
    case installer:
        break;
    }
    return {};
}

} // namespace

QList<Item> items(bool classic)
{
    QList<Item> list;
    if (classic) {
        // The digit follows the enum's declaration order, not the position in this list: index 2
        // gives '3'. Reordering the enum would therefore change the shortcuts.
        for (const BrimvelModule module : BrimvelModules::classicCases()) {
            const int index = int(module);  // declaration index: home is 0
            if (index < 8)
                list.append({module, BrimvelModules::label(module), QChar(u'1' + index)});
        }
        return list;
    }
    for (const BrimvelModule module : BrimvelModules::consumerMenuCases())
        list.append({module, BrimvelModules::consumerLabel(module), consumerDigit(module)});
    return list;
}

QString shortcut(const Item& item)
{
    return QStringLiteral("Ctrl+") + item.digit;
}

// The same digit can mean different rooms: '1' is home in the classic shell and smartCare in the
// consumer one.
std::optional<BrimvelModule> roomForDigit(bool classic, QChar digit)
{
    for (const Item& item : items(classic)) {
        if (item.digit == digit)
            return item.module;
    }
    return std::nullopt;
}

} // namespace NavigateMenu
