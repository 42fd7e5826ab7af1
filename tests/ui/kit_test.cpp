// The kit's inputs, bindings, cards, badges and small pieces.

#include "UiTest.h"

#include "fakes/ModelHarness.h"
#include "ui/design/Badges.h"
#include "ui/design/Binding.h"
#include "ui/design/Buttons.h"
#include "ui/design/Card.h"
#include "ui/design/Controls.h"
#include "ui/design/Inputs.h"
#include "ui/design/Layout.h"
#include "ui/design/Spinner.h"
#include "ui/design/TextLabel.h"

#include <QClipboard>
#include <QTest>

namespace {

using namespace orvyui;

// A fixture with a fake-backed model and a window whose column holds the widgets a test binds.
// Widgets added to the column end up owned by the window.
struct Bindings : ::testing::Test {
    ModelHarness harness;
    SupportModel& model = harness.model;
    QWidget window;
    QVBoxLayout* column = Layout::column(8);

    Bindings()
    {
        // The column must belong to the window before tests add widgets, so that they are
        // reparented and shown with it.
        window.setLayout(column);
    }

    // Lays the window out 300 wide and makes it the active window, so that setFocus and QTest key
    // clicks reach its widgets.
    void showWindow()
    {
        layOut(window, 300);
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }

    // How many times a field is assigned while `action` runs.
    template <typename T> int assignments(Observable<T>& field, const std::function<void()>& action)
    {
        // The Subscription is destroyed when the function returns, so counting stops before count
        // goes out of scope, and later assignments are not counted.
        int count = 0;
        Subscription counting = field.subscribe([&](const T&) { ++count; });
        action();
        return count;
    }
};

TEST_F(Bindings, TypingWritesEveryChangeAndRepublishingKeepsCursorSelectionAndUndo)
{
    auto* name = new TextField;
    auto* email = new TextField;
    column->addWidget(name);
    column->addWidget(email);
    Bind::text(name, model.tName);
    Bind::text(email, model.tEmail);
    showWindow();
    name->setFocus();

    // keyClicks types the twelve characters one at a time, and each keystroke writes the field
    // once, so the total is 12.
    EXPECT_EQ(assignments(model.tName, [&] { QTest::keyClicks(name, QStringLiteral("Alex Exmaple")); }), 12);
    EXPECT_EQ(model.tName.get(), QStringLiteral("Alex Exmaple"));
    // Starting at index 5, three characters are selected ("Exm"), which leaves the cursor at 8.
    name->setSelection(5, 3); // "Exm", cursor after it
    const int cursor = name->cursorPosition();

    // The status poll and the clock republish: the same name, and another field changing.
    model.tName = QStringLiteral("Alex Exmaple");
    // Between the two identical assignments of the name, the email changes. The name field must
    // keep its text, selection and cursor through both.
    model.tEmail = QStringLiteral("alex@example.org");
    model.tName = QStringLiteral("Alex Exmaple");

    EXPECT_EQ(email->text(), QStringLiteral("alex@example.org"));
    EXPECT_EQ(name->text(), QStringLiteral("Alex Exmaple"));
    EXPECT_EQ(name->selectionStart(), 5);
    EXPECT_EQ(name->selectedText(), QStringLiteral("Exm"));
    EXPECT_EQ(name->cursorPosition(), cursor);
    // The typing is still in the undo history, and undoing it writes the model like any edit.
    ASSERT_TRUE(name->isUndoAvailable());
    // Undoing the typing empties the field, and the binding writes the empty string back to the
    // model.
    name->undo();
    EXPECT_EQ(name->text(), QString());
    EXPECT_EQ(model.tName.get(), QString());

    // A different value from the model shows up as an edit the user can undo.
    model.tName = QStringLiteral("Alex Example");
    EXPECT_EQ(name->text(), QStringLiteral("Alex Example"));
    // The cursor at 4 lies past the end of "Sam", which is three characters long, so it is
    // expected to end at 3.
    name->setCursorPosition(4);
    model.tName = QStringLiteral("Sam");
    EXPECT_EQ(name->text(), QStringLiteral("Sam"));
    EXPECT_EQ(name->cursorPosition(), 3);
    // The model's value went in as an undoable edit, so one undo restores "Alex Example" and
    // writes it back to the model.
    name->undo();
    EXPECT_EQ(name->text(), QStringLiteral("Alex Example"));
    EXPECT_EQ(model.tName.get(), QStringLiteral("Alex Example"));
}

TEST_F(Bindings, EditorKeepsItsCursorAndTakesOtherValues)
{
    auto* body = new TextEditor(OrvyFonts::system(12.5), 64);
    column->addWidget(body);
    Bind::text(body->editor(), model.tBody);
    // Set before the window is shown, the model's value reaches the editor at once.
    model.tBody = QStringLiteral("It started this morning");
    EXPECT_EQ(body->editor()->toPlainText(), QStringLiteral("It started this morning"));
    showWindow();
    body->editor()->setFocus();
    QTextCursor cursor = body->editor()->textCursor();
    cursor.setPosition(3);
    // Positions 3 to 10 select "started", so the typed X replaces it, giving "It X this morning".
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    body->editor()->setTextCursor(cursor);
    QTest::keyClicks(body->editor(), QStringLiteral("X"));
    EXPECT_EQ(model.tBody.get(), QStringLiteral("It X this morning"));
    // Re-assigning the same value still notifies subscribers once, but the editor must keep its
    // cursor at 4, just after the X, and its undo history.
    EXPECT_EQ(assignments(model.tBody, [&] { model.tBody = model.tBody.get(); }), 1);
    EXPECT_EQ(body->editor()->textCursor().position(), 4);
    EXPECT_TRUE(body->editor()->document()->isUndoAvailable());

    // An empty model value clears the editor.
    model.tBody = QString();
    EXPECT_TRUE(body->editor()->toPlainText().isEmpty());
}

TEST_F(Bindings, PickersAndCheckboxesWriteTheUsersChoiceOnly)
{
    auto* severity = new Picker;
    // Each severity row carries its level as item data. Setting tSeverity to 2 selects index 1,
    // whose data is 2.
    for (std::int64_t level : {1, 2, 3, 4})
        severity->addItem(QStringLiteral("Level %1").arg(level), QVariant::fromValue(level));
    auto* area = new Picker;
    // These rows have text only, so the category is matched by text: "Printing" is index 2.
    area->addItems({QStringLiteral("Mac & Hardware"), QStringLiteral("Email"), QStringLiteral("Printing")});
    auto* shot = new CheckBox(QStringLiteral("Include a screenshot of my screen"), OrvyFonts::system(12.5));
    column->addWidget(severity);
    column->addWidget(area);
    column->addWidget(shot);
    Bind::choice(severity, model.tSeverity);
    FieldBinding* areaBinding = Bind::choice(area, model.tCategory);
    Bind::flag(shot, model.tIncludeShot);
    showWindow();

    // Nothing in this test has set the model yet, so these first values come from the harness
    // model as it starts.
    EXPECT_EQ(severity->currentText(), QStringLiteral("Level 4"));
    EXPECT_EQ(area->currentText(), QStringLiteral("Mac & Hardware"));
    EXPECT_TRUE(shot->isChecked());

    model.tSeverity = 2;
    model.tCategory = QStringLiteral("Printing");
    model.tIncludeShot = false;
    EXPECT_EQ(severity->currentIndex(), 1);
    EXPECT_EQ(area->currentIndex(), 2);
    EXPECT_FALSE(shot->isChecked());

    // The user's choices.
    emit severity->activated(3);
    // activated is the signal a user's pick emits. Emitting it for index 3 writes that row's
    // level, 4, to the model.
    EXPECT_EQ(model.tSeverity.get(), 4);
    // The model turned the box off just above, so a click at its centre turns it on, and the
    // binding writes true.
    QTest::mouseClick(shot, Qt::LeftButton, {}, shot->rect().center());
    EXPECT_TRUE(model.tIncludeShot.get());

    // The page replacing the rows writes nothing; showing the model again selects its value.
    const int written = assignments(model.tCategory, [&] {
        area->clear();
        area->addItems({QStringLiteral("Network"), QStringLiteral("Printing")});
        areaBinding->showModel();
    });
    EXPECT_EQ(written, 0);
    EXPECT_EQ(area->currentText(), QStringLiteral("Printing"));
    // A value with no matching row leaves nothing selected, so the index is -1.
    model.tCategory = QStringLiteral("Not a row");
    EXPECT_EQ(area->currentIndex(), -1);
}

TEST(Inputs, OutlineTurnsIntoATealRingWithKeyboardFocus)
{
    QWidget window;
    auto* column = Layout::column(8, Layout::padding(8));
    window.setLayout(column);
    auto* field = new TextField(QStringLiteral("Name"));
    auto* editor = new TextEditor(OrvyFonts::system(12.5), 64);
    auto* picker = new Picker;
    picker->addItems({QStringLiteral("Mac & Hardware")});
    column->addWidget(field);
    column->addWidget(editor);
    column->addWidget(picker);
    layOut(window, 300);
    window.activateWindow();
    QApplication::setActiveWindow(&window);

    // For each input, the test renders it unfocused, then focused from the keyboard, and compares
    // edge pixels against the line and teal colours.
    for (QWidget* input : std::initializer_list<QWidget*>{field, editor, picker}) {
        SCOPED_TRACE(input->metaObject()->className());
        // Some inputs pass focus to an inner widget, so the focus proxy is what gets focused and
        // checked.
        QWidget* focusTarget = input->focusProxy() ? input->focusProxy() : input;
        // The first image must show the input without focus, so focus is cleared from the target
        // and from field before rendering.
        field->clearFocus();
        focusTarget->clearFocus();
        const QPointF leftEdge(0.5, input->height() / 2.0);
        QImage image = render(*input);
        // Unfocused, the middle of the top edge (y 0.5) and the middle of the left edge show the
        // outline colour, within a tolerance of 20.
        EXPECT_TRUE(sameColor(pixelAt(image, input->width() / 2.0, 0.5), Orvy::line, 20));
        EXPECT_TRUE(sameColor(pixelAt(image, leftEdge.x(), leftEdge.y()), Orvy::line, 20));
        // The point (0.2, 0.2) lies outside the rounded corner, so it stays fully transparent.
        EXPECT_EQ(pixelAt(image, 0.2, 0.2).alpha(), 0); // rounded corner
        focusTarget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(focusTarget->hasFocus());
        image = render(*input);
        // Focused, the top edge is sampled at y 1 and the left edge half a pixel further in, where
        // teal must show.
        EXPECT_TRUE(sameColor(pixelAt(image, input->width() / 2.0, 1), Orvy::teal, 20));
        EXPECT_TRUE(sameColor(pixelAt(image, leftEdge.x() + 0.5, leftEdge.y()), Orvy::teal, 20));
    }
}

TEST(Inputs, SelectableTextShrinksToItsLimitThenIsCutAndCanBeCopied)
{
    QWidget window;
    auto* column = Layout::column(0);
    window.setLayout(column);
    auto* code = new SelectableText(OrvyFonts::mono(22, QFont::Bold));
    // The code may shrink to 60 % of its base size; past that it is cut.
    code->setMinimumScale(0.6);
    column->addWidget(code);
    layOut(window, 160);
    // The base size and height come from a layout 160 wide with no text yet. Every case is
    // measured against them.
    const qreal fullSize = code->baseFont().pointSizeF();
    const int height = code->height();

    struct Case {
        QString text;
        bool shrunk;
        bool cut;
    };
    // Six digits fit at full size. The 14-character code fits only when shrunk. The 29-character
    // code is still too wide at 60 %, so it is cut.
    for (const Case& c : {Case{QStringLiteral("482913"), false, false}, Case{QStringLiteral("4829-1377-0051"), true, false},
                          Case{QStringLiteral("4829-1377-0051-6620-9914-2207"), true, true}}) {
        SCOPED_TRACE(c.text.toStdString());
        code->setText(c.text);
        layOut(window, 160);
        EXPECT_EQ(code->font().pointSizeF() < fullSize, c.shrunk);
        // The 0.01 allows for rounding of the shrunken point size.
        EXPECT_GE(code->font().pointSizeF(), fullSize * 0.6 - 0.01);
        EXPECT_EQ(code->isCut(), c.cut);
        EXPECT_EQ(code->height(), height); // a shrunk code does not move what is below it
        EXPECT_EQ(code->cursorPosition(), 0); // a cut code shows its beginning
    }

    EXPECT_TRUE(code->isReadOnly());
    // Being read-only, the field ignores typing, so the last case's text is unchanged.
    QTest::keyClicks(code, QStringLiteral("x"));
    EXPECT_EQ(code->text(), QStringLiteral("4829-1377-0051-6620-9914-2207"));
    code->selectAll();
    // copy() puts the selection on the system clipboard. It must hold the whole text, even though
    // the text is cut on screen.
    code->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), code->text());
}

TEST(Inputs, CheckboxTakesClicksOnItsLabelAndPaintsTealWhenOn)
{
    CheckBox box(QStringLiteral("Include a screenshot of my screen"), OrvyFonts::system(12.5));
    layOut(box);
    // The click lands 4 px from the right edge, on the label rather than the box, and still checks
    // it.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 4, box.height() / 2));
    EXPECT_TRUE(box.isChecked());
    const QImage image = render(box);
    // Sampled 1.5 px inside the box's left edge at its vertical middle, where the checked box
    // shows teal.
    EXPECT_TRUE(sameColor(pixelAt(image, box.boxRect().left() + 1.5, box.boxRect().center().y()), Orvy::teal, 12));
}

TEST(Cards, TileAndCreamLooks)
{
    struct Case {
        Card::Look look;
        qreal outlineOpacity;
        QColor fill;
        QColor edge;
    };
    const Case cases[] = {
        {Card::Look::tile, 1.0, Orvy::tile, Orvy::tile},
        {Card::Look::cream, 1.0, Orvy::cream, Orvy::amber},
        {Card::Look::cream, 0.6, Orvy::cream, QColor(239, 194, 130)}, // amber at 60 % over white
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.look));
        auto* content = Layout::row(10);
        content->addWidget(new TextLabel(QStringLiteral("Continuing ticket T-1042"), OrvyFonts::system(12.5, QFont::Bold)));
        // The padding gives 10 top and bottom and 13 on the sides. QMargins lists these as left,
        // top, right, bottom, hence (13, 10, 13, 10).
        Card card(c.look, content, Layout::padding(10, 13, 10, 13));
        card.setOutlineOpacity(c.outlineOpacity);
        layOut(card, 300);
        EXPECT_EQ(card.layout()->contentsMargins(), QMargins(13, 10, 13, 10));
        // Rendered over white, so a translucent outline is compared with its blend on white.
        const QImage image = render(card, Qt::white);
        // Three pixels above the bottom at x 150 is inside the fill. At y 0.25 on the top row is
        // the edge, and (0.25, 0.25) is outside the corner.
        EXPECT_TRUE(sameColor(pixelAt(image, 150, card.height() - 3), c.fill));
        EXPECT_TRUE(sameColor(pixelAt(image, 150, 0.25), c.edge, 12));
        EXPECT_TRUE(sameColor(pixelAt(image, 0.25, 0.25), Qt::white)); // rounded corner
    }
}

TEST(Cards, ChecksCardKeepsItsRowsWhenTheLinesChange)
{
    ChecksCard card({QStringLiteral("Encrypted end-to-end"), QStringLiteral("Logged against your support ticket")});
    layOut(card, 300);
    // The checks card uses fixed margins of 14 by 11 and a row spacing of 7.
    EXPECT_EQ(card.layout()->contentsMargins(), QMargins(14, 11, 14, 11));
    EXPECT_EQ(card.layout()->spacing(), 7);
    // The two existing Check rows are recorded, so the test can confirm that setLines reuses them
    // when it grows to three.
    const QList<Check*> before = card.findChildren<Check*>();
    card.setLines({QStringLiteral("Screenshot attached"), QStringLiteral("Device details attached"),
                   QStringLiteral("Your IT team is asked straight away")});
    const QList<Check*> after = card.findChildren<Check*>();
    ASSERT_EQ(after.size(), 3);
    EXPECT_TRUE(after.contains(before[0]) && after.contains(before[1]));
    // Shrinking to one line removes the extra rows at once, leaving a single Check child.
    card.setLines({QStringLiteral("Device details attached")});
    EXPECT_EQ(card.lines(), QStringList{QStringLiteral("Device details attached")});
    EXPECT_EQ(card.findChildren<Check*>().size(), 1);
}

TEST(Badges, AvatarShowsThePictureInsideAMintRingElseTheSymbolDisc)
{
    AvatarBadge badge;
    layOut(badge);
    // Without a picture the badge is 46 × 46 and draws the symbol disc.
    EXPECT_EQ(badge.size(), QSize(46, 46));
    EXPECT_FALSE(badge.showsImage());
    QImage image = render(badge, Qt::white);
    // The disc: mint at 18 % over white, away from the symbol.
    EXPECT_TRUE(sameColor(pixelAt(image, 23, 3), QColor(229, 245, 244), 6));
    EXPECT_TRUE(sameColor(pixelAt(image, 1, 1), Qt::white)); // outside the circle

    // The picture is 90 × 60, not square. At the centre (23, 23) its red shows, while (23, 1),
    // near the top of the circle, falls on the mint ring.
    QImage picture(90, 60, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    badge.setImage(picture);
    EXPECT_TRUE(badge.showsImage());
    image = render(badge, Qt::white);
    EXPECT_TRUE(sameColor(pixelAt(image, 23, 23), QColor(200, 30, 30)));
    EXPECT_TRUE(sameColor(pixelAt(image, 23, 1), Orvy::mint, 16));
    EXPECT_TRUE(sameColor(pixelAt(image, 1, 1), Qt::white));
    badge.setImage(QImage()); // an empty picture counts as none
    EXPECT_FALSE(badge.showsImage());
}

TEST(SmallPieces, ErrorLineShowsOnlyWithAMessage)
{
    ErrorLine line;
    line.setMessage(QStringLiteral("The Helpdesk could not be reached"));
    EXPECT_FALSE(line.isHidden());
    EXPECT_EQ(line.color(), Orvy::shade::errorRed);
    EXPECT_TRUE(line.hasHeightForWidth());
    // Passing std::nullopt hides the line, while any message shows it.
    line.setMessage(std::nullopt);
    EXPECT_TRUE(line.isHidden());
}

TEST(SmallPieces, SpinnerTurnsOnlyWhileShown)
{
    Spinner spinner;
    EXPECT_FALSE(spinner.isSpinning());
    layOut(spinner);
    // The spinner turns only after layOut shows it. waitUntil then gives the event loop time until
    // the step changes, and hiding stops it.
    EXPECT_TRUE(spinner.isSpinning());
    const int step = spinner.step();
    EXPECT_TRUE(waitUntil([&] { return spinner.step() != step; }));
    spinner.hide();
    EXPECT_FALSE(spinner.isSpinning());
}

TEST(SmallPieces, TextLinkRunsOnAClickAnywhereInItsBoxUnlessDisabled)
{
    int runs = 0;
    TextLinkButton link(QStringLiteral("Change"), OrvyFonts::system(12, QFont::DemiBold), Orvy::amberDark, [&] { ++runs; });
    layOut(link);
    const int plainWidth = link.width();
    // The point (0, 0), the top-left corner of the box, still counts as a click.
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_EQ(runs, 1);
    link.setEnabled(false);
    // While disabled, a click at the centre does not run the action, so runs stays at 1.
    QTest::mouseClick(&link, Qt::LeftButton, {}, link.rect().center());
    EXPECT_EQ(runs, 1);
    // Adding a symbol at size 13 widens the size hint by more than 5 px.
    link.setSymbol(QStringLiteral("doc.on.doc"), 13);
    EXPECT_GT(link.sizeHint().width(), plainWidth + 5);
}

TEST(SmallPieces, FaceButtonTakesClicksOnItsFaceButLeavesNestedButtonsTheirOwn)
{
    int faceRuns = 0;
    int innerRuns = 0;
    auto* face = Layout::row(8);
    auto* label = new TextLabel(QStringLiteral("Chat"), OrvyFonts::system(13));
    auto* inner = new SecondaryButton(QStringLiteral("Close"), [&] { ++innerRuns; });
    face->addWidget(label);
    face->addWidget(inner);
    FaceButton button(face, Layout::padding(10), 12, {}, [&] { ++faceRuns; });
    layOut(button, 300);
    // Clicks through the window, which hands each to the widget under the pointer.
    ASSERT_NE(button.windowHandle(), nullptr);

    // Label and inner geometries are in the button's coordinates, which are the window's because
    // the button is top-level. A click on the label runs only the face's action.
    QTest::mouseClick(button.windowHandle(), Qt::LeftButton, {}, label->geometry().center());
    EXPECT_EQ(faceRuns, 1);
    EXPECT_EQ(innerRuns, 0);
    // A click on the nested button runs only its own action, and the face's count stays at 1.
    QTest::mouseClick(button.windowHandle(), Qt::LeftButton, {}, inner->geometry().center());
    EXPECT_EQ(faceRuns, 1);
    EXPECT_EQ(innerRuns, 1);
}

} // namespace
