#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// `brimvel-driver apps`: the Uninstaller's inventory of a file-system root and a home
// folder, each application with its leftovers, printed without the window.
namespace AppsCommand {

struct Options {
    QString root;             // empty: the real root
    QString home;             // empty: the current home folder
    QStringList protectedPaths;
};

// Prints one block per application; returns the exit status.
int run(const Options& options, QTextStream& out);

} // namespace AppsCommand
