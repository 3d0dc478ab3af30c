#pragma once

#include <QString>

// Shows an item in the desktop's file manager with the item selected ("Reveal in
// Finder" on macOS): the freedesktop FileManager1 service's ShowItems call on the session
// bus. Nothing is reported back; without a file manager on the bus nothing happens.
namespace FileReveal {

void reveal(const QString& path);

} // namespace FileReveal
