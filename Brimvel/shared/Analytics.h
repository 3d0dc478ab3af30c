#pragma once

#include "shared/AnalyticsSink.h"
#include "shared/FunnelEvent.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The one dispatcher of usage events. It starts silent; configure() chooses the sinks
// from the user's share setting, the hosted service's app id and whether the process
// runs in a debug or test setting:
//   - opted out, or debug/test: nothing is sent anywhere;
//   - otherwise the upload sink (ServerSink) receives every event, and so does the
//     hosted sink when an app id is configured.
// Used on the main thread.
class Analytics {
public:
    struct Deps {
        std::shared_ptr<AnalyticsSink> sink;                                       // empty: NullSink
        std::function<std::shared_ptr<AnalyticsSink>(const QString&)> makeHostedSink;  // empty: the installed client
        std::function<void()> teardownHosted;                                      // empty: the installed client
        std::function<std::shared_ptr<AnalyticsSink>()> makeServerSink;            // empty: ServerSink::live()
    };

    Analytics();
    explicit Analytics(Deps deps);

    static Analytics& shared();

    // May be called any number of times; the same inputs twice change nothing.
    void configure(const std::optional<QString>& appID, bool optedOut, bool isDebugOrTest);

    void send(const FunnelEvent& event);

    const std::shared_ptr<AnalyticsSink>& sink() const { return m_sink; }
    const std::shared_ptr<AnalyticsSink>& serverSink() const { return m_serverSink; }
    const std::shared_ptr<AnalyticsSink>& hostedSink() const { return m_hostedSink; }

private:
    std::shared_ptr<AnalyticsSink> m_sink;
    std::shared_ptr<AnalyticsSink> m_serverSink;
    std::shared_ptr<AnalyticsSink> m_hostedSink;
    std::function<std::shared_ptr<AnalyticsSink>(const QString&)> m_makeHostedSink;
    std::function<void()> m_teardownHosted;
    std::function<std::shared_ptr<AnalyticsSink>()> m_makeServerSink;
};
