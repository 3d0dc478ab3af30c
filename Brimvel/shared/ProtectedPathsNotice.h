#pragma once

#include "shared/ProtectedCover.h"

#include <QObject>
#include <QStringList>

// The process's notice that the protected paths changed: the settings file was read at
// last (it could not be when the rooms scanned, and they scanned without the user's
// protected items), the user changed them in Settings, or another copy of the program did
// and a removal read them again. Every room that lists removable items hears it and drops
// what the protected paths now keep from its lists and totals, so nothing protected stays
// offered or counted; a scan that runs leaves it out of what it brings. Main thread only:
// `tell` reaches every listener before it returns.
class ProtectedPathsNotice : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The application's notice, told by AppSettings::shared() whenever its protected paths
    // change; rooms take it unless given their own (tests).
    static ProtectedPathsNotice& shared();

    // Tells every listener of the protected paths now.
    void tell(const QStringList& paths);

signals:
    void protectedPathsChanged(const ProtectedCover& cover);
};
