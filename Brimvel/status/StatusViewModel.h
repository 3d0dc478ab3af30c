#pragma once

#include "status/StatusCore.h"
#include "status/SystemReadings.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The Status room's view model: a sampler and a Status core of its own, and the core's
// state as the map the room draws from (its "metrics"), published only when it changed.
class StatusViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // cpuUsage, cpuHistory [numbers], perCoreCPU [{core, usage}], memoryInfo {total, used,
    // app, wired, compressed, cached}, diskInfo {total, free}, networkInSpeed,
    // networkOutSpeed, topProcessesByCPU and topProcessesByRAM [{id, name, cpu, memory}],
    // available {cpu, memory, disk, network, processes}: false for a reading that could
    // not be taken (its figures are zeros, not to be shown).
    Q_PROPERTY(QVariantMap metrics READ metrics NOTIFY stateChanged)
    Q_PROPERTY(bool monitoring READ monitoring NOTIFY monitoringChanged)

public:
    explicit StatusViewModel(QObject* parent = nullptr);
    StatusViewModel(SystemReadings::Deps readings, StatusCore::Deps core, QObject* parent = nullptr);
    ~StatusViewModel() override;

    StatusCore& core() { return *m_core; }
    const StatusState& state() const { return m_state; }
    QVariantMap metrics() const { return metricsOf(m_state); }
    bool monitoring() const { return m_core->isMonitoring(); }

    Q_INVOKABLE void startMonitoring();
    Q_INVOKABLE void stopMonitoring();
    Q_INVOKABLE void refresh();

    static QVariantMap metricsOf(const StatusState& state);

signals:
    void stateChanged();
    void monitoringChanged();

private:
    std::unique_ptr<SystemReadings> m_readings;
    std::unique_ptr<StatusCore> m_core;
    StatusState m_state;
};

// The room's texts, states and colours for QML (the singleton StatusRoom).
class StatusRoomStyle : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StatusRoom)
    QML_SINGLETON
    Q_PROPERTY(QColor graphTone READ graphTone CONSTANT)
    Q_PROPERTY(QVariantList memoryTones READ memoryTones CONSTANT)

public:
    using QObject::QObject;

    QColor graphTone() const;
    QVariantList memoryTones() const;

    Q_INVOKABLE QString percentText(double value, int fractionDigits) const;
    // The number of percentText alone: "12" for 12.5.
    Q_INVOKABLE QString percentNumber(double value, int fractionDigits) const;
    // The byte count in file style ("Zero KB", "1.2 GB").
    Q_INVOKABLE QString bytes(double count) const;
    Q_INVOKABLE QString speed(double bytesPerSecond) const;
    Q_INVOKABLE int memoryUsedPercent(double used, double total) const;
    // LuminousStateKind, or -1 for none.
    Q_INVOKABLE int cpuState(double percent) const;
    Q_INVOKABLE int memoryState(int percent) const;
    Q_INVOKABLE int diskState(double free, double total) const;
    // "high" for attention, "very high" for danger, "" for none.
    Q_INVOKABLE QString stateValue(int state) const;
};
