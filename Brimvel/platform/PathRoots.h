#pragma once

#include <QString>
#include <QStringView>

// The three roots every path of the program is built from: the user's home folder,
// the file-system root and the temporary folder. Production takes them from the
// environment; tests point them at a fake tree in a temporary folder, so the same
// code walks "~/Library/Caches" or "/Library/LaunchDaemons" under that tree.
struct PathRoots {
    QString home;  // absolute, without a trailing slash
    QString root;  // prefix of absolute system paths: empty for the real root
    QString temp;  // absolute, without a trailing slash

    bool operator==(const PathRoots&) const = default;

    // The roots of this process as the environment gives them.
    static PathRoots fromEnvironment();

    // The user's configuration folder: $XDG_CONFIG_HOME when it names an absolute folder,
    // else ~/.config, without a trailing slash. The variable's own bytes are kept
    // (PathBytes), so a folder whose name is not UTF-8 is that folder; pass the text to the
    // file system through PathBytes::bytes.
    static QString configHome();

    // The process-wide roots; fromEnvironment() until a test replaces them.
    static PathRoots current();
    static void setCurrent(const PathRoots& roots);

    // home + "/" + relative ("Library/Caches" gives "<home>/Library/Caches").
    QString inHome(QStringView relative) const;
    // An absolute system path under the root ("/Library/LaunchDaemons").
    QString system(QStringView absolute) const;
    // temp + "/" + name.
    QString inTemp(QStringView name) const;

    QString applicationSupport() const;  // ~/Library/Application Support/Brimvel
    QString logs() const;                // ~/Library/Logs/Brimvel
    QString library() const;             // ~/Library
};
