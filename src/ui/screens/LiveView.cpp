/*
 * Shows a running remote session from the shared model. The static helpers turn the model into the
 * title, the status line and the ticket figure. The constructor builds the fixed layout once, and
 * sync copies the model's current values into the avatar, labels, stats and end button. Both
 * buttons act only on the model: Hide sets the screen back to home, and End session hands the end
 * request to a task.
 */
#include "ui/screens/LiveView.h"

#include "model/SupportModel.h"
#include "ui/design/Badges.h"
#include "ui/design/Buttons.h"
#include "ui/design/Card.h"
#include "ui/design/Controls.h"
#include "ui/design/Layout.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/Texts.h"

QString LiveView::title(const SupportModel& model)
{
    return model.techViewing.get() ? QStringLiteral("Connected") : QStringLiteral("Help is on the way");
}

QString LiveView::statusLine(const SupportModel& model)
{
    // The checks run in order, so a viewer wins over any session state. A status that is neither
    // active nor pending, such as "failed" with no ready tunnel, goes through Texts::capitalised.
    if (model.techViewing.get())
        return model.viewingText() + QStringLiteral(" now");
    const std::optional<SessionInfo>& session = model.session.get();
    if (!session)
        return {};
    // A pending session whose tunnel is up is as good as active for the user.
    if (session->status == QLatin1String("active") || session->tunnel_ready.value_or(false))
        return QStringLiteral("Ready. Someone from your IT team can join your screen any moment");
    if (session->status == QLatin1String("pending"))
        return QStringLiteral("Getting things ready…");
    return Texts::capitalised(session->status);
}

QString LiveView::ticketFigure(const SupportModel& model)
{
    const std::optional<SessionInfo>& session = model.session.get();
    // An empty ticket number counts as none, so the stat reads "new" rather than showing a blank
    // value.
    if (session && session->ticket_no && !session->ticket_no->isEmpty())
        return *session->ticket_no;
    return QStringLiteral("new");
}

LiveView::LiveView(const ScreenContext& context, QWidget* parent)
    : ModelPage(parent)
    , model_(context.model)
    , avatar_(new AvatarBadge)
    , title_(new TextLabel({}, OrvyFonts::system(16, QFont::Bold)))
    , status_(TextLabel::wrapping({}, OrvyFonts::system(12), Orvy::body))
    , timeLeft_(new Stat(QStringLiteral("Time left"), {}, true))
    , ticket_(new Stat(QStringLiteral("Ticket"), {}, false))
{
    SupportModel& model = context.model;
    auto* column = Layout::pageColumn(this, 12);

    column->addLayout(Layout::headRow(avatar_, 3, {title_, status_}, Qt::AlignVCenter));

    auto* figures = Layout::row(10);
    figures->addWidget(timeLeft_);
    figures->addWidget(ticket_);
    column->addLayout(figures);

    auto* expectations = Layout::column(7);
    auto* caption = new TextLabel(QStringLiteral("WHAT TO EXPECT"),
                                  OrvyFonts::tracked(OrvyFonts::system(10.5, QFont::DemiBold), 0.6));
    caption->setColor(Orvy::tileLabel);
    expectations->addWidget(caption);
    expectations->addWidget(new Check(QStringLiteral("Keep this computer awake, unlocked and plugged in")));
    expectations->addWidget(new Check(QStringLiteral("You'll see their cursor once they're in")));
    expectations->addWidget(new Check(QStringLiteral("End session stops their access straight away")));
    column->addWidget(new Card(Card::Look::tile, expectations, Layout::padding(11, 14, 11, 14)));

    auto* buttons = Layout::row(10);
    // Hiding the page leaves the session, its servers and the chat pill running.
    hide_ = new SecondaryButton(QStringLiteral("Hide"), [&model] { model.screen = Screen::home; });
    end_ = new RedOutlineButton(QStringLiteral("End session"),
                                [&model] { ScreenContext::startTask([&model] { model.endSession(); }); });
    buttons->addWidget(hide_, 0, Qt::AlignVCenter);
    buttons->addWidget(end_, 1, Qt::AlignVCenter);
    column->addLayout(buttons);
    // Filling the widgets once here lets the page show the model's values as soon as it is built.
    sync();
}

void LiveView::sync()
{
    const bool viewing = model_.techViewing.get();
    avatar_->setImage(viewing ? model_.engineerAvatar.get() : std::nullopt);
    // A default Fallback is set when no one is viewing, so the eye symbol from an earlier viewer
    // is cleared when they leave.
    AvatarBadge::Fallback fallback;
    if (viewing) {
        fallback.symbol = QStringLiteral("eye.fill");
        fallback.symbolColor = Qt::white;
        fallback.discOpacity = 1.0;
    }
    avatar_->setFallback(fallback);
    title_->setText(title(model_));
    status_->setText(statusLine(model_));
    timeLeft_->setValue(model_.countdownText());
    ticket_->setValue(ticketFigure(model_));
    // The button follows the model's busy flag and reads "Ending…" while the flag is set.
    end_->setBusy(model_.busy.get(), QStringLiteral("Ending…"));
}
