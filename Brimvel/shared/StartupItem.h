#pragma once

#include "shared/StartupGroup.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// One launch agent or daemon property list, identified by `plistPath`. Equality
// covers all thirteen fields; only `isDisabled` changes after the item is built.
struct StartupItem {
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString plistPath MEMBER plistPath)
    Q_PROPERTY(StartupGroupType::StartupGroup group MEMBER group)
    Q_PROPERTY(QString programPath READ programPathOrEmpty)
    Q_PROPERTY(QStringList programArguments MEMBER programArguments)
    Q_PROPERTY(bool runsAtLoad MEMBER runsAtLoad)
    Q_PROPERTY(bool keepAlive MEMBER keepAlive)
    Q_PROPERTY(QString ownerAppURL READ ownerAppPathOrEmpty)
    Q_PROPERTY(QString displayName MEMBER displayName)
    Q_PROPERTY(bool isBroken MEMBER isBroken)
    Q_PROPERTY(bool appRemains MEMBER appRemains)
    Q_PROPERTY(bool isDisabled MEMBER isDisabled)
    Q_PROPERTY(bool isUnreadable MEMBER isUnreadable)

public:
    QString label;      // the job's label
    QString plistPath;  // absolute; also the item's id
    StartupGroup group = StartupGroup::yourAccount;
    std::optional<QString> programPath;  // the program the job runs
    QStringList programArguments;        // the job's argument vector; may be empty
    bool runsAtLoad = false;             // starts when loaded (login or boot)
    bool keepAlive = false;              // launchd restarts it when it ends
    std::optional<QString> ownerAppURL;  // path of the application it belongs to
    QString displayName;
    bool isBroken = false;      // the program it points to is missing
    bool appRemains = false;    // broken, yet the application it belongs to is still installed
    bool isDisabled = false;    // launchd lists the job as disabled
    bool isUnreadable = false;  // the property list could not be read

    const QString& id() const { return plistPath; }

    bool operator==(const StartupItem&) const = default;

private:
    QString programPathOrEmpty() const { return programPath.value_or(QString()); }
    QString ownerAppPathOrEmpty() const { return ownerAppURL.value_or(QString()); }
};
