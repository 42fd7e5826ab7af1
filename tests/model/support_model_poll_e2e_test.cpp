// The status poll over HTTP against the local backend stand-in, on real timers: a technician's request
// raised on the backend reaches the model with the next poll.
#include "CoreApp.h"
#include "fakes/ModelHarness.h"
#include "model/SupportModel.h"
#include "orvytest/ChildProcess.h"
#include "orvytest/FreePort.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace orvytest;

namespace {

// Waits for the condition while the Qt event loop runs (replies and timers need it).
template <typename Condition> bool waitWithEvents(Condition condition)
{
    return waitFor([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    });
}

QNetworkReply::NetworkError postControl(QNetworkAccessManager& network, int port, const QString& action)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/control/%2").arg(port).arg(action)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = network.post(request, QByteArray("{}"));
    waitWithEvents([&] { return reply->isFinished(); });
    const auto error = reply->error();
    reply->deleteLater();
    return error;
}

} // namespace

TEST(StatusPollAgainstDevBackend, TechnicianRequestIsPendingAfterOnePoll)
{
    ensureCoreApplication();
    const int port = freeTcpPort();
    ChildProcess backendProcess({ binDir() + "/orvy-devbackend", "--port", std::to_string(port), "--token", "tok" });
    ASSERT_TRUE(waitFor([&] { return !tcpPortIsFree(port); })) << "the backend stand-in did not start";

    TempDir mdm;
    ::setenv("ORVY_MDM_DIR", mdm.path().c_str(), 1);
    {
        QFile config(SupportModel::configPath());
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral(R"({"device_id":"dev-1","support_token":"tok","base_url":"http://127.0.0.1:%1"})")
                         .arg(port)
                         .toUtf8());
    }

    SupportModel* current = nullptr;
    HttpBackendClient backend([&]() -> std::optional<SupportConfig> {
        return current ? current->config.get() : std::nullopt;
    });
    QtScheduler scheduler;
    ModelFakes fakes;
    SupportModelPeriods periods;
    periods.statusPoll = 2s; // short, yet long enough for a reply on a busy machine
    SupportModel model(fakes.servicesWith({ .backend = &backend, .scheduler = &scheduler }), periods);
    current = &model;
    model.start();
    ASSERT_TRUE(waitWithEvents([&] { return model.device.get().has_value(); })) << "no status reply";
    EXPECT_FALSE(model.accessRequestPending.get());

    QNetworkAccessManager network;
    ASSERT_EQ(postControl(network, port, QStringLiteral("access-request")), QNetworkReply::NoError);
    // A poll already on its way may bring the request too; at the latest the next one does.
    const int pollsBeforeRequest = model.startedOperations().refresh;
    ASSERT_TRUE(waitWithEvents([&] { return model.accessRequestPending.get(); }));
    EXPECT_LE(model.startedOperations().refresh, pollsBeforeRequest + 1);
    EXPECT_EQ(model.session.get()->consent_state, "requested");
    EXPECT_EQ(model.screen.get(), Screen::home);
    EXPECT_FALSE(fakes.screenServer.running); // nothing is served before the user agrees

    current = nullptr;
    ::unsetenv("ORVY_MDM_DIR");
}
