#include "platform/NotificationCenter.h"

#include <QThread>

NotificationCenter::NotificationCenter(QObject* parent) : QObject(parent) {}

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::post(const QString& name, const QVariant& object)
{
    if (QThread::currentThread() == thread()) {
        emit posted(name, object);
        return;
    }
    QMetaObject::invokeMethod(this, [this, name, object] { emit posted(name, object); }, Qt::QueuedConnection);
}
