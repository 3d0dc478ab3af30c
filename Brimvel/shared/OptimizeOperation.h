#pragma once

#include "shared/OperationStatus.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>

// One maintenance operation of the Optimize room. Equality covers all eight fields,
// the status included.
struct OptimizeOperation {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString command MEMBER command)
    Q_PROPERTY(QStringList arguments MEMBER arguments)
    Q_PROPERTY(bool requiresAuth MEMBER requiresAuth)
    Q_PROPERTY(bool isSelected MEMBER isSelected)
    Q_PROPERTY(OperationStatus status MEMBER status)

public:
    using OperationStatus = ::OperationStatus;

    QUuid id = QUuid::createUuid();
    QString name;         // Smart Care selects operations by name
    QString description;  // one sentence shown under the name
    QString command;      // absolute path of the executable
    QStringList arguments;
    bool requiresAuth = false;  // runs in the administrator batch
    bool isSelected = false;
    OperationStatus status;

    // The operation as one line for the administrator batch script. For "/bin/sh" with
    // "-c" and a script as its first two arguments, the script itself, unchanged (it is
    // the operation's own fixed text; further arguments are dropped). Otherwise the
    // command as it stands followed by every argument single-quoted, joined by blanks.
    QString shellCommand() const;

    bool operator==(const OptimizeOperation&) const = default;
};
