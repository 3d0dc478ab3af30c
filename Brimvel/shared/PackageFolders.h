#pragma once

#include <QStringList>
#include <QStringView>

// Folders that macOS shows as single files ("packages"): applications, bundles,
// libraries, documents saved as folders. This machine has no package flag, so a folder
// counts as a package by its name's extension. Scanners use it to treat such a folder
// as one item (size it whole, never list its insides as separate findings).
namespace PackageFolders {

// True when the last component of the path has a package extension, in any case
// ("Safari.app", "Family.PhotosLibrary", "MyApp.xcarchive/"). Only the name is looked
// at: the caller knows whether the item is a folder.
bool isPackage(QStringView path);

// The package extensions, lower case, without the dot.
const QStringList& extensions();

} // namespace PackageFolders
