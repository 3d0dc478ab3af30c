#pragma once

#include "design/KeyedRowsModel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ActivityStore;
class HomeViewModel;
struct MacHealthScore;

// The Activity room's view model: the Mac health tile (its three parts and the grade), the
// freed total, the last care date and the history rows, all read from the activity history
// and the home view model; while the history could not be read yet, the texts say so: the
// grade and the care part say it is not read yet (no grade is told without its care
// points). It only reads; the room makes it when shown.
class ActivityViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The activity history (an ActivityStore) and the window's home view model (may be null).
    Q_PROPERTY(QObject* store READ storeObject WRITE setStore NOTIFY inputsChanged)
    Q_PROPERTY(QObject* home READ homeObject WRITE setHome NOTIFY inputsChanged)

    Q_PROPERTY(bool isChecking READ isChecking NOTIFY changed)
    Q_PROPERTY(int diskPoints READ diskPoints NOTIFY changed)
    Q_PROPERTY(int junkPoints READ junkPoints NOTIFY changed)
    Q_PROPERTY(int carePoints READ carePoints NOTIFY changed)
    Q_PROPERTY(int score READ score NOTIFY changed)
    // Whether the health can be graded: false while the history could not be read yet.
    Q_PROPERTY(bool healthRead READ healthRead NOTIFY changed)
    // "Not read yet" while the history could not be read yet, in place of the grade.
    Q_PROPERTY(QString gradeText READ gradeText NOTIFY changed)
    // What the care part shows in place of its points while they cannot be told ("Not
    // read yet"); "" when they can.
    Q_PROPERTY(QString careNote READ careNote NOTIFY changed)
    // A LuminousStateKind.
    Q_PROPERTY(int gradeState READ gradeState NOTIFY changed)
    // What the runs freed that left the disk, each byte once; what they moved to the Trash
    // and lies there still is said apart ("Plus 1.2 GB moved to the Trash"; "" for nothing).
    Q_PROPERTY(QString freedText READ freedText NOTIFY changed)
    Q_PROPERTY(QString trashedText READ trashedText NOTIFY changed)
    Q_PROPERTY(QString lastCareText READ lastCareText NOTIFY changed)
    // Rows, newest first, at most 20: position, asset (a LuminousAsset), label, detail,
    // freedText, dateText.
    Q_PROPERTY(KeyedRowsModel* history READ history CONSTANT)
    Q_PROPERTY(bool historyEmpty READ historyEmpty NOTIFY changed)
    // What shows in place of the rows while there are none: that there was no care yet,
    // or that the history could not be read yet.
    Q_PROPERTY(QString historyNote READ historyNote NOTIFY changed)

public:
    explicit ActivityViewModel(QObject* parent = nullptr);
    ~ActivityViewModel() override;

    // The clock the days since the last care are counted to; empty: the current time.
    void setClock(std::function<QDateTime()> now);

    QObject* storeObject() const;
    QObject* homeObject() const;
    void setStore(QObject* store);
    void setHome(QObject* home);

    bool isChecking() const;
    int diskPoints() const;
    int junkPoints() const;
    int carePoints() const;
    int score() const;
    bool healthRead() const;
    QString gradeText() const;
    QString careNote() const;
    int gradeState() const;
    QString freedText() const;
    QString trashedText() const;
    QString lastCareText() const;
    KeyedRowsModel* history() const { return m_history; }
    bool historyEmpty() const;
    QString historyNote() const;

    // Reads the disk figures again (the room does it each time it is shown).
    Q_INVOKABLE void refreshDisk();

signals:
    void inputsChanged();
    void changed();

private:
    MacHealthScore health() const;
    void update();

    QPointer<ActivityStore> m_store;
    QPointer<HomeViewModel> m_home;
    QMetaObject::Connection m_storeConnection;
    QMetaObject::Connection m_homeConnection;
    std::function<QDateTime()> m_now;
    KeyedRowsModel* m_history = nullptr;
};
