#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Whether the person at the computer has left Brimvel alone for a while. Ambient motion
// (the backdrop's ribbons, a ready hero's breathing) rests once no key, pointer or wheel
// input has reached any of the application's windows for `restAfter` milliseconds, and
// moves again at the next input; motion that tells progress (a running scan's sweep, a
// spinner) never rests. A window that is merely open costs next to nothing this way.
//
// One process-wide object, read by QML as the singleton LuminousIdle. It watches the
// application's events once the application object exists.
class LuminousIdle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool resting READ resting NOTIFY restingChanged)

public:
    static constexpr int defaultRestAfter = 10000;  // milliseconds

    static LuminousIdle& shared();
    static LuminousIdle* create(QQmlEngine*, QJSEngine*);

    bool resting() const { return m_resting; }
    int restAfter() const { return m_restAfter; }
    // 0 or less: never rest (tests that must not depend on their own duration).
    void setRestAfter(int milliseconds);

    // Counts as input now: motion resumes and the quiet period starts again.
    void noteInput();

signals:
    void restingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit LuminousIdle(QObject* parent = nullptr);
    void checkQuiet();
    void setResting(bool resting);

    QElapsedTimer m_sinceInput;
    QTimer m_quiet;
    int m_restAfter = defaultRestAfter;
    bool m_resting = false;
};
