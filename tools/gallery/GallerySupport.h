#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class Analytics;
class ModuleStateManager;
class RemovalHold;
class SafeRemoving;

// What the gallery's fixtures share: services that go nowhere, a signal that never comes,
// and files of a given content or size.
namespace GallerySupport {

// Usage events of the gallery go nowhere.
Analytics& silentAnalytics();
ModuleStateManager& modules();

// A door that never opens: what waits on it stays waiting, as a run does while the
// password prompt is up or a load that never ends.
class Never : public QObject {
    Q_OBJECT
signals:
    void opened();
};
Never& never();

// Removals held, as while a settings file that could not be read is not yet dismissed:
// the pages that show a held removal hand it to their rooms.
RemovalHold& heldRemovals();

// Moves nothing out of the gallery's own temporary folders: the rooms' removal step
// deletes what they remove, and finds gone what is no longer there.
SafeRemoving& deletingRemover();

// Writes the bytes (or that many bytes of filler), making the folders on the way.
bool writeFile(const QString& path, const QByteArray& bytes);
bool writeFile(const QString& path, qint64 bytes);

} // namespace GallerySupport
