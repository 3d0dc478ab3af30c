#pragma once

#include "protection/room/ProtectionRoomPresentation.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>

class KeyedRowsModel;

// What the Protection room's views read and call. It keeps the room's presentation (its
// sections, rows and sheets, built once per change) in row models that change row by
// row, and announces a change of anything else with one signal. The actions do nothing
// here: ProtectionViewModel carries them out on the protection core, and a test's fake
// records them.
class ProtectionViewModelBase : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(bool firstScan READ firstScan NOTIFY presentationChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY presentationChanged)
    Q_PROPERTY(bool hasReport READ hasReport NOTIFY presentationChanged)
    Q_PROPERTY(bool showsClearCard READ showsClearCard NOTIFY presentationChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY presentationChanged)
    Q_PROPERTY(int subtitleTint READ subtitleTint NOTIFY presentationChanged)
    Q_PROPERTY(int heroState READ heroState NOTIFY presentationChanged)
    Q_PROPERTY(QString checkedLine READ checkedLine NOTIFY presentationChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY presentationChanged)
    Q_PROPERTY(QString lastCheckedLine READ lastCheckedLine NOTIFY presentationChanged)
    Q_PROPERTY(bool showsFullDiskAccessLink READ showsFullDiskAccessLink NOTIFY presentationChanged)
    Q_PROPERTY(int instantHistoryPhase READ instantHistoryPhase NOTIFY presentationChanged)
    Q_PROPERTY(QString instantHistoryError READ instantHistoryError NOTIFY presentationChanged)
    Q_PROPERTY(KeyedRowsModel* malwareRows READ malwareRows CONSTANT)
    Q_PROPERTY(KeyedRowsModel* historyRows READ historyRows CONSTANT)
    Q_PROPERTY(KeyedRowsModel* dangerousRows READ dangerousRows CONSTANT)
    Q_PROPERTY(KeyedRowsModel* suspiciousRows READ suspiciousRows CONSTANT)
    Q_PROPERTY(KeyedRowsModel* trustedRows READ trustedRows CONSTANT)
    Q_PROPERTY(KeyedRowsModel* dismissedRows READ dismissedRows CONSTANT)
    Q_PROPERTY(QStringList unreadableNotes READ unreadableNotes NOTIFY presentationChanged)
    Q_PROPERTY(int trustedCount READ trustedCount NOTIFY presentationChanged)
    Q_PROPERTY(int dismissedCount READ dismissedCount NOTIFY presentationChanged)
    Q_PROPERTY(QString focusedFindingID READ focusedFindingID NOTIFY presentationChanged)
    Q_PROPERTY(QString focusRowID READ focusRowID NOTIFY presentationChanged)
    Q_PROPERTY(QVariantMap removeSheet READ removeSheet NOTIFY presentationChanged)
    Q_PROPERTY(bool showsEjectedAlert READ showsEjectedAlert NOTIFY presentationChanged)
    Q_PROPERTY(QString ejectedAlertTitle READ ejectedAlertTitle NOTIFY presentationChanged)
    Q_PROPERTY(bool offersDiskImageTrash READ offersDiskImageTrash NOTIFY presentationChanged)

public:
    explicit ProtectionViewModelBase(QObject* parent = nullptr);
    ~ProtectionViewModelBase() override;

    const ProtectionRoomPresentation& presentation() const { return m_presentation; }
    // Takes a new presentation: the row models report only the rows that changed, and
    // presentationChanged is emitted when anything else differs.
    void setPresentation(ProtectionRoomPresentation presentation);

    bool firstScan() const { return m_presentation.firstScan; }
    bool isScanning() const { return m_presentation.isScanning; }
    bool hasReport() const { return m_presentation.hasReport; }
    bool showsClearCard() const { return m_presentation.showsClearCard; }
    QString subtitle() const { return m_presentation.subtitle; }
    int subtitleTint() const { return m_presentation.subtitleTint; }
    int heroState() const { return m_presentation.heroState; }
    QString checkedLine() const { return m_presentation.checkedLine; }
    QString statusLine() const { return m_presentation.statusLine; }
    QString lastCheckedLine() const { return m_presentation.lastCheckedLine; }
    bool showsFullDiskAccessLink() const { return m_presentation.showsFullDiskAccessLink; }
    int instantHistoryPhase() const { return m_presentation.instantHistoryPhase; }
    QString instantHistoryError() const { return m_presentation.instantHistoryError; }
    KeyedRowsModel* malwareRows() const { return m_malware; }
    KeyedRowsModel* historyRows() const { return m_history; }
    KeyedRowsModel* dangerousRows() const { return m_dangerous; }
    KeyedRowsModel* suspiciousRows() const { return m_suspicious; }
    KeyedRowsModel* trustedRows() const { return m_trusted; }
    KeyedRowsModel* dismissedRows() const { return m_dismissed; }
    QStringList unreadableNotes() const { return m_presentation.unreadableNotes; }
    int trustedCount() const { return m_presentation.trustedCount; }
    int dismissedCount() const { return m_presentation.dismissedCount; }
    QString focusedFindingID() const { return m_presentation.focusedFindingID; }
    QString focusRowID() const { return m_presentation.focusRowID; }
    QVariantMap removeSheet() const { return m_presentation.removeSheet; }
    bool showsEjectedAlert() const { return m_presentation.showsEjectedAlert; }
    QString ejectedAlertTitle() const { return m_presentation.ejectedAlertTitle; }
    bool offersDiskImageTrash() const { return m_presentation.offersDiskImageTrash; }

    // A full scan.
    Q_INVOKABLE virtual void scan() {}
    // "Remove…" of a row: opens the remove sheet for the finding.
    Q_INVOKABLE virtual void requestRemove(const QString& findingID) { Q_UNUSED(findingID) }
    // The remove sheet's answers.
    Q_INVOKABLE virtual void confirmRemove(bool alsoTrashProgram) { Q_UNUSED(alsoTrashProgram) }
    Q_INVOKABLE virtual void cancelRemove() {}
    // "Trust", "Trust this file" and "Dismiss".
    Q_INVOKABLE virtual void trust(const QString& findingID) { Q_UNUSED(findingID) }
    Q_INVOKABLE virtual void stop(const QString& findingID) { Q_UNUSED(findingID) }
    Q_INVOKABLE virtual void trustHost(const QString& host) { Q_UNUSED(host) }
    Q_INVOKABLE virtual void stopTrusting(const QString& itemID) { Q_UNUSED(itemID) }
    Q_INVOKABLE virtual void stopTrustingHost(const QString& host) { Q_UNUSED(host) }
    Q_INVOKABLE virtual void showAgain(const QString& itemID) { Q_UNUSED(itemID) }
    // The disk-image question: move the image to the Trash, or keep it.
    Q_INVOKABLE virtual void answerDiskImage(bool trash) { Q_UNUSED(trash) }
    Q_INVOKABLE virtual void turnOnInstantHistory() {}
    Q_INVOKABLE virtual void dismissInstantHistory() {}
    // Shows a file in the file manager.
    Q_INVOKABLE virtual void reveal(const QString& path) { Q_UNUSED(path) }
    Q_INVOKABLE virtual void openFullDiskAccessSettings() {}
    Q_INVOKABLE virtual void openPasswords() {}
    // Focus on a finding (empty: none).
    Q_INVOKABLE virtual void focus(const QString& findingID) { Q_UNUSED(findingID) }
    // The user sees the room: its findings count as seen.
    Q_INVOKABLE virtual void markSeen() {}
    // The room came on screen, or left it.
    Q_INVOKABLE virtual void roomShown() {}
    Q_INVOKABLE virtual void roomHidden() {}

signals:
    void presentationChanged();

private:
    ProtectionRoomPresentation m_presentation;
    KeyedRowsModel* m_malware;
    KeyedRowsModel* m_history;
    KeyedRowsModel* m_dangerous;
    KeyedRowsModel* m_suspicious;
    KeyedRowsModel* m_trusted;
    KeyedRowsModel* m_dismissed;
};
