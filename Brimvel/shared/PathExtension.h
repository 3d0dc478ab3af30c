#pragma once

#include <QString>
#include <QStringView>

// The extension of a path as the kind tables read it: the text after the last "." of
// the last path component (trailing "/" ignored), lower-cased; empty when the last
// component has no ".". A leading dot counts, so ".DS_Store" gives "ds_store".
namespace PathExtension {

QString lowercased(QStringView path);

} // namespace PathExtension
