#include "shell/FolderChooser.h"

#include "platform/PathRoots.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QWindow>

namespace {

// Qt's icons and kinds of the entries the chooser lists, each file's kind by its name alone:
// Qt's own provider opens every file whose name tells nothing to sniff its bytes, on the
// chooser's own thread, through whatever link the name is (the home's dot-files among them),
// though the chooser shows folders alone.
class KindsByName : public QFileIconProvider {
public:
    KindsByName() { setOptions(DontUseCustomDirectoryIcons); }

    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override
    {
        return info.isDir() ? QFileIconProvider::icon(info) : QFileIconProvider::icon(File);
    }
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QFileIconProvider::type(info);
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    }
};

// One for the run: the chooser's listing thread may still ask it while a closed chooser goes.
KindsByName& kindsByName()
{
    static auto* provider = new KindsByName;
    return *provider;
}

// Qt's dialog, opened in `home`: Back has nothing to go back to. Where the libraries were given
// another home than the session's (a secure start's home of nothing), Qt would take a "~"
// typed in the name field and its Home key (Ctrl+Shift+H) for theirs: here they mean the
// session's, as in a user's own build.
class FolderDialog : public QFileDialog {
public:
    FolderDialog(const QString& title, const QString& home) : QFileDialog(nullptr, title, home), m_home(home)
    {
        // Its provider before the folder is listed, which happens once the event loop runs.
        setIconProvider(&kindsByName());
        if (QDir::homePath() == home)
            return;
        // The user's home beside the computer, as Qt puts its own home there.
        setSidebarUrls({QUrl(QStringLiteral("file:")), QUrl::fromLocalFile(home)});
        const QKeySequence homeKey(Qt::CTRL | Qt::SHIFT | Qt::Key_H);
        for (QAction* action : actions()) {
            if (action->shortcut() == homeKey)
                action->setShortcut(QKeySequence());
        }
        auto* goHome = new QAction(this);
        goHome->setShortcut(homeKey);
        connect(goHome, &QAction::triggered, this, [this] { setDirectory(m_home); });
        addAction(goHome);
        // "~/…" becomes the home's path as it is typed, so that the name field completes
        // from the home's folders and the button knows the folder.
        if (QLineEdit* name = nameField()) {
            connect(name, &QLineEdit::textEdited, this, [this, name](const QString& text) {
                if (text.startsWith(QStringLiteral("~/")))
                    rename(name, m_home + text.mid(1), name->cursorPosition() + int(m_home.size()) - 1);
            });
        }
    }

    void accept() override
    {
        if (QLineEdit* name = nameField(); name && QDir::homePath() != m_home && name->text() == u"~")
            rename(name, m_home, int(m_home.size()));
        QFileDialog::accept();
    }

private:
    QLineEdit* nameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    // Puts `text` in the name field for what Qt took as the libraries' home. Qt selects in its
    // list, as the field changes, what the field names, and what it selected for the "~" may
    // stay selected beside the folder the field names once the field changes again, so that
    // the dialog would take both, and give none: the field alone names the folder again.
    void rename(QLineEdit* name, const QString& text, int cursor)
    {
        name->setText(text);
        name->setCursorPosition(cursor);
        if (auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView")); list && list->selectionModel())
            list->selectionModel()->clearSelection();
    }

    QString m_home;
};

} // namespace

FolderChooser::FolderChooser(QObject* parent) : QObject(parent) {}

FolderChooser::~FolderChooser()
{
    delete m_dialog.data();
}

void FolderChooser::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

void FolderChooser::setAcceptLabel(const QString& label)
{
    if (m_acceptLabel == label)
        return;
    m_acceptLabel = label;
    emit acceptLabelChanged();
}

void FolderChooser::open(QWindow* over)
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning("brimvel: the folder chooser needs a QApplication");
        return;
    }
    auto* dialog = new FolderDialog(m_title, PathRoots::current().home);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!m_acceptLabel.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, m_acceptLabel);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& folder) { emit accepted(QUrl::fromLocalFile(folder)); });
    connect(dialog, &QObject::destroyed, this, &FolderChooser::isOpenChanged);
    if (over) {
        dialog->winId();
        if (QWindow* handle = dialog->windowHandle())
            handle->setTransientParent(over);
        dialog->setWindowModality(Qt::WindowModal);
    }
    m_dialog = dialog;
    dialog->open();
    emit isOpenChanged();
}
