// The home page with its vault card, and the two pages of a request for help.

#include "PageTest.h"

#include "ui/design/Buttons.h"
#include "ui/design/Controls.h"
#include "ui/design/Inputs.h"
#include "ui/screens/ConsentView.h"
#include "ui/screens/HomeView.h"
#include "ui/screens/MakerSettings.h"
#include "ui/screens/PickView.h"
#include "ui/screens/VaultNudgeCard.h"

#include <QFile>
#include <QTest>

namespace {

using namespace orvyui;

// Fixture that drives pages through the model. A test sets model or harness fields, then calls
// show or refresh so the page is redrawn before its widgets are read.
struct Pages : PageTest {
    // Shows the page of `screen` after the model's changes, as the popover does.
    void show(Screen screen)
    {
        // Changing the screen alone leaves the page as it was drawn before; the refresh that
        // follows redraws it with everything the test changed.
        model.screen = screen;
        refresh();
    }
    // The next tick of the model's clock, which redraws the page with the machine's facts.
    void refresh()
    {
        // Giving the clock its own value counts as a tick without moving time, so the page
        // recomputes its texts. CheckInTileTexts can still move the clock by hand before calling
        // this.
        model.now = model.now.get();
        settle();
    }

    // Typed accessors for the page of each screen; visibility checks on their widgets only hold
    // after that screen has been shown.
    HomeView& home() { return page<HomeView>(Screen::home); }
    PickView& pick() { return page<PickView>(Screen::pick); }
    ConsentView& consent() { return page<ConsentView>(Screen::consent); }

    // A click alone: the tasks it starts wait for the next turn of the event loop.
    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

    // Three tickets that cover the assignee cases: a name (11), an empty string (12) and none at
    // all (13). Ids 11 to 13 are the ones selection tests pick, and the 99 used later is in none
    // of them.
    static std::vector<Ticket> tickets()
    {
        return {
            {11, QStringLiteral("T-11"), QStringLiteral("Outlook asks for my password"), QStringLiteral("waiting"),
             QStringLiteral("Sam Rivera")},
            {12, QStringLiteral("T-12"), QStringLiteral("VPN drops"), QStringLiteral("closed"), QString()},
            {13, QStringLiteral("T-13"), QStringLiteral("Printer"), QStringLiteral("open"), std::nullopt},
        };
    }
};

TEST(HomeTexts, ShortSizes)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 GB"},
        {212'000'000'000, "212 GB"},
        {494'384'795'648, "494 GB"},
        {499'500'000'000, "500 GB"},
        {999'499'999'999, "999 GB"},
        {999'500'000'000, "1 TB"},
        {1'234'000'000'000, "1.2 TB"},
        {1'500'000'000'000, "1.5 TB"},
        {1'999'000'000'000, "2 TB"},
        {2'000'000'000'000, "2 TB"},
    };
    for (const auto& [bytes, text] : cases) {
        // The byte count is attached to any failure, so the failing row of the table can be found.
        SCOPED_TRACE(bytes);
        EXPECT_EQ(HomeView::shortSize(bytes), QString::fromLatin1(text));
    }
}

// Only the exact lowercase states code and waiting get their own text; every other value, the
// capitalised Code included, falls back to the invitation.
TEST(HomeTexts, SignInRowFollowsTheLockStateExactly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"code", "Your sign-in code is ready"},
        {"waiting", "Waiting for your IT team to send a code"},
        {"intro", "Can't sign in to your work account?"},
        {"declined", "Can't sign in to your work account?"},
        {"error", "Can't sign in to your work account?"},
        {"Code", "Can't sign in to your work account?"},
    };
    for (const auto& [state, text] : cases)
        EXPECT_EQ(HomeView::signInText(QString::fromLatin1(state)), QString::fromLatin1(text)) << state;
}

// Each configuration is checked for the mail link, the phone text and the phone link. Neither link
// may carry a query, even when the configured text contains ? and &.
TEST(HomeTexts, MailAndPhoneLinksFromTheConfiguration)
{
    SupportConfig withContacts;
    withContacts.help_email = QStringLiteral("desk@acme.example");
    withContacts.help_phone = QStringLiteral("+44 20 7946 0018");
    SupportConfig emptyContacts;
    emptyContacts.help_email = QString();
    emptyContacts.help_phone = QString();
    // Text that would add recipients or a body to a link spelled out as a string stays the address.
    SupportConfig smuggling;
    smuggling.help_email = QStringLiteral("desk@acme.example?cc=all@acme.example&body=hi");
    smuggling.help_phone = QStringLiteral("020 7946?x=1");
    // The maker's address is the fallback when the configuration has no email or there is no
    // configuration at all.
    const QString maker = QStringLiteral("mailto:") + MakerSettings::supportEmail();
    struct Case {
        const char* name;
        std::optional<SupportConfig> config;
        QString mail;
        QString phone;
    };
    // An empty help_email is kept as given and yields a bare mailto:, whereas an absent one falls
    // back to the maker's address. Spaces are dropped from the phone number and other characters
    // stay, so +44 20 7946 0018 becomes +442079460018 and 020 7946?x=1 becomes 0207946?x=1.
    const Case cases[] = {
        {"configured", withContacts, QStringLiteral("mailto:desk@acme.example"), QStringLiteral("+442079460018")},
        {"query characters", smuggling, QStringLiteral("mailto:desk@acme.example%3Fcc=all@acme.example&body=hi"),
         QStringLiteral("0207946?x=1")},
        {"present but empty", emptyContacts, QStringLiteral("mailto:"), QString()},
        {"absent", SupportConfig{}, maker, QString()},
        {"no configuration", std::nullopt, maker, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl mail = HomeView::mailLink(c.config);
        // FullyEncoded shows the escaped question mark as %3F, which proves it sits in the path
        // rather than starting a query.
        EXPECT_EQ(mail.toString(QUrl::FullyEncoded), c.mail);
        EXPECT_FALSE(mail.hasQuery());
        EXPECT_EQ(HomeView::phoneNumber(c.config), c.phone);
        // phoneLink receives the cleaned number; even the ? kept in 0207946?x=1 must not become a
        // query.
        EXPECT_FALSE(HomeView::phoneLink(c.phone).hasQuery());
    }
}

// The first name is the first word once leading spaces are skipped. A name that is empty or all
// spaces drops both the comma and the name from the greeting.
TEST(VaultTexts, FirstNameAndGreeting)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Alex Example", "Your Orvy Vault is ready, Alex"},
        {"   Alex   Example", "Your Orvy Vault is ready, Alex"},
        {"Cher", "Your Orvy Vault is ready, Cher"},
        {"", "Your Orvy Vault is ready"},
        {"   ", "Your Orvy Vault is ready"},
    };
    for (const auto& [name, greeting] : cases)
        EXPECT_EQ(VaultNudgeCard::greeting(QString::fromUtf8(name)), QString::fromUtf8(greeting)) << name;
    EXPECT_EQ(VaultNudgeCard::firstName(QStringLiteral("Alex Example")), QStringLiteral("Alex"));
}

// vaultIcon reads the Icon key of a desktop entry. No entry, no key, a file path that does not
// exist and an unknown theme name all give no icon; only an existing image file gives one.
TEST(VaultTexts, IconComesFromTheEntryAndIsNoneWithoutOne)
{
    orvytest::TempDir temp;
    const QString dir = QString::fromStdString(temp.path());
    QImage picture(64, 64, QImage::Format_ARGB32);
    // A solid red picture lets the last check tell that the icon really came from this file.
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir + "/vault.png"));
    // Writes a minimal desktop entry with the given extra lines and returns its full path.
    const auto entry = [&](const QByteArray& name, const QByteArray& icon) {
        QFile file(dir + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\n" + icon);
        return file.fileName();
    };
    EXPECT_FALSE(VaultNudgeCard::vaultIcon(std::nullopt));
    EXPECT_FALSE(VaultNudgeCard::vaultIcon(entry("none.desktop", "")));
    EXPECT_FALSE(VaultNudgeCard::vaultIcon(entry("missing.desktop", "Icon=" + dir.toUtf8() + "/absent.png\n")));
    EXPECT_FALSE(VaultNudgeCard::vaultIcon(entry("unknown.desktop", "Icon=no-such-theme-icon-anywhere\n")));
    const auto icon = VaultNudgeCard::vaultIcon(entry("file.desktop", "Icon=" + dir.toUtf8() + "/vault.png\n"));
    ASSERT_TRUE(icon);
    // The icon scaled to 22 by 22 must be red at its centre.
    EXPECT_EQ(icon->pixmap(22, 22).toImage().pixelColor(11, 11), QColor(Qt::red));
}

// Storage turns amber only above 80 % used: 80 GB of 100 gives no warning, while 81 does. A
// restart is asked for at 10 days of uptime but not at 9.99.
TEST_F(Pages, HomeTilesFollowTheMachine)
{
    struct Case {
        const char* name;
        std::optional<VolumeCapacity> volume;
        double uptimeDays;
        QString storageValue, storageSub;
        bool storageWarn;
        bool restart;
    };
    const Case cases[] = {
        {"plenty of room", VolumeCapacity{212'000'000'000, 494'384'795'648}, 3, "212 GB free", "of 494 GB", false, false},
        {"81 % used", VolumeCapacity{19'000'000'000, 100'000'000'000}, 10, "19 GB free", "of 100 GB", true, true},
        {"exactly 80 % used", VolumeCapacity{20'000'000'000, 100'000'000'000}, 9.99, "20 GB free", "of 100 GB", false, false},
        {"unknown", std::nullopt, 0, "-", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness.system.volume = c.volume;
        // Uptime is in seconds, so days are multiplied by 86,400; the 9.99-day case sits just
        // under the restart point.
        harness.system.uptime = c.uptimeDays * 86400;
        show(Screen::home);
        EXPECT_EQ(HomeView::storageValue(model), c.storageValue);
        EXPECT_EQ(HomeView::storageSub(model), c.storageSub);
        Tile* storage = home().storageTile();
        EXPECT_EQ(storage->valueLabel()->text(), c.storageValue);
        // The detail line hides when storageSub is empty, as it is for an unknown volume.
        EXPECT_EQ(storage->detailLabel()->isVisible(), !c.storageSub.isEmpty());
        EXPECT_EQ(storage->valueLabel()->color(), c.storageWarn ? Orvy::ctaAmberText : Orvy::cardText);
        ASSERT_TRUE(storage->barTrack()->isVisible());
        // The fill is the track width times the used fraction, but never narrower than 4 pixels.
        // For 81 % used it is 0.81 of the track, and a fraction near zero still draws a 4-pixel
        // stub.
        EXPECT_EQ(storage->barFillRect().width(), std::max(storage->barTrack()->width() * model.storageUsedFraction(), 4.0));
        Tile* uptime = home().uptimeTile();
        EXPECT_EQ(uptime->detailLabel()->text(), c.restart ? QStringLiteral("Restart now ›") : QStringLiteral("No restart needed"));
        EXPECT_EQ(uptime->detailLabel()->color(), c.restart ? Orvy::ctaAmberText : Orvy::tileLabel);
        EXPECT_EQ(uptime->valueLabel()->color(), c.restart ? Orvy::ctaAmberText : Orvy::cardText);
    }
    // The machine tile shows the host name as its value and the system name as its detail; a
    // refresh alone picks both up from harness.system.
    harness.system.name = QStringLiteral("Fedora Linux 40");
    harness.system.hostName = QStringLiteral("Reception PC");
    refresh();
    EXPECT_EQ(home().machineTile()->valueLabel()->text(), QStringLiteral("Reception PC"));
    EXPECT_EQ(home().machineTile()->detailLabel()->text(), QStringLiteral("Fedora Linux 40"));
}

TEST_F(Pages, CheckInTileTexts)
{
    // Builds a device whose last check-in lies secondsAgo before the model's clock; without
    // secondsAgo the check-in time stays unset.
    const auto device = [&](std::optional<double> secondsAgo, std::optional<bool> ok, std::optional<QString> state) {
        DeviceInfo info;
        if (secondsAgo)
            info.last_checkin_epoch = double(model.now.get().toMSecsSinceEpoch()) / 1000.0 - *secondsAgo;
        info.protect_ok = ok;
        info.protect_state = state;
        return info;
    };
    struct Case {
        const char* name;
        std::optional<DeviceInfo> device;
        QString value, detail;
    };
    // Under a minute reads as now, 300 s as 5 min and 7200 s as 2 h. With protect_ok true the
    // detail ignores the state text; with it false the state follows Protect:, even when empty. A
    // device with no check-in, or no device at all, reads as not yet reported.
    const Case cases[] = {
        {"30 s ago, all running", device(30, true, QStringLiteral("paused")), "Checked in now", "All services running"},
        {"5 min ago, paused", device(300, false, QStringLiteral("paused")), "Checked in 5 min ago", "Protect: paused"},
        {"empty state", device(7200, false, QString()), "Checked in 2 h ago", "Protect: "},
        {"no state", device(std::nullopt, std::nullopt, std::nullopt), "Not yet reported", "Waiting for Orvy"},
        {"no device yet", std::nullopt, "Not yet reported", "Waiting for Orvy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.device = c.device;
        show(Screen::home);
        EXPECT_EQ(HomeView::checkinValue(model), c.value);
        EXPECT_EQ(HomeView::orvySub(model), c.detail);
        EXPECT_EQ(home().checkinTile()->valueLabel()->text(), c.value);
        EXPECT_EQ(home().checkinTile()->detailLabel()->text(), c.detail);
    }
    // The clock moves the text on by itself.
    model.device = device(30, true, std::nullopt);
    show(Screen::home);
    // The same check-in is now 330 s old, which shows as 5 min once the page is redrawn.
    model.now = model.now.get().addSecs(300);
    refresh();
    EXPECT_EQ(home().checkinTile()->valueLabel()->text(), QStringLiteral("Checked in 5 min ago"));
}

// At 9 days the uptime tile's click changes nothing: the screen stays home and the earlier restart
// error survives. At 12 days the click opens the restart screen and clears restartError.
TEST_F(Pages, UpForTileLeadsToRestartOnlyWhenRecommendedAndClearsTheOldFailure)
{
    model.restartError = QStringLiteral("The restart was refused");
    harness.system.uptime = 9 * 86400;
    show(Screen::home);
    click(home().uptimeButton());
    EXPECT_EQ(model.screen.get(), Screen::home);
    EXPECT_TRUE(model.restartError.get().has_value());

    harness.system.uptime = 12 * 86400;
    refresh();
    click(home().uptimeButton());
    EXPECT_EQ(model.screen.get(), Screen::restart);
    EXPECT_FALSE(model.restartError.get().has_value());
}

TEST_F(Pages, HomeActions)
{
    SupportConfig contacts = config();
    contacts.help_email = QStringLiteral("desk@acme.example");
    contacts.help_phone = QStringLiteral("020 7946 0018");
    model.config = contacts;
    show(Screen::home);
    // With a phone number configured, the third action is Call.
    EXPECT_EQ(home().thirdAction()->title(), QStringLiteral("Call"));
    click(home().emailAction());
    click(home().thirdAction());
    ASSERT_EQ(links.opened.size(), 2u);
    EXPECT_EQ(links.opened[0], QUrl(QStringLiteral("mailto:desk@acme.example")));
    // The tel link carries the number with its spaces removed.
    EXPECT_EQ(links.opened[1], QUrl(QStringLiteral("tel:02079460018")));
    // Neither link action starts a refresh.
    EXPECT_EQ(model.startedOperations().refresh, 0);

    // Without a number the third action refreshes, as its own task after the click.
    contacts.help_phone = QString();
    model.config = contacts;
    refresh();
    EXPECT_EQ(home().thirdAction()->title(), QStringLiteral("Refresh"));
    // Two clicks queue two refreshes. None has started before processEvents and both have
    // afterwards, so the clicks are not merged.
    click(home().thirdAction());
    click(home().thirdAction());
    EXPECT_EQ(model.startedOperations().refresh, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.startedOperations().refresh, 2);
    // The refresh path opens no link.
    EXPECT_EQ(links.opened.size(), 2u);

    // Every click here leaves the home page, so each navigation check shows home again first.
    click(home().signInRow());
    EXPECT_EQ(model.screen.get(), Screen::lockout);
    show(Screen::home);
    click(home().ticketAction());
    EXPECT_EQ(model.screen.get(), Screen::ticket);
    show(Screen::home);
    click(home().helpCard());
    EXPECT_EQ(model.screen.get(), Screen::pick);
    // By the end of these clicks, the ticket list has been fetched exactly once.
    EXPECT_EQ(backendCalls("GET", "/agent/support-tickets/"), 1u);
}

TEST_F(Pages, VaultCardShowsWhileAskedForAndBothButtonsPutItOff)
{
    // The entry path names no real file, so nothing can be read from it and the card's icon view
    // stays hidden below.
    harness.applications.installed.insert(QStringLiteral("industries.quorrel.devurezad.desktop"),
                                          QStringLiteral("/nowhere/vault.desktop"));
    // An empty full name gives the greeting without a name.
    harness.system.fullName = QString();
    show(Screen::home);
    EXPECT_FALSE(home().vaultCard()->isVisible());

    // The card appears only once the server asks for it and refreshVaultNudge runs; until then it
    // stays hidden even with the application installed.
    model.vaultNudgeServer = true;
    model.refreshVaultNudge();
    refresh();
    VaultNudgeCard* card = home().vaultCard();
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->greetingLabel()->text(), QStringLiteral("Your Orvy Vault is ready"));
    EXPECT_FALSE(card->iconView()->isVisibleTo(card)); // an entry without an icon
    click(card->snoozeButton());
    refresh();
    EXPECT_FALSE(model.vaultNudgeVisible.get());
    EXPECT_FALSE(card->isVisible());
    // Snoozing opens nothing.
    EXPECT_TRUE(harness.applications.opened.isEmpty());

    // Next morning it is back; "Open Orvy Vault" opens the application and puts the card off too.
    harness.scheduler.advance(std::chrono::hours(30));
    model.refreshVaultNudge();
    refresh();
    ASSERT_TRUE(card->isVisible());
    click(card->openButton());
    refresh();
    EXPECT_EQ(harness.applications.opened, QStringList{QStringLiteral("/nowhere/vault.desktop")});
    EXPECT_FALSE(card->isVisible());
}

// Known codes map to fixed wording, and matching is exact, so Waiting with a capital W is not
// Waiting on you. Any other status has each word capitalised with its spacing kept, as in On
// Hold, and an empty status stays empty.
TEST(PickTexts, StatusesAndSubtitles)
{
    const std::pair<const char*, const char*> statuses[] = {
        {"waiting", "Waiting on you"}, {"waiting_site", "Waiting on site"}, {"waiting_3p", "Waiting on a supplier"},
        {"hold", "On hold"},           {"new", "New"},                      {"open", "Open"},
        {"pending", "Pending"},        {"closed", "Closed"},                {"IN PROGRESS", "In Progress"},
        {"Waiting", "Waiting"},        {"on  HOLD", "On  Hold"},            {"", ""},
    };
    for (const auto& [status, shown] : statuses)
        EXPECT_EQ(PickView::pretty(QString::fromLatin1(status)), QString::fromLatin1(shown)) << status;

    // The subtitle joins the ticket number, the pretty status and the assignee with a middle dot;
    // the assignee is left out both when empty and when absent.
    Ticket ticket{1, QStringLiteral("T-1"), QStringLiteral("Printer"), QStringLiteral("waiting_site"), QStringLiteral("Sam")};
    EXPECT_EQ(PickView::subtitle(ticket), QStringLiteral("T-1 · Waiting on site · Sam"));
    ticket.assignee = QString();
    EXPECT_EQ(PickView::subtitle(ticket), QStringLiteral("T-1 · Waiting on site"));
    ticket.assignee.reset();
    EXPECT_EQ(PickView::subtitle(ticket), QStringLiteral("T-1 · Waiting on site"));
}

TEST_F(Pages, PickRowsFollowTheListAndTheSelection)
{
    // The first visit: the list is loading.
    model.beginRequest();
    refresh();
    // With no list yet, the loading row shows and Something new is selected by default.
    EXPECT_TRUE(pick().loadingRow()->isVisible());
    EXPECT_TRUE(pick().ticketRows().empty());
    EXPECT_TRUE(pick().somethingNewRow()->selected());

    model.tickets = tickets();
    model.selectedTicketId = 11;
    model.ticketsLoading = false;
    refresh();
    EXPECT_FALSE(pick().loadingRow()->isVisible());
    ASSERT_EQ(pick().ticketRows().size(), 3u);
    // Selection flags of every ticket row in order, with Something new as the last entry.
    const auto selection = [&] {
        std::vector<bool> selected;
        for (TicketRow* row : pick().ticketRows())
            selected.push_back(row->selected());
        selected.push_back(pick().somethingNewRow()->selected());
        return selected;
    };
    EXPECT_EQ(selection(), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(pick().ticketRows()[1]->title(), QStringLiteral("VPN drops"));

    // A click sets the model's selection at once; the rows only change on the next refresh.
    click(pick().ticketRows()[2]);
    EXPECT_EQ(model.selectedTicketId.get(), 13);
    refresh();
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, true, false}));
    // Choosing Something new clears the selected id instead of storing a marker.
    click(pick().somethingNewRow());
    EXPECT_FALSE(model.selectedTicketId.get().has_value());
    refresh();
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false, true}));

    // A second visit: the old list stays while the fetch runs, with no loading row.
    model.beginRequest();
    refresh();
    EXPECT_FALSE(pick().loadingRow()->isVisible());
    EXPECT_EQ(pick().ticketRows().size(), 3u);
    // The selection made before the second beginRequest survives it.
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false, true}));

    // A selected ticket that left the list selects no row at all.
    model.selectedTicketId = 99;
    refresh();
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false, false}));

    // No tickets and no fetch: only "Something new", selected.
    model.tickets = std::vector<Ticket>{};
    model.ticketsLoading = false;
    model.selectedTicketId = std::nullopt;
    refresh();
    EXPECT_TRUE(pick().ticketRows().empty());
    EXPECT_FALSE(pick().loadingRow()->isVisible());
    EXPECT_TRUE(pick().somethingNewRow()->selected());
}

TEST_F(Pages, PickNoteAndButtons)
{
    show(Screen::pick);
    // The window has to be active for the key clicks to reach the focused field.
    root.activateWindow();
    QApplication::setActiveWindow(&root);
    pick().noteField()->setFocus();
    QTest::keyClicks(pick().noteField(), QStringLiteral("since Monday"));
    // Typing writes through to model.note as it goes.
    EXPECT_EQ(model.note.get(), QStringLiteral("since Monday"));
    model.ticketsLoading = true; // Continue never waits for the list
    click(pick().continueButton());
    EXPECT_EQ(model.screen.get(), Screen::consent);
    show(Screen::pick);
    click(pick().backButton());
    EXPECT_EQ(model.screen.get(), Screen::home);
}

TEST_F(Pages, ConsentCardTexts)
{
    model.tickets = tickets();
    struct Case {
        const char* name;
        std::optional<std::int64_t> selected;
        QString note;
        QString title, detail;
    };
    // A selected ticket shows its number and subject and ignores the note. With no selection, or
    // an id that is not in the list, a new ticket is announced with the note, or with No note
    // given when there is none.
    const Case cases[] = {
        {"ticket, note not shown", 11, "typed anyway", "Continuing ticket T-11", "Outlook asks for my password"},
        {"new with a note", std::nullopt, "It flickers", "A new ticket will be opened", "It flickers"},
        {"new without a note", std::nullopt, "", "A new ticket will be opened", "No note given"},
        {"ticket that left the list", 99, "", "A new ticket will be opened", "No note given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.selectedTicketId = c.selected;
        model.note = c.note;
        show(Screen::consent);
        EXPECT_EQ(ConsentView::ticketTitle(model), c.title);
        EXPECT_EQ(ConsentView::ticketDetail(model), c.detail);
        EXPECT_EQ(consent().ticketTitleLabel()->text(), c.title);
        EXPECT_EQ(consent().ticketDetailLabel()->text(), c.detail);
    }
    // A long subject stays on one line.
    std::vector<Ticket> longOne = tickets();
    // Four repeats make the subject far wider than the card, so the label has to elide it.
    longOne[0].subject = QString(QStringLiteral("Outlook asks for my password again ")).repeated(4);
    model.tickets = longOne;
    model.selectedTicketId = 11;
    refresh();
    EXPECT_EQ(consent().ticketDetailLabel()->mode(), TextLabel::Mode::SingleLine);
    EXPECT_TRUE(consent().ticketDetailLabel()->isElided());
}

TEST_F(Pages, ConsentButtonsAndBusyState)
{
    model.tickets = tickets();
    model.selectedTicketId = 12;
    show(Screen::consent);
    EXPECT_FALSE(consent().errorLine()->isVisible());
    click(consent().changeButton());
    EXPECT_EQ(model.screen.get(), Screen::pick);
    EXPECT_EQ(model.selectedTicketId.get(), 12); // the choice survives going back

    show(Screen::consent);
    // Before any request, the button offers one hour.
    EXPECT_EQ(consent().allowButton()->title(), QStringLiteral("Allow for 1 hour"));
    click(consent().allowButton());
    EXPECT_EQ(backendCalls("POST", "/agent/support-request/"), 0u); // its own task, after the click
    QCoreApplication::processEvents();
    EXPECT_EQ(backendCalls("POST", "/agent/support-request/"), 1u);
    // The request leaves the model busy.
    ASSERT_TRUE(model.busy.get());

    // Busy: the request button ignores clicks; "Change" and "Not now" still work.
    model.errorText = QStringLiteral("Couldn't reach your IT team.");
    refresh();
    // The busy title and the error line show at the same time.
    EXPECT_EQ(consent().allowButton()->title(), QStringLiteral("Requesting…"));
    EXPECT_FALSE(consent().allowButton()->isEnabled());
    EXPECT_TRUE(consent().errorLine()->isVisible());
    EXPECT_EQ(consent().errorLine()->text(), QStringLiteral("Couldn't reach your IT team."));
    // Even after the queued events run, a click on the disabled button sends nothing more.
    click(consent().allowButton());
    QCoreApplication::processEvents();
    EXPECT_EQ(backendCalls("POST", "/agent/support-request/"), 1u);
    click(consent().changeButton());
    EXPECT_EQ(model.screen.get(), Screen::pick);
    show(Screen::consent);
    click(consent().notNowButton());
    EXPECT_EQ(model.screen.get(), Screen::home);
}

} // namespace
