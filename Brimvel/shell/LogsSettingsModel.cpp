/*
 * Serves the Logs page: the retention period lives in the shared settings, and this model forwards
 * reads, writes and the change signal. Opening and clearing work directly on the logs folder,
 * which is settled once in the constructor.
 */
#include "shell/LogsSettingsModel.h"

#include "platform/FileSave.h"
#include "platform/PathBytes.h"
#include "platform/Workspace.h"
#include "shared/AppSettings.h"
#include "shared/DisplayText.h"
#include "shared/OperationLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

LogsSettingsModel::LogsSettingsModel(QObject* parent) : LogsSettingsModel(Deps{}, parent) {}

LogsSettingsModel::LogsSettingsModel(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.settings)
        m_deps.settings = &AppSettings::shared();
    if (m_deps.logsFolder.isEmpty())
        m_deps.logsFolder = QFileInfo(OperationLogger::shared().logFileURL()).absolutePath();
    if (!m_deps.openURL)
        m_deps.openURL = Workspace::open;
    connect(m_deps.settings, &AppSettings::logRetentionDaysChanged, this, &LogsSettingsModel::retentionDaysChanged);
}

int LogsSettingsModel::retentionDays() const
{
    return m_deps.settings->logRetentionDays();
}

void LogsSettingsModel::setRetentionDays(int days)
{
    m_deps.settings->setLogRetentionDays(days);
}

QString LogsSettingsModel::retentionText() const
{
    return retentionText(retentionDays());
}

QString LogsSettingsModel::retentionText(int days)
{
    return DisplayText::counted(days, tr("Retain logs for %1 day"), tr("Retain logs for %1 days"));
}

void LogsSettingsModel::openLogsFolder()
{
    // By the folder's own bytes, so that a home whose name is not UTF-8 is that folder.
    static_cast<void>(FileSave::makeFolders(m_deps.logsFolder));
    m_deps.openURL(QUrl::fromEncoded("file://" + PathBytes::bytes(m_deps.logsFolder).toPercentEncoding("/")));
}

void LogsSettingsModel::clearAllLogs()
{
    const QDir folder(m_deps.logsFolder);
    if (!folder.exists())
        return;
    // NoDotAndDotDot is vital: with ".." in the list, the loop would delete the parent folder's
    // contents. System brings in broken links, which would otherwise be left behind.
    const QFileInfoList items =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        const QString path = item.absoluteFilePath();
        // isDir() follows links, so a link to a folder passes it too; the isSymLink() test sends
        // it to QFile::remove, which takes only the link.
        if (item.isDir() && !item.isSymLink())
            QDir(path).removeRecursively();  // never follows the links inside
        else
            QFile::remove(path);
    }
}
