#pragma once

#include "uninstall/UninstallViewModel.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <memory>

class GalleryMdls;
class GalleryRemover;
class OperationLogger;

// The Uninstall room over a fake Mac: applications in "/Applications" and
// "~/Applications" with icons, sizes and last use, one of them with leftovers of every
// kind, a lookalike and an application whose identifier tries to climb out of the
// Library. Variants: "selected" (the one with leftovers chosen), "unused" (the "Show"
// filter on unused applications, by name), "noMatch" (a search that finds nothing),
// "loading", "empty", "failed" (its bundle could not be moved).
class UninstallRoomFixture : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString variant MEMBER m_variant)
    Q_PROPERTY(UninstallViewModel* viewModel READ viewModel NOTIFY viewModelChanged)

public:
    explicit UninstallRoomFixture(QObject* parent = nullptr);
    ~UninstallRoomFixture() override;

    UninstallViewModel* viewModel() const { return m_viewModel.get(); }
    void classBegin() override {}
    void componentComplete() override;

signals:
    void viewModelChanged();

private:
    void plant();

    QString m_variant = QStringLiteral("selected");
    QTemporaryDir m_tree;
    QTemporaryDir m_logs;
    std::shared_ptr<GalleryMdls> m_mdls;
    std::unique_ptr<GalleryRemover> m_remover;
    std::unique_ptr<OperationLogger> m_logger;
    std::unique_ptr<UninstallViewModel> m_viewModel;
};
