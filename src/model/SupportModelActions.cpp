// A technician's request for access (chime, reminder, time-out, approve, deny), the user's own support
// request, the end of a session, the technician's note and the phone show-me actions.
#include "model/SupportModel.h"
#include "model/TraceLog.h"

#include <array>

namespace {

const QString post = QStringLiteral("POST");

const QString couldNotReach = QStringLiteral("Could not reach Orvy. Check the internet connection and try again.");
const QString couldNotCreate = QStringLiteral("Orvy could not create the session.");

void finish(const std::function<void()>& done)
{
    if (done)
        done();
}

bool hasText(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

} // namespace

void SupportModel::callBackend(const QString& method, const QString& path, const BackendForm& form,
    std::function<void(const BackendResult&)> then)
{
    std::weak_ptr<bool> alive = alive_;
    services_.backend.request(method, path, form, QString(), [alive, then = std::move(then)](const BackendResult& result) {
        if (!alive.expired())
            then(result);
    });
}

void SupportModel::accessRequestPendingChanged(bool previous)
{
    if (accessRequestPending == previous)
        return;
    hub_.post(orvyAccessRequest, accessRequestPending.get());
    if (!accessRequestPending) {
        accessPingTimer.reset();
        accessTimeoutTimer.reset();
        return;
    }
    orvyDebugLog(QStringLiteral("accessRequestPending -> true (ting begins)"));
    playTing();
    // Replacing a handle cancels the timer it held, so the time-out always counts from the latest request.
    // The model owns both handles: they cannot outlive it.
    accessPingTimer = services_.scheduler.repeating(periods_.accessReminder, [this] {
        if (accessRequestPending)
            playTing();
    });
    accessTimeoutTimer = services_.scheduler.singleShot(periods_.accessTimeout, [this] {
        if (accessRequestPending)
            timeoutAccess();
    });
}

void SupportModel::playTing()
{
    std::erase_if(queuedChimes_, [](const std::unique_ptr<TimerHandle>& chime) { return !chime->isActive(); });
    // Queued rather than played at once, so the chime never runs inside whoever changed the model.
    queuedChimes_.push_back(services_.scheduler.singleShot(Scheduler::Duration::zero(), [this] {
        services_.volume.ensureAudible();
        for (const QString& name : std::array { QStringLiteral("Glass"), QStringLiteral("Ping"), QStringLiteral("Tink") }) {
            if (services_.sounds.play(name))
                return;
        }
    }));
}

void SupportModel::timeoutAccess(std::function<void()> done)
{
    if (!config.get())
        return finish(done);
    orvyDebugLog(QStringLiteral("access request timed out unanswered; cancelling it"));
    // The time-out withdraws the request as a decline does, so a poll already on its way must not raise it again.
    advanceSessionActions();
    callBackend(post, QStringLiteral("/agent/support-timeout/"), {}, [this, done](const BackendResult&) {
        advanceSessionActions();
        accessRequestPending = false;
        refresh(done);
    });
}

void SupportModel::approveAccess(std::function<void()> done)
{
    if (!config.get())
        return finish(done);
    busy = true;
    advanceSessionActions();
    callBackend(post, QStringLiteral("/agent/support-approve/"), {}, [this, done](const BackendResult& result) {
        advanceSessionActions();
        // A refused or failed approval shows nothing: the next poll brings the request back if it still stands.
        const auto reply = result.ok() ? readRecord<ApproveResponse>(result.body) : std::nullopt;
        if (reply && reply->ok) {
            if (hasText(reply->vnc_password))
                startServers(*reply->vnc_password, reply->local_port);
            screen = Screen::live;
        }
        accessRequestPending = false;
        refresh([this, done] {
            busy = false;
            finish(done);
        });
    });
}

void SupportModel::denyAccess(std::function<void()> done)
{
    if (!config.get())
        return finish(done);
    advanceSessionActions();
    callBackend(post, QStringLiteral("/agent/support-deny/"), {}, [this, done](const BackendResult&) {
        advanceSessionActions();
        accessRequestPending = false;
        services_.screenServer.stop();
        services_.streamServer.stop();
        session = std::nullopt;
        refresh(done);
    });
}

void SupportModel::beginRequest()
{
    errorText = std::nullopt;
    selectedTicketId = std::nullopt;
    note = QString();
    duration = 60;
    screen = Screen::pick;
    fetchTickets();
}

void SupportModel::fetchTickets(std::function<void()> done)
{
    ticketsLoading = true;
    callBackend(QStringLiteral("GET"), QStringLiteral("/agent/support-tickets/"), {},
        [this, done](const BackendResult& result) {
            // Whatever its `ok`, a readable reply's list is the one to show.
            const auto reply = result.ok() ? readRecord<TicketsResponse>(result.body) : std::nullopt;
            tickets = reply ? reply->tickets : std::vector<Ticket> {};
            if (!selectedTicketId.get() && !tickets->empty())
                selectedTicketId = tickets->front().id;
            ticketsLoading = false;
            finish(done);
        });
}

void SupportModel::submitRequest(std::function<void()> done)
{
    busy = true;
    errorText = std::nullopt;
    // Values go as typed; the backend client encodes them.
    BackendForm form { { QStringLiteral("note"), note }, { QStringLiteral("duration_minutes"), QString::number(duration) } };
    if (const auto ticket = selectedTicketId.get())
        form.emplace_back(QStringLiteral("ticket_id"), QString::number(*ticket));

    // Without a configuration the client fails the request, and the user sees the connection text.
    advanceSessionActions();
    callBackend(post, QStringLiteral("/agent/support-request/"), form, [this, done](const BackendResult& result) {
        advanceSessionActions();
        const auto reply = result.ok() ? readRecord<RequestResponse>(result.body) : std::nullopt;
        if (!reply || !reply->ok) {
            errorText = !reply ? couldNotReach : textOr(reply->error, couldNotCreate);
            busy = false;
            return finish(done);
        }
        // Held until the next poll brings the backend's own record of the session.
        SessionInfo requested;
        requested.status = QStringLiteral("pending");
        requested.expires_epoch = reply->expires_epoch;
        requested.started_epoch = double(services_.scheduler.now().toMSecsSinceEpoch()) / 1000.0;
        requested.support_code = reply->code;
        requested.ticket_no = reply->ticket_no;
        requested.tunnel_ready = false;
        requested.vnc_password = reply->vnc_password;
        requested.local_port = reply->local_port;
        requested.initiated_by = QStringLiteral("user");
        requested.engineer_has_avatar = false;
        session = requested;
        if (hasText(reply->vnc_password))
            startServers(*reply->vnc_password, reply->local_port);
        screen = Screen::live;
        refresh([this, done] {
            busy = false;
            finish(done);
        });
    });
}

void SupportModel::endSession(std::function<void()> done)
{
    busy = true;
    advanceSessionActions();
    // The session ends here whether or not the backend hears of it.
    callBackend(post, QStringLiteral("/agent/support-end/"), {}, [this, done](const BackendResult&) {
        advanceSessionActions();
        services_.screenServer.stop();
        services_.streamServer.stop();
        hub_.post(orvySessionEnded);
        session = std::nullopt;
        chat = std::vector<ChatMsg> {};
        chatAfter = 0;
        screen = Screen::home;
        refresh([this, done] {
            busy = false;
            finish(done);
        });
    });
}

void SupportModel::ackNote(const QString& kind, std::function<void()> done)
{
    if (!config.get())
        return finish(done);
    const auto& current = session.get();
    // Hides the note card at once, before the backend has answered.
    lastDismissedNote = current && current->note ? current->note->text : QString();
    callBackend(post, QStringLiteral("/agent/support-note-ack/"), { { QStringLiteral("kind"), kind } },
        [this, done](const BackendResult&) { refresh(done); });
}

void SupportModel::dismissEndedBanner()
{
    sessionEndedTimer.reset();
    sessionEndedBy = std::nullopt;
}

void SupportModel::dismissShowMe()
{
    const auto& offer = showme.get();
    showmeDismissedToken = offer ? offer->token : std::nullopt;
}

void SupportModel::endPhoneShare(std::function<void()> done)
{
    const auto offer = showme.get();
    const auto relay = offer && offer->token && offer->phone_url ? showMeRelayEndUrl(*offer->phone_url) : std::nullopt;
    if (!relay) {
        showme = std::nullopt;
        return finish(done);
    }
    std::weak_ptr<bool> alive = alive_;
    services_.showMeRelay.post(*relay, showMeEndBody(*offer->token), [this, alive, done] {
        if (alive.expired())
            return;
        showme = std::nullopt;
        refresh(done);
    });
}
