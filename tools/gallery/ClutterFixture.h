#pragma once

#include "clutter/ClutterViewModel.h"

#include <QObject>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <memory>

class Analytics;
class OperationLogger;
class RemovalHold;
class RemovalNotice;

// A fake home with large old files, downloads of several kinds and duplicate copies, in a
// temporary folder, and the Clutter room's view models over it, already scanned: one per
// tab, with some items chosen. Nothing outside the temporary folder is read or written.
class ClutterGalleryFixture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ClutterViewModel* large READ large CONSTANT)
    Q_PROPERTY(ClutterViewModel* downloads READ downloads CONSTANT)
    Q_PROPERTY(ClutterViewModel* duplicates READ duplicates CONSTANT)
    // Large & Old with two files chosen, whose move to the Trash was asked while removals
    // are held; one row keeps a note of an earlier removal.
    Q_PROPERTY(ClutterViewModel* held READ held CONSTANT)
    // Duplicates after a removal that moved one chosen copy to the Trash and found the
    // other protected: the room's line says both, the protected copy's row why it stayed.
    Q_PROPERTY(ClutterViewModel* mixed READ mixed CONSTANT)
    // Downloads after a removal that moved one chosen file and found another protected.
    Q_PROPERTY(ClutterViewModel* mixedDownloads READ mixedDownloads CONSTANT)

public:
    explicit ClutterGalleryFixture(QObject* parent = nullptr);
    ~ClutterGalleryFixture() override;

    ClutterViewModel* large() const { return m_large.get(); }
    ClutterViewModel* downloads() const { return m_downloads.get(); }
    ClutterViewModel* duplicates() const { return m_duplicates.get(); }
    ClutterViewModel* held() const { return m_held.get(); }
    ClutterViewModel* mixed() const { return m_mixed.get(); }
    ClutterViewModel* mixedDownloads() const { return m_mixedDownloads.get(); }

private:
    // `notice`: where its removals are told; null: the shared one.
    std::unique_ptr<ClutterViewModel> makeModel(RemovalHold* hold = nullptr, RemovalNotice* notice = nullptr);

    QTemporaryDir m_dir;
    QString m_home;
    std::unique_ptr<Analytics> m_analytics;
    std::unique_ptr<OperationLogger> m_logger;
    QStringList m_protected;  // what the held model's removals find protected
    bool m_holding = false;
    std::unique_ptr<RemovalHold> m_hold;
    std::unique_ptr<ClutterViewModel> m_large;
    std::unique_ptr<ClutterViewModel> m_downloads;
    std::unique_ptr<ClutterViewModel> m_duplicates;
    std::unique_ptr<ClutterViewModel> m_held;
    // The mixed removal's own notice: the other models keep the copy it took away.
    std::unique_ptr<RemovalNotice> m_mixedNotice;
    std::unique_ptr<ClutterViewModel> m_mixed;
    std::unique_ptr<RemovalNotice> m_mixedDownloadsNotice;
    std::unique_ptr<ClutterViewModel> m_mixedDownloads;
};
