#pragma once

#include "shared/AppRemnant.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One application bundle of the Uninstall room.
struct InstalledApp {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString bundleIdentifier MEMBER bundleIdentifier)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(quint64 size MEMBER size)
    Q_PROPERTY(QDateTime lastOpened READ lastOpenedOrInvalid)
    Q_PROPERTY(QList<AppRemnant> remnants MEMBER remnants)
    Q_PROPERTY(quint64 totalSize READ totalSize)
    Q_PROPERTY(bool isUnused READ isUnusedNow)

public:
    QUuid id = QUuid::createUuid();
    QString name;
    QString bundleIdentifier;  // may be empty
    QString path;              // absolute path of the bundle
    std::optional<QByteArray> iconData;
    quint64 size = 0;  // bytes of the bundle
    std::optional<QDateTime> lastOpened;
    QList<AppRemnant> remnants;  // empty until the leftovers are looked up

    // `size` plus the size of every remnant.
    quint64 totalSize() const;

    // True when the application was never opened, or was last opened strictly before
    // the same moment six calendar months before `now` in local time (31 August goes
    // back to the last day of February, not a fixed number of days).
    bool isUnused(const QDateTime& now) const;
    // The same against the current clock, computed anew on every read.
    bool isUnused() const;

    bool operator==(const InstalledApp&) const = default;

private:
    QDateTime lastOpenedOrInvalid() const { return lastOpened.value_or(QDateTime()); }
    bool isUnusedNow() const { return isUnused(); }
};
