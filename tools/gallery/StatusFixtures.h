#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class QJSEngine;
class QQmlEngine;

// The live readings' screens: the status-bar panel's live model, the Status room's
// figures and the Dashboard's model, each either over this machine's live readings
// (variant "live", sampled twice a moment apart so the shares are real) or over fixed
// fixture figures. Settings and history live in a temporary folder.
class StatusFixtures : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static StatusFixtures* create(QQmlEngine*, QJSEngine*);
    ~StatusFixtures() override;

    // "live", "laptop" (a battery low on charge, a nearly full disk), "desktop" (no
    // battery, care due), "classic" (the desktop in the classic shell).
    Q_INVOKABLE QObject* menuBarLive(QObject* parent, const QString& variant);
    // "live", "busy" (a loaded 20-core machine), "empty" (nothing read yet), "unavailable"
    // (no reading can be taken).
    Q_INVOKABLE QVariantMap statusMetrics(const QString& variant);
    // "live", "fixture", "looking" (the fixture before its first measure of the caches
    // ends), "withoutAccess" (the fixture without Full Disk Access).
    Q_INVOKABLE QObject* dashboard(QObject* parent, const QString& variant);

private:
    explicit StatusFixtures(QObject* parent = nullptr);
    struct World;
    World& world();

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<World>> m_worlds;
};
