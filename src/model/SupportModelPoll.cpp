// The status poll and the session state machine it drives, and the rule that starts the screen servers.
#include "model/SupportModel.h"

namespace {

constexpr int rfbPort = 5901;
constexpr int streamPort = 5902;
constexpr int bridgePort = 5903;

const QString yourITTeam = QStringLiteral("Your IT team");

QString presentPassword(const std::optional<SessionInfo>& session)
{
    if (!session || !session->vnc_password)
        return {};
    return *session->vnc_password;
}

} // namespace

void SupportModel::refresh(std::function<void()> done)
{
    ++started_.refresh;
    if (!config.get()) {
        loadConfig();
        if (!config.get()) {
            if (done)
                done();
            return;
        }
    }
    std::weak_ptr<bool> alive = alive_;
    const std::uint64_t actionsAtStart = sessionActions_;
    services_.backend.request(QStringLiteral("GET"), QStringLiteral("/agent/support-status/"), {}, statusQuery(),
        [this, alive, actionsAtStart, done = std::move(done)](const BackendResult& result) {
            if (alive.expired())
                return;
            // A failed request or an unreadable reply changes nothing; the next tick asks again. Neither does
            // a reply that predates the user's latest session action.
            const auto reply = result.ok() && actionsAtStart == sessionActions_
                ? readRecord<StatusResponse>(result.body)
                : std::nullopt;
            if (!reply) {
                if (done)
                    done();
                return;
            }
            applyStatus(*reply);
            fetchAvatars(done);
        });
}

QString SupportModel::statusQuery() const
{
    const QString app = QString::fromLatin1(formValueEncoded(QStringLiteral(ORVY_VERSION)));
    // The login-window instance has no display of its own to describe.
    if (isLoginWindowInstance())
        return QStringLiteral("app=") + app + QStringLiteral("&lw=1");

    SessionProbe& probe = services_.sessionProbe;
    const QString sr = probe.screenCaptureAllowed() ? QStringLiteral("1") : QStringLiteral("0");
    const QString idle = QString::number(probe.idleSeconds());
    // A session that is not on the console is reported as locked: nobody is at this screen.
    const LoginSessionState login = probe.loginSession();
    const QString locked = login.locked || !login.onConsole ? QStringLiteral("1") : QStringLiteral("0");
    return QStringLiteral("sr=") + sr + QStringLiteral("&app=") + app + QStringLiteral("&idle=") + idle
        + QStringLiteral("&locked=") + locked;
}

// Runs in one go, with nothing in between, so observers see each reply whole; the order of the steps is
// what the shell relies on (technician and request first, then the banner, then the end of serving).
void SupportModel::applyStatus(const StatusResponse& reply)
{
    session = reply.session;
    device = reply.device;
    if (reply.showme != showme.get())
        showme = reply.showme;
    vaultNudgeServer = reply.vault_nudge && reply.vault_nudge->show.value_or(false);
    refreshVaultNudge();

    // A copy: the observers that run on the assignments below may look at the model.
    const std::optional<SessionInfo> current = session.get();
    const bool live = current
        && (current->status == QLatin1String("pending") || current->status == QLatin1String("active"))
        && secondsRemaining() != 0;
    const bool tech = live && current->initiated_by == QStringLiteral("tech");
    const QString consent = current ? current->consent_state.value_or(QString()) : QString();
    const bool approved = tech && consent == QLatin1String("approved");
    const bool requested = tech && consent == QLatin1String("requested");
    const bool userLive = live && !tech;
    const QString password = presentPassword(current);

    techConnected = approved;
    accessRequestPending = requested;

    if (accessRequestPending && !password.isEmpty())
        askedPasswords.insert(password);
    // The backend let the technician in while this computer never showed the request: say so, once.
    if (approved && !password.isEmpty() && !askedPasswords.contains(password) && !toldPasswords.contains(password)) {
        toldPasswords.insert(password);
        hub_.post(orvyConnectedWhileAway);
    }

    const bool liveNow = techConnected || techViewing || userLive;
    bool keepServing = false;
    if (liveNow) {
        lastLiveEngineer = engineerName();
        wasLiveSession = true;
        if (userLive || approved) {
            keepServing = true;
            if (screen == Screen::home)
                screen = Screen::live;
            if (!password.isEmpty())
                startServers(password, current->local_port);
        }
        // Otherwise only a viewer is left over from a session that is gone: it is cut off below.
    } else {
        if (wasLiveSession && !sessionEndedBy.get() && !accessRequestPending) {
            sessionEndedBy = lastLiveEngineer.isEmpty() ? yourITTeam : lastLiveEngineer;
            sessionEndedTimer = services_.scheduler.singleShot(
                periods_.sessionEndedBanner, [this] { sessionEndedBy = std::nullopt; });
        }
        wasLiveSession = false;
    }

    // A pending request may belong to the next session: its servers and page are left alone.
    if (!keepServing && !accessRequestPending) {
        if (services_.screenServer.isRunning() || services_.streamServer.isRunning()) {
            services_.screenServer.stop();
            services_.streamServer.stop();
            hub_.post(orvySessionEnded);
        }
        if (screen == Screen::live)
            screen = Screen::home;
    }

    if (liveNow) {
        if (!accessRequestPending)
            hub_.post(orvyEnsurePill, true);
    } else {
        hasAttachedThisSession = false;
        sessionWoundDown = false;
    }

    updateWindDownTimer();
}

// A technician who is connected but has nobody viewing is wound down after a while. A fired timer stays
// held, and blocks a new one, until a poll finds the condition gone.
void SupportModel::updateWindDownTimer()
{
    if (techConnected && !techViewing && !sessionEndedBy.get() && !sessionWoundDown) {
        if (!disconnectTimer) {
            disconnectTimer = services_.scheduler.singleShot(periods_.windDown, [this] {
                if (techConnected && !techViewing) {
                    sessionWoundDown = true;
                    hub_.post(orvyHidePill);
                }
            });
        }
        return;
    }
    disconnectTimer.reset();
}

void SupportModel::startServers(const QString& password, std::optional<std::int64_t> localPort)
{
    if (!onConsole())
        return;
    ServerControl& rfb = services_.screenServer;
    StreamServerControl& stream = services_.streamServer;
    const std::string secret = password.toStdString();

    if (localPort == bridgePort) {
        if (stream.isRunning() && !stream.isBridge())
            stream.stop();
        // The session password also opens the system's own screen-sharing service behind the bridge.
        if (!stream.isRunning())
            stream.startBridge(bridgePort, secret, secret);
        return;
    }
    if (stream.isRunning() && stream.isBridge())
        stream.stop();
    // The login-window instance only ever bridges: it has no display session of its own to serve.
    if (isLoginWindowInstance())
        return;
    // A server that already runs keeps the password it was started with.
    if (!rfb.isRunning())
        rfb.start(rfbPort, secret);
    if (!stream.isRunning())
        stream.start(streamPort, secret);
}

bool SupportModel::onConsole() const
{
    return services_.sessionProbe.loginSession().onConsole;
}
