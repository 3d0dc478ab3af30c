#pragma once

#include <QList>
#include <QPointer>

class CleanCore;

// The home cores of the open windows, so that background work can use the result of a
// home scan that is running rather than start a second one. Main thread only.
class HomeScanWatch {
public:
    static HomeScanWatch& shared();

    // The core is forgotten by itself when it is destroyed.
    void add(CleanCore* core);
    // A listed core that is scanning now, if any.
    CleanCore* scanning() const;

private:
    QList<QPointer<CleanCore>> m_cores;
};
