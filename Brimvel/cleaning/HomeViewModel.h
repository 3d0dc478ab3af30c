#pragma once

#include "cleaning/CleanCore.h"
#include "cleaning/CleanState.h"
#include "cleaning/ReviewListModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The observable face of the home core for the Home room: a copy of the core's state that
// changes only when the core's snapshot really differs, the review pile as a list model
// with the user's ticks, and the texts the room shows. Actions go to the core.
class HomeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CleanState state READ state NOTIFY stateChanged)
    Q_PROPERTY(ReviewListModel* reviewModel READ reviewModel CONSTANT)
    // [{name, bytes, text, asset}], the safe card's rows, largest first.
    Q_PROPERTY(QVariantList safeRows READ safeRows NOTIFY stateChanged)
    Q_PROPERTY(double diskFraction READ diskFraction NOTIFY stateChanged)
    Q_PROPERTY(QString diskLine READ diskLine NOTIFY stateChanged)
    Q_PROPERTY(QString centerLabel READ centerLabel NOTIFY stateChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY stateChanged)
    Q_PROPERTY(QString ctaText READ ctaText NOTIFY stateChanged)
    Q_PROPERTY(bool ctaEnabled READ ctaEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString reviewTitle READ reviewTitle NOTIFY stateChanged)
    Q_PROPERTY(bool showsNothingSafe READ showsNothingSafe NOTIFY stateChanged)
    // The confirmation's title, sentence and button ("Yes", or what it does where it deletes
    // for good). They say what the removal will do on disk: what lies in the Trash already
    // is deleted for good, and so is what is moved there while "Empty Trash after cleaning"
    // is on, a setting they read as they show and follow while they ask.
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY confirmationChanged)
    // While removals are held, the sentence of a held removal (the confirmation then says
    // why instead of asking); "" otherwise. Followed from the first removal asked for on.
    Q_PROPERTY(QString removalHold READ removalHold NOTIFY removalHoldChanged)
    // The review list's button: what its confirmation will do with the ticked items, "Move
    // selected to Trash", "Delete selected for good" (what lies in the Trash, and everything
    // while "Empty Trash after cleaning" is on) or "Delete and move selected".
    Q_PROPERTY(QString reviewActionText READ reviewActionText NOTIFY reviewActionChanged)
    // Under "Worth a look" where the last scan could not read the Trash: "The Trash could not
    // be read (Permission denied), so what it holds is not counted here."; "" otherwise.
    Q_PROPERTY(QString trashUnreadNote READ trashUnreadNote NOTIFY stateChanged)

public:
    // Over the shared settings, activity history and usage events, with the system's
    // running programs.
    explicit HomeViewModel(QObject* parent = nullptr);
    explicit HomeViewModel(CleanCore::Deps deps, QObject* parent = nullptr);
    ~HomeViewModel() override;

    CleanCore& core() { return *m_core; }
    CleanState state() const { return m_state; }
    ReviewListModel* reviewModel() { return &m_review; }

    QVariantList safeRows() const;
    // What the safe card says under its first `shown` rows of the safe pile when it cannot
    // show them all: "And 1 more category · 400 KB"; "" when every row is shown. A removal
    // of the safe pile moves all of them.
    Q_INVOKABLE QString moreSafeText(int shown) const;
    double diskFraction() const;
    QString diskLine() const;
    QString centerLabel() const;
    QString caption() const;
    QString ctaText() const;
    bool ctaEnabled() const;
    QString reviewTitle() const;
    bool showsNothingSafe() const;
    QString confirmTitle() const;
    // The confirmation's title for a count of Safe or Review items.
    static QString safeConfirmTitle(qsizetype items, const QString& bytes);
    static QString reviewConfirmTitle(qsizetype items, const QString& bytes);
    // The title of a review removal that takes entries of the Trash, which are deleted
    // for good rather than moved: alone, or beside Review items that are moved.
    static QString deleteConfirmTitle(qsizetype items, const QString& bytes);
    static QString deleteAndMoveConfirmTitle(qsizetype deleted, const QString& deletedBytes, qsizetype moved,
                                             const QString& movedBytes);
    // The titles while "Empty Trash after cleaning" is on, when what is moved is deleted
    // for good too: Safe or Review items, and Review items beside entries of the Trash.
    static QString safeDeleteConfirmTitle(qsizetype items, const QString& bytes);
    static QString reviewDeleteConfirmTitle(qsizetype items, const QString& bytes);
    static QString deleteBothConfirmTitle(qsizetype inTrash, const QString& inTrashBytes, qsizetype review,
                                          const QString& reviewBytes);
    QString confirmMessage() const;
    QString confirmLabel() const;
    QString reviewActionText() const;
    QString trashUnreadNote() const;
    // What a removal of the whole Trash leaves in it, said in its confirmation: "1 more item
    // in the Trash could not be read, so it is left out and stays there."; "" for none.
    static QString trashLeftOutText(const TrashListing& listing);

    // The ring's diameter for a column width and the room's height: at most 360, the
    // column and the height less 108 points, never below 120.
    Q_INVOKABLE static double ringSize(double columnWidth, double height);

    Q_INVOKABLE void scan();
    Q_INVOKABLE void refreshDisk();
    // A removal waits for the user's word: these note it with the core.
    Q_INVOKABLE void requestSafeTrash();
    Q_INVOKABLE void requestReviewTrash();
    Q_INVOKABLE void cancelTrash();
    QString removalHold() const;
    // Carries out the pending removal; nothing when none is pending.
    Q_INVOKABLE void confirmTrash();
    QCoro::Task<> performConfirmedTrash();
    // Shows the item in the file manager.
    Q_INVOKABLE void reveal(const QString& path) const;
    // A fresh Full Disk Access answer: clears or sets the incomplete mark, except that a
    // running scan settles it itself when access is there.
    Q_INVOKABLE void applyFDAStatus(bool granted);

signals:
    void stateChanged();
    // The confirmation's words changed: the state, or "Empty Trash after cleaning".
    void confirmationChanged();
    void removalHoldChanged();
    void reviewActionChanged();
    // A removal the user confirmed has ended: its sentence (the result, or why it was held)
    // is in the state, for the room to bring into view.
    void removalEnded();

private:
    void follow();
    // What the pending removal takes, by what its pass does: the entries of the Trash are
    // deleted for good, the rest moved (nothing of either when none is pending).
    CleanCore::ByRemoval pending() const;
    // Whether the pass deletes what it moves ("Empty Trash after cleaning"), read now.
    bool deletesWhatItMoves() const;
    // From the first scan or confirmation on, a change of "Empty Trash after cleaning" in
    // the settings is told as confirmationChanged() and reviewActionChanged().
    void hearEmptyTrashSetting();

    std::unique_ptr<CleanCore> m_core;
    CleanState m_state;
    ReviewListModel m_review;
    bool m_hearsEmptyTrash = false;
};
