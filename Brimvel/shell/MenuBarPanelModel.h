#pragma once

#include "shared/AppCommands.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class UpdaterControlling;
#include <optional>

// The status-bar panel's model until the live readings and the health grade of the
// panel exist: the computer's name, whether the panel offers "Run Smart Care" (not in
// the classic shell), and its actions, each a command on the command bus after the
// application comes forward. One per panel, main thread.
class MenuBarPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString computerName READ computerName CONSTANT)
    Q_PROPERTY(bool showsRunSmartCare READ showsRunSmartCare CONSTANT)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    struct Deps {
        AppCommands* commands = nullptr;                 // null: AppCommands::shared()
        std::function<void()> activate;                  // empty: bring the main window's application forward
        std::function<bool()> readPowerUser;             // empty: "brimvel.powerUser"
        std::function<QString()> computerName;           // empty: the machine's host name
        UpdaterControlling* updater = nullptr;           // null: Updater::shared()
    };

    explicit MenuBarPanelModel(QObject* parent = nullptr);
    explicit MenuBarPanelModel(Deps deps, QObject* parent = nullptr);

    QString computerName() const { return m_computerName; }
    bool showsRunSmartCare() const { return m_showsRunSmartCare; }
    bool canCheckForUpdates() const;

    // "open" with a room, "openBrimvel" or "runSmartCare"; anything else does nothing.
    Q_INVOKABLE void send(const QString& action, const QString& room = {});

    // The command a panel action asks for; none for an unknown action or room.
    static std::optional<AppCommand> command(const QString& action, const QString& room);

signals:
    void canCheckForUpdatesChanged();

private:
    Deps m_deps;
    QString m_computerName;
    bool m_showsRunSmartCare = true;
};
