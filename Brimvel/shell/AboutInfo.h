#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the About tab shows of the running application.
class AboutInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The bundle's short version ("0" when it has none).
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    using QObject::QObject;
    QString version() const;
};
