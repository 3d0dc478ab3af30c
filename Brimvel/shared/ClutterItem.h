#pragma once

#include "shared/ClutterKind.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

// One file or bundle shown in the Clutter room; its identity is its path. Plain value,
// built by the clutter scanners on background threads.
struct ClutterItem {
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString folderName MEMBER folderName)
    Q_PROPERTY(quint64 bytes MEMBER bytes)
    Q_PROPERTY(QDateTime lastOpened READ lastOpenedOrInvalid)
    Q_PROPERTY(QDateTime modified MEMBER modified)
    Q_PROPERTY(QDateTime dateAdded READ dateAddedOrInvalid)
    Q_PROPERTY(QDateTime created MEMBER created)
    Q_PROPERTY(ClutterKindType::ClutterKind kind MEMBER kind)
    Q_PROPERTY(bool isDirectory MEMBER isDirectory)

public:
    QString path;        // absolute; also the item's id
    QString name;        // last path component
    QString folderName;  // name of the folder that holds the item
    quint64 bytes = 0;   // allocated size
    quint64 length = 0;  // a file's content length in bytes (st_size); 0 for a folder
    std::optional<QDateTime> lastOpened;
    QDateTime modified;
    std::optional<QDateTime> dateAdded;  // when it arrived in its folder
    QDateTime created;
    ClutterKind kind = ClutterKind::other;
    bool isDirectory = false;  // bundles such as applications are single items

    const QString& id() const { return path; }

    bool operator==(const ClutterItem&) const = default;

private:
    // For views: an absent date reads as an invalid QDateTime.
    QDateTime lastOpenedOrInvalid() const { return lastOpened.value_or(QDateTime()); }
    QDateTime dateAddedOrInvalid() const { return dateAdded.value_or(QDateTime()); }
};
