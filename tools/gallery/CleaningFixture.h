#pragma once

#include "cleaning/CleanViewModel.h"
#include "cleaning/HomeViewModel.h"
#include "cleaning/InstallerViewModel.h"

#include <QObject>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <memory>

class RemovalHold;
class SafeRemoving;

// A fake home with junk in every category, in a temporary folder, and the junk rooms'
// view models over it, already scanned: what the gallery's room pages draw. Nothing
// outside the temporary folder is read for the rooms or written: settings, activity,
// operation log and Trash all live in it.
class CleaningGalleryFixture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(HomeViewModel* home READ home CONSTANT)
    Q_PROPERTY(HomeViewModel* homeAfterCleaning READ homeAfterCleaning CONSTANT)
    Q_PROPERTY(CleanViewModel* clean READ clean CONSTANT)
    // The Clean room right after it cleaned a third fake home: what it moved now lies in
    // the Trash, which the rescan lists unticked.
    Q_PROPERTY(CleanViewModel* cleanAfterCleaning READ cleanAfterCleaning CONSTANT)
    Q_PROPERTY(InstallerViewModel* installers READ installers CONSTANT)
    // The same rooms after a removal asked while removals are held (the settings file
    // could not be read and its notice stands).
    Q_PROPERTY(HomeViewModel* homeHeld READ homeHeld CONSTANT)
    Q_PROPERTY(CleanViewModel* cleanHeld READ cleanHeld CONSTANT)
    Q_PROPERTY(InstallerViewModel* installersHeld READ installersHeld CONSTANT)
    // The Home room over a fifth fake home whose settings have "Empty Trash after
    // cleaning" on: what its removals move to the Trash is deleted from it again.
    Q_PROPERTY(HomeViewModel* homeEmptyingAfter READ homeEmptyingAfter CONSTANT)
    // Another over the same home, for a second removal to ask (a model asks one at a time).
    Q_PROPERTY(HomeViewModel* homeEmptyingAfterAgain READ homeEmptyingAfterAgain CONSTANT)
    // The Home room after its safe pile went with "Empty Trash after cleaning" on: deleted
    // for good, while the Trash keeps its earlier items.
    Q_PROPERTY(HomeViewModel* homeEmptiedAfterCleaning READ homeEmptiedAfterCleaning CONSTANT)
    // The Home room after "Worth a look" took the Trash's entries and an installer: those
    // deleted for good, that moved to the Trash.
    Q_PROPERTY(HomeViewModel* homeAfterDeletingAndMoving READ homeAfterDeletingAndMoving CONSTANT)
    // The same with "Empty Trash after cleaning" on: all of it deleted for good, the Trash
    // emptied, and what of it the Trash held before named.
    Q_PROPERTY(HomeViewModel* homeEmptiedWithTheTrash READ homeEmptiedWithTheTrash CONSTANT)
    // The Clean room after it emptied the Trash and cleaned the categories ticked beside it.
    Q_PROPERTY(CleanViewModel* cleanAfterEmptying READ cleanAfterEmptying CONSTANT)
    // The Home room over a Trash whose folder can be entered but not read: its scan could
    // not list the Trash, and its safe pile, with "Empty Trash after cleaning" on, went to
    // the Trash and could not be deleted from it.
    Q_PROPERTY(HomeViewModel* homeTrashUnread READ homeTrashUnread CONSTANT)
    // The Clean room after it was to empty the Trash and clean beside it, and nothing could
    // be deleted from the Trash: what it moved and what it could not delete, its Trash
    // listed as it stands.
    Q_PROPERTY(CleanViewModel* cleanTrashRefused READ cleanTrashRefused CONSTANT)
    // The Home room after its safe pile went in part (one folder of the logs, which it
    // offers whole, could not be moved), and the Clean room, scanned before over the same
    // home, as that removal left them: both offer what is left.
    Q_PROPERTY(HomeViewModel* homeAfterCleaningInPart READ homeAfterCleaningInPart CONSTANT)
    Q_PROPERTY(CleanViewModel* cleanBesideHomeInPart READ cleanBesideHomeInPart CONSTANT)

public:
    explicit CleaningGalleryFixture(QObject* parent = nullptr);
    ~CleaningGalleryFixture() override;

    HomeViewModel* home() const { return m_home.get(); }
    HomeViewModel* homeAfterCleaning() const { return m_homeAfterCleaning.get(); }
    CleanViewModel* clean() const { return m_clean.get(); }
    CleanViewModel* cleanAfterCleaning() const { return m_cleanAfterCleaning.get(); }
    InstallerViewModel* installers() const { return m_installers.get(); }
    HomeViewModel* homeHeld() const { return m_homeHeld.get(); }
    CleanViewModel* cleanHeld() const { return m_cleanHeld.get(); }
    InstallerViewModel* installersHeld() const { return m_installersHeld.get(); }
    HomeViewModel* homeEmptyingAfter() const { return m_homeEmptyingAfter.get(); }
    HomeViewModel* homeEmptyingAfterAgain() const { return m_homeEmptyingAfterAgain.get(); }
    HomeViewModel* homeEmptiedAfterCleaning() const { return m_homeEmptiedAfterCleaning.get(); }
    HomeViewModel* homeAfterDeletingAndMoving() const { return m_homeAfterDeletingAndMoving.get(); }
    HomeViewModel* homeEmptiedWithTheTrash() const { return m_homeEmptiedWithTheTrash.get(); }
    CleanViewModel* cleanAfterEmptying() const { return m_cleanAfterEmptying.get(); }
    HomeViewModel* homeTrashUnread() const { return m_homeTrashUnread.get(); }
    CleanViewModel* cleanTrashRefused() const { return m_cleanTrashRefused.get(); }
    HomeViewModel* homeAfterCleaningInPart() const { return m_homeAfterCleaningInPart.get(); }
    CleanViewModel* cleanBesideHomeInPart() const { return m_cleanBesideHomeInPart.get(); }

private:
    struct Home;
    // Over the home's own Trash; `unreadTrash`: the scan cannot read the Trash and nothing
    // can be deleted from it, as where its folder can be entered but not read. Its removals
    // go through `remover` when given.
    std::unique_ptr<HomeViewModel> makeHome(Home& home, bool unreadTrash = false, SafeRemoving* remover = nullptr);
    // The Clean room over the home (its own Trash), scanned, its removals through
    // `remover` when given; the Installers room, scanned.
    std::unique_ptr<CleanViewModel> makeClean(Home& home, RemovalHold* hold = nullptr, SafeRemoving* remover = nullptr);
    std::unique_ptr<InstallerViewModel> makeInstallers(Home& home, RemovalHold* hold = nullptr);

    QTemporaryDir m_dir;
    std::unique_ptr<Home> m_first;
    std::unique_ptr<Home> m_second;
    std::unique_ptr<Home> m_third;
    std::unique_ptr<Home> m_fourth;  // its settings file cannot be read
    std::unique_ptr<Home> m_fifth;   // "Empty Trash after cleaning" on
    std::unique_ptr<Home> m_sixth;   // the same, its safe pile removed
    std::unique_ptr<Home> m_seventh; // its Trash and an installer removed from Worth a look
    std::unique_ptr<Home> m_eighth;  // its Trash emptied by the Clean room
    std::unique_ptr<Home> m_ninth;   // "Empty Trash after cleaning" on, its Trash and an installer removed
    std::unique_ptr<Home> m_tenth;   // "Empty Trash after cleaning" on, its Trash cannot be read
    std::unique_ptr<Home> m_eleventh; // nothing can be deleted from its Trash
    std::unique_ptr<Home> m_twelfth;  // one folder of its logs cannot be moved
    std::unique_ptr<HomeViewModel> m_home;
    std::unique_ptr<HomeViewModel> m_homeAfterCleaning;
    std::unique_ptr<CleanViewModel> m_clean;
    std::unique_ptr<CleanViewModel> m_cleanAfterCleaning;
    std::unique_ptr<InstallerViewModel> m_installers;
    std::unique_ptr<HomeViewModel> m_homeHeld;
    std::unique_ptr<CleanViewModel> m_cleanHeld;
    std::unique_ptr<InstallerViewModel> m_installersHeld;
    std::unique_ptr<HomeViewModel> m_homeEmptyingAfter;
    std::unique_ptr<HomeViewModel> m_homeEmptyingAfterAgain;
    std::unique_ptr<HomeViewModel> m_homeEmptiedAfterCleaning;
    std::unique_ptr<HomeViewModel> m_homeAfterDeletingAndMoving;
    std::unique_ptr<HomeViewModel> m_homeEmptiedWithTheTrash;
    std::unique_ptr<CleanViewModel> m_cleanAfterEmptying;
    std::unique_ptr<HomeViewModel> m_homeTrashUnread;
    std::unique_ptr<CleanViewModel> m_cleanTrashRefused;
    std::unique_ptr<HomeViewModel> m_homeAfterCleaningInPart;
    std::unique_ptr<CleanViewModel> m_cleanBesideHomeInPart;
};
