#pragma once

#include "shared/AppCommands.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include <optional>

class UpdaterControlling;

// The status-bar panel's actions: each a command on the command bus after the
// application comes forward, and whether the panel can offer to check for updates. What
// the panel shows (the readings, the health grade, the recommendation) is the
// MenuBarLiveModel's. One per panel, main thread.
class MenuBarPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    struct Deps {
        AppCommands* commands = nullptr;                 // null: AppCommands::shared()
        std::function<void()> activate;                  // empty: bring the main window's application forward
        UpdaterControlling* updater = nullptr;           // null: Updater::shared()
    };

    explicit MenuBarPanelModel(QObject* parent = nullptr);
    explicit MenuBarPanelModel(Deps deps, QObject* parent = nullptr);

    bool canCheckForUpdates() const;

    // "open" with a room, "openBrimvel" or "runSmartCare"; anything else does nothing.
    Q_INVOKABLE void send(const QString& action, const QString& room = {});

    // The command a panel action asks for; none for an unknown action or room.
    static std::optional<AppCommand> command(const QString& action, const QString& room);

signals:
    void canCheckForUpdatesChanged();

private:
    Deps m_deps;
};
