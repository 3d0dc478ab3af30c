#pragma once

#include "shell/UpdateComponent.h"
#include "shell/UpdaterControlling.h"

#include <QVariantMap>

#include <memory>

// The one wrapper around the software-update component: decides once whether the
// component may start, mirrors its can-check flag for the "Check for Updates…" command,
// and forwards the automatic-check preference. Used on the main thread.
class Updater final : public UpdaterControlling {
    Q_OBJECT

public:
    // The bundle key of the component's update-signature public key; without a key the
    // component never starts.
    static inline const QString publicKeyInfoKey = QStringLiteral("BrimvelUpdatePublicKey");

    Updater(const QVariantMap& info, bool isUnderTest, bool isDebug, std::unique_ptr<UpdateComponent> component,
            QObject* parent = nullptr);

    // Built on first use from the bundle information, with the local component.
    static Updater& shared();

    // False under a test harness, in a debug build, or when `info` holds no public key
    // text with something besides spaces and tabs.
    static bool shouldStart(const QVariantMap& info, bool isUnderTest, bool isDebug);

    bool isActive() const { return m_isActive; }

    bool canCheckForUpdates() const override { return m_canCheckForUpdates; }
    bool automaticallyChecksForUpdates() const override { return m_automaticallyChecksForUpdates; }
    // Tells observers only of a change; hands the value to the component every time.
    void setAutomaticallyChecksForUpdates(bool on) override;
    void checkForUpdates() override;

private:
    void setCanCheck(bool canCheck);

    std::unique_ptr<UpdateComponent> m_component;
    bool m_isActive = false;
    bool m_canCheckForUpdates = false;
    bool m_automaticallyChecksForUpdates = false;
};
