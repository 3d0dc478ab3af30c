#pragma once

#include "cleaning/CleanViewModel.h"
#include "cleaning/HomeViewModel.h"
#include "cleaning/InstallerViewModel.h"

#include <QObject>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <memory>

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

public:
    explicit CleaningGalleryFixture(QObject* parent = nullptr);
    ~CleaningGalleryFixture() override;

    HomeViewModel* home() const { return m_home.get(); }
    HomeViewModel* homeAfterCleaning() const { return m_homeAfterCleaning.get(); }
    CleanViewModel* clean() const { return m_clean.get(); }
    CleanViewModel* cleanAfterCleaning() const { return m_cleanAfterCleaning.get(); }
    InstallerViewModel* installers() const { return m_installers.get(); }

private:
    struct Home;
    std::unique_ptr<HomeViewModel> makeHome(Home& home);

    QTemporaryDir m_dir;
    std::unique_ptr<Home> m_first;
    std::unique_ptr<Home> m_second;
    std::unique_ptr<Home> m_third;
    std::unique_ptr<HomeViewModel> m_home;
    std::unique_ptr<HomeViewModel> m_homeAfterCleaning;
    std::unique_ptr<CleanViewModel> m_clean;
    std::unique_ptr<CleanViewModel> m_cleanAfterCleaning;
    std::unique_ptr<InstallerViewModel> m_installers;
};
