#pragma once

#include "disk/AnalyzeViewModel.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QSemaphore>
#include <QString>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <memory>

class GalleryRemover;

// The Disk room over a generated home of a few tens of megabytes (movies, music,
// pictures, documents, a library, projects). Variants: "empty" (nothing scanned),
// "scanning" (a scan of the whole volume that never ends, with its running count),
// "map" (the home scanned), "drilled" (inside Movies), "custom" (a custom path that
// cannot be read), "mapCustom" (the home scanned, then Custom chosen with a path),
// "emptyFolder" (inside an empty folder).
class DiskRoomFixture : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString variant MEMBER m_variant)
    Q_PROPERTY(AnalyzeViewModel* viewModel READ viewModel NOTIFY viewModelChanged)

public:
    explicit DiskRoomFixture(QObject* parent = nullptr);
    ~DiskRoomFixture() override;

    AnalyzeViewModel* viewModel() const { return m_viewModel.get(); }
    void classBegin() override {}
    void componentComplete() override;

signals:
    void viewModelChanged();

private:
    QString m_variant = QStringLiteral("map");
    QTemporaryDir m_home;
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    std::unique_ptr<GalleryRemover> m_remover;
    std::unique_ptr<AnalyzeViewModel> m_viewModel;
};
