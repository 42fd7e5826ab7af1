// The live-session traffic besides the status poll: statistics and thumbnail pushes, the chat and the
// engineers' avatars.
#include "model/ImageCodec.h"
#include "model/SupportModel.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

const QString statusPath = QStringLiteral("/agent/support-status/");
const QString chatPath = QStringLiteral("/agent/support-chat/");

BackendForm toBackendForm(const QList<std::pair<QString, QString>>& pairs)
{
    return BackendForm(pairs.begin(), pairs.end());
}

// A send failed when the request did, or when the backend said so in its reply.
bool chatSendFailed(const BackendResult& result)
{
    if (!result.ok())
        return true;
    const auto reply = nlohmann::json::parse(result.body.begin(), result.body.end(), nullptr, false);
    return reply.is_object() && reply.contains("ok") && reply["ok"] == false;
}

} // namespace

void SupportModel::pushLiveStats()
{
    ++started_.pushLiveStats;
    if (screen != Screen::live || !config.get())
        return;
    const LiveSample sample = sampler.sample();
    std::weak_ptr<bool> alive = alive_;
    const std::uint64_t actionsAtStart = sessionActions_;
    services_.backend.request(QStringLiteral("POST"), statusPath, toBackendForm(sample.form()), {},
        [this, alive, actionsAtStart](const BackendResult& result) {
            // Its session is a status reply like the poll's, so it too is dropped after a session action.
            if (alive.expired() || !result.ok() || actionsAtStart != sessionActions_)
                return;
            auto reply = readRecord<StatusResponse>(result.body);
            if (!reply)
                return;
            session = std::move(reply->session);
            device = std::move(reply->device);
        });
}

void SupportModel::pushThumb()
{
    ++started_.pushThumb;
    if (isLoginWindowInstance() || !config.get() || !sessionPendingOrActive())
        return;
    // A technician's own session shows the screen only once the user has agreed to it.
    const SessionInfo& current = *session.get();
    if (current.initiated_by == QLatin1String("tech") && current.consent_state != QLatin1String("approved"))
        return;
    const QImage display = services_.displayGrabber.grabPrimaryOutput();
    if (display.isNull())
        return;
    const auto jpeg = thumbnailJpeg(display);
    if (!jpeg)
        return;
    services_.backend.request(QStringLiteral("POST"), statusPath,
        { { QStringLiteral("thumb_b64"), QString::fromLatin1(jpeg->toBase64()) } }, {}, [](const BackendResult&) {});
}

void SupportModel::pollChat()
{
    ++started_.pollChat;
    if (!config.get() || !sessionPendingOrActive())
        return;
    std::weak_ptr<bool> alive = alive_;
    const std::uint64_t actionsAtStart = sessionActions_;
    services_.backend.request(QStringLiteral("GET"), chatPath, {}, QStringLiteral("after=%1").arg(chatAfter),
        [this, alive, actionsAtStart](const BackendResult& result) {
            // End starts the count again from 0, so a reply from the ended session would pass the id test.
            if (alive.expired() || !result.ok() || actionsAtStart != sessionActions_)
                return;
            const auto reply = readRecord<ChatResponse>(result.body);
            if (!reply)
                return;
            // Replies may overlap; only what is newer than everything held counts.
            std::vector<ChatMsg> fresh;
            for (const ChatMsg& message : reply->messages)
                if (message.id > chatAfter)
                    fresh.push_back(message);
            if (fresh.empty())
                return;

            std::vector<ChatMsg> all = chat;
            std::int64_t highest = chatAfter;
            int incoming = 0;
            QString lastIncomingBody;
            for (const ChatMsg& message : fresh) {
                all.push_back(message);
                highest = std::max(highest, message.id);
                if (!message.mine) {
                    ++incoming;
                    lastIncomingBody = message.body;
                }
            }
            chat = std::move(all);
            chatAfter = highest;
            if (incoming == 0)
                return;
            if (!pillExpanded)
                chatUnread = chatUnread + incoming;
            incomingPulse = incomingPulse + 1;
            hub_.post(orvyChatIncoming, lastIncomingBody);
        });
}

void SupportModel::sendChat()
{
    const QString text = chatDraft.get().trimmed();
    if (text.isEmpty() || !config.get())
        return;
    chatDraft = QString();
    std::weak_ptr<bool> alive = alive_;
    services_.backend.request(QStringLiteral("POST"), chatPath,
        { { QStringLiteral("body"), text }, { QStringLiteral("name"), services_.system.userFullName() } }, {},
        [this, alive, text](const BackendResult& result) {
            if (alive.expired())
                return;
            // Hand an unsent message back rather than lose it, unless the user has started a new one.
            if (chatSendFailed(result) && chatDraft.get().isEmpty())
                chatDraft = text;
            pollChat();
        });
}

void SupportModel::markChatRead()
{
    chatUnread = 0;
}

struct SupportModel::AvatarWalk {
    std::vector<EngineerInfo> engineers; // only those the backend has a picture of
    std::size_t next = 0;
    std::optional<QImage> chosen;
    std::function<void()> done;
};

void SupportModel::fetchAvatars(std::function<void()> done)
{
    auto walk = std::make_shared<AvatarWalk>();
    walk->done = std::move(done);
    const std::vector<EngineerInfo> engineers = engineersList();
    if (engineers.empty()) {
        engineerAvatar = std::nullopt;
        avatarByName = {};
        if (walk->done)
            walk->done();
        return;
    }
    for (const EngineerInfo& engineer : engineers)
        if (engineer.has_avatar == true)
            walk->engineers.push_back(engineer);
    fetchNextAvatar(std::move(walk));
}

// One engineer per call; a fetch continues the walk from its reply, so the requests run one at a time.
void SupportModel::fetchNextAvatar(std::shared_ptr<AvatarWalk> walk)
{
    while (walk->next < walk->engineers.size()) {
        const QString name = walk->engineers[walk->next].name;
        const auto cached = avatarByName->find(name);
        if (cached == avatarByName->end())
            break;
        if (!walk->chosen)
            walk->chosen = cached->second;
        ++walk->next;
    }
    if (walk->next == walk->engineers.size()) {
        engineerAvatar = walk->chosen;
        if (walk->done)
            walk->done();
        return;
    }

    const QString name = walk->engineers[walk->next].name;
    std::weak_ptr<bool> alive = alive_;
    services_.backend.request(QStringLiteral("GET"), BackendClient::avatarPath, {},
        QStringLiteral("name=") + QString::fromLatin1(formValueEncoded(name)),
        [this, alive, walk, name](const BackendResult& result) {
            if (alive.expired())
                return;
            if (result.ok()) {
                const QImage image = decodeOutsideImage(result.body);
                if (!image.isNull()) {
                    auto cache = avatarByName.get();
                    cache[name] = image;
                    avatarByName = std::move(cache);
                    if (!walk->chosen)
                        walk->chosen = image;
                }
            }
            ++walk->next;
            fetchNextAvatar(walk);
        });
}
