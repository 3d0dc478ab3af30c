#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AppSettings;

// The Logs tab: how many days of logs to keep, opening the logs folder, and deleting
// every log. One per tab page, main thread.
class LogsSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int retentionDays READ retentionDays WRITE setRetentionDays NOTIFY retentionDaysChanged)
    // "Retain logs for 30 days"
    Q_PROPERTY(QString retentionText READ retentionText NOTIFY retentionDaysChanged)
    Q_PROPERTY(int minimumDays READ minimumDays CONSTANT)
    Q_PROPERTY(int maximumDays READ maximumDays CONSTANT)

public:
    struct Deps {
        AppSettings* settings = nullptr;            // null: AppSettings::shared()
        QString logsFolder;                         // empty: the operation log's folder
        std::function<bool(const QUrl&)> openURL;   // empty: Workspace::open
    };

    explicit LogsSettingsModel(QObject* parent = nullptr);
    explicit LogsSettingsModel(Deps deps, QObject* parent = nullptr);

    int retentionDays() const;
    void setRetentionDays(int days);
    QString retentionText() const;
    static QString retentionText(int days);
    int minimumDays() const { return 7; }
    int maximumDays() const { return 90; }
    QString logsFolder() const { return m_deps.logsFolder; }

    // Creates the folder when missing and shows it in the file manager.
    Q_INVOKABLE void openLogsFolder();
    // Deletes everything in the logs folder for good: the daily logs, the relaunch log,
    // and whatever else lies there. A symbolic link is removed itself; what it points to
    // is never touched. Items that cannot be deleted stay; nothing is reported.
    Q_INVOKABLE void clearAllLogs();

signals:
    void retentionDaysChanged();

private:
    Deps m_deps;
};
