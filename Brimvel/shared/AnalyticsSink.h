#pragma once

#include <QMap>
#include <QString>

// The parameters of a usage event: text values, sizes and durations already bucketed.
using EventParameters = QMap<QString, QString>;

// Where usage events go.
class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    virtual void send(const QString& name, const EventParameters& parameters) = 0;
};

// Drops every event.
class NullSink final : public AnalyticsSink {
public:
    void send(const QString&, const EventParameters&) override {}
};
