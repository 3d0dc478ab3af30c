#pragma once

#include "platform/LoginItemControlling.h"

#include <QString>

// Opening at login through the freedesktop autostart mechanism: an entry
// "brimvel.desktop" in the user's autostart folder ($XDG_CONFIG_HOME/autostart),
// written atomically. The item is enabled while the entry exists and is neither
// hidden nor switched off by the desktop; this mechanism has no approval step, so
// the status is never requiresApproval.
class SystemLoginItems final : public LoginItemControlling {
public:
    struct Entry {
        QString autostartFolder;  // the folder that holds the entry
        QString executable;       // the program the entry starts
    };

    // The user's autostart folder: $XDG_CONFIG_HOME/autostart.
    static QString autostartFolder();
    // Shows the user where login items are managed: the system's Login Items settings on
    // macOS; here the autostart folder (made when missing) in the file manager.
    static void openLoginItemsSettings();

    // The user's autostart folder and the running program.
    SystemLoginItems();
    explicit SystemLoginItems(Entry entry);

    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;
    LoginItemStatus status() const override;

    QString entryPath() const;

    // The whole entry that starts `executable`.
    static QString desktopEntry(const QString& executable);
    // One argument of an entry's "Exec" line, quoted and escaped so that the desktop
    // starts exactly that path whatever characters it holds.
    static QString execArgument(const QString& argument);

private:
    Entry m_entry;
};
