#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// The folder chooser of a Settings tab: the desktop's own dialog where the desktop offers
// one, Qt's otherwise, opened over a window and in the user's home folder, with nothing to
// go back to (never the folder the program was started from). A "~" typed in its name field
// and its Home key mean that home, also where the libraries were given another (a secure
// start's home of nothing). Each opening makes a new dialog, deleted as soon as it closes,
// so that nothing of it (the list its name field completes from) stays on the screen. Needs
// a QApplication; without one nothing opens.
//
//   FolderChooser { id: chooser; title: qsTr("Protect a Folder"); acceptLabel: qsTr("Protect")
//       onAccepted: folder => model.addFolder(folder) }
//   … chooser.open(tab.Window.window)
class FolderChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString acceptLabel READ acceptLabel WRITE setAcceptLabel NOTIFY acceptLabelChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

public:
    explicit FolderChooser(QObject* parent = nullptr);
    // A dialog still open goes with its chooser (the tab, or its window, closed).
    ~FolderChooser() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString acceptLabel() const { return m_acceptLabel; }
    void setAcceptLabel(const QString& label);
    bool isOpen() const { return !m_dialog.isNull(); }

    // Opens the chooser over `over` (null: over no window), in the home folder (PathRoots);
    // a chooser already open is brought forward.
    Q_INVOKABLE void open(QWindow* over);
    // The dialog on screen; null while none is.
    QFileDialog* dialog() const { return m_dialog.data(); }

signals:
    void accepted(const QUrl& folder);
    void titleChanged();
    void acceptLabelChanged();
    void isOpenChanged();

private:
    QString m_title;
    QString m_acceptLabel;
    QPointer<QFileDialog> m_dialog;
};
