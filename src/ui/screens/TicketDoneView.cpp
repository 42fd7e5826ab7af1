/*
 * Builds the ticket confirmation page and fills it from the model's tResultNo, tEmail,
 * tIncludeShot and tResultURL. The static helpers turn the model into the title, the explanation
 * and the check lines. sync() runs once at the end of the constructor and again on each refresh;
 * it puts that text into the labels and card, and shows View ticket only while a result link
 * exists. View ticket opens that link only after ticketPage() accepts it, and Done returns to the
 * home screen.
 */
#include "ui/screens/TicketDoneView.h"

#include "model/SupportModel.h"
#include "ui/design/Badges.h"
#include "ui/design/Buttons.h"
#include "ui/design/Card.h"
#include "ui/design/Layout.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/TextLabel.h"

QString TicketDoneView::title(const SupportModel& model)
{
    const QString& number = model.tResultNo.get();
    // An empty number drops the word rather than leaving "Ticket  opened" with a double space.
    return number.isEmpty() ? QStringLiteral("Ticket opened") : QStringLiteral("Ticket ") + number + QStringLiteral(" opened");
}

QString TicketDoneView::explanation(const SupportModel& model)
{
    const QString& email = model.tEmail.get();
    return QStringLiteral("Your IT team has it, with this computer's details. A confirmation is on its way to ")
        + (email.isEmpty() ? QStringLiteral("your email") : email) + QStringLiteral("; reply to that email to add anything.");
}

QStringList TicketDoneView::checks(const SupportModel& model)
{
    // The middle line follows the screenshot box that the ticket form binds to tIncludeShot.
    return {QStringLiteral("Sent to your IT team"),
            model.tIncludeShot.get() ? QStringLiteral("Screenshot and device details attached")
                                     : QStringLiteral("Device details attached"),
            QStringLiteral("Need us on your screen? Use Get help now")};
}

std::optional<QUrl> TicketDoneView::ticketPage(const QString& link)
{
    // The link comes from the backend: only a web page is opened, never a file or another handler.
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

TicketDoneView::TicketDoneView(const ScreenContext& context, QWidget* parent)
    : ModelPage(parent)
    , context_(context)
    , title_(TextLabel::wrapping({}, OrvyFonts::system(16, QFont::Bold)))
    , explanation_(TextLabel::wrapping({}, OrvyFonts::system(12.5), Orvy::body))
    , checks_(new ChecksCard)
{
    SupportModel& model = context.model;
    auto* column = Layout::pageColumn(this, 12);

    column->addLayout(
        Layout::headRow(new IconBadge(QStringLiteral("checkmark.seal.fill"), 22), 4, {title_, explanation_}));

    column->addWidget(checks_);

    auto* buttons = Layout::row(10);
    view_ = new SecondaryButton(QStringLiteral("View ticket"), [this] {
        // The link is read and checked at click time, so a rejected link makes the button do
        // nothing.
        if (const std::optional<QUrl> page = ticketPage(context_.model.tResultURL.get()))
            context_.open(*page);
    });
    done_ = new PrimaryButton(QStringLiteral("Done"), [&model] { model.screen = Screen::home; });
    buttons->addWidget(view_, 0, Qt::AlignVCenter);
    buttons->addWidget(done_, 1, Qt::AlignVCenter);
    column->addLayout(buttons);
    sync();
}

void TicketDoneView::sync()
{
    const SupportModel& model = context_.model;
    title_->setText(title(model));
    explanation_->setText(explanation(model));
    checks_->setLines(checks(model));
    view_->setVisible(!model.tResultURL.get().isEmpty());
}
