#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// The process's notification centre: any part posts a named notification with an
// optional object, and every observer of the name hears it on the main thread.
class NotificationCenter : public QObject {
    Q_OBJECT

public:
    explicit NotificationCenter(QObject* parent = nullptr);

    static NotificationCenter& defaultCenter();

    // Posts at once when called on the centre's thread, else queued to it.
    void post(const QString& name, const QVariant& object = {});

signals:
    void posted(const QString& name, const QVariant& object);
};
