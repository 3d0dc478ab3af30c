#include "shell/FolderChooser.h"

#include "platform/PathRoots.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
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
    const QString home = PathRoots::current().home;
    // Its provider before it lists a folder; then the home.
    auto* dialog = new QFileDialog(nullptr, m_title);
    dialog->setIconProvider(&kindsByName());
    dialog->setDirectory(home);
    // The user's home beside the computer, as Qt puts its own home there: a secure start's
    // libraries have another (SecureStart.h).
    if (QDir::homePath() != home)
        dialog->setSidebarUrls({QUrl(QStringLiteral("file:")), QUrl::fromLocalFile(home)});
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
