/*
 * Lists, adds to and removes from the protected paths without keeping a copy of them: reads and
 * edits go straight to AppSettings, whose whitelistChanged signal is passed on as pathsChanged.
 * Only the selection and the subset of paths that are files are held here. That subset is worked
 * out on a thread pool after the list changes, so it can lag behind paths() for a while.
 */
#include "shell/ProtectedItemsModel.h"

#include "platform/WorkPool.h"
#include "shared/AppSettings.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent>

namespace {

// The paths that name a file (through a link too); a folder, or nothing at all, is not one.
QStringList filesAmong(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths) {
        if (QFileInfo(path).isFile())
            files.append(path);
    }
    return files;
}

} // namespace

ProtectedItemsModel::ProtectedItemsModel(QObject* parent) : ProtectedItemsModel(AppSettings::shared(), parent) {}

ProtectedItemsModel::ProtectedItemsModel(AppSettings& settings, QObject* parent) : QObject(parent), m_settings(settings)
{
    connect(&m_settings, &AppSettings::whitelistChanged, this, &ProtectedItemsModel::pathsChanged);
    connect(&m_settings, &AppSettings::whitelistChanged, this, &ProtectedItemsModel::readKinds);
    // Read at last: the list is the user's, and the note goes.
    connect(&m_settings, &AppSettings::settingsReadChanged, this, &ProtectedItemsModel::pathsChanged);
    // The list may already be loaded, and no signal would announce it, so the first reading is
    // started by hand.
    readKinds();
}

void ProtectedItemsModel::readKinds()
{
    // A path on a file system that does not answer must not hold up the window.
    const int reading = ++m_kindsRead;
    auto* watcher = new QFutureWatcher<QStringList>(this);
    // Connected before setFuture, so that a run which ends at once is still noticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, reading] {
        watcher->deleteLater();
        // A cancelled run finishes without a result, and asking the future for one would then be
        // invalid.
        if (reading != m_kindsRead || watcher->future().resultCount() == 0)
            return;
        const QStringList files = watcher->result();
        if (files == m_filePaths)
            return;
        m_filePaths = files;
        emit filePathsChanged();
    });
    watcher->setFuture(QtConcurrent::run(&WorkPool::shared(), filesAmong, m_settings.whitelist()));
}

QStringList ProtectedItemsModel::paths() const
{
    return m_settings.whitelist();
}

QString ProtectedItemsModel::unusableNote() const
{
    const QStringList unusable = m_settings.whitelistUnusable();
    if (unusable.isEmpty())
        return {};
    QStringList named;
    for (const QString& entry : unusable)
        named.append(u'“' + entry + u'”');
    // The count passed to tr picks the singular or plural wording; it does not fill %1, which
    // takes the quoted entries joined by commas.
    return tr("The settings file also lists %1 among the protected items, which Brimvel can't use as a path, so "
              "nothing is protected by it. It stays in the file as written; give each protected item as a full "
              "path, or as ~/ and a path in your home folder.",
              nullptr, int(unusable.size()))
        .arg(named.join(QStringLiteral(", ")));
}

QString ProtectedItemsModel::notReadNote() const
{
    if (m_settings.settingsRead())
        return {};
    return tr("Brimvel couldn't read its settings file yet, so it doesn't know your protected items and can't list "
              "them here. It tries again in a moment, and removes nothing until it has read them. A folder you add "
              "now is added to them.");
}

void ProtectedItemsModel::setSelection(const QString& path)
{
    if (path == m_selection)
        return;
    m_selection = path;
    emit selectionChanged();
}

void ProtectedItemsModel::addFolder(const QUrl& folder)
{
    if (!folder.isLocalFile())
        return;
    addPath(folder.toLocalFile());
}

void ProtectedItemsModel::addPath(const QString& path)
{
    if (path.isEmpty())
        return;
    QStringList list = m_settings.whitelist();
    // Compared as plain text, so "/Data" and "/Data/" count as two different paths.
    if (list.contains(path))
        return;
    list.append(path);
    m_settings.setWhitelist(list);
}

void ProtectedItemsModel::removeSelected()
{
    if (m_selection.isEmpty())
        return;
    QStringList list = m_settings.whitelist();
    // Takes out repeated entries too; a selection the list no longer holds leaves it as it was.
    list.removeAll(m_selection);
    m_settings.setWhitelist(list);
    setSelection(QString());
}
