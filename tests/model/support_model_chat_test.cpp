// Statistics and thumbnail pushes, the chat and the avatars, against the scripted backend.
#include "CoreApp.h"
#include "devbackend/DevBackendServer.h"
#include "fakes/ModelHarness.h"
#include "fakes/QtPrinters.h"
#include "model/ImageCodec.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

SupportConfig someConfig()
{
    return { "dev-1", "tok", "http://127.0.0.1:9/", {}, {}, {}, {}, {} };
}

SessionInfo sessionOf(const QString& status, std::optional<QString> initiatedBy = std::nullopt,
    std::optional<QString> consent = std::nullopt)
{
    SessionInfo s;
    s.status = status;
    s.initiated_by = std::move(initiatedBy);
    s.consent_state = std::move(consent);
    return s;
}

QString formValue(const BackendForm& form, const QString& key)
{
    for (const auto& [k, v] : form)
        if (k == key)
            return v;
    return {};
}

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Answers the oldest call still waiting, as the real client answers in order on the main thread.
void answerOldest(ScriptedBackend& backend, const BackendResult& result)
{
    for (size_t i = 0; i < backend.calls.size(); ++i) {
        if (!backend.calls[i].answered()) {
            backend.answer(i, result);
            return;
        }
    }
    ADD_FAILURE() << "no call waits for an answer";
}
void answerOldest(ScriptedBackend& backend, const QByteArray& body)
{
    answerOldest(backend, BackendResult::success(body));
}
void failOldest(ScriptedBackend& backend)
{
    answerOldest(backend, BackendResult::failure(BackendError::Kind::Transport));
}

struct Posted {
    QString name;
    QVariant object;
};

struct ChatFixture : ::testing::Test {
    ChatFixture()
    {
        ensureCoreApplication(); // image format plugins are found through it
        QObject::connect(&h.model.notifications(), &NotificationHub::posted,
            [this](const QString& name, const QVariant& object) { posts.push_back({ name, object }); });
        h.model.config = someConfig();
        h.model.session = sessionOf("active", "user", "approved");
    }
    const ScriptedBackend::Call& lastCall() const { return h.backend.calls.back(); }

    ModelHarness h;
    std::vector<Posted> posts;
};

QByteArray chatReply(std::initializer_list<std::tuple<int, const char*, bool>> messages)
{
    QByteArray out = R"({"ok":true,"messages":[)";
    bool first = true;
    for (const auto& [id, body, mine] : messages) {
        out += (first ? "" : ",") + QStringLiteral(R"({"id":%1,"sender":"s","body":"%2","mine":%3})")
                                        .arg(id)
                                        .arg(QString::fromUtf8(body), mine ? "true" : "false")
                                        .toUtf8();
        first = false;
    }
    return out + "]}";
}

} // namespace

// --- statistics push ---

TEST_F(ChatFixture, StatisticsArePushedOnlyFromTheLivePageWithAConfiguration)
{
    h.model.screen = Screen::home;
    h.model.pushLiveStats();
    EXPECT_TRUE(h.backend.calls.empty());

    h.model.screen = Screen::live;
    h.model.config = std::nullopt;
    h.model.pushLiveStats();
    EXPECT_TRUE(h.backend.calls.empty());

    h.model.config = someConfig();
    h.model.pushLiveStats();
    ASSERT_EQ(h.backend.calls.size(), 1u);
    EXPECT_EQ(lastCall().method, "POST");
    EXPECT_EQ(lastCall().path, "/agent/support-status/");
    const QStringList keys { "cpu_percent", "mem_used", "mem_total", "net_rx_bps", "net_tx_bps", "disk_free",
        "disk_total", "uptime_s" };
    QStringList sent;
    for (const auto& pair : lastCall().form)
        sent << pair.first;
    EXPECT_EQ(sent, keys);
}

TEST_F(ChatFixture, StatisticsReplyReplacesSessionAndDeviceAsTheyStand)
{
    h.model.screen = Screen::live;
    h.model.device = DeviceInfo { 1.0, true, {}, {}, {} };

    // A reply without a session clears it (until the next status poll) and one without a device clears that.
    h.model.pushLiveStats();
    answerOldest(h.backend, R"({"ok":true})");
    EXPECT_FALSE(h.model.session.get());
    EXPECT_FALSE(h.model.device.get());
    EXPECT_EQ(h.model.screen, Screen::live);

    h.model.pushLiveStats();
    answerOldest(h.backend, R"({"ok":true,"session":{"status":"active","ticket_no":"T-9"},"device":{"protect_ok":false}})");
    ASSERT_TRUE(h.model.session.get());
    EXPECT_EQ(h.model.session.get()->ticket_no, "T-9");
    EXPECT_EQ(h.model.device.get()->protect_ok, false);

    // Failures and replies that do not read change nothing.
    const auto before = h.model.session.get();
    h.model.pushLiveStats();
    failOldest(h.backend);
    h.model.pushLiveStats();
    answerOldest(h.backend, "<html>");
    EXPECT_EQ(h.model.session.get(), before);
}

// --- thumbnail push ---

TEST_F(ChatFixture, ThumbnailGating)
{
    h.displayGrabber.image = QImage(64, 48, QImage::Format_RGB32);
    h.displayGrabber.image.fill(Qt::green);
    struct Case {
        const char* what;
        std::optional<SessionInfo> session;
        uid_t uid;
        bool sends;
    };
    const Case cases[] = {
        { "no session", std::nullopt, 1000, false },
        { "ended session", sessionOf("ended", "user"), 1000, false },
        { "user's pending session", sessionOf("pending", "user"), 1000, true },
        { "no initiator given", sessionOf("active"), 1000, true },
        { "technician still waiting for consent", sessionOf("pending", "tech", "requested"), 1000, false },
        { "technician without consent state", sessionOf("active", "tech"), 1000, false },
        { "technician approved", sessionOf("active", "tech", "approved"), 1000, true },
        { "login-window instance", sessionOf("active", "user"), 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.backend.calls.clear();
        h.model.session = c.session;
        h.system.uid = c.uid;
        h.model.pushThumb();
        EXPECT_EQ(h.backend.calls.size(), c.sends ? 1u : 0u);
    }

    h.system.uid = 1000;
    h.model.session = sessionOf("active", "user");
    h.model.config = std::nullopt;
    h.backend.calls.clear();
    h.model.pushThumb();
    EXPECT_TRUE(h.backend.calls.empty()) << "without a configuration";

    h.model.config = someConfig();
    h.displayGrabber.image = QImage();
    h.model.pushThumb();
    EXPECT_TRUE(h.backend.calls.empty()) << "the system gave no image";
}

TEST_F(ChatFixture, ThumbnailIsAJpegAtMost480Wide)
{
    const std::pair<QSize, QSize> cases[] = {
        { { 1440, 900 }, { 480, 300 } },
        { { 480, 320 }, { 480, 320 } },
        { { 1000, 333 }, { 480, 159 } }, // 333 x 480 / 1000 = 159.84, cut to 159
        { { 200, 100 }, { 200, 100 } },
    };
    for (const auto& [display, thumb] : cases) {
        SCOPED_TRACE(display.width());
        h.backend.calls.clear();
        h.displayGrabber.image = QImage(display, QImage::Format_RGB32);
        h.displayGrabber.image.fill(Qt::red);
        h.model.pushThumb();
        ASSERT_EQ(h.backend.calls.size(), 1u);
        EXPECT_EQ(lastCall().path, "/agent/support-status/");
        ASSERT_EQ(lastCall().form.size(), 1u);
        const QString b64 = formValue(lastCall().form, "thumb_b64");
        EXPECT_FALSE(b64.contains('\n'));
        QByteArray jpeg = QByteArray::fromBase64(b64.toLatin1());
        QBuffer buffer(&jpeg);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.read().size(), thumb);
    }
}

// --- chat poll ---

TEST_F(ChatFixture, ChatPollNeedsAConfigurationAndALiveSession)
{
    h.model.session = sessionOf("ended");
    h.model.pollChat();
    h.model.session = sessionOf("active");
    h.model.config = std::nullopt;
    h.model.pollChat();
    EXPECT_TRUE(h.backend.calls.empty());

    h.model.config = someConfig();
    h.model.chatAfter = 6;
    h.model.pollChat();
    ASSERT_EQ(h.backend.calls.size(), 1u);
    EXPECT_EQ(lastCall().method, "GET");
    EXPECT_EQ(lastCall().path, "/agent/support-chat/");
    EXPECT_EQ(lastCall().query, "after=6");
}

TEST_F(ChatFixture, OnlyMessagesAfterTheHighestHeldAreAppended)
{
    h.model.chatAfter = 6;
    h.model.pollChat();
    answerOldest(h.backend, chatReply({ { 5, "old", false }, { 6, "old", false }, { 7, "new", false } }));
    ASSERT_EQ(h.model.chat->size(), 1u);
    EXPECT_EQ(h.model.chat->front().id, 7);
    EXPECT_EQ(h.model.chatAfter, 7);

    // A late reply of an earlier poll adds nothing twice.
    h.model.pollChat();
    answerOldest(h.backend, chatReply({ { 7, "new", false } }));
    EXPECT_EQ(h.model.chat->size(), 1u);
    EXPECT_EQ(h.model.chatUnread, 1);
    EXPECT_EQ(h.model.incomingPulse, 1);
}

TEST_F(ChatFixture, IncomingMessagesCountAndAnnounceTheLastBody)
{
    h.model.pollChat();
    answerOldest(h.backend, chatReply({ { 1, "one", false }, { 2, "mine", true }, { 3, "two", false }, { 4, "three", false } }));
    EXPECT_EQ(h.model.chat->size(), 4u);
    EXPECT_EQ(h.model.chatAfter, 4);
    EXPECT_EQ(h.model.chatUnread, 3);
    EXPECT_EQ(h.model.incomingPulse, 1);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].name, orvyChatIncoming);
    EXPECT_EQ(posts[0].object.toString(), "three");

    // Only the user's own: nothing counted, nothing posted.
    h.model.pollChat();
    answerOldest(h.backend, chatReply({ { 5, "mine", true } }));
    EXPECT_EQ(h.model.chat->size(), 5u);
    EXPECT_EQ(h.model.chatUnread, 3);
    EXPECT_EQ(h.model.incomingPulse, 1);
    EXPECT_EQ(posts.size(), 1u);

    // With the pill open the unread count stays, the pulse and the notice still come.
    h.model.pillExpanded = true;
    h.model.pollChat();
    answerOldest(h.backend, chatReply({ { 6, "four", false } }));
    EXPECT_EQ(h.model.chatUnread, 3);
    EXPECT_EQ(h.model.incomingPulse, 2);
    EXPECT_EQ(posts.size(), 2u);

    h.model.markChatRead();
    EXPECT_EQ(h.model.chatUnread, 0);
}

TEST_F(ChatFixture, FailedOrUnreadableChatRepliesChangeNothing)
{
    h.model.pollChat();
    failOldest(h.backend);
    h.model.pollChat();
    answerOldest(h.backend, R"({"ok":true,"messages":[{"id":"x"}]})");
    EXPECT_TRUE(h.model.chat->empty());
    EXPECT_EQ(h.model.chatAfter, 0);
    EXPECT_TRUE(posts.empty());
}

// --- sending ---

TEST_F(ChatFixture, SendingTrimsClearsTheDraftAndPollsAfterwards)
{
    h.model.chatDraft = QStringLiteral(" \n \t ");
    h.model.sendChat();
    EXPECT_TRUE(h.backend.calls.empty());
    EXPECT_EQ(h.model.chatDraft, " \n \t ") << "a blank draft stays in the field";

    h.model.chatDraft = QStringLiteral("  Printer is on fire & smoking\n");
    h.model.sendChat();
    EXPECT_EQ(h.model.chatDraft, "") << "cleared before the reply";
    ASSERT_EQ(h.backend.calls.size(), 1u);
    EXPECT_EQ(lastCall().method, "POST");
    EXPECT_EQ(lastCall().path, "/agent/support-chat/");
    EXPECT_EQ(lastCall().form,
        (BackendForm { { "body", "Printer is on fire & smoking" }, { "name", h.system.fullName } }));

    answerOldest(h.backend, R"({"ok":true,"id":1})");
    ASSERT_EQ(h.backend.calls.size(), 2u);
    EXPECT_EQ(lastCall().path, "/agent/support-chat/");
    EXPECT_EQ(lastCall().method, "GET");
    EXPECT_EQ(h.model.chatDraft, "");
    EXPECT_TRUE(h.model.chat->empty()) << "the message shows once the poll returns it";
}

TEST_F(ChatFixture, AFailedSendComesBackIntoAnEmptyDraft)
{
    struct Case {
        const char* what;
        std::function<void(ScriptedBackend&)> reply;
        QString typedMeanwhile;
        QString draftAfter;
    };
    const Case cases[] = {
        { "transport failure", [](ScriptedBackend& b) { failOldest(b); }, "", "hello" },
        { "backend refused", [](ScriptedBackend& b) { answerOldest(b, R"({"ok":false,"error":"closed"})"); }, "",
            "hello" },
        { "new text typed meanwhile", [](ScriptedBackend& b) { failOldest(b); }, "next",
            "next" },
        { "sent", [](ScriptedBackend& b) { answerOldest(b, R"({"ok":true})"); }, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.backend.calls.clear();
        h.model.chatDraft = QStringLiteral("hello");
        h.model.sendChat();
        h.model.chatDraft = c.typedMeanwhile;
        c.reply(h.backend);
        EXPECT_EQ(h.model.chatDraft, c.draftAfter);
        EXPECT_EQ(h.backend.calls.size(), 2u) << "the chat is polled either way";
    }
}

TEST_F(ChatFixture, NothingIsSentWithoutAConfiguration)
{
    h.model.config = std::nullopt;
    h.model.chatDraft = QStringLiteral("hello");
    h.model.sendChat();
    EXPECT_TRUE(h.backend.calls.empty());
    EXPECT_EQ(h.model.chatDraft, "hello");
}

// --- avatars ---

struct AvatarFixture : ChatFixture {
    void engineers(std::vector<EngineerInfo> list)
    {
        SessionInfo s = sessionOf("active", "tech", "approved");
        s.engineers = std::move(list);
        h.model.session = s;
    }
    int done = 0;
    std::function<void()> countDone = [this] { ++done; };
};

TEST_F(AvatarFixture, FetchedOneAfterAnotherWithTheNameEncodedAndCached)
{
    engineers({ { "Alex Morgan", true }, { "No Picture", false }, { "Bo", std::nullopt }, { "Chris+Dee", true } });
    h.model.fetchAvatars(countDone);
    ASSERT_EQ(h.backend.calls.size(), 1u) << "one request at a time";
    EXPECT_EQ(lastCall().path, "/agent/support-avatar/");
    EXPECT_EQ(lastCall().query, "name=Alex%20Morgan");
    answerOldest(h.backend, pngOf(8, 8));
    ASSERT_EQ(h.backend.calls.size(), 2u);
    EXPECT_EQ(lastCall().query, "name=Chris%2BDee");
    EXPECT_EQ(done, 0);
    answerOldest(h.backend, pngOf(4, 4));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(h.model.avatarByName->size(), 2u);
    ASSERT_TRUE(h.model.engineerAvatar.get());
    EXPECT_EQ(h.model.engineerAvatar.get()->size(), QSize(8, 8)) << "the first engineer's picture";

    // Held pictures are not fetched again.
    h.model.fetchAvatars(countDone);
    EXPECT_EQ(h.backend.calls.size(), 2u);
    EXPECT_EQ(done, 2);

    // Once the engineers are gone only the "Your IT team" stand-in is left, which has no picture.
    h.model.session = sessionOf("active", "user");
    h.model.fetchAvatars(countDone);
    EXPECT_EQ(h.backend.calls.size(), 2u);
    EXPECT_FALSE(h.model.engineerAvatar.get());
    EXPECT_EQ(done, 3);
}

TEST_F(AvatarFixture, AFailedOrUnreadablePictureIsTriedAgainAtTheNextPoll)
{
    engineers({ { "A", std::nullopt }, { "B", true } });
    for (const auto& answer : std::vector<std::function<void()>> {
             [this] { failOldest(h.backend); },
             [this] { answerOldest(h.backend, "not an image"); },
             [this] { answerOldest(h.backend, pngOf(outsideImageMaxSide + 1, 2)); },
         }) {
        h.backend.calls.clear();
        h.model.fetchAvatars(countDone);
        ASSERT_EQ(h.backend.calls.size(), 1u);
        EXPECT_EQ(lastCall().query, "name=B");
        answer();
        EXPECT_FALSE(h.model.engineerAvatar.get());
        EXPECT_TRUE(h.model.avatarByName->empty());
    }
    EXPECT_EQ(done, 3);
}

TEST_F(AvatarFixture, TheChosenAvatarIsTheFirstEngineerWithAPicture)
{
    engineers({ { "A", true }, { "B", true } });
    h.model.fetchAvatars();
    failOldest(h.backend);
    answerOldest(h.backend, pngOf(5, 5));
    ASSERT_TRUE(h.model.engineerAvatar.get());
    EXPECT_EQ(h.model.engineerAvatar.get()->size(), QSize(5, 5));

    // A session with only the one engineer named in the session fields.
    SessionInfo s = sessionOf("active", "tech", "approved");
    s.engineer_name = "B";
    s.engineer_has_avatar = true;
    h.model.session = s;
    h.backend.calls.clear();
    h.model.fetchAvatars();
    EXPECT_TRUE(h.backend.calls.empty());
    EXPECT_EQ(h.model.engineerAvatar.get()->size(), QSize(5, 5));
}

TEST(OutsideImages, HugeDeclaredSizesAreRefusedBeforeDecoding)
{
    ensureCoreApplication();
    EXPECT_TRUE(decodeOutsideImage(pngOf(40, 30)).size() == QSize(40, 30));
    EXPECT_TRUE(decodeOutsideImage(pngOf(10, outsideImageMaxSide + 1)).isNull());
    EXPECT_TRUE(decodeOutsideImage(QByteArray()).isNull());
    // Past the side limit the memory cap still holds: 3000 x 3000 pixels need 36 MB.
    EXPECT_TRUE(decodeOutsideImage(pngOf(3000, 3000), 100000).isNull());
}

// Real readings of this machine, 0.6 s apart so that the CPU share measures an actual interval.
TEST(LiveStatsSamplerOnThisMachine, TwoSamplesApartAreInRange)
{
    LiveStatsSampler sampler;
    sampler.sample();
    std::this_thread::sleep_for(600ms);
    const LiveSample sample = sampler.sample();
    EXPECT_GE(sample.cpuPercent, 0.0);
    EXPECT_LE(sample.cpuPercent, 100.0);
    EXPECT_GT(sample.memTotal, 0u);
    EXPECT_LE(sample.memUsed, sample.memTotal);
}

// The chat over HTTP against the local backend stand-in, whose chat belongs to one session.
TEST(ChatOverHttp, MessagesGoBothWaysWithinOneSession)
{
    ensureCoreApplication();
    devbackend::Server backend("tok");
    const quint16 port = backend.listen(0);
    ASSERT_NE(port, 0);
    const SupportConfig config { "dev-1", "tok", QStringLiteral("http://127.0.0.1:%1").arg(port), {}, {}, {}, {}, {} };
    HttpBackendClient client([config] { return config; });
    ModelHarness h; // for its fakes; the model under test talks HTTP
    SupportModel model { h.servicesWith({ &client }) };
    model.config = config;
    model.session = sessionOf("active", "tech", "approved");

    backend.state().raiseAccessRequest(nlohmann::json::object());
    backend.state().addTechnicianMessage("Hi, Alex here", "Alex Morgan");
    model.chatDraft = QStringLiteral("Thanks!");
    model.sendChat();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.chat->size() == 2; }, 20000));
    EXPECT_EQ(model.chat->at(0).body, "Hi, Alex here");
    EXPECT_FALSE(model.chat->at(0).mine);
    EXPECT_EQ(model.chat->at(1).body, "Thanks!");
    EXPECT_EQ(model.chat->at(1).sender, h.system.fullName);
    EXPECT_TRUE(model.chat->at(1).mine);
    EXPECT_EQ(model.chatUnread, 1);

    // Without a session the backend takes nothing, and the message comes back into the draft.
    backend.state().endSession();
    model.chatDraft = QStringLiteral("Still there?");
    model.sendChat();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.chatDraft.get() == "Still there?"; }, 20000));
    EXPECT_EQ(backend.state().document()["chat"].size(), 0u);
}
