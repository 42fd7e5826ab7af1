/*
 * Drives the one-time sign-in code page from the model's lockState string. lockState maps that
 * string to a small enum, title and detail pick their texts from it, expiresText formats the
 * code's expiry, and sync shows or hides each card and button for the state. The constructor
 * builds every part once, and later only texts and visibility change. Back or Close only changes
 * the screen, while Ask runs askLockout as a task.
 */
#include "ui/screens/LockoutView.h"

#include "model/SafeNumbers.h"
#include "model/SupportModel.h"
#include "ui/design/Badges.h"
#include "ui/design/Buttons.h"
#include "ui/design/Card.h"
#include "ui/design/Inputs.h"
#include "ui/design/Layout.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/Spinner.h"
#include "ui/design/TextLabel.h"

#include <cmath>

namespace {

// The states the model moves the request through; anything else is shown like the introduction,
// without its card and without the ask button.
enum class LockState { intro, waiting, code, declined, error, other };

// The matches are exact and case-sensitive. An unknown or empty string becomes other, so a value
// such as "approved" is shown with the intro texts.
LockState lockState(const SupportModel& model)
{
    const QString& state = model.lockState.get();
    if (state == QLatin1String("intro"))
        return LockState::intro;
    if (state == QLatin1String("waiting"))
        return LockState::waiting;
    if (state == QLatin1String("code"))
        return LockState::code;
    if (state == QLatin1String("declined"))
        return LockState::declined;
    if (state == QLatin1String("error"))
        return LockState::error;
    return LockState::other;
}

const QString introTitle = QStringLiteral("Can't sign in to your work account?");
const QString introDetail
    = QStringLiteral("Orvy can ask your IT team for a one-time code that gets you back into your work email and apps.");

} // namespace

QString LockoutView::title(const SupportModel& model)
{
    switch (lockState(model)) {
    case LockState::waiting: return QStringLiteral("Asked your IT team");
    case LockState::code: return QStringLiteral("Your one-time sign-in code");
    case LockState::declined: return QStringLiteral("Your IT team has seen your request");
    case LockState::error: return QStringLiteral("That did not work");
    case LockState::intro:
    case LockState::other: break;
    }
    return introTitle;
}

QString LockoutView::detail(const SupportModel& model)
{
    switch (lockState(model)) {
    case LockState::waiting: return QStringLiteral("They will send you a one-time code to sign in to your work account.");
    case LockState::code:
        return QStringLiteral("Use it when your work sign-in asks for your password or a code. It works once.");
    case LockState::declined:
    // Declined and error show whatever text the model holds in lockMessage.
    case LockState::error: return model.lockMessage.get();
    case LockState::intro:
    case LockState::other: break;
    }
    return introDetail;
}

QString LockoutView::expiresText(const SupportModel& model, const QTimeZone& zone)
{
    const std::optional<double>& expires = model.lockExpires.get();
    // The backend's number can be anything: one that is no instant a clock can show is left out.
    constexpr double millisecondsLimit = 9.2e18; // just inside the 64-bit range
    // Multiplying by 1000 turns seconds into milliseconds. The negated comparison also rejects NaN
    // and infinities, because any comparison with NaN is false. The limit 9.2e18 is below 2^63
    // (about 9.22e18), so the product fits a 64-bit integer. For example, 1.7e9 seconds becomes
    // 1.7e12 ms, well inside.
    if (!expires || !(std::abs(*expires * 1000.0) < millisecondsLimit))
        return {};
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(truncateToInt64(*expires * 1000.0), zone);
    // QDateTime's own validity is checked as a second guard, and an invalid instant gives no text.
    if (!instant.isValid())
        return {};
    // Only the 24-hour hour and minute are shown. The leading space lets sync splice the text into
    // "It works once until 14:30, …".
    return QStringLiteral(" until ") + instant.toString(QStringLiteral("HH:mm"));
}

LockoutView::LockoutView(const ScreenContext& context, QWidget* parent)
    : ModelPage(parent)
    , model_(context.model)
    , icon_(new IconBadge(QStringLiteral("key")))
    , title_(TextLabel::wrapping({}, OrvyFonts::system(16, QFont::Bold)))
    , detail_(TextLabel::wrapping({}, OrvyFonts::system(12.5), Orvy::body))
    , code_(new SelectableText(OrvyFonts::mono(22, QFont::Bold)))
    , codeChecks_(new ChecksCard)
{
    SupportModel& model = context.model;
    auto* column = Layout::pageColumn(this, 12);

    column->addLayout(Layout::headRow(icon_, 4, {title_, detail_}));

    auto* codeColumn = Layout::column(8);
    code_->setMinimumScale(0.6);
    code_->setAlignment(Qt::AlignHCenter);
    codeColumn->addWidget(code_);
    copy_ = new TextLinkButton(QStringLiteral("Copy"), OrvyFonts::system(13, QFont::DemiBold), Orvy::teal,
                               [&model] { model.copyLockCode(); });
    copy_->setSymbol(QStringLiteral("doc.on.doc"), 13);
    codeColumn->addWidget(copy_, 0, Qt::AlignHCenter);
    // All four state cards are added once and stay in the column, and sync decides which ones are
    // visible.
    codeBox_ = new Card(Card::Look::tile, codeColumn, Layout::padding(12, 14, 12, 14));
    column->addWidget(codeBox_);

    column->addWidget(codeChecks_);

    introChecks_ = new ChecksCard({QStringLiteral("Your IT team is asked straight away"),
                                   QStringLiteral("Once they approve, a one-time code appears here"),
                                   QStringLiteral("Use it when your work sign-in asks for your password or a code. "
                                                  "It works once")});
    column->addWidget(introChecks_);

    auto* waitingRow = Layout::row(10);
    waitingRow->addWidget(new Spinner, 0, Qt::AlignVCenter);
    waitingRow->addWidget(
        TextLabel::wrapping(QStringLiteral("Keep this open. The code appears here as soon as your IT team approves."),
                            OrvyFonts::system(12.5), Orvy::body),
        1, Qt::AlignVCenter);
    waiting_ = new Card(Card::Look::tile, waitingRow, Layout::padding(11, 14, 11, 14));
    column->addWidget(waiting_);

    auto* buttons = Layout::row(10);
    // Leaving only goes home: the request and its poll go on, and the home page shows how far it got.
    leave_ = new SecondaryButton(QStringLiteral("Back"), [&model] { model.screen = Screen::home; });
    ask_ = new PrimaryButton(QStringLiteral("Ask your IT team"),
                             [&model] { ScreenContext::startTask([&model] { model.askLockout(); }); });
    buttons->addWidget(leave_, 0, Qt::AlignVCenter);
    buttons->addWidget(ask_, 1, Qt::AlignVCenter);
    buttons->addStretch(0); // keeps "Close" at its own width when it is alone in the row
    column->addLayout(buttons);
    sync();
}

void LockoutView::sync()
{
    // Each state has its own card: code shows the code box and its checks, intro shows the intro
    // checks, and waiting shows the spinner card. Declined, error and other show no card, only the
    // title and detail.
    const LockState state = lockState(model_);
    icon_->setSymbol(state == LockState::code ? QStringLiteral("key.fill") : QStringLiteral("key"));
    title_->setText(title(model_));
    detail_->setText(detail(model_));

    // The code and its check lines are refreshed on every sync even while hidden, so they are
    // already current when the state turns to code.
    code_->setText(model_.lockCode.get());
    const QString& email = model_.lockEmail.get();
    codeChecks_->setLines({
        QStringLiteral("Sign in with ") + (email.isEmpty() ? QStringLiteral("your work email") : email),
        QStringLiteral("When your work sign-in asks for your password or a code, use this one"),
        QStringLiteral("It works once") + expiresText(model_) + QStringLiteral(", and it is in your Orvy Vault too"),
    });
    codeBox_->setVisible(state == LockState::code);
    codeChecks_->setVisible(state == LockState::code);
    introChecks_->setVisible(state == LockState::intro);
    waiting_->setVisible(state == LockState::waiting);

    // The button reads "Back" only on the introduction. Every other state, other included, reads
    // "Close", and either way it just goes home.
    leave_->setTitle(state == LockState::intro ? QStringLiteral("Back") : QStringLiteral("Close"));
    // Asking is offered to start or to retry, in intro, declined and error. Waiting, code and
    // other give no way to ask again from this page.
    ask_->setVisible(state == LockState::intro || state == LockState::declined || state == LockState::error);
    // While the model's busy flag is set, the button reads "Asking…".
    ask_->setBusy(model_.busy.get(), QStringLiteral("Asking…"));
}
