#pragma once

#include "protection/core/ProtectionCore.h"
#include "protection/core/ProtectionState.h"
#include "protection/room/ProtectionViewModelBase.h"

#include <QTimer>
#include <QUrl>

#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class ProtectionFindingLookup;
class ProtectionReportLookup;

// The Protection room's view model: it owns the room's protection core, mirrors the
// core's state, and gathers the room's presentation from the core's lists and texts,
// once for every change of the core's state, of the background watch, of the trust
// lists or of the settings the room reads ("lists changed"), never per frame. Every
// action of the room goes to the core.
class ProtectionViewModel final : public ProtectionViewModelBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

public:
    struct Deps {
        ProtectionCore::Deps core;
        AppSettings* settings = nullptr;  // null: AppSettings::shared()
        // Whether removing a startup item leaves out the launchctl step; empty: never.
        std::function<bool(const StartupItem&)> skipsDisable;
        // Whether this machine can stop and disable a startup item before it is moved
        // (launchctl is there, or the step is left out); empty: always.
        std::function<bool(const StartupItem&)> canDisable;
        // Where this copy of Brimvel runs no administrator steps: the sentence that says so
        // and how to install one that does, which the remove sheet of a finding whose
        // removal needs one shows instead of Remove. Nothing: it may run them.
        std::optional<QString> withoutAdministratorSteps;
        // Whether a startup item's program is offered to go too (ticked or not); runs off
        // the main thread. Empty: offered for a removable program path that is not the
        // system's own, ticked unless it is a developer-signed program that is no malware.
        std::function<std::optional<bool>(const QString& programPath, bool isMalware)> programOffer;
        // Whether a program path may be removed at all; empty: never.
        std::function<bool(const QString& path)> isRemovableProgramPath;
        // The name of what goes to the Trash for a file; empty: its own name.
        std::function<QString(const QString& path)> trashName;
        std::function<void(const QString& path)> reveal;  // empty: the file manager
        std::function<void(const QUrl& url)> openUrl;     // empty: Workspace::open
        // Whether the application is the active one; empty: the application's state.
        std::function<bool()> isActive;
    };

    // The dependencies of the running application: the live remediator, the background
    // watch and the shared stores.
    static Deps production();

    // The Full Disk Access pane of System Settings, and the Passwords app.
    static QUrl fullDiskAccessURL();
    static QUrl passwordsURL();

    explicit ProtectionViewModel(Deps deps, QObject* parent = nullptr);
    ~ProtectionViewModel() override;

    ProtectionCore& core() { return *m_core; }
    const ProtectionCore& core() const { return *m_core; }
    const ProtectionState& state() const { return m_state; }
    // The Startup room's view of the report's startup-item findings.
    ProtectionFindingLookup* findingLookup() const;

    // The background watch published a new state.
    void watchChanged() { emit listsChanged(); }
    // Builds the presentation now (it is otherwise built on the next turn of the loop).
    void refresh();

    void scan() override;
    void requestRemove(const QString& findingID) override;
    void confirmRemove(bool alsoTrashProgram) override;
    void cancelRemove() override;
    void trust(const QString& findingID) override;
    void stop(const QString& findingID) override;
    void trustHost(const QString& host) override;
    void stopTrusting(const QString& itemID) override;
    void stopTrustingHost(const QString& host) override;
    void showAgain(const QString& itemID) override;
    void answerDiskImage(bool trash) override;
    void turnOnInstantHistory() override;
    void dismissInstantHistory() override;
    void reveal(const QString& path) override;
    void openFullDiskAccessSettings() override;
    void openPasswords() override;
    void focus(const QString& findingID) override;
    void markSeen() override;
    void roomShown() override;
    void roomHidden() override;

    // The host trust operations of the trusted lists: change the trust store, raise the
    // trust revision, and rescan. An item's trust ends through the core's showAgain().
    QCoro::Task<> trustDownloadHost(QString host);
    QCoro::Task<> stopTrustingDownloadHost(QString host);

signals:
    // The state, the watch, the trust lists or the settings changed: the lists are read
    // again on the next turn of the event loop.
    void listsChanged();
    void stateChanged();

private:
    void coreChanged();
    void scheduleRefresh();
    // Runs the minute tick while the room is shown with a last check, stops it otherwise.
    void updateMinute();
    ProtectionRoomInputs inputs() const;
    std::optional<ProtectionFinding> findingNamed(const QString& id) const;
    void decideProgramOffer();
    void seenStep();

    Deps m_deps;
    std::unique_ptr<ProtectionCore> m_core;
    std::unique_ptr<ProtectionReportLookup> m_lookup;
    ProtectionState m_state;
    QTimer m_refresh;  // coalesces the changes of one turn of the loop
    QTimer m_minute;   // keeps "Last checked 5 minutes ago" true while the room is shown
    bool m_shown = false;
    // The presentation was built while the room was hidden: built again when it is shown.
    bool m_stale = true;
    // The program offer of the finding the remove sheet asks about, once decided.
    QString m_offerFor;
    std::optional<bool> m_programOffer;
    int m_offerGeneration = 0;  // raised for every sheet; an older answer is dropped
};
