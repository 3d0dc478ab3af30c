#pragma once

#include <QObject>

// What views and the start-up code ask of the software-update component.
class UpdaterControlling : public QObject {
    Q_OBJECT
    // True while the update component can start a check now.
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    // Whether the component checks for updates by itself in the background.
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)

public:
    using QObject::QObject;
    ~UpdaterControlling() override = default;

    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    // Starts a check the user asked for; returns at once.
    Q_INVOKABLE virtual void checkForUpdates() = 0;

signals:
    void canCheckForUpdatesChanged();
    void automaticallyChecksForUpdatesChanged();
};
