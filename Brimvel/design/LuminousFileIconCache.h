#pragma once

#include "shared/Locked.h"

#include <QHash>
#include <QIcon>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The icons of real files and applications, memoised for the life of the process: per
// path the existence check and the icon lookup happen once (a missing file is kept as an
// entry without an image), per kind of file the type icon is looked up once.
//
// On this system the icons come from the desktop's icon theme by MIME type, an
// application bundle's own icon from its Resources folder, and our own drawn document and
// folder pictures where the theme has nothing.
class LuminousFileIconCache {
public:
    struct Entry {
        std::optional<QIcon> image;  // the file's own icon; none when the file did not exist
    };

    struct Deps {
        std::function<bool(const QString& path)> exists;
        // The icon of an existing file or folder.
        std::function<QIcon(const QString& path)> iconForFile;
        // The icon of a content type ("application/pdf", "inode/directory").
        std::function<QIcon(const QString& contentType)> iconForType;
    };

    explicit LuminousFileIconCache(Deps deps = {});

    static LuminousFileIconCache& shared();

    // The cached entry of a path (keyed by the path text as given).
    std::shared_ptr<const Entry> resolve(const QString& path);
    // The icon of a kind of item; never null.
    QIcon typeIcon(const QString& extension, bool isDirectory);
    // The icon of a path: its own when it exists, else the icon of its kind.
    QIcon iconOf(const QString& path, bool isDirectory);

    // "/" for a directory, else the extension lower-cased.
    static QString typeKey(const QString& extension, bool isDirectory);
    // The part of the last path component after its last dot; empty when there is none.
    static QString extensionOf(const QString& path);
    // The folder type, the type of a file-name extension, or plain data.
    static QString contentType(const QString& extension, bool isDirectory);

    // Our own pictures, for when the icon theme has none.
    static QIcon drawnDocumentIcon();
    static QIcon drawnFolderIcon();

private:
    Deps m_deps;
    Locked<QHash<QString, std::shared_ptr<const Entry>>> m_entries;
    Locked<QHash<QString, QIcon>> m_typeIcons;
};
