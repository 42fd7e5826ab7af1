#include "shell/AppDelegate.h"

#include "model/NotificationHub.h"
#include "model/SupportModel.h"
#include "model/TraceLog.h"
#include "platform/LoginItem.h"
#include "platform/PanelOpenedChannel.h"
#include "platform/ProcessLauncher.h"
#include "platform/SingleInstance.h"
#include "platform/StatusItem.h"
#include "platform/WakeSignal.h"
#include "shell/ChatToast.h"
#include "shell/OrvyMenuIcon.h"
#include "shell/Popover.h"
#include "ui/design/DesktopMotion.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/screens/RootView.h"
#include "ui/screens/ScreenContext.h"

#include <QFile>
#include <QGuiApplication>

#include <utility>

AppDelegate::AppDelegate(SupportModel& model, ShellServices services, ShellSettings settings)
    : model_(model)
    , services_(services)
    , settings_(std::move(settings))
    , statusItem_(services.statusItem)
    , launchTime_(services.scheduler.now())
    , runningVersion_(readInstalledVersion(settings_.installedVersionPath).value_or(QString()))
{
    services_.instance.setOnReopen([this] { applicationShouldHandleReopen(); });
}

AppDelegate::~AppDelegate()
{
    if (qGuiApp)
        qGuiApp->removeEventFilter(this);
    delete popover_; // a top-level window, and the root view's parent
}

void AppDelegate::applicationDidFinishLaunching()
{
    // No dock and no main window on this desktop to begin with; closing a panel never ends the process.
    OrvyFonts::registerFonts();
    DesktopMotion::shared().watchPortal();
    createStatusItem();
    createPopover();
    model_.start();
    registerLoginItem();
    startScreenShareAsk();
    installMenuIconSubscription();
    observeWake();
    startUpgradeChecks();
    observeSessionNotifications();
    setUpUserNotifications();
    startRestartNudgeChecks();
    observePanelOpened();
    observeApplicationDeactivation();
    observeOutsidePresses();
    observePopoverNotifications();
    subscribeAccessRequest();
    subscribeCardsAndEndedBanner();
    observePillNotifications();
}

// --- launch steps ------------------------------------------------------------------------------------

void AppDelegate::createStatusItem()
{
    setStatusImage(OrvyMenuIcon::ready(), QStringLiteral("Orvy Help"));
    statusItem_.setOnClick([this](const StatusItem::Click& click) {
        lastClick_ = click;
        togglePopover();
    });
    statusItem_.setOnPanelChanged([this] { redrawStatusImage(); });
    statusItem_.show();
    statusItemCreated_ = true;
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
}

void AppDelegate::createPopover()
{
    hosting_ = new RootView(ScreenContext { model_, services_.links });
    popover_ = new Popover(hosting_, services_.presses);
    popover_->setBehavior(Popover::Behavior::transient);
    // The popover takes the size the root view prefers, also while it is shown.
    connect(hosting_, &RootView::preferredSizeChanged, popover_, [this](QSize size) {
        if (size.height() > 0)
            popover_->setContentSize(size);
    });
}

void AppDelegate::registerLoginItem()
{
    // A failure is tried again at the next launch only.
    if (!services_.loginItem.isEnabled())
        services_.loginItem.enable();
}

void AppDelegate::startScreenShareAsk()
{
    if (!services_.screenShareAsk)
        return;
    screenShareAsk_ = std::make_unique<ScreenShareAsk>(model_, *services_.screenShareAsk);
    screenShareAsk_->start();
}

namespace {

struct MenuIconState {
    bool accessRequestPending, techConnected, techViewing, vaultNudgeVisible;
};

} // namespace

void AppDelegate::installMenuIconSubscription()
{
    subscribeTogether<MenuIconState>(
        [this] {
            return MenuIconState { model_.accessRequestPending, model_.techConnected, model_.techViewing,
                model_.vaultNudgeVisible };
        },
        [this](const MenuIconState& state) {
            if (state.techConnected || state.techViewing) {
                const QString sharing = QStringLiteral("Your screen is being shared with your IT team");
                setStatusImage(OrvyMenuIcon::withDot(Orvy::shade::systemRed, sharing), sharing);
            } else if (state.accessRequestPending) {
                const QString asking = QStringLiteral("Your IT team is asking to connect");
                setStatusImage(OrvyMenuIcon::withDot(Orvy::shade::systemOrange, asking), asking);
            } else if (state.vaultNudgeVisible) {
                setStatusImage(OrvyMenuIcon::withDot(Orvy::shade::systemOrange, QStringLiteral("Your Orvy Vault is ready")),
                    QStringLiteral("Orvy Help: your Orvy Vault is ready"));
            } else {
                setStatusImage(OrvyMenuIcon::ready(), QStringLiteral("Orvy Help"));
            }
        },
        model_.accessRequestPending, model_.techConnected, model_.techViewing, model_.vaultNudgeVisible);
}

void AppDelegate::observeWake()
{
    services_.wake.setOnWake([this] { refreshOnWake(); });
}

void AppDelegate::startUpgradeChecks()
{
    timers_.push_back(services_.scheduler.repeating(settings_.upgradeCheckPeriod, [this] { relaunchIfUpgraded(); }));
}

void AppDelegate::observePanelOpened()
{
    services_.panelOpened.setListener([this](const std::optional<QString>& sender) {
        const std::optional<QString> ours = settings_.bundleIdentifier;
        if (sender == ours)
            return;
        closeTransientPopover();
    });
}

void AppDelegate::observeApplicationDeactivation()
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // The user turned away from a popover they had: one shown since the focus left is not theirs to lose.
        if (state != Qt::ApplicationActive && popover_->activeSinceShown())
            closeTransientPopover();
    });
}

void AppDelegate::observeOutsidePresses()
{
    connect(&services_.presses, &ScreenPresses::pressed, this, [this](QPoint at) {
        // A press on a window of ours, the popover or a floating panel, is none outside: the popover stays while
        // the user answers in the chat pill. Were it closed, the window with the keyboard would unmap just as the
        // pill takes the keyboard, and the window manager would hand it on to the window focused before, often
        // after the pill took it: the reply would go to another program. The toolkit asks the X server which
        // window is on top there, so a window of another program over ours counts as outside.
        pressClosedPopover_ = popover_ && popover_->isShown() && popover_->behavior() == Popover::Behavior::transient
            && !QGuiApplication::topLevelAt(at);
        if (pressClosedPopover_)
            popover_->performClose();
    });
}

// --- the popover -------------------------------------------------------------------------------------

void AppDelegate::togglePopover()
{
    if (popover_->isShown()) {
        popover_->performClose();
        return;
    }
    if (std::exchange(pressClosedPopover_, false))
        return;
    popover_->setBehavior(Popover::Behavior::transient);
    showPopover(true, Popover::ShownBy::user);
}

void AppDelegate::showPopover(bool refresh, Popover::ShownBy by)
{
    orvyDebugLog(QStringLiteral("showPopover called (refresh=%1)").arg(refresh ? "true" : "false"));
    if (!statusItemCreated_ || !popover_)
        return;
    if (refresh) {
        model_.loadConfig();
        ScreenContext::startTask([this] { model_.refresh(); });
    }
    const QSize fitting = popover_->fittingSize();
    if (fitting.height() > 0)
        popover_->setContentSize(fitting);
    services_.panelOpened.post(settings_.bundleIdentifier);
    // A tray that draws the icon itself does not say where it is (StatusNotifierItem): the pointer at the
    // last click on it is on the icon, whatever shows the popover now. Without a tray, or before any click,
    // the popover goes where a top bar keeps its icons: never into the user's work at the pointer. The
    // panel of the last click stays the icon's as long as the icon is on it.
    std::optional<Popover::Anchor> anchor;
    const std::optional<QRect> panel = lastClick_ ? lastClick_->panel : std::nullopt;
    if (statusItem_.isOnScreen() && !statusItem_.geometry().isEmpty())
        anchor = Popover::Anchor(statusItem_.geometry(), panel);
    else if (statusItem_.isOnScreen() && lastClick_)
        anchor = Popover::Anchor(QRect(lastClick_->pointer, QSize(1, 1)), panel);
    popover_->showAt(anchor, by);
}

void AppDelegate::closeTransientPopover()
{
    if (popover_ && popover_->isShown() && popover_->behavior() == Popover::Behavior::transient)
        popover_->performClose();
}

// --- reopen, wake, upgrade ---------------------------------------------------------------------------

bool AppDelegate::applicationShouldHandleReopen()
{
    if (launchTime_.msecsTo(services_.scheduler.now()) > settings_.reopenGrace.count())
        showPopover(true, Popover::ShownBy::user);
    return false;
}

void AppDelegate::refreshOnWake()
{
    ScreenContext::startTask([this] { model_.refresh(); });
}

std::optional<QString> AppDelegate::readInstalledVersion(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString version = QString::fromUtf8(file.read(256)).trimmed();
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

void AppDelegate::relaunchIfUpgraded()
{
    // A live session is never interrupted; the next check decides again.
    if (model_.screen.get() == Screen::live || relaunching_)
        return;
    const std::optional<QString> installed = readInstalledVersion(settings_.installedVersionPath);
    if (!installed || *installed == runningVersion_)
        return;
    relaunching_ = true;
    if (settings_.runByUserUnit) {
        // A successor started from here would run outside the unit: no restart after a crash, and stopping
        // the unit would no longer reach it.
        terminate(relaunchExitStatus);
        return;
    }
    // This instance ends only once the new one runs: a failed start leaves the user with the agent they had.
    services_.instance.handOver(
        [this] { return services_.processes.startDetached(ProcessCommand { settings_.executablePath, {}, {} }); },
        [this](bool started) {
            if (!started) {
                relaunching_ = false;
                return;
            }
            timers_.push_back(services_.scheduler.singleShot(settings_.terminateDelay, [this] { terminate(0); }));
        });
}

void AppDelegate::terminate(int status)
{
    if (settings_.terminate)
        settings_.terminate(status);
}

// --- status item image -------------------------------------------------------------------------------

void AppDelegate::setStatusImage(const MenuIconImage& image, const QString& toolTip)
{
    statusImage_ = std::make_unique<MenuIconImage>(image);
    redrawStatusImage();
    statusItem_.setToolTip(toolTip);
}

void AppDelegate::redrawStatusImage()
{
    // The desktop's own palette says nothing about the panel (a light theme may have a dark top bar): the
    // glyph follows what the tray shows of its panel, else it is drawn to stand out on any panel.
    if (statusImage_)
        statusItem_.setIcon(statusImage_->icon(
            GlyphLook::forPanel(statusItem_.panelTextColor(), statusItem_.isStatusNotifierItem())));
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        redrawStatusImage();
    // The popover shown or hidden (the filter sees the events of every object), also by a window manager that
    // minimises or restores it: the request's notification takes the popover's place, or leaves it. Looked at
    // once the change has taken effect.
    if (watched == popover_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        QMetaObject::invokeMethod(this, [this] { syncAccessNotification(); }, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void AppDelegate::observe(const QString& name, std::function<void(const QVariant& object)> reaction)
{
    connect(&model_.notifications(), &NotificationHub::posted, this,
        [name, reaction = std::move(reaction)](const QString& posted, const QVariant& object) {
            if (posted == name)
                reaction(object);
        });
}
