#pragma once

#include "platform/ItemStatus.h"
#include "platform/PathRoots.h"
#include "shared/SignatureKind.h"
#include "shared/StartupGroup.h"
#include "shared/StartupItem.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <functional>
#include <map>
#include <optional>

// Reads the launch agents and daemons of the user's account, of all users and of the
// system into StartupItem records. It only reads: nothing on disk changes, no process
// runs, nothing is kept between scans. Which labels launchd holds disabled is passed
// in (see parseDisabled). A plain value: copy it freely and scan on any thread.
//
// A property list is read only when it is a regular file, opened without following a
// link and without blocking, and at most maxPlistBytes long; anything else (a folder
// or pipe named "x.plist", a link, a huge file, bytes that are no property list)
// becomes an unreadable item, so nothing planted in these folders can hang a scan.
class StartupScanner {
public:
    struct Folder {
        QString path;  // absolute
        StartupGroup group = StartupGroup::yourAccount;

        bool operator==(const Folder&) const = default;
    };

    // For each group, launchd's label -> disabled flag. A missing label or group
    // counts as not disabled.
    using LabelStates = QHash<QString, bool>;
    using DisabledMap = std::map<StartupGroup, LabelStates>;

    // The largest property list that is read.
    static constexpr qint64 maxPlistBytes = 1 << 20;

    // The three launch folders, the application look-up, the safe file reader and the
    // program look-up, all under the given roots.
    StartupScanner();
    explicit StartupScanner(const PathRoots& roots);

    // ~/Library/LaunchAgents (yourAccount), /Library/LaunchAgents (allUsers),
    // /Library/LaunchDaemons (system), in this order.
    static QList<Folder> defaultFolders(const PathRoots& roots);

    QList<Folder> folders;
    // The application registered for a bundle identifier (its path), if any. Asked once
    // per identifier and scan: items of one application often name the same one.
    std::function<std::optional<QString>(const QString& bundleID)> appURLForBundleID;
    // The whole content of a property-list file, or absent when it is not a readable
    // regular file of at most maxPlistBytes.
    std::function<std::optional<QByteArray>(const QString& path)> readFile;
    // 0 when a program path (as the property list names it) can be looked up, else the
    // system error number.
    std::function<int(const QString& programPath)> statProgram;
    // The default look-up: the program where onDisk() places it; a program in the
    // system's own program folders (/bin, /usr/bin, /sbin, /usr/sbin) that a fixture root
    // does not hold is looked up in the real system, which a fixture Mac runs on.
    static int programStatError(const PathRoots& roots, const QString& programPath);
    // Whether the application a broken item belongs to (its path as ownerAppURL gives it)
    // is still installed (by default appStillInstalled()).
    std::function<bool(const QString& appPath)> appInstalled;
    // A folder where onDisk() places the application, or a bundle of its name in either
    // Applications folder the Apps room lists (an application moved from one to the other
    // is still installed, whatever path its items name).
    static bool appStillInstalled(const PathRoots& roots, const QString& appPath);
    // Where a path a property list names lies on this file system: a path in the home, as
    // the home is named (where the Apps room reads ~/Applications), as it is; any other
    // under the roots' file-system root.
    static QString onDisk(const PathRoots& roots, const QString& path);
    // The code-signature class of a program path (as the property list names it); not
    // asked by scan() itself but by whoever judges the items.
    std::function<SignatureKind(const QString& programPath)> signature;

    // Every ".plist" entry of every folder, in folder order and, within a folder, in
    // Unicode order of the file names. A folder that cannot be listed adds nothing.
    // With `read`, each entry's identity and type as it was when read (looked up just
    // before), by its plistPath: what a removal of the item checks it against.
    QList<StartupItem> scan(const DisabledMap& disabled, QHash<QString, ItemStatus>* read = nullptr) const;

    // The label -> disabled map of one domain from what `launchctl print-disabled`
    // prints: lines `"<label>" => disabled|enabled|true|false`; anything else is
    // skipped, a later line for a label wins.
    static LabelStates parseDisabled(QStringView output);

    // A missing program that is not relative and not on a removable volume.
    static bool isBrokenProgram(const QString& path, int statError);
    // True or false only for a property-list Boolean; nothing for any other value.
    static std::optional<bool> boolValue(const QVariant& value);

private:
    // The answers of appURLForBundleID during one scan.
    using OwnerCache = QHash<QString, std::optional<QString>>;

    StartupItem makeItem(const QString& path, const QString& fileName, StartupGroup group, const LabelStates& disabled,
                         OwnerCache& owners) const;
    // The application the item belongs to: the bundle its program lies in, else the one its
    // first associated bundle identifier names.
    std::optional<QString> ownerApp(const std::optional<QString>& programPath, const QVariantMap& plist,
                                    OwnerCache& owners) const;
};
