/*
 * Builds a link's spoken label from its action and target, leaving out a blank part and its
 * separating space.
 */
#include "design/LuminousLink.h"

#include <QStringList>

namespace LuminousLink {

QString label(const QString& action, const QString& target)
{
    QStringList kept;
    for (const QString& text : {action, target}) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept.join(QLatin1Char(' '));
}

} // namespace LuminousLink
