#pragma once

#include <QString>

#include <optional>

// A path as the protected paths are compared (ProtectedPathMatching, and the settings when
// they judge whether a change of them is held): symbolic links resolved as far as the path
// exists, the rest appended as written.
namespace PathResolution {

// The resolved form: links resolved as far as the path exists, the rest appended as
// written; empty for a relative or empty path.
QString resolved(const QString& path);

// The path a protected path's text stands for: itself when absolute, "~" and "~/…" as the
// home and what lies under it; nothing for any other text (empty, relative, "~user").
std::optional<QString> fromText(const QString& text, const QString& home);

// A protected path as its entry is compared: one "/" at its end dropped ("/" itself, the
// whole disk, stays).
QString entryForm(QString path);

// The folder a protected path's text names, as the rooms match it: fromText(), entryForm(),
// resolved; "/" for the whole disk; empty where the text names no path. Two texts that give
// the same protect the same folder.
QString protectedItem(const QString& text, const QString& home);

} // namespace PathResolution
