/*
 * Builds the restart suggestion page: a heading with the uptime sentence, a fixed card of three
 * benefits, the model's note on apps, an error line, and the Later and Restart now buttons. The
 * constructor creates the changing labels empty and ends with sync(). sync() fills those labels
 * from the model, along with the error line and the restart button's busy state, and runs again
 * each time the page is brought up to date.
 */
#include "ui/screens/RestartView.h"

#include "model/SafeNumbers.h"
#include "model/SupportModel.h"
#include "ui/design/Badges.h"
#include "ui/design/Buttons.h"
#include "ui/design/Card.h"
#include "ui/design/Controls.h"
#include "ui/design/Layout.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/TextLabel.h"

std::int64_t RestartView::days(const SupportModel& model)
{
    // The model's uptimeDays() becomes a whole number through truncateToInt64, as the %1 in
    // sentence() needs.
    return truncateToInt64(model.uptimeDays());
}

QString RestartView::sentence(const SupportModel& model)
{
    return QStringLiteral("It has been running for %1 days. About a minute now keeps it feeling new.")
        .arg(qint64(days(model)));
}

RestartView::RestartView(const ScreenContext& context, QWidget* parent)
    : ModelPage(parent)
    , model_(context.model)
    , sentence_(TextLabel::wrapping({}, OrvyFonts::system(12.5), Orvy::body))
    , appsNote_(TextLabel::wrapping({}, OrvyFonts::system(11.5), Orvy::tileLabel))
    , error_(new ErrorLine)
{
    SupportModel& model = context.model;
    auto* column = Layout::pageColumn(this, 12);

    column->addLayout(Layout::headRow(
        new IconBadge(QStringLiteral("arrow.clockwise.circle.fill"), 22), 4,
        {TextLabel::wrapping(QStringLiteral("A quick restart will do this computer good"), OrvyFonts::system(16, QFont::Bold)),
         sentence_}));

    column->addWidget(new ChecksCard({QStringLiteral("Faster: clears memory that apps have been holding on to"),
                                      QStringLiteral("Safer: finishes updates that are waiting for a restart"),
                                      QStringLiteral("Smoother: fixes the odd glitches that build up over weeks")}));

    column->addWidget(appsNote_);
    column->addWidget(error_);

    auto* buttons = Layout::row(10);
    // Both actions call the model directly, on the click; neither goes through
    // ScreenContext::startTask.
    later_ = new SecondaryButton(QStringLiteral("Later"), [&model] { model.snoozeRestart(); });
    restart_ = new PrimaryButton(QStringLiteral("Restart now"), [&model] { model.restartNow(); });
    buttons->addWidget(later_, 0, Qt::AlignVCenter);
    // Stretch 1 gives Restart now all the width Later does not take.
    buttons->addWidget(restart_, 1, Qt::AlignVCenter);
    column->addLayout(buttons);
    sync();
}

void RestartView::sync()
{
    sentence_->setText(sentence(model_));
    appsNote_->setText(model_.restartAppsNote());
    error_->setMessage(model_.restartError.get());
    restart_->setBusy(model_.restarting.get(), QStringLiteral("Restarting…"));
}
