#pragma once

#include "protection/room/ProtectionViewModelBase.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The Protection room's presentation over a fixed set of findings of every kind: a
// malicious launch agent that runs a malware file, a suspicious shell line and crontab
// line, a pasted download command in the shell history and one running now, a malware
// file in Downloads, trusted and dismissed items and a trusted host. Variants:
// "findings", "clear" (nothing found), "firstScan", "errors" (a failed removal and a
// failed stop, a busy row, the instant-history offer after a failure), and "home": the
// room's own view model over a fixture home in a temporary folder that the real
// protection scanner reads (a launch agent that runs a hidden program, shell lines,
// a crontab line, pasted download commands), with a malware file and a running command
// from a fake background watch.
class ActivityLog;
class OperationLogger;
class TrustStore;

class ProtectionRoomFixture : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString variant MEMBER m_variant)
    Q_PROPERTY(ProtectionViewModelBase* viewModel READ viewModel NOTIFY viewModelChanged)
    // The id of the first history row, to open its sheets.
    Q_PROPERTY(QString confirmingID READ confirmingID NOTIFY viewModelChanged)

public:
    explicit ProtectionRoomFixture(QObject* parent = nullptr);
    ~ProtectionRoomFixture() override;

    ProtectionViewModelBase* viewModel() const { return m_viewModel.get(); }
    QString confirmingID() const { return m_confirmingID; }
    void classBegin() override {}
    void componentComplete() override;

signals:
    void viewModelChanged();

private:
    QString m_variant = QStringLiteral("findings");
    QString m_confirmingID;
    // The fixture home of "home" and what its view model keeps.
    QTemporaryDir m_tree;
    std::unique_ptr<TrustStore> m_trust;
    std::unique_ptr<OperationLogger> m_logger;
    std::unique_ptr<ActivityLog> m_activity;
    std::unique_ptr<ProtectionViewModelBase> m_viewModel;

    void makeHome();
};
