/*
 * Sends each usage event to a main sink and, when one exists, to a server sink too. configure()
 * decides which sinks stand, and send() hands the event to whatever it left in place. The main
 * sink starts as the injected one or a NullSink and later is the hosted sink or a NullSink, so
 * send() calls it unchecked, while the server sink may be null.
 */
#include "shared/Analytics.h"

#include "shared/HostedUsageClient.h"
#include "shared/ServerSink.h"

namespace {

// Signals reach the hosted service as "funnel." followed by the event name.
const QString hostedSignalPrefix = QStringLiteral("funnel.");

// With no client installed the result is a NullSink, not null, so configure() can make it the main
// sink like any other.
std::shared_ptr<AnalyticsSink> makeInstalledHostedSink(const QString& appID)
{
    const std::shared_ptr<HostedUsageClient> client = HostedUsageClient::installed();
    if (!client)
        return std::make_shared<NullSink>();
    client->initialize(appID, hostedSignalPrefix);
    return std::make_shared<HostedSink>(client);
}

void teardownInstalledHosted()
{
    if (const std::shared_ptr<HostedUsageClient> client = HostedUsageClient::installed())
        client->terminate();
}

} // namespace

Analytics::Analytics() : Analytics(Deps{}) {}

Analytics::Analytics(Deps deps)
    : m_sink(deps.sink ? std::move(deps.sink) : std::make_shared<NullSink>()),
      m_makeHostedSink(deps.makeHostedSink ? std::move(deps.makeHostedSink) : makeInstalledHostedSink),
      m_teardownHosted(deps.teardownHosted ? std::move(deps.teardownHosted) : teardownInstalledHosted),
      m_makeServerSink(deps.makeServerSink ? std::move(deps.makeServerSink)
                                           : []() -> std::shared_ptr<AnalyticsSink> { return ServerSink::live(); })
{
}

Analytics& Analytics::shared()
{
    static Analytics* analytics = new Analytics;
    return *analytics;
}

void Analytics::configure(const std::optional<QString>& appID, bool optedOut, bool isDebugOrTest)
{
    const bool silent = optedOut || isDebugOrTest;

    if (silent)
        m_serverSink.reset();  // stops its timer; what it still held is dropped
    else if (!m_serverSink)
        m_serverSink = m_makeServerSink();

    // Only this branch keeps the hosted sink. A missing or empty app id and a silent setting both
    // go on to the teardown below, which runs only if a hosted sink was made.
    if (appID && !appID->isEmpty() && !silent) {
        if (!m_hostedSink)
            m_hostedSink = m_makeHostedSink(*appID);
        m_sink = m_hostedSink;
        return;
    }
    if (m_hostedSink) {
        m_teardownHosted();
        m_hostedSink.reset();
    }
    m_sink = std::make_shared<NullSink>();
}

void Analytics::send(const FunnelEvent& event)
{
    const QString name = event.name();
    const EventParameters parameters = event.parameters();
    m_sink->send(name, parameters);
    if (m_serverSink)
        m_serverSink->send(name, parameters);
}
