#pragma once

#include <QStringList>

// `brimvel-driver tree PATH [--hidden] [--top N] [--threads N]`: walks PATH into the
// Disk room's size tree without the window and prints its total, its largest children
// and its largest files, with the walk's time and the tree's memory. Returns the exit
// code.
int runTreeCommand(const QStringList& arguments);
