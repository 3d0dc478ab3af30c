#pragma once

#include "disk/DiskCore.h"
#include "shared/DiskCapacity.h"
#include "shared/DisplayText.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// The Disk room's view model: owns the disk core, mirrors its state (taken again only
// when it differs), and gives the views what they show of the folder being looked at:
// its children, the ones with a bubble and the rest, the legend rows, the summary, the
// volume card's figures and the scan's progress. The room is never marked busy in the
// sidebar.
class AnalyzeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // "Macintosh HD", "Home" or "Custom".
    Q_PROPERTY(QString scanScope READ scanScope WRITE setScanScope NOTIFY changed)
    Q_PROPERTY(QStringList scopes READ scopes CONSTANT)
    Q_PROPERTY(QString customPath READ customPath WRITE setCustomPath NOTIFY changed)
    Q_PROPERTY(bool showConfirm READ showConfirm WRITE setShowConfirm NOTIFY changed)
    Q_PROPERTY(QString scanPath READ scanPath NOTIFY changed)

    Q_PROPERTY(bool isScanning READ isScanning NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(QObject* rootNode READ rootNode NOTIFY changed)
    Q_PROPERTY(QObject* currentNode READ currentNode NOTIFY changed)
    Q_PROPERTY(QList<QObject*> breadcrumbs READ breadcrumbs NOTIFY changed)
    Q_PROPERTY(QList<QObject*> topLargestFiles READ topLargestFiles NOTIFY changed)
    // Where the scan found no file, what the Largest Files tab says instead of its list:
    // "This folder is empty." for a scanned folder with nothing in it, else that no file was
    // found in it; "" while there are files or no result.
    Q_PROPERTY(QString largestFilesNote READ largestFilesNote NOTIFY changed)
    Q_PROPERTY(QObject* pendingTrash READ pendingTrash NOTIFY changed)
    Q_PROPERTY(QString trashTitle READ trashTitle NOTIFY changed)
    Q_PROPERTY(bool hasTrashError READ hasTrashError NOTIFY changed)
    Q_PROPERTY(QString trashError READ trashError NOTIFY changed)
    // The result line of the last move to the Trash; empty when there is none.
    Q_PROPERTY(QString trashResult READ trashResult NOTIFY changed)
    // While removals are held, why; "" otherwise (the confirmation then asks nothing).
    Q_PROPERTY(QString removalHold READ removalHold NOTIFY changed)
    // Why the last move moved nothing, until the hold lifts; "" otherwise.
    Q_PROPERTY(QString heldNotice READ heldNotice NOTIFY changed)
    // Changes whenever the protected paths do: a binding that asks isProtected() reads it
    // to be asked again then.
    Q_PROPERTY(double protectedPass READ protectedPass NOTIFY changed)

    // What the running scan has counted: "12,345 items · 1.2 GB so far"; empty before.
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)

    // The folder being looked at.
    Q_PROPERTY(QList<QObject*> children READ children NOTIFY folderChanged)
    Q_PROPERTY(QList<QObject*> shownNodes READ shownNodes NOTIFY folderChanged)
    Q_PROPERTY(QList<QObject*> restNodes READ restNodes NOTIFY folderChanged)
    // The first of restNodes for the more menu, which lists no more than that.
    Q_PROPERTY(QList<QObject*> restMenuNodes READ restMenuNodes NOTIFY folderChanged)
    Q_PROPERTY(QString restLabel READ restLabel NOTIFY folderChanged)
    // Rows { category, label, asset, size } for the legend; `asset` is a LuminousAsset.
    Q_PROPERTY(QVariantList legendRows READ legendRows NOTIFY folderChanged)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY folderChanged)
    // True when the folder being looked at could not be read.
    Q_PROPERTY(bool currentUnreadable READ currentUnreadable NOTIFY folderChanged)

    // The volume card; hasCapacity is false when the volume could not be read.
    Q_PROPERTY(bool hasCapacity READ hasCapacity NOTIFY capacityChanged)
    Q_PROPERTY(QString volumeName READ volumeName NOTIFY capacityChanged)
    Q_PROPERTY(QString usageText READ usageText NOTIFY capacityChanged)
    Q_PROPERTY(double usedFraction READ usedFraction NOTIFY capacityChanged)
    // The used share as every room writes a percentage: "76 %".
    Q_PROPERTY(QString usedPercentText READ usedPercentText NOTIFY capacityChanged)
    Q_PROPERTY(QString freeText READ freeText NOTIFY capacityChanged)
    // A LuminousStateKind, or -1 for no warning.
    Q_PROPERTY(int freeState READ freeState NOTIFY capacityChanged)

public:
    struct Deps {
        DiskCore::Deps core;
        // Empty: the start-up volume's reading and its name, read when the model is made.
        std::function<std::optional<DiskCapacity>()> capacity;
    };

    static constexpr int kRestMenuLimit = 200;

    explicit AnalyzeViewModel(QObject* parent = nullptr);
    explicit AnalyzeViewModel(Deps deps, QObject* parent = nullptr);
    ~AnalyzeViewModel() override;

    DiskCore& core() { return *m_core; }
    const DiskState& state() const { return m_state; }
    // How many times `state` was taken again from the core.
    int stateAssignments() const { return m_stateAssignments; }

    QString scanScope() const;
    void setScanScope(const QString& scope);
    QStringList scopes() const;
    QString customPath() const { return m_state.customPath; }
    void setCustomPath(const QString& path);
    bool showConfirm() const { return m_state.showConfirm; }
    void setShowConfirm(bool show);
    QString scanPath() const { return m_core->scanPath(); }

    bool isScanning() const { return m_state.isScanning; }
    bool hasResult() const { return bool(m_state.rootNode); }
    QObject* rootNode() const { return m_state.rootNode.get(); }
    QObject* currentNode() const { return m_state.currentNode.get(); }
    QList<QObject*> breadcrumbs() const { return objects(m_state.breadcrumbs); }
    QList<QObject*> topLargestFiles() const { return objects(m_state.topLargestFiles); }
    QString largestFilesNote() const;
    QObject* pendingTrash() const { return m_state.pendingTrash.get(); }
    QString trashTitle() const;
    bool hasTrashError() const { return m_state.trashError.has_value(); }
    QString trashError() const { return m_state.trashError.value_or(QString()); }
    QString trashResult() const { return m_state.trashResult.value_or(QString()); }
    QString removalHold() const { return m_state.removalHold; }
    QString heldNotice() const { return m_state.heldNotice; }
    QString progressText() const { return m_progressText; }

    QList<QObject*> children() const { return objects(m_children); }
    QList<QObject*> shownNodes() const { return objects(m_split.shown); }
    QList<QObject*> restNodes() const { return objects(m_split.rest); }
    QList<QObject*> restMenuNodes() const;
    QString restLabel() const;
    QVariantList legendRows() const;
    QString summaryText() const;
    bool currentUnreadable() const;

    bool hasCapacity() const { return m_capacity.has_value(); }
    QString volumeName() const { return m_volumeName; }
    QString usageText() const;
    double usedFraction() const;
    QString usedPercentText() const { return DisplayText::percent(usedFraction() * 100.0); }
    QString freeText() const;
    int freeState() const;
    // Sets the volume card's reading (the model reads the start-up volume when made).
    void setCapacity(const std::optional<DiskCapacity>& capacity, const QString& volumeName);

    // The start-up volume's own name, or "Macintosh HD" when it has none.
    static QString startupVolumeName();
    // The scan's progress line: "1,204 items · 3.2 GB so far".
    static QString progressText(quint64 entries, const QString& bytes, const QLocale& locale = QLocale());

    Q_INVOKABLE void scan();
    // A path as the user knows it: "~" for the home folder, a fixture root left out.
    Q_INVOKABLE static QString shownPath(const QString& path);
    // Opens a folder (bubble, more menu); a file does nothing.
    Q_INVOKABLE void open(QObject* node);
    Q_INVOKABLE void navigateTo(QObject* crumb);
    // Back to the folder above the current one.
    Q_INVOKABLE void goBack();
    double protectedPass() const { return double(m_state.protectedPass); }
    // No move takes the node (DiskCore::isProtected): the views mark it protected and
    // offer no Trash for it.
    Q_INVOKABLE bool isProtected(QObject* node) const;
    Q_INVOKABLE void requestTrash(QObject* node);
    Q_INVOKABLE void confirmTrash();
    Q_INVOKABLE void cancelTrash();
    Q_INVOKABLE void dismissTrashError();
    Q_INVOKABLE void reveal(QObject* node);
    // "1.2 GB": a node's size in the file style.
    Q_INVOKABLE QString sizeText(QObject* node) const;
    // "name, 1.2 GB" and "name — 1.2 GB".
    Q_INVOKABLE QString nodeLabel(QObject* node) const;
    Q_INVOKABLE QString nodeTooltip(QObject* node) const;
    // The more menu's symbol of a node: "folder", "photo", "doc", …
    Q_INVOKABLE QString nodeSymbol(QObject* node) const;
    // "By Category" legend row's size text.
    Q_INVOKABLE QString bytesText(double bytes) const;

signals:
    void changed();
    void folderChanged();
    void progressChanged();
    void capacityChanged();

private:
    static QList<QObject*> objects(const FileNodeList& nodes);
    FileNodePtr shared(QObject* object) const;
    void coreChanged();
    void watchFolder();
    void watchChildren();
    void refreshFolder();
    void refreshSizes();
    void updateProgress();

    std::unique_ptr<DiskCore> m_core;
    DiskState m_state;
    int m_stateAssignments = 0;
    FileNodePtr m_watched;
    QList<QMetaObject::Connection> m_watch;
    FileNodeList m_children;
    QList<QMetaObject::Connection> m_childWatch;
    struct {
        FileNodeList shown;
        FileNodeList rest;
    } m_split;
    QTimer m_progressTimer;
    QString m_progressText;
    std::optional<DiskCapacity> m_capacity;
    QString m_volumeName;
};
