#pragma once

#include <QString>

// Inline text links ("Open", "Review") read to assistive technologies with what they act on.
namespace LuminousLink {

// The action and the target, each trimmed of white space and line breaks, the non-empty
// ones joined with one space: "Open" and " Login Items\n" give "Open Login Items".
QString label(const QString& action, const QString& target);

} // namespace LuminousLink
