#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>

// One leftover file or folder of an application.
struct AppRemnant {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(quint64 size MEMBER size)
    Q_PROPERTY(QString type MEMBER type)

public:
    QUuid id = QUuid::createUuid();
    QString path;      // absolute
    quint64 size = 0;  // allocated bytes
    QString type;      // label of the place it was found ("Cache", "Preferences", …)

    bool operator==(const AppRemnant&) const = default;
};
