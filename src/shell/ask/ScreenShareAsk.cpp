#include "shell/ask/ScreenShareAsk.h"

#include "model/SupportModel.h"
#include "model/UserDefaults.h"
#include "platform/AttachmentFile.h"
#include "screenshare/EngineLog.h"
#include "shell/ask/ScreenShareViews.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Device management writes a few keys; anything this large is not that file.
constexpr qint64 kConfigMaxBytes = 64 * 1024;

// Under X11 there are no bundle identifiers: the desktops' own settings applications and screen-sharing
// agents are known by the programs they run as.
const QStringList kSettingsPrograms = { QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings"),
    QStringLiteral("xfce4-settings-manager"), QStringLiteral("cinnamon-settings"),
    QStringLiteral("mate-control-center") };
const QStringList kScreenSharingAgents = { QStringLiteral("gnome-remote-desktop-daemon"), QStringLiteral("krfb"),
    QStringLiteral("vino-server") };
const QString kScreenSharingDaemon = QStringLiteral("screensharingd");

// How far the guide panel and the "All set" panel sit from the right edge and below the top of the screen.
constexpr int kPanelRightMargin = 24;
constexpr int kPanelTopMargin = 200;

void log(const QString& message)
{
    screenshare::engineLog(std::string(screenshare::kLogGeneral) + "screen sharing ask: " + message.toStdString());
}

// Seconds from `since` to `now`; a moment never set lies infinitely far back.
double secondsBetween(const QDateTime& since, const QDateTime& now)
{
    if (!since.isValid())
        return std::numeric_limits<double>::infinity();
    return since.msecsTo(now) / 1000.0;
}

// Top right of the primary screen's free area; without a screen the panel stays where it was made.
void placeTopRight(QWidget& panel)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    panel.move(free.right() + 1 - panel.width() - kPanelRightMargin, free.top() + kPanelTopMargin);
}

} // namespace

void ScreenShareAsk::CloseLater::operator()(QWidget* window) const
{
    window->hide();
    window->deleteLater();
}

ScreenShareAsk::ScreenShareAsk(const SupportModel& model, ScreenShareAskServices services, ScreenShareAskPeriods periods)
    : model_(model)
    , services_(std::move(services))
    , periods_(periods)
{
}

ScreenShareAsk::~ScreenShareAsk() = default;

QString ScreenShareAsk::configPath()
{
    return SupportModel::mdmDirectory() + QStringLiteral("/screenshare-ask.json");
}

std::optional<ScreenShareAskConfig> ScreenShareAsk::config() const
{
    const AttachmentRead file = readAttachmentFile(configPath(), kConfigMaxBytes);
    if (file.status != AttachmentRead::Status::ok)
        return std::nullopt;
    return readRecord<ScreenShareAskConfig>(file.bytes);
}

void ScreenShareAsk::start()
{
    // The steps and the timer belong to the ask: they go with it.
    Scheduler& scheduler = services_.scheduler;
    if (unfinished()) {
        delayedSteps_.push_back(scheduler.singleShot(periods_.resumeDelay, [this] {
            if (services_.permission.held())
                finished();
            else
                showGuide(true);
        }));
    }
    delayedSteps_.push_back(scheduler.singleShot(periods_.firstEvaluation, [this] { evaluate(false); }));
    timer_ = scheduler.repeating(periods_.evaluation, [this] { evaluate(false); });
    delayedSteps_.push_back(scheduler.singleShot(periods_.forcedCheck, [this] { evaluate(true); }));
}

bool ScreenShareAsk::unfinished() const
{
    return services_.defaults.value(unfinishedKey).toBool();
}

bool ScreenShareAsk::anythingShown() const
{
    return askWindow_ || guide_ || done_;
}

void ScreenShareAsk::evaluate(bool forcedOnly)
{
    if (anythingShown())
        return;
    const std::optional<ScreenShareAskConfig> settings = config();
    const QString nonce = settings ? settings->force_nonce.value_or(QString()) : QString();
    const QVariant lastNonce = services_.defaults.value(forcedNonceKey);
    if (!nonce.isEmpty() && (!lastNonce.isValid() || lastNonce.toString() != nonce)) {
        services_.defaults.setValue(forcedNonceKey, nonce);
        forced_ = true;
        log(QStringLiteral("shown for a test (%1)").arg(nonce));
        showAsk();
        return;
    }
    if (forcedOnly)
        return;
    if (settings && settings->enabled == false)
        return;
    if (services_.permission.held()) {
        if (unfinished())
            services_.defaults.remove(unfinishedKey);
        return;
    }
    // An ask the user cannot answer (a Wayland session) would only come back every few minutes.
    if (!services_.permission.grantable())
        return;
    if (relaunchIfGrantedElsewhere() || busy())
        return;
    log(QStringLiteral("Screen Recording is off; asking"));
    showAsk();
}

void ScreenShareAsk::showAsk()
{
    auto* view = new ScreenShareAskView([this] { turnOn(); });
    auto* window = new AskCard(view, ScreenShareAskView::width, AskCard::Kind::window, true);
    askWindow_.reset(window);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->orderFront();
    window->activateWindow();
}

void ScreenShareAsk::turnOn()
{
    log(QStringLiteral("Turn on pressed"));
    services_.defaults.setValue(unfinishedKey, true);
    askWindow_.reset();
    // A forced showing while the permission is on is a rehearsal: the system is not asked.
    if (!(forced_ && services_.permission.held())) {
        if (!services_.defaults.value(requestedOnceKey).toBool()) {
            services_.defaults.setValue(requestedOnceKey, true);
            services_.permission.request();
        }
    }
    showGuide(true);
}

void ScreenShareAsk::openSettingsPage()
{
    lastSettingsOpen_ = now();
    services_.settings.open();
}

void ScreenShareAsk::stopGuide()
{
    guideTimer_.reset();
    guide_.reset();
}

void ScreenShareAsk::showGuide(bool)
{
    stopGuide();
    const std::optional<ScreenShareAskConfig> settings = config();
    if (!settings || !settings->reopen_minutes)
        reopenEvery_ = 300;
    else if (*settings->reopen_minutes <= 0)
        reopenEvery_ = 0;
    else
        reopenEvery_ = std::max(*settings->reopen_minutes, 1.0) * 60;
    openSettingsPage();

    auto* view = new ScreenShareGuideView([this] { openSettingsPage(); });
    auto* guide = new AskCard(view, ScreenShareGuideView::width, AskCard::Kind::panel, true);
    guide_.reset(guide);
    placeTopRight(*guide);
    guide->orderFront();
    log(QStringLiteral("guide shown"));

    const QDateTime guideStart = now();
    guideTimer_ = services_.scheduler.repeating(periods_.guideTick, [this, guideStart] { guideTick(guideStart); });
}

void ScreenShareAsk::guideTick(const QDateTime& guideStart)
{
    if (!guide_)
        return;
    const double sinceStart = secondsBetween(guideStart, now());
    // A forced rehearsal with the permission already on lets the guide be seen for a moment first.
    if (services_.permission.held() && (!forced_ || sinceStart > 6)) {
        log(QStringLiteral("Screen Recording allowed"));
        finished();
        return;
    }
    const auto wholeSeconds = static_cast<long long>(std::floor(sinceStart));
    if (wholeSeconds % 10 == 0 && relaunchIfGrantedElsewhere()) {
        // This process is about to end; the next one resumes the ask.
        services_.defaults.setValue(unfinishedKey, true);
        return;
    }
    if (reopenEvery_ > 0 && secondsBetween(lastSettingsOpen_, now()) > reopenEvery_) {
        const bool settingsOrSharingRunning = anyRunning(kSettingsPrograms) || anyRunning(kScreenSharingAgents)
            || processRunning(kScreenSharingDaemon);
        if (settingsOrSharingRunning) {
            // Look again in 30 s.
            lastSettingsOpen_ = now().addMSecs(qint64((30 - reopenEvery_) * 1000));
        } else {
            log(QStringLiteral("Settings had been closed; opening it again"));
            openSettingsPage();
        }
    }
}

void ScreenShareAsk::finished()
{
    stopGuide();
    services_.defaults.remove(unfinishedKey);
    forced_ = false;
    auto* done = new AskCard(new ScreenShareDoneView, ScreenShareDoneView::width, AskCard::Kind::panel, false);
    done_.reset(done);
    placeTopRight(*done);
    done->orderFront();
    doneTimer_ = services_.scheduler.singleShot(periods_.doneShown, [this] { done_.reset(); });
}

bool ScreenShareAsk::relaunchIfGrantedElsewhere()
{
    if (services_.permission.held())
        return false;
    if (secondsBetween(lastRelaunch_, now()) <= 120)
        return false;
    if (!freshProcessGranted())
        return false;
    lastRelaunch_ = now();
    log(QStringLiteral("allowed for new processes; restarting Orvy Help to pick it up"));
    // The defaults reach their file with every write, so nothing is left to flush before the exit.
    exitTimer_ = services_.scheduler.singleShot(periods_.exitDelay, [this] {
        if (services_.exitProcess)
            services_.exitProcess(relaunchExitStatus);
    });
    return true;
}

bool ScreenShareAsk::busy()
{
    if (model_.techConnected.get() || model_.techViewing.get() || model_.accessRequestPending.get())
        return true;
    return anyRunning(kScreenSharingAgents) || processRunning(kScreenSharingDaemon);
}

bool ScreenShareAsk::freshProcessGranted()
{
    if (services_.executable.isEmpty())
        return false;
    const ProcessResult result = services_.runner.runToEnd(
        ProcessCommand { services_.executable, { QStringLiteral("--sr-check") }, {} }, periods_.probeTimeout);
    if (!result.finished)
        return false;
    return QString::fromUtf8(result.output).trimmed() == QLatin1String("1");
}

bool ScreenShareAsk::processRunning(const QString& name)
{
    return services_.processes.isRunning(name);
}

bool ScreenShareAsk::anyRunning(const QStringList& programs)
{
    return std::any_of(programs.begin(), programs.end(), [this](const QString& name) { return processRunning(name); });
}
