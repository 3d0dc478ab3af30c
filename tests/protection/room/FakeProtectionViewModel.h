#pragma once

#include "protection/room/ProtectionViewModelBase.h"

#include "RoomFindings.h"

#include <QStringList>

// The Protection room's view model for view tests and the gallery: inputs set by hand,
// the presentation built from them as the real one builds it, and every action recorded
// ("requestRemove <id>", "confirmRemove true", …). Asking for a removal opens the sheet,
// answering it closes it, and focus requests are kept, as the real core does.
class FakeProtectionViewModel final : public ProtectionViewModelBase {
public:
    ProtectionRoomInputs inputs;
    QStringList calls;

    void update() { setPresentation(ProtectionRoomPresenter::present(inputs)); }

    void scan() override { calls.append(QStringLiteral("scan")); }
    void requestRemove(const QString& id) override
    {
        calls.append(QStringLiteral("requestRemove ") + id);
        for (const QList<ProtectionFinding>* list : {&inputs.mergedReportFindings, &inputs.fileFindings}) {
            for (const ProtectionFinding& finding : *list) {
                if (finding.id() == id)
                    inputs.confirming = finding;
            }
        }
        update();
    }
    void confirmRemove(bool alsoTrashProgram) override
    {
        calls.append(QStringLiteral("confirmRemove ") + (alsoTrashProgram ? u"true"_s : u"false"_s));
        inputs.confirming.reset();
        update();
    }
    void cancelRemove() override
    {
        calls.append(QStringLiteral("cancelRemove"));
        inputs.confirming.reset();
        update();
    }
    void trust(const QString& id) override { calls.append(QStringLiteral("trust ") + id); }
    void stop(const QString& id) override { calls.append(QStringLiteral("stop ") + id); }
    void trustHost(const QString& host) override { calls.append(QStringLiteral("trustHost ") + host); }
    void stopTrusting(const QString& id) override { calls.append(QStringLiteral("stopTrusting ") + id); }
    void stopTrustingHost(const QString& host) override { calls.append(QStringLiteral("stopTrustingHost ") + host); }
    void showAgain(const QString& id) override { calls.append(QStringLiteral("showAgain ") + id); }
    void answerDiskImage(bool trash) override
    {
        calls.append(QStringLiteral("answerDiskImage ") + (trash ? u"true"_s : u"false"_s));
        inputs.ejected = false;
        update();
    }
    void turnOnInstantHistory() override { calls.append(QStringLiteral("turnOnInstantHistory")); }
    void dismissInstantHistory() override { calls.append(QStringLiteral("dismissInstantHistory")); }
    void reveal(const QString& path) override { calls.append(QStringLiteral("reveal ") + path); }
    void openPasswords() override { calls.append(QStringLiteral("openPasswords")); }
    void focus(const QString& id) override
    {
        calls.append(QStringLiteral("focus ") + id);
        inputs.focusedFindingID = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        update();
    }
    void markSeen() override { calls.append(QStringLiteral("markSeen")); }
};
