/*
 * The page that asks for consent before a request for help is sent. The constructor lays out a
 * head row with a display icon and fixed text, a ticket card with title, detail and a "Change"
 * link, a card of promises, an error line and the buttons. ticketTitle and ticketDetail derive the
 * card's lines from the selected ticket or the note, and sync applies them with the error and busy
 * state. "Change" and "Not now" only switch model.screen; "Allow for 1 hour" starts submitRequest
 * through ScreenContext::startTask.
 */
#include "ui/screens/ConsentView.h"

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

QString ConsentView::ticketTitle(const SupportModel& model)
{
    if (const std::optional<Ticket> ticket = model.selectedTicket())
        return QStringLiteral("Continuing ticket %1").arg(ticket->ticket_no);
    return QStringLiteral("A new ticket will be opened");
}

QString ConsentView::ticketDetail(const SupportModel& model)
{
    // With a ticket selected its subject is shown, even an empty one; the note is used only when
    // no ticket is selected.
    if (const std::optional<Ticket> ticket = model.selectedTicket())
        return ticket->subject;
    if (!model.note.get().isEmpty())
        return model.note.get();
    return QStringLiteral("No note given");
}

ConsentView::ConsentView(const ScreenContext& context, QWidget* parent)
    : ModelPage(parent)
    , model_(context.model)
    , ticketTitle_(new TextLabel({}, OrvyFonts::system(12.5, QFont::Bold)))
    , ticketDetail_(new TextLabel({}, OrvyFonts::system(11.5)))
    , error_(new ErrorLine)
{
    SupportModel& model = context.model;
    auto* column = Layout::pageColumn(this, 12);

    column->addLayout(Layout::headRow(
        new IconBadge(QStringLiteral("display")), 4,
        {TextLabel::wrapping(QStringLiteral("Share your screen with your IT team?"), OrvyFonts::system(16, QFont::Bold)),
         TextLabel::wrapping(QStringLiteral("They will be able to see your screen and, if needed, use your mouse and "
                                            "keyboard to help. You can end it at any time from Orvy Help."),
                             OrvyFonts::system(12.5), Orvy::body)}));

    auto* ticketRow = Layout::row(10);
    ticketRow->addWidget(new SymbolIcon(QStringLiteral("ticket"), 13, Orvy::amberDark), 0, Qt::AlignVCenter);
    auto* lines = Layout::column(1);
    lines->addWidget(ticketTitle_);
    // Both ticket labels are single-line with shrinking off, so a long subject or note is cut with
    // an ellipsis at the end.
    ticketDetail_->setColor(Orvy::tileLabel);
    lines->addWidget(ticketDetail_);
    ticketRow->addLayout(lines, 1);
    change_ = new TextLinkButton(QStringLiteral("Change"), OrvyFonts::system(12, QFont::DemiBold), Orvy::amberDark,
                                 [&model] { model.screen = Screen::pick; });
    ticketRow->addWidget(change_, 0, Qt::AlignVCenter);
    column->addWidget(new Card(Card::Look::cream, ticketRow, Layout::padding(10, 13, 10, 13)));

    column->addWidget(new ChecksCard({QStringLiteral("Encrypted end-to-end"), QStringLiteral("Logged against your support ticket"),
                                      QStringLiteral("Access expires on its own after 1 hour")}));

    column->addWidget(error_);

    auto* buttons = Layout::row(10);
    // "Not now" goes back to the home screen without sending a request.
    notNow_ = new SecondaryButton(QStringLiteral("Not now"), [&model] { model.screen = Screen::home; });
    allow_ = new PrimaryButton(QStringLiteral("Allow for 1 hour"), [&model] {
        ScreenContext::startTask([&model] { model.submitRequest(); });
    });
    buttons->addWidget(notNow_, 0, Qt::AlignVCenter);
    buttons->addWidget(allow_, 1, Qt::AlignVCenter);
    column->addLayout(buttons);
    sync();
}

void ConsentView::sync()
{
    ticketTitle_->setText(ticketTitle(model_));
    ticketDetail_->setText(ticketDetail(model_));
    error_->setMessage(model_.errorText.get());
    // While the model is busy, the Allow button shows its busy state with "Requesting…".
    allow_->setBusy(model_.busy.get(), QStringLiteral("Requesting…"));
}
