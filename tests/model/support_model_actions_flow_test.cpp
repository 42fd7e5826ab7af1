// The user's own session and the end of a phone show-me, end to end against the local backend stand-in
// over HTTP, with real timers.
#include "CoreApp.h"
#include "devbackend/DevBackendServer.h"
#include "fakes/ModelHarness.h"
#include "fakes/NotificationLog.h"
#include "fakes/QtPrinters.h"
#include "model/BackendClient.h"
#include "model/ShowMeRelay.h"
#include "model/SupportModel.h"
#include "orvytest/ChildProcess.h"
#include "orvytest/FreePort.h"

#include <QFile>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

constexpr int patience = 20000; // ms; generous for a busy machine

// A started model on real timers and HTTP, its backend the stand-in.
class ActionsFlow : public ::testing::Test, private WithCoreApplication {
protected:
    // The MDM folder variable is set in the constructor, so it is in place before SetUp writes the
    // configuration and starts the model, and it is cleared again in the destructor.
    ActionsFlow()
    {
        ::setenv("ORVY_MDM_DIR", mdm.path().c_str(), 1);
    }
    ~ActionsFlow() override
    {
        ::unsetenv("ORVY_MDM_DIR");
    }

    void SetUp() override
    {
        port = backend.listen(0);
        ASSERT_NE(port, 0);
        QFile config(SupportModel::configPath());
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral(R"({"device_id":"dev-1","support_token":"tok","base_url":"%1"})")
                         .arg(base())
                         .toUtf8());
        config.close();
        model.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.device.get().has_value(); }, patience));
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    json& doc() { return backend.state().document(); }
    // Runs an asynchronous action to its end.
    void run(const std::function<void(std::function<void()>)>& action)
    {
        bool done = false;
        action([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, patience));
    }
    // A prefix match, so any path that begins with the given one is included.
    std::vector<devbackend::Request> requestsTo(const QString& path) const
    {
        std::vector<devbackend::Request> out;
        for (const auto& request : backend.state().requests())
            if (request.path.startsWith(path))
                out.push_back(request);
        return out;
    }

    orvytest::TempDir mdm;
    devbackend::Server backend { "tok" };
    quint16 port = 0;
    QtScheduler scheduler;
    ModelFakes fakes;
    // Asked only once a request starts, when the model below exists.
    HttpBackendClient client { [this] { return model.config.get(); } };
    HttpShowMeRelay relay;
    // A real HTTP client, Qt scheduler and show-me relay; the remaining services stay fakes that
    // the test inspects.
    SupportModel model { fakes.servicesWith({ .backend = &client, .scheduler = &scheduler, .showMeRelay = &relay }),
        shortPeriods() };

    static SupportModelPeriods shortPeriods()
    {
        SupportModelPeriods periods;
        // A 200 ms status poll so the poll after each action arrives quickly.
        periods.statusPoll = 200ms;
        return periods;
    }
};

} // namespace

TEST_F(ActionsFlow, UserRequestWithATicketServesWithTheReturnedPasswordUntilEnded)
{
    NotificationLog log(model);
    model.beginRequest();
    EXPECT_EQ(model.screen.get(), Screen::pick);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.ticketsLoading.get(); }, patience));
    ASSERT_EQ(model.tickets->size(), 2u);
    EXPECT_EQ(model.selectedTicketId.get(), 301);

    // The pick and consent pages: the second ticket, a note with characters a form must escape.
    model.selectedTicketId = 302;
    model.screen = Screen::consent;
    model.note = QStringLiteral("VPN & Wi-Fi = 50% + drops?");
    run([&](auto done) { model.submitRequest(done); });

    const auto sent = requestsTo("/agent/support-request/");
    ASSERT_EQ(sent.size(), 1u);
    const auto form = devbackend::parseForm(sent[0].body);
    // The decoded form must give back the note unchanged, which shows that its &, = and % survive
    // the encoding, followed by the default duration and the chosen ticket.
    EXPECT_EQ(form,
        (std::vector<std::pair<QString, QString>> { { "note", "VPN & Wi-Fi = 50% + drops?" },
            { "duration_minutes", "60" }, { "ticket_id", "302" } }));
    EXPECT_FALSE(model.errorText.get());
    EXPECT_EQ(model.screen.get(), Screen::live);
    const std::string password = doc()["session"]["vnc_password"];
    EXPECT_TRUE(fakes.screenServer.running);
    EXPECT_EQ(fakes.screenServer.port, 5901);
    EXPECT_EQ(fakes.screenServer.password, password);
    EXPECT_EQ(fakes.streamServer.base.port, 5902);
    EXPECT_EQ(fakes.streamServer.base.password, password);
    // The poll after the request brought the backend's own record of the session.
    ASSERT_TRUE(model.session.get());
    EXPECT_EQ(model.session.get()->ticket_no, QStringLiteral("T-1040"));

    run([&](auto done) { model.endSession(done); });
    EXPECT_EQ(model.screen.get(), Screen::home);
    EXPECT_FALSE(fakes.screenServer.running);
    EXPECT_FALSE(fakes.streamServer.isRunning());
    EXPECT_EQ(log.count(orvySessionEnded), 1);
    EXPECT_TRUE(doc()["session"].is_null());
    EXPECT_EQ(doc()["received"]["ended"], 1);
    EXPECT_FALSE(model.busy.get());
    EXPECT_FALSE(model.session.get());
}

// The relay address keeps only scheme and host, so a stand-in on a free port is reached directly here.
TEST(HttpShowMeRelay, PostsJsonWithoutTheSupportTokenAndFinishesWhateverHappens)
{
    ensureCoreApplication();
    devbackend::Server backend { "tok" };
    const quint16 port = backend.listen(0);
    ASSERT_NE(port, 0);
    backend.state().openShowMe(json::object());
    const std::string token = backend.state().document()["showme"]["token"];

    HttpShowMeRelay relay;
    // The callback must not have run yet when post returns, since the request is asynchronous, and
    // must run within the patience.
    const auto post = [&](const QUrl& url) {
        bool done = false;
        relay.post(url, showMeEndBody(QString::fromStdString(token)), [&] { done = true; });
        EXPECT_FALSE(done);
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, patience));
    };
    post(QUrl(QStringLiteral("http://127.0.0.1:%1/api/relay/showme-end").arg(port)));

    const auto& requests = backend.state().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, QStringLiteral("/api/relay/showme-end"));
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The support token header must be empty on relay requests.
    EXPECT_TRUE(requests[0].header(devbackend::State::tokenHeader).isEmpty());
    EXPECT_EQ(json::parse(requests[0].body.toStdString()), (json { { "token", token }, { "by", "user" } }));
    EXPECT_TRUE(backend.state().document()["showme"].is_null());

    // Nothing listens on a fresh free port, so this request fails, and post still requires its
    // completion callback to run.
    post(QUrl(QStringLiteral("http://127.0.0.1:%1/api/relay/showme-end").arg(orvytest::freeTcpPort())));
}
