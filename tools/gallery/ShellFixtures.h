#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class QJSEngine;
class QQmlEngine;

// The application shell's screens over fixture data: main windows of both shells, the
// Full Disk Access onboarding, the Settings tabs and the status-bar panel, each built on
// its own settings in a temporary folder, so the gallery never reads the user's own.
class ShellFixtures : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The sentences of a held removal, by what lifts the hold: the settings not read yet,
    // a file set aside, a file set aside with a change not saved.
    Q_PROPERTY(QStringList holdSentences READ holdSentences CONSTANT)

public:
    static ShellFixtures* create(QQmlEngine*, QJSEngine*);
    ~ShellFixtures() override;

    // A main window's model: the classic or the consumer shell on a room, access granted
    // or the onboarding up. In the classic shell Clean and Purge are busy.
    Q_INVOKABLE QObject* window(bool classic, bool onboarding, const QString& room);
    // A main window over a settings file that could not be read and was set aside, with
    // no good copy of it: the notice above the rooms.
    Q_INVOKABLE QObject* windowOverUnreadableSettings(bool classic, const QString& room);
    // The same where the file still held six long protected paths, which the notice names.
    Q_INVOKABLE QObject* windowOverLongNotice(bool classic, const QString& room);
    // The same where an editor saved the file in UTF-16 and the user commented out the
    // choice of the classic shell: the notice names what was kept and the choice taken out.
    Q_INVOKABLE QObject* windowOverEditedSettings(bool classic, const QString& room);
    // The same with a change to the settings that waits to be saved (another program holds
    // the settings' lock): the notice says so and offers no Dismiss.
    Q_INVOKABLE QObject* windowWithUnsavedChange(bool classic, const QString& room);
    // A main window whose notice says what the last quit lost: two long protected paths and
    // a setting, and changes to the trusted download hosts its mark could not name.
    Q_INVOKABLE QObject* windowOverLostChanges(bool classic, const QString& room);
    QStringList holdSentences() const;
    // The General tab's model; `notices` shows every notice the tab has (notifications off,
    // instant history off with an error, login item error and approval).
    Q_INVOKABLE QObject* generalSettings(QObject* parent, bool classic, bool notices);
    Q_INVOKABLE QObject* protectedItems(QObject* parent);
    Q_INVOKABLE QObject* logs(QObject* parent);
    Q_INVOKABLE QObject* menuBarPanel(QObject* parent);

private:
    explicit ShellFixtures(QObject* parent = nullptr);

    struct World;
    // A separate set of services over its own defaults file.
    World& world(const QString& name, const QByteArray& settingsFile = {});
    QObject* window(World& fixture, bool classic, bool onboarding, const QString& room);

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<World>> m_worlds;
};
