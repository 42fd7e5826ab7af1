/*
 * The home page: an optional vault nudge card, a two-by-two grid of status tiles (computer,
 * uptime, storage, Orvy check-in), the "Get help now" card, three small actions and a sign-in
 * button. The static helpers format model values for the tiles and links, and sync writes them
 * onto the widgets. sync also stores the configured phone number in shownPhone_, which the third
 * action reads when clicked: with a number it is "Call" and opens a tel link, without one it is
 * "Refresh". Only the uptime tile is wrapped in a button, and it acts only while a restart is
 * recommended.
 */
#include "ui/screens/HomeView.h"

#include "model/SupportModel.h"
#include "ui/design/Backgrounds.h"
#include "ui/design/Buttons.h"
#include "ui/design/Controls.h"
#include "ui/design/Layout.h"
#include "ui/design/LightSweep.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/PlainButton.h"
#include "ui/design/Shapes.h"
#include "ui/design/SymbolIcon.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/MakerSettings.h"
#include "ui/screens/VaultNudgeCard.h"

#include <QGridLayout>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace {

// Corner radius and border width shared by the help card's painted face and by the light sweep's
// clip.
constexpr qreal kCardRadius = 12;
constexpr qreal kCardBorder = 1.5;

// "Get help now": the glow card with the light crossing it, under its amber border. The light is
// a child laid over the face and clipped to the inside of the border.
class HelpCard : public FaceButton {
public:
    HelpCard(QBoxLayout* face, Action action)
        : FaceButton(face, Layout::padding(11, 14, 11, 14), kCardRadius, &HelpCard::paintFace, std::move(action))
        , sweep_(new LightSweep(this))
    {
        // The light is clipped to the inside of the amber border, so it never covers the border.
        sweep_->setClip(kCardRadius, kCardBorder);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // On every resize the sweep is stretched over the whole card and raised above the face's
        // children, so the light crosses the text and icon too.
        FaceButton::resizeEvent(event);
        sweep_->setGeometry(rect());
        sweep_->raise();
    }

private:
    static void paintFace(QPainter& painter, const QRectF& area)
    {
        // save and restore confine the rounded clip to the glow fill; the border is stroked
        // afterwards, unclipped and inside the area.
        painter.save();
        painter.setClipPath(Shapes::roundedRect(area, kCardRadius));
        GlowBackground::paint(painter, area);
        painter.restore();
        Shapes::strokeRoundedInside(painter, area, kCardRadius, Orvy::ctaAmber, kCardBorder);
    }

    LightSweep* sweep_;
};

// A single-line label in a given colour, for texts on this page that never wrap.
TextLabel* label(const QString& text, const QFont& font, const QColor& color)
{
    auto* shown = new TextLabel(text, font);
    shown->setColor(color);
    return shown;
}

} // namespace

QString HomeView::shortSize(std::int64_t bytes)
{
    // Decimal units: 1 GB is 10^9 bytes.
    const double gigabytes = double(bytes) / 1e9;
    // Below 999.5 GB the rounding gives at most "999 GB"; from there on terabytes with one
    // decimal, with ".0" removed: 999.5e9 bytes gives "1 TB", 1.5e12 bytes gives "1.5 TB".
    if (gigabytes >= 999.5)
        return QString::asprintf("%.1f TB", gigabytes / 1000).replace(QStringLiteral(".0 TB"), QStringLiteral(" TB"));
    // Example: 256.4e9 bytes rounds to "256 GB".
    return QString::number(std::llround(gigabytes)) + QStringLiteral(" GB");
}

QString HomeView::storageValue(const SupportModel& model)
{
    const std::optional<VolumeCapacity> storage = model.storage();
    // "-" when the model has no storage figures, and an empty detail line below.
    return storage ? shortSize(storage->freeBytes) + QStringLiteral(" free") : QStringLiteral("-");
}

QString HomeView::storageSub(const SupportModel& model)
{
    const std::optional<VolumeCapacity> storage = model.storage();
    return storage ? QStringLiteral("of ") + shortSize(storage->totalBytes) : QString();
}

QString HomeView::checkinValue(const SupportModel& model)
{
    const QString text = model.lastCheckinText();
    // Only this exact phrase is shortened; every other check-in text is shown as the model gives
    // it.
    return text == QLatin1String("Checked in just now") ? QStringLiteral("Checked in now") : text;
}

QString HomeView::orvySub(const SupportModel& model)
{
    // Services running wins; otherwise the device's protect state is named, and with neither
    // "Waiting for Orvy" is shown.
    if (model.protectOK())
        return QStringLiteral("All services running");
    const std::optional<DeviceInfo>& device = model.device.get();
    if (device && device->protect_state)
        return QStringLiteral("Protect: ") + *device->protect_state;
    return QStringLiteral("Waiting for Orvy");
}

QString HomeView::signInText(const QString& lockState)
{
    if (lockState == QLatin1String("code"))
        return QStringLiteral("Your sign-in code is ready");
    if (lockState == QLatin1String("waiting"))
        return QStringLiteral("Waiting for your IT team to send a code");
    // Any lock state other than "code" or "waiting", an empty one included, shows the default
    // prompt.
    return QStringLiteral("Can't sign in to your work account?");
}

QUrl HomeView::mailLink(const std::optional<SupportConfig>& config)
{
    // A configured address is used as it stands, even an empty one.
    const QString address = config && config->help_email ? *config->help_email : MakerSettings::supportEmail();
    return ScreenContext::link(QStringLiteral("mailto"), address);
}

QUrl HomeView::phoneLink(const QString& number)
{
    return ScreenContext::link(QStringLiteral("tel"), number);
}

QString HomeView::phoneNumber(const std::optional<SupportConfig>& config)
{
    if (!config || !config->help_phone)
        return {};
    // Spaces are removed for the tel link, so a number made only of spaces counts as none and the
    // third action stays "Refresh".
    return QString(*config->help_phone).remove(QLatin1Char(' '));
}

HomeView::HomeView(const ScreenContext& context, QWidget* parent)
    : ModelPage(parent)
    , context_(context)
    , vault_(new VaultNudgeCard(context))
    , machine_(new Tile(QStringLiteral("This computer"), {}))
    , uptime_(new Tile(QStringLiteral("Up for"), {}))
    , storage_(new Tile(QStringLiteral("Storage"), {}))
    , checkin_(new Tile(QStringLiteral("Orvy"), {}))
{
    SupportModel& model = context.model;
    auto* column = Layout::pageColumn(this, 10, Layout::padding(14));
    column->addWidget(vault_);

    // Only the uptime tile is a button, and only while a restart is recommended does it lead on.
    auto* uptimeFace = Layout::column(0);
    uptimeFace->addWidget(uptime_);
    // No padding and no painted face: the tile draws itself. The restart check runs at click time,
    // so a click while no restart is recommended does nothing.
    uptimeButton_ = new FaceButton(uptimeFace, {}, kCardRadius, {}, [&model] {
        if (model.restartRecommended())
            model.openRestart();
    });
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // Equal stretch splits the width evenly between the two columns, and the small minimum lets
    // both shrink far on a narrow page.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, 10);
    grid->setColumnMinimumWidth(1, 10);
    // AlignTop keeps each tile at its own height at the top of its cell rather than stretched to
    // its row-mate's.
    grid->addWidget(machine_, 0, 0, Qt::AlignTop);
    grid->addWidget(uptimeButton_, 0, 1, Qt::AlignTop);
    grid->addWidget(storage_, 1, 0, Qt::AlignTop);
    grid->addWidget(checkin_, 1, 1, Qt::AlignTop);
    column->addLayout(grid);

    auto* helpTexts = Layout::column(2);
    helpTexts->addWidget(label(QStringLiteral("Get help now"), OrvyFonts::system(15.5, QFont::Bold), Orvy::ctaAmberText));
    helpTexts->addWidget(TextLabel::wrapping(QStringLiteral("Let your IT team see your screen, with your permission"),
                                             OrvyFonts::system(12.5), Orvy::tileLabel));
    auto* helpFace = Layout::row(12);
    helpFace->addLayout(helpTexts, 1);
    helpFace->addWidget(new SymbolIcon(QStringLiteral("chevron.right"), 12, Orvy::ctaAmber), 0, Qt::AlignVCenter);
    help_ = new HelpCard(helpFace, [&model] { model.beginRequest(); });
    column->addWidget(help_);

    ticket_ = new SmallAction(QStringLiteral("ticket"), QStringLiteral("Open a ticket"), [&model] { model.beginTicket(); });
    email_ = new SmallAction(QStringLiteral("envelope"), QStringLiteral("Email"),
                             [this] { context_.open(mailLink(context_.model.config.get())); });
    third_ = new SmallAction(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), [this] {
        // shownPhone_ is the number sync last showed, so the click does what the button says: call
        // that number, or else refresh.
        if (!shownPhone_.isEmpty()) {
            context_.open(phoneLink(shownPhone_));
            return;
        }
        // The refresh goes through ScreenContext::startTask with a reference to the shared model.
        SupportModel& shared = context_.model;
        ScreenContext::startTask([&shared] { shared.refresh(); });
    });
    auto* actions = Layout::row(8);
    actions->addWidget(ticket_);
    actions->addWidget(email_);
    actions->addWidget(third_);
    column->addLayout(actions);

    signInText_ = label({}, OrvyFonts::system(12.5, QFont::DemiBold), Orvy::cardText);
    auto* signInFace = Layout::row(6);
    signInFace->addWidget(new SymbolIcon(QStringLiteral("key"), 12, Orvy::teal), 0, Qt::AlignVCenter);
    signInFace->addWidget(signInText_, 1, Qt::AlignVCenter);
    signInFace->addWidget(new SymbolIcon(QStringLiteral("chevron.right"), 10, Orvy::tileLabel), 0, Qt::AlignVCenter);
    signIn_ = new FaceButton(
        signInFace, Layout::padding(8, 12, 8, 12), 10,
        [](QPainter& painter, const QRectF& area) { Shapes::fillRounded(painter, area, 10, Orvy::tile); },
        [&model] { model.beginLockout(); });
    column->addWidget(signIn_);
    sync();
}

void HomeView::sync()
{
    const SupportModel& model = context_.model;
    vault_->setVisible(model.vaultNudgeVisible.get());
    // The nudge card syncs only while it is visible.
    if (model.vaultNudgeVisible.get())
        vault_->sync();

    machine_->setValue(model.computerName());
    machine_->setDetail(model.osName());

    const bool restart = model.restartRecommended();
    uptime_->setValue(model.uptimeText());
    // The detail text and its colour switch together with the warning state.
    uptime_->setDetail(restart ? QStringLiteral("Restart now ›") : QStringLiteral("No restart needed"),
                       restart ? Orvy::ctaAmberText : Orvy::tileLabel);
    uptime_->setWarn(restart);
    // The tile leads somewhere only while a restart is recommended; only then does it look clickable.
    uptimeButton_->setCursor(restart ? Qt::PointingHandCursor : Qt::ArrowCursor);

    const double used = model.storageUsedFraction();
    storage_->setValue(storageValue(model));
    storage_->setDetail(storageSub(model));
    storage_->setBar(used);
    // The storage tile warns when more than 80% is used, e.g. at 0.85.
    storage_->setWarn(used > 0.8);

    checkin_->setValue(checkinValue(model));
    checkin_->setDetail(orvySub(model));

    // Recomputed on every sync; an empty result turns the third action back into "Refresh" with
    // its icon.
    shownPhone_ = phoneNumber(model.config.get());
    third_->setIcon(shownPhone_.isEmpty() ? QStringLiteral("arrow.clockwise") : QStringLiteral("phone"));
    third_->setTitle(shownPhone_.isEmpty() ? QStringLiteral("Refresh") : QStringLiteral("Call"));

    // The sign-in row's wording follows the model's lock state on every sync.
    signInText_->setText(signInText(model.lockState.get()));
}
