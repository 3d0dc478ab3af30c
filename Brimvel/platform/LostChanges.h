#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>

#include <mutex>
#include <optional>

// What a quit could not save of one store, as the mark it left beside the store's file
// (StoreMarks::leave) keeps it for the next start.
struct LostAtQuit {
    QString what;                 // what the store holds, for sentences: "the trusted hosts"
    QString file;                 // the store's file
    std::optional<QDateTime> at;  // when the quit was (nothing: not known)
    // The changes lost, as the store described them at quit: {"text": "…"} in the store's
    // words, or, for the settings, {"key": "…", "value": …, "added": […], "removed": […]}
    // for the shell to word. Empty: the quit could not say which.
    QJsonArray changes;
    // The mark said less than the quit lost (it was empty, as a full disk or the version
    // before leaves it, a line was cut short, or it was too large to read): changes were lost
    // that it does not name.
    bool untold = false;

    bool operator==(const LostAtQuit&) const = default;
};

// The changes the last quit lost, as the stores found their marks when they were read:
// the window says them until the user dismisses them. One for the process; its signal is
// sent on the thread that read the mark.
class LostChanges : public QObject {
    Q_OBJECT

public:
    static LostChanges& shared();

    QList<LostAtQuit> all() const;
    void add(const LostAtQuit& lost);
    // The user has seen them.
    void dismiss();

signals:
    void changed();

private:
    mutable std::mutex m_mutex;
    QList<LostAtQuit> m_lost;
};
