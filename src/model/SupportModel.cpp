/*
 * Starts and drives the support model. start hands each screen server a viewer callback that feeds
 * techViewing and starts the periodic push, chat and status timers. It then loads the
 * configuration and sends the first status poll. tick advances the clock field each period.
 * Because Observable runs change observers on every assignment, the techConnected and techViewing
 * observers compare against the previous value and publish to the hub only on a real change.
 */
#include "model/SupportModel.h"

#include <QFile>

SupportModel::SupportModel(SupportModelServices services, SupportModelPeriods periods)
    : services_(services)
    , periods_(periods)
    , now(changes_, services.scheduler.now())
{
}

// The servers outlive the model; the callbacks it gave them see `alive_` expire and do nothing.
SupportModel::~SupportModel() = default;

void SupportModel::start()
{
    std::weak_ptr<bool> alive = alive_;
    // Each callback combines the reporting server's count with the other server's current count,
    // so techViewing stays true while either has a viewer. For example, RFB reporting 0 while one
    // stream viewer remains still gives true.
    services_.screenServer.setOnViewerChange([this, alive](int rfbViewers) {
        if (!alive.expired())
            techViewing = rfbViewers > 0 || services_.streamServer.viewerCount() > 0;
    });
    services_.streamServer.setOnViewerChange([this, alive](int streamViewers) {
        if (!alive.expired())
            techViewing = streamViewers > 0 || services_.screenServer.viewerCount() > 0;
    });

    Scheduler& scheduler = services_.scheduler;
    pushTimers_.push_back(scheduler.repeating(periods_.liveStatsPush, [this] { pushLiveStats(); }));
    pushTimers_.push_back(scheduler.repeating(periods_.thumbnailPush, [this] { pushThumb(); }));
    pushTimers_.push_back(scheduler.repeating(periods_.chatPoll, [this] { pollChat(); }));

    loadConfig();
    refresh(); // the first status poll; its reply arrives later

    refreshTimer = scheduler.repeating(periods_.statusPoll, [this] { refresh(); });
    tickTimer = scheduler.repeating(periods_.clockTick, [this] { tick(); });
}

void SupportModel::tick()
{
    now = services_.scheduler.now();
    // A session whose time has run out while the live page shows is asked about every second until the
    // backend's answer moves the page or the session on.
    if (screen == Screen::live && sessionPendingOrActive() && secondsRemaining() == 0)
        refresh();
}

void SupportModel::loadConfig()
{
    std::optional<SupportConfig> loaded;
    QFile file(configPath());
    if (file.open(QIODevice::ReadOnly))
        loaded = readRecord<SupportConfig>(file.readAll());
    // A missing or unreadable file, a body the reader refuses, or an empty support_token all leave
    // config empty and switch to the notConnected page.
    if (!loaded || loaded->support_token.isEmpty()) {
        config = std::nullopt;
        screen = Screen::notConnected;
        return;
    }
    config = std::move(loaded);
    // Only the notConnected page is left this way; any other page stays as it is when a valid
    // configuration loads.
    if (screen == Screen::notConnected)
        screen = Screen::home;
}

void SupportModel::techConnectedChanged(bool previous)
{
    // Equal assignments also reach this observer, so the comparison keeps repeats from reaching
    // the hub.
    if (techConnected != previous)
        hub_.post(orvyTechConnected, techConnected.get());
}

void SupportModel::techViewingChanged(bool previous)
{
    if (techViewing != previous)
        hub_.post(orvyViewerConnected, techViewing.get());
    // Runs on every assignment of true, a repeated one included, not just on a change.
    if (techViewing) {
        hasAttachedThisSession = true;
        sessionWoundDown = false;
    }
}

bool SupportModel::isLoginWindowInstance() const
{
    return services_.system.realUserId() == 0;
}

QString SupportModel::mdmDirectory()
{
    // An unset or empty ORVY_MDM_DIR gives the default directory.
    const QString moved = qEnvironmentVariable("ORVY_MDM_DIR");
    return moved.isEmpty() ? QStringLiteral("/Library/Application Support/ORVY MDM") : moved;
}

QString SupportModel::configPath()
{
    return mdmDirectory() + QStringLiteral("/support.json");
}

bool SupportModel::sessionPendingOrActive() const
{
    const auto& current = session.get();
    // With no session, the result is false; otherwise the status text must match exactly.
    return current && (current->status == QLatin1String("pending") || current->status == QLatin1String("active"));
}
