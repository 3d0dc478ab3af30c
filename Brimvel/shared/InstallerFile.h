#pragma once

#include "platform/SafeRemoval.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

// One installer file found by the installer finder. Only `isSelected` changes after
// the record is built.
struct InstallerFile {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(quint64 size MEMBER size)
    Q_PROPERTY(QDateTime modified MEMBER modified)
    Q_PROPERTY(QString sourceFolder MEMBER sourceFolder)
    Q_PROPERTY(bool isSelected MEMBER isSelected)
    Q_PROPERTY(QString age READ age)

public:
    QUuid id = QUuid::createUuid();
    QString name;          // the file's name with its extension
    QString path;          // absolute
    quint64 size = 0;      // bytes
    QDateTime modified;    // last content modification
    QString sourceFolder;  // label of the place it was found in ("Downloads", …)
    bool isSelected = false;
    RemovalTarget target;  // the file as the finder found it; what a removal takes

    // How long ago `modified` was, in words ("Just now", "20 minutes ago", "1 hour ago",
    // "3 days ago", …), counted in whole minutes with fixed 30-day months and 365-day
    // years. Under a minute, a date in the future, or no date at all reads "Just now".
    QString age(const QDateTime& now) const;
    // Milliseconds from `now` until age(now) may read differently: at most a minute.
    qint64 msUntilAgeChanges(const QDateTime& now) const;
    // The same against the current clock, computed anew on every read.
    QString age() const;

    bool operator==(const InstallerFile&) const = default;
};
