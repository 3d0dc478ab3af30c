#include "shell/ProtectedItemsModel.h"

#include "shared/AppSettings.h"

ProtectedItemsModel::ProtectedItemsModel(QObject* parent) : ProtectedItemsModel(AppSettings::shared(), parent) {}

ProtectedItemsModel::ProtectedItemsModel(AppSettings& settings, QObject* parent) : QObject(parent), m_settings(settings)
{
    connect(&m_settings, &AppSettings::whitelistChanged, this, &ProtectedItemsModel::pathsChanged);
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
    return tr("The settings file also lists %1 among the protected items, which Brimvel can't use as a path, so "
              "nothing is protected by it. It stays in the file as written; give each protected item as a full "
              "path, or as ~/ and a path in your home folder.",
              nullptr, int(unusable.size()))
        .arg(named.join(QStringLiteral(", ")));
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
    list.removeAll(m_selection);
    m_settings.setWhitelist(list);
    setSelection(QString());
}
