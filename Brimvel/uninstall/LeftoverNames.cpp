/*
 * Decides by text alone whether a bundle identifier may name leftovers and whether an entry's name
 * holds it. Nothing here reads the disk, and both checks work on views without copying.
 */
#include "uninstall/LeftoverNames.h"

namespace LeftoverNames {

namespace {

bool isLabelCharacter(QChar character)
{
    const char16_t code = character.unicode();
    return (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') || (code >= u'0' && code <= u'9')
           || code == u'-';
}

} // namespace

bool isReverseDNS(QStringView identifier)
{
    qsizetype labels = 0;
    qsizetype labelLength = 0;
    for (const QChar character : identifier) {
        if (character == u'.') {
            if (labelLength == 0)
                return false;  // leading dot, or two dots in a row
            ++labels;
            labelLength = 0;
        } else if (isLabelCharacter(character)) {
            ++labelLength;
        } else {
            return false;
        }
    }
    if (labelLength == 0)
        return false;  // empty, or a trailing dot
    // Only dots were counted, so the last label is added here: "com.example" has one dot and gives
    // 2, while "com" gives 1 and is refused.
    return labels + 1 >= 2;
}

bool holdsIdentifier(QStringView name, QStringView identifier)
{
    if (identifier.isEmpty())
        return false;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = name.indexOf(identifier, from);
        if (at < 0)
            return false;
        const qsizetype end = at + identifier.size();
        const bool startsComponent = at == 0 || name.at(at - 1) == u'.';
        const bool endsComponent = end == name.size() || name.at(end) == u'.';
        if (startsComponent && endsComponent)
            return true;
        // Moving on by one character keeps overlapping matches: "a.a" in "xa.a.a" fails at 1,
        // after the "x", but fits at 3.
        from = at + 1;
    }
}

} // namespace LeftoverNames
