// The sign-in code and restart pages.

#include "PageTest.h"

#include "fakes/QtPrinters.h"

#include "ui/design/Badges.h"
#include "ui/design/Buttons.h"
#include "ui/design/Card.h"
#include "ui/design/Controls.h"
#include "ui/design/Inputs.h"
#include "ui/screens/LockoutView.h"
#include "ui/screens/RestartView.h"

#include <cmath>
#include <limits>

namespace {

using namespace orvyui;

// A fixture giving the lockout page from PageTest. Tests set the model, show the screen and read
// the page through view().
struct Lockout : PageTest {
    LockoutView& view() { return page<LockoutView>(Screen::lockout); }

    enum Block { none, intro, waiting, code };
    // Reports which middle block is visible. It also fails if the code box and its checks differ
    // in visibility, or if more than one block shows, so two visible blocks are never read as the
    // first.
    Block middleBlock()
    {
        const bool shown[] = {view().introChecks()->isVisible(), view().waitingRow()->isVisible(),
                              view().codeBox()->isVisible()};
        EXPECT_EQ(view().codeBox()->isVisible(), view().codeChecks()->isVisible());
        EXPECT_LE(shown[0] + shown[1] + shown[2], 1);
        return shown[0] ? intro : shown[1] ? waiting : shown[2] ? code : none;
    }
};

TEST_F(Lockout, EveryStateHasItsIconTextsBlockAndButtons)
{
    const QString introTitle = QStringLiteral("Can't sign in to your work account?");
    const QString introDetail = QStringLiteral(
        "Orvy can ask your IT team for a one-time code that gets you back into your work email and apps.");
    const QString message = QStringLiteral("Your IT team will call you at your desk.");
    struct Case {
        QString state;
        QString symbol;
        QString title;
        QString detail;
        Block block;
        QString leave;
        bool ask;
    };
    // "Code" with a capital letter and "collected" are not among the states above. The expected
    // result for them is the intro texts with no middle block, "Close" and no ask button.
    const Case cases[] = {
        {QStringLiteral("intro"), QStringLiteral("key"), introTitle, introDetail, intro, QStringLiteral("Back"), true},
        {QStringLiteral("waiting"), QStringLiteral("key"), QStringLiteral("Asked your IT team"),
         QStringLiteral("They will send you a one-time code to sign in to your work account."), waiting,
         QStringLiteral("Close"), false},
        {QStringLiteral("code"), QStringLiteral("key.fill"), QStringLiteral("Your one-time sign-in code"),
         QStringLiteral("Use it when your work sign-in asks for your password or a code. It works once."), code,
         QStringLiteral("Close"), false},
        {QStringLiteral("declined"), QStringLiteral("key"), QStringLiteral("Your IT team has seen your request"), message,
         none, QStringLiteral("Close"), true},
        {QStringLiteral("error"), QStringLiteral("key"), QStringLiteral("That did not work"), message, none,
         QStringLiteral("Close"), true},
        {QStringLiteral("Code"), QStringLiteral("key"), introTitle, introDetail, none, QStringLiteral("Close"), false},
        {QStringLiteral("collected"), QStringLiteral("key"), introTitle, introDetail, none, QStringLiteral("Close"), false},
    };
    // The message and code are set once for all cases, and only lockState changes on each pass.
    model.lockMessage = message;
    model.lockCode = QStringLiteral("482913");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.toStdString());
        model.lockState = c.state;
        show(Screen::lockout);
        EXPECT_EQ(view().icon()->symbol(), c.symbol);
        EXPECT_EQ(view().titleLabel()->text(), c.title);
        EXPECT_EQ(view().detailLabel()->text(), c.detail);
        EXPECT_EQ(middleBlock(), c.block);
        EXPECT_EQ(view().leaveButton()->title(), c.leave);
        EXPECT_EQ(view().askButton()->isVisible(), c.ask);
        // The detail label must be at least as tall as its wrapped text at its width, so no line
        // is clipped.
        EXPECT_GE(view().detailLabel()->height(), view().detailLabel()->heightForWidth(view().detailLabel()->width()));
    }
}

TEST_F(Lockout, CodeWithoutEmailOrExpiry)
{
    model.lockState = QStringLiteral("code");
    model.lockCode = QStringLiteral("482913");
    show(Screen::lockout);
    EXPECT_EQ(view().codeText()->text(), QStringLiteral("482913"));
    // The code uses the monospace family, and six digits fit without being cut.
    EXPECT_EQ(view().codeText()->font().family(), OrvyFonts::monoFamily);
    EXPECT_FALSE(view().codeText()->isCut());
    const QString useIt = QStringLiteral("When your work sign-in asks for your password or a code, use this one");
    EXPECT_EQ(view().codeChecks()->lines(),
              QStringList({QStringLiteral("Sign in with your work email"), useIt,
                           QStringLiteral("It works once, and it is in your Orvy Vault too")}));

    // Adding an email and an expiry 600 s ahead changes the first and last check lines. settle()
    // lets the page catch up with the model.
    model.lockEmail = QStringLiteral("alex@acme-dental.example");
    model.lockExpires = double(QDateTime::currentSecsSinceEpoch() + 600);
    settle();
    EXPECT_EQ(view().codeChecks()->lines(),
              QStringList({QStringLiteral("Sign in with alex@acme-dental.example"), useIt,
                           QStringLiteral("It works once") + LockoutView::expiresText(model)
                               + QStringLiteral(", and it is in your Orvy Vault too")}));
    // With an expiry set, expiresText starts with " until ", so it fits between "It works once"
    // and the vault clause.
    EXPECT_TRUE(LockoutView::expiresText(model).startsWith(QStringLiteral(" until ")));
}

TEST_F(Lockout, ALongCodeShrinksThenIsCutAndCopyPutsAllOfItOnTheClipboard)
{
    // At 44 characters, the code is too wide even at 60 %, so it sits at 0.6 of its base size and
    // is cut.
    const QString longCode = QStringLiteral("4829-1377-0051-6620-9914-2207-3318-0042-7781");
    model.lockState = QStringLiteral("code");
    model.lockCode = longCode;
    show(Screen::lockout);
    SelectableText* code = view().codeText();
    EXPECT_NEAR(code->font().pointSizeF(), code->baseFont().pointSizeF() * 0.6, 0.05);
    EXPECT_TRUE(code->isCut());
    EXPECT_TRUE(code->isReadOnly());
    // Copy goes to the harness's clipboard, which receives the whole code, not only the part on
    // screen.
    click(view().copyButton());
    EXPECT_EQ(harness.clipboard.text, longCode);
}

TEST_F(Lockout, ASelectionOfTheCodeOutlivesTheClock)
{
    const QString codes[] = {QStringLiteral("482913"), QStringLiteral("4829-1377-0051-6620-9914-2207-3318-0042-7781")};
    for (const QString& shownCode : codes) {
        SCOPED_TRACE(shownCode.toStdString());
        model.lockState = QStringLiteral("code");
        model.lockCode = shownCode;
        show(Screen::lockout);
        SelectableText* code = view().codeText();
        // Selecting three characters from index 2 leaves the cursor at 5.
        code->setSelection(2, 3);
        const QImage before = code->grab().toImage();

        // Adding one second to model.now stands for a clock tick. The page redraws, and it must
        // keep the selection, the cursor and the scroll position.
        model.now = model.now.get().addSecs(1); // the clock's tick redraws the page
        settle();
        // The image comparison below checks that a long code is not scrolled to its end by the
        // redraw.
        EXPECT_EQ(code->selectedText(), shownCode.mid(2, 3));
        EXPECT_EQ(code->cursorPosition(), 5);
        // A long code stays scrolled to where the user was, not to its end.
        EXPECT_TRUE(code->grab().toImage() == before);
    }
}

TEST_F(Lockout, ExpiryIsTheClockTimeInTheUsersZone)
{
    struct Case {
        const char* name;
        std::optional<double> expires;
        QString utc;
        QString kolkata;
    };
    // 1700000000 is 22:13 UTC and 03:43 in Kolkata, five and a half hours ahead. -60 is one minute
    // before 1970, so 23:59 UTC and 05:29 in Kolkata. Missing, NaN, infinite and ±1e300 expiries
    // give an empty text.
    const Case cases[] = {
        {"none", std::nullopt, QString(), QString()},
        {"an instant", 1700000000.0, QStringLiteral(" until 22:13"), QStringLiteral(" until 03:43")},
        {"before 1970", -60.0, QStringLiteral(" until 23:59"), QStringLiteral(" until 05:29")},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), QString(), QString()},
        {"infinite", std::numeric_limits<double>::infinity(), QString(), QString()},
        {"huge", 1e300, QString(), QString()},
        {"hugely negative", -1e300, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.lockExpires = c.expires;
        // Passing the zone fixes the result, so it does not depend on the zone of the machine
        // running the test.
        EXPECT_EQ(LockoutView::expiresText(model, QTimeZone::utc()), c.utc);
        EXPECT_EQ(LockoutView::expiresText(model, QTimeZone("Asia/Kolkata")), c.kolkata);
    }
}

TEST_F(Lockout, WhileBusyAskIsDisabledAndLeavingStillWorks)
{
    model.lockState = QStringLiteral("error");
    model.busy = true;
    show(Screen::lockout);
    // While busy, the ask button reads "Asking…" and is disabled, so the click below sends no
    // further POST.
    EXPECT_EQ(view().askButton()->title(), QStringLiteral("Asking…"));
    EXPECT_FALSE(view().askButton()->isEnabled());
    const std::size_t before = backendCalls("POST", "/agent/m365-lockout/");
    click(view().askButton());
    EXPECT_EQ(backendCalls("POST", "/agent/m365-lockout/"), before);
    // Leaving still works while busy: it returns home and keeps lockState as it was.
    click(view().leaveButton());
    EXPECT_EQ(model.screen.get(), Screen::home);
    EXPECT_EQ(model.lockState.get(), QStringLiteral("error"));
}

TEST_F(Lockout, AskRunsTheRequestAndTheAnswerTurnsThePage)
{
    show(Screen::lockout);
    click(view().askButton());
    // The click sends exactly one POST and sets busy until the backend answers.
    ASSERT_EQ(backendCalls("POST", "/agent/m365-lockout/"), 1u);
    EXPECT_TRUE(model.busy.get());
    // The answer is scripted after the request was made, and only deliver() hands it over. Status
    // "requested" turns the page to the waiting state.
    harness.backend.script("POST", "/agent/m365-lockout/",
                           BackendResult::success(R"({"ok":true,"status":"requested"})"));
    harness.backend.deliver();
    settle();
    EXPECT_EQ(view().titleLabel()->text(), QStringLiteral("Asked your IT team"));
    EXPECT_EQ(middleBlock(), waiting);
}

struct Restart : PageTest {
    RestartView& view() { return page<RestartView>(Screen::restart); }
};

TEST_F(Restart, DaysAreWholeDaysOfUptime)
{
    struct Case {
        double days;
        std::int64_t whole;
    };
    // Uptime is in seconds. days() divides it by 86400 and drops the fraction, so 12.7 gives 12
    // and 0.5 gives 0.
    for (const Case& c : {Case{12.7, 12}, Case{9.99, 9}, Case{0.5, 0}, Case{45, 45}}) {
        SCOPED_TRACE(c.days);
        harness.system.uptime = c.days * 86400;
        EXPECT_EQ(RestartView::days(model), c.whole);
    }
    // For the sentence, 12.7 days of uptime reads as "12 days".
    harness.system.uptime = 12.7 * 86400;
    show(Screen::restart);
    EXPECT_EQ(view().sentenceLabel()->text(),
              QStringLiteral("It has been running for 12 days. About a minute now keeps it feeling new."));
}

TEST_F(Restart, TheAppsNoteIsTheOneOfTheWayTheSystemRestarts)
{
    // The fake restarter reports how the system restarts. appsClose selects the note that apps
    // close without asking.
    harness.restarter.restartManner = RestartManner::appsClose;
    show(Screen::restart);
    EXPECT_EQ(view().appsNoteLabel()->text(), QStringLiteral("Save your work first: your apps will close without asking."));
}

TEST_F(Restart, RestartNowIsBusyUntilTheSystemAnswersACancelIsNoErrorAndAFailureShowsItsText)
{
    show(Screen::restart);
    EXPECT_FALSE(view().errorLine()->isVisible());
    // The first click sends one restart request. settle() lets the button show its busy title and
    // become disabled.
    click(view().restartButton());
    EXPECT_EQ(harness.restarter.requests(), 1);
    settle();
    EXPECT_EQ(view().restartButton()->title(), QStringLiteral("Restarting…"));
    EXPECT_FALSE(view().restartButton()->isEnabled());
    // A second click while restarting sends nothing more, so requests stays at 1.
    click(view().restartButton());
    EXPECT_EQ(harness.restarter.requests(), 1);

    // The user said no in the desktop's own confirmation: the page as it was.
    harness.restarter.answer(RestartResult{RestartResult::Outcome::cancelled, QStringLiteral("Operation was cancelled")});
    // A cancelled outcome ends the busy state without an error line, and "Restart now" is enabled
    // again.
    settle();
    EXPECT_FALSE(view().errorLine()->isVisible());
    EXPECT_EQ(view().restartButton()->title(), QStringLiteral("Restart now"));
    EXPECT_TRUE(view().restartButton()->isEnabled());

    click(view().restartButton());
    EXPECT_EQ(harness.restarter.requests(), 2);
    // A failed outcome shows its text from model.restartError, which must not be empty, and
    // re-enables the button.
    harness.restarter.answer(RestartResult{RestartResult::Outcome::failed, QStringLiteral("Access denied")});
    settle();
    EXPECT_TRUE(view().errorLine()->isVisible());
    EXPECT_EQ(view().errorLine()->text(), model.restartError.get().value_or(QString()));
    EXPECT_FALSE(view().errorLine()->text().isEmpty());
    EXPECT_EQ(view().restartButton()->title(), QStringLiteral("Restart now"));
    EXPECT_TRUE(view().restartButton()->isEnabled());
}

TEST_F(Restart, LaterSnoozesAndGoesHomeEvenWhileRestarting)
{
    // restarting is set directly, so Later is tried mid-restart; it must still go home.
    model.restarting = true;
    show(Screen::restart);
    click(view().laterButton());
    EXPECT_EQ(model.screen.get(), Screen::home);
}

} // namespace
