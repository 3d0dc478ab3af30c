#pragma once

#include "shared/AnalyticsSink.h"

#include <memory>

// The client of a hosted usage-report service: initialised once with the service's
// app id and a prefix for signal names, then fed signals (a type and text
// parameters), terminated when usage reporting is switched off.
class HostedUsageClient {
public:
    virtual ~HostedUsageClient() = default;

    virtual void initialize(const QString& appID, const QString& signalPrefix) = 0;
    virtual void signal(const QString& type, const EventParameters& parameters) = 0;
    virtual void terminate() = 0;

    // The client this build carries; none, so hosted usage reporting stays off even
    // when an app id is configured.
    static std::shared_ptr<HostedUsageClient> installed() { return nullptr; }
};

// Hands each event to the hosted client as one signal of the event's name, with no
// numeric value and no user identity of its own.
class HostedSink final : public AnalyticsSink {
public:
    explicit HostedSink(std::shared_ptr<HostedUsageClient> client) : m_client(std::move(client)) {}

    void send(const QString& name, const EventParameters& parameters) override
    {
        if (m_client)
            m_client->signal(name, parameters);
    }

private:
    std::shared_ptr<HostedUsageClient> m_client;
};
