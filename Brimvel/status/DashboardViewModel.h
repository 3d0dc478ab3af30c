#pragma once

#include "shared/MemoryInfo.h"
#include "shared/MemoryPressureLevel.h"
#include "status/SystemReadings.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

// The classic shell's Dashboard: the health score, the start-up volume, the junk in the
// user's Caches folder, the CPU share with its history, memory, the applications of
// "/Applications" and "~/Applications" (those the Apps room lists) and a greeting. Quick figures come from its own sampler every 2
// seconds while monitoring; the application count and the junk estimate are computed
// off the main thread once per start (the junk only with Full Disk Access).
class DashboardViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int healthScore READ healthScore NOTIFY changed)
    // The grade of the health score, as every health score is graded (MacHealth::grade):
    // "Good", "Fair" or "Poor".
    Q_PROPERTY(QString healthGrade READ healthGrade NOTIFY changed)
    Q_PROPERTY(QString greeting READ greeting NOTIFY changed)
    Q_PROPERTY(double cpuUsage READ cpuUsage NOTIFY changed)
    Q_PROPERTY(QVariantList cpuHistory READ cpuHistoryList NOTIFY changed)
    Q_PROPERTY(int appCount READ appCount NOTIFY changed)
    Q_PROPERTY(double junkSize READ junkSizeValue NOTIFY changed)
    // The five cards: {title, icon, value, progress (-1: none), subtitle ("" none),
    // destination (room case name, "" none)}.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(bool monitoring READ monitoring NOTIFY monitoringChanged)

public:
    struct Deps {
        SystemReadings::Deps readings;
        std::function<MemoryInfo()> freshMemory;    // empty: SystemReadings::readMemoryInfo
        std::function<int()> countApplications;     // pool thread; empty: the bundles the Apps room lists
        std::function<quint64()> estimateJunk;       // pool thread; empty: estimateJunk(~/Library/Caches)
        std::function<bool()> fullDiskAccess;        // empty: FDAChecker::shared()
        std::function<QDateTime()> now;              // empty: the current local time
        int intervalMs = 2000;
    };

    // Where the measure of the junk stands: its first measure still runs, it was measured,
    // or it is not measured for want of Full Disk Access. The card says which.
    enum class JunkMeasure { looking, measured, withoutAccess };

    struct Figures {
        int healthScore = 100;
        DiskInfo diskInfo;
        quint64 junkSize = 0;
        JunkMeasure junk = JunkMeasure::looking;
        double cpuUsage = 0.0;
        MemoryInfo memoryInfo;
        int appCount = 0;
        QList<double> cpuHistory;
        ReadingsAvailable available;  // an unavailable reading's card says so

        bool operator==(const Figures&) const = default;
    };

    explicit DashboardViewModel(QObject* parent = nullptr);
    explicit DashboardViewModel(Deps deps, QObject* parent = nullptr);
    ~DashboardViewModel() override;

    int healthScore() const { return m_figures.healthScore; }
    QString healthGrade() const;
    double cpuUsage() const { return m_figures.cpuUsage; }
    int appCount() const { return m_figures.appCount; }
    quint64 junkSize() const { return m_figures.junkSize; }
    QString greeting() const;
    QVariantList cards() const { return cardsFor(m_figures); }
    bool monitoring() const { return m_timer.isActive(); }

    // A quick refresh at once, the slow one in the background, then a quick refresh every
    // 2 seconds until stopMonitoring().
    Q_INVOKABLE void startMonitoring();
    Q_INVOKABLE void stopMonitoring();
    // Recounts the applications and, with Full Disk Access, measures the junk again.
    Q_INVOKABLE void refreshSlow();
    void refreshQuick();

    static QString greetingFor(int hour);
    static MemoryPressureLevel pressureOf(const MemoryInfo& memory);
    static QVariantList cardsFor(const Figures& figures);
    // The allocated size of everything under each top-level entry of the Caches folder,
    // measured all the way down (links not followed, hard links once), leaving out the
    // media caches and the media libraries that the privacy rules keep away.
    static quint64 estimateJunk(const QString& cachesFolder);

signals:
    void changed();
    void monitoringChanged();

private:
    QVariantList cpuHistoryList() const;
    double junkSizeValue() const { return double(m_figures.junkSize); }
    void setFigures(const Figures& figures);

    Deps m_deps;
    std::unique_ptr<SystemMonitor> m_monitor;
    Figures m_figures;
    QTimer m_timer;
};
