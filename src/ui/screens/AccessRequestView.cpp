/*
 * The page on which the user answers a technician's request to connect. The constructor builds one
 * column: the avatar with the title and a fixed explanation, a ticket card, a card of
 * reassurances, an error line and the two buttons. The static title and ticketLines turn model
 * state into text, and sync copies that state, ticket card visibility, the error and the busy
 * state onto the widgets; the constructor runs sync once at its end. "Not now" and "Allow" each
 * hand denyAccess or approveAccess to ScreenContext::startTask.
 */
#include "ui/screens/AccessRequestView.h"

#include "model/SupportModel.h"
#include "ui/design/Badges.h"
#include "ui/design/Buttons.h"
#include "ui/design/Card.h"
#include "ui/design/Controls.h"
#include "ui/design/Layout.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/SymbolIcon.h"
#include "ui/design/TextLabel.h"

QString AccessRequestView::title(const SupportModel& model)
{
    const QString name = model.engineerName();
    // Example: with no engineer name the title reads "Your IT team would like to help on your
    // computer".
    return (name.isEmpty() ? QStringLiteral("Your IT team") : name) + QStringLiteral(" would like to help on your computer");
}

std::optional<AccessRequestView::TicketLines> AccessRequestView::ticketLines(const SupportModel& model)
{
    const std::optional<SessionInfo>& session = model.session.get();
    // No card without a session, a ticket, a ticket number, or with an empty number.
    if (!session || !session->ticket || !session->ticket->no || session->ticket->no->isEmpty())
        return std::nullopt;
    // A ticket without a subject gives an empty subject, which sync then hides.
    return TicketLines{QStringLiteral("Ticket ") + *session->ticket->no, session->ticket->subject.value_or(QString())};
}

AccessRequestView::AccessRequestView(const ScreenContext& context, QWidget* parent)
    : ModelPage(parent)
    , model_(context.model)
    , avatar_(new AvatarBadge)
    , title_(TextLabel::wrapping({}, OrvyFonts::system(16, QFont::Bold)))
    , ticketHeading_(TextLabel::wrapping({}, OrvyFonts::system(12.5, QFont::Bold)))
    , ticketSubject_(TextLabel::wrapping({}, OrvyFonts::system(11.5), Orvy::tileLabel))
    , error_(new ErrorLine)
{
    // The button lambdas capture this reference, so the model has to outlive the page.
    SupportModel& model = context.model;
    auto* column = Layout::pageColumn(this, 14);

    column->addLayout(Layout::headRow(
        avatar_, 3,
        {title_, TextLabel::wrapping(
                     QStringLiteral("If you accept, they can see your screen and use your mouse and keyboard until the "
                                    "session ends. If nobody answers, your IT team may connect anyway, and a Connected "
                                    "card stays on screen so you can end it at any time."),
                     OrvyFonts::system(12.5), Orvy::body)}));

    auto* ticketRow = Layout::row(10);
    ticketRow->addWidget(new SymbolIcon(QStringLiteral("ticket"), 13, Orvy::amberDark), 0, Qt::AlignVCenter);
    auto* lines = Layout::column(1);
    lines->addWidget(ticketHeading_);
    // At most two lines of subject; a longer subject ends its second line with an ellipsis.
    ticketSubject_->setMaxLines(2);
    lines->addWidget(ticketSubject_);
    ticketRow->addLayout(lines, 1);
    ticketCard_ = new Card(Card::Look::cream, ticketRow, Layout::padding(10, 13, 10, 13));
    ticketCard_->setOutlineOpacity(0.6);
    column->addWidget(ticketCard_);

    column->addWidget(new ChecksCard({QStringLiteral("Keep this computer on and plugged into power"),
                                      QStringLiteral("You can end the session at any time from Orvy Help"),
                                      QStringLiteral("You will see everything they do on your screen")}));

    column->addWidget(error_);

    auto* buttons = Layout::row(10);
    notNow_ = new SecondaryButton(QStringLiteral("Not now"),
                                  [&model] { ScreenContext::startTask([&model] { model.denyAccess(); }); });
    allow_ = new PrimaryButton(QStringLiteral("Allow"),
                               [&model] { ScreenContext::startTask([&model] { model.approveAccess(); }); });
    buttons->addWidget(notNow_, 0, Qt::AlignVCenter);
    buttons->addWidget(allow_, 1, Qt::AlignVCenter);
    column->addLayout(buttons);
    sync();
}

void AccessRequestView::sync()
{
    avatar_->setImage(model_.engineerAvatar.get());
    title_->setText(title(model_));
    const std::optional<TicketLines> ticket = ticketLines(model_);
    // Both labels are reset even while the card is hidden, so no stale ticket text remains for the
    // next time it shows.
    ticketCard_->setVisible(ticket.has_value());
    ticketHeading_->setText(ticket ? ticket->heading : QString());
    ticketSubject_->setText(ticket ? ticket->subject : QString());
    // Without a subject only the heading stays in the card.
    ticketSubject_->setVisible(ticket && !ticket->subject.isEmpty());
    error_->setMessage(model_.errorText.get());
    // While the model is busy, the Allow button shows its busy state with "Connecting…".
    allow_->setBusy(model_.busy.get(), QStringLiteral("Connecting…"));
}
