#pragma once

#include "clutter/ClutterCore.h"
#include "clutter/ClutterRowsModel.h"
#include "clutter/ClutterState.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>


// The Clutter room's view of its core: a copy of the core's snapshot, replaced only when
// the snapshot differs, the three tables as list models, the texts the room shows and
// the actions it offers. The room is never marked busy in the sidebar.
class ClutterViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the shell for each main window")
    // 0 Large & Old, 1 Downloads, 2 Duplicates.
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY stateChanged)
    // Indexes into sizeLabels, ageLabels and downloadsAgeLabels.
    Q_PROPERTY(int sizeFilter READ sizeFilter WRITE setSizeFilter NOTIFY stateChanged)
    Q_PROPERTY(int ageFilter READ ageFilter WRITE setAgeFilter NOTIFY stateChanged)
    Q_PROPERTY(int downloadsAgeFilter READ downloadsAgeFilter WRITE setDownloadsAgeFilter NOTIFY stateChanged)
    Q_PROPERTY(bool showConfirm READ showConfirm WRITE setShowConfirm NOTIFY stateChanged)
    Q_PROPERTY(QStringList tabLabels READ tabLabels CONSTANT)
    Q_PROPERTY(QStringList sizeLabels READ sizeLabels CONSTANT)
    Q_PROPERTY(QStringList ageLabels READ ageLabels CONSTANT)
    Q_PROPERTY(QStringList downloadsAgeLabels READ downloadsAgeLabels CONSTANT)
    Q_PROPERTY(QString sizeMenuLabel READ sizeMenuLabel NOTIFY stateChanged)
    Q_PROPERTY(QString ageMenuLabel READ ageMenuLabel NOTIFY stateChanged)
    Q_PROPERTY(QString downloadsMenuLabel READ downloadsMenuLabel NOTIFY stateChanged)

    Q_PROPERTY(bool isScanning READ isScanning NOTIFY stateChanged)
    Q_PROPERTY(bool wasStopped READ wasStopped NOTIFY stateChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY stateChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY stateChanged)
    Q_PROPERTY(QStringList unreadableFolders READ unreadableFolders NOTIFY stateChanged)
    Q_PROPERTY(bool isTrashing READ isTrashing NOTIFY stateChanged)
    // What the last removal found gone already; "" when nothing.
    Q_PROPERTY(QString goneNotice READ goneNotice NOTIFY stateChanged)
    // The room's line of what removals left undone: the chosen items a removal could not
    // move (each row says why), then what the last one found gone already; "" when nothing.
    Q_PROPERTY(QString outcomeNotice READ outcomeNotice NOTIFY stateChanged)
    // While removals are held, why; "" otherwise.
    Q_PROPERTY(QString removalHold READ removalHold NOTIFY stateChanged)
    // Why the last removal moved nothing, until the hold lifts; "" otherwise.
    Q_PROPERTY(QString heldNotice READ heldNotice NOTIFY stateChanged)
    Q_PROPERTY(bool isScanningDuplicates READ isScanningDuplicates NOTIFY stateChanged)
    Q_PROPERTY(bool hasScannedDuplicates READ hasScannedDuplicates NOTIFY stateChanged)
    Q_PROPERTY(bool duplicatesStopped READ duplicatesStopped NOTIFY stateChanged)
    Q_PROPERTY(QString duplicateProgressText READ duplicateProgressText NOTIFY stateChanged)
    Q_PROPERTY(int duplicateGroupCount READ duplicateGroupCount NOTIFY stateChanged)

    Q_PROPERTY(QString bottomText READ bottomText NOTIFY stateChanged)
    Q_PROPERTY(bool canTrash READ canTrash NOTIFY stateChanged)
    Q_PROPERTY(bool canRefresh READ canRefresh NOTIFY stateChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY stateChanged)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY stateChanged)

    // Milliseconds until some date line of the three tables reads differently, a minute at
    // most: the room's tick, while it is shown.
    Q_PROPERTY(int dateTickInterval READ dateTickInterval NOTIFY dateTickIntervalChanged)

    Q_PROPERTY(ClutterRowsModel* largeRows READ largeRows CONSTANT)
    Q_PROPERTY(ClutterRowsModel* downloadRows READ downloadRows CONSTANT)
    Q_PROPERTY(ClutterRowsModel* duplicateRows READ duplicateRows CONSTANT)

public:
    explicit ClutterViewModel(ClutterCore::Deps deps, QObject* parent = nullptr);
    ~ClutterViewModel() override;

    ClutterCore& core() { return *m_core; }
    const ClutterState& state() const { return m_state; }

    int tab() const { return int(m_state.tab); }
    void setTab(int tab);
    int sizeFilter() const;
    void setSizeFilter(int index);
    int ageFilter() const { return int(m_state.ageFilter); }
    void setAgeFilter(int index);
    int downloadsAgeFilter() const { return int(m_state.downloadsAgeFilter); }
    void setDownloadsAgeFilter(int index);
    bool showConfirm() const { return m_state.showConfirm; }
    void setShowConfirm(bool show);

    static QStringList tabLabels();
    static QStringList sizeLabels();
    static QStringList ageLabels();
    static QStringList downloadsAgeLabels();
    QString sizeMenuLabel() const;
    QString ageMenuLabel() const;
    QString downloadsMenuLabel() const;

    bool isScanning() const { return m_state.isScanning; }
    bool wasStopped() const { return m_state.wasStopped; }
    bool hasScanned() const { return m_state.hasScanned; }
    QString progressText() const { return m_state.progressText; }
    QStringList unreadableFolders() const { return m_state.unreadableFolders; }
    bool isTrashing() const { return m_state.isTrashing; }
    QString goneNotice() const { return m_state.goneNotice; }
    QString outcomeNotice() const;
    QString removalHold() const { return m_state.removalHold; }
    QString heldNotice() const { return m_state.heldNotice; }
    bool isScanningDuplicates() const { return m_state.isScanningDuplicates; }
    bool hasScannedDuplicates() const { return m_state.hasScannedDuplicates; }
    bool duplicatesStopped() const { return m_state.duplicatesStopped; }
    QString duplicateProgressText() const { return m_state.duplicateProgressText; }
    int duplicateGroupCount() const { return int(m_state.duplicateGroups.size()); }

    // "<n> selected · <size>".
    QString bottomText() const;
    bool canTrash() const;
    bool canRefresh() const;
    QString confirmTitle() const { return m_core->confirmTitle(); }
    QString confirmMessage() const;

    ClutterRowsModel* largeRows() { return &m_largeRows; }
    ClutterRowsModel* downloadRows() { return &m_downloadRows; }
    ClutterRowsModel* duplicateRows() { return &m_duplicateRows; }

    // Stops the running scan of that kind; nothing when none runs.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void stopDuplicates();
    // The room came on screen: the first scan starts when none has finished.
    Q_INVOKABLE void roomShown();
    // Refresh: the duplicate scan on the Duplicates tab, else the large and Downloads scan.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void findDuplicates();
    Q_INVOKABLE void selectDuplicates();
    // Chooses or unchooses the file of the row in that table (0, 1, 2 as `tab`).
    Q_INVOKABLE void toggleRow(int table, int row);
    // Chooses or unchooses every item of a Downloads group.
    Q_INVOKABLE void setDownloadGroup(int groupIndex, bool selected);
    Q_INVOKABLE void requestTrash();
    // The confirmation's answers.
    Q_INVOKABLE void confirmTrash();
    // The removal the user confirmed; removalEnded() follows it.
    QCoro::Task<> trashConfirmed();
    Q_INVOKABLE void cancelTrash();
    Q_INVOKABLE void reveal(const QString& path) const;
    Q_INVOKABLE void openPrivacySettings() const;
    // The Downloads and duplicates tables of the current inputs, and the large table;
    // called after every change, they rebuild only what changed.
    void rebuildRows();
    // Measures the relative dates and the age filters from the clock again (the room calls
    // it when it comes on screen and on its tick while shown); the selection and the rows
    // that stay are kept.
    Q_INVOKABLE void refreshDates();
    int dateTickInterval() const { return m_dateTickInterval; }
    static constexpr int dateTickCap = 60'000;

signals:
    void stateChanged();
    void dateTickIntervalChanged();
    // A removal the user confirmed has ended: what it did or why it was held is in the
    // notices, for the room to bring into view.
    void removalEnded();

private:
    void follow();
    void setRowsFor(ClutterTab tab);
    void updateDateTick();

    std::unique_ptr<ClutterCore> m_core;
    ClutterState m_state;
    ClutterRowsModel m_largeRows;
    ClutterRowsModel m_downloadRows;
    ClutterRowsModel m_duplicateRows;
    // The inputs each table was last built from.
    struct LargeInputs {
        QList<ClutterItem> items;
        ClutterSizeFilter size{};
        ClutterAgeFilter age{};
        bool operator==(const LargeInputs&) const = default;
    };
    struct DownloadInputs {
        QList<ClutterItem> items;
        DownloadsAgeFilter age{};
        bool operator==(const DownloadInputs&) const = default;
    };
    std::optional<LargeInputs> m_largeInputs;
    std::optional<DownloadInputs> m_downloadInputs;
    std::optional<QList<DuplicateGroup>> m_duplicateInputs;
    int m_dateTickInterval = dateTickCap;
};
