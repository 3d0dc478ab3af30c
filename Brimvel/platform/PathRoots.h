#pragma once

#include <QString>
#include <QStringView>

// The three roots every path of the program is built from: the user's home folder,
// the file-system root and the temporary folder. Production takes them from the
// environment; tests point them at a fake tree in a temporary folder, so the same
// code walks "~/Library/Caches" or "/Library/LaunchDaemons" under that tree. The home and the
// XDG folders are the session's (SecureStart::sessionFolder()), also in a secure start, where
// the libraries' home is another.
struct PathRoots {
    QString home;  // absolute, without a trailing slash
    QString root;  // prefix of absolute system paths: empty for the real root
    QString temp;  // absolute, without a trailing slash
    // The home the program's own files live in (the history, the stores, the logs, the
    // settings and the Trash when no variable names their folder): $HOME by its own bytes
    // (PathBytes), so that a home whose name is not UTF-8 is that folder. `home` is the
    // same folder as Qt names it (each byte that is no UTF-8 an unknown character), the form
    // every scanned path takes and is compared in (the protected items, the rooms' own
    // folders); the two differ only for a name that is not UTF-8. Either reaches the file
    // system only through PathBytes::bytes (FileSave, LogAppend, the store engine, the
    // Trash…); Qt's file classes would name another folder. Empty: `home`.
    QString ownHome;

    bool operator==(const PathRoots&) const = default;

    // The roots of this process as the environment gives them.
    static PathRoots fromEnvironment();

    // The user's configuration folder: $XDG_CONFIG_HOME when it names an absolute folder,
    // else ~/.config of the own home, without a trailing slash. The variable's own bytes are
    // kept (PathBytes), so a folder whose name is not UTF-8 is that folder.
    static QString configHome();

    // The user's data folder (the Trash's, the recently-used list's): $XDG_DATA_HOME when it
    // names an absolute folder, else ~/.local/share of the own home, without a trailing
    // slash; by its own bytes as configHome().
    QString dataHome() const;

    // The process-wide roots; fromEnvironment() until a test replaces them.
    static PathRoots current();
    static void setCurrent(const PathRoots& roots);

    // home + "/" + relative ("Library/Caches" gives "<home>/Library/Caches").
    QString inHome(QStringView relative) const;
    // An absolute system path under the root ("/Library/LaunchDaemons").
    QString system(QStringView absolute) const;
    // temp + "/" + name.
    QString inTemp(QStringView name) const;

    QString applicationSupport() const;  // ~/Library/Application Support/Brimvel, in the own home
    QString logs() const;                // ~/Library/Logs/Brimvel, in the own home
    QString library() const;             // ~/Library

private:
    QString own() const;  // ownHome, else home
};
