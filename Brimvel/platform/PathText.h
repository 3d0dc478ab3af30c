#pragma once

#include <QString>
#include <QStringView>

// A path's text taken apart as a file URL reads it: trailing slashes do not count, and
// "/" stays "/". Text only; nothing here asks the file system.
namespace PathText {

// The path without its trailing slashes: "/a/b//" gives "/a/b", "/" and "" stay as they are.
QString withoutTrailingSlashes(QString path);
QStringView withoutTrailingSlashes(QStringView path);

// The last component, trailing slashes ignored: "/a/b/" gives "b", "b" gives "b", "/"
// gives "".
QStringView lastComponent(QStringView path);

} // namespace PathText
