/*
 * Builds the ticket form page and keeps it in step with the model. Text fields, editors, pickers
 * and the screenshot box are bound to the model's fields through the Bind helpers; sync() sets the
 * rest (picker rows, severity statement, attachment chips, add-file title, error line and busy
 * state). AttachmentChip draws one file as a capsule with a remove cross. AttachmentChipRow owns
 * the chips and flows them into lines, answering height-for-width so the form grows as they wrap.
 * Send queues the model's submitTicket as a task.
 */
#include "ui/screens/TicketView.h"

#include "model/SupportModel.h"
#include "ui/design/Binding.h"
#include "ui/design/Buttons.h"
#include "ui/design/Card.h"
#include "ui/design/Controls.h"
#include "ui/design/Inputs.h"
#include "ui/design/Layout.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/Shapes.h"
#include "ui/design/TextLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Separator shared by the severity row text and the also-attach line.
const QString kDot = QStringLiteral(" · ");

// A caption over its input.
QVBoxLayout* captioned(const QString& caption, QWidget* input)
{
    auto* column = Layout::column(4);
    column->addWidget(new FieldLabel(caption));
    column->addWidget(input);
    return column;
}

} // namespace

AttachmentChip::AttachmentChip(const TicketAttachment& attachment, std::function<void()> remove, QWidget* parent)
    : QWidget(parent)
    , id_(attachment.id)
    , name_(new TextLabel(attachment.name, OrvyFonts::system(11)))
    , remove_(new TextLinkButton({}, OrvyFonts::system(11), Orvy::tileLabel, std::move(remove)))
{
    name_->setColor(Orvy::tileLabel);
    name_->setElideMode(Qt::ElideMiddle);
    remove_->setSymbol(QStringLiteral("xmark.circle.fill"), 11, 0);
    auto* row = Layout::row(4, Layout::padding(3, 8, 3, 6));
    row->addWidget(name_, 1, Qt::AlignVCenter);
    row->addWidget(remove_, 0, Qt::AlignVCenter);
    setLayout(row);
    // However narrow its share of the row, the cross and a little of the name stay.
    setMinimumWidth(40);
}

void AttachmentChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the capsule background is painted here; the name and the cross are child widgets drawn
    // over it.
    painter.fillPath(Shapes::capsule(rect()), Orvy::tile);
}

AttachmentChipRow::AttachmentChipRow(int spacing, QWidget* parent)
    : QWidget(parent)
    , spacing_(spacing)
{
    // Expanding width takes the rest of the file row; the height follows heightForWidth as the
    // chips wrap.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AttachmentChipRow::setChips(const std::vector<AttachmentChip*>& chips)
{
    // The row owns its chips, so the previous ones are deleted before the new list is taken over.
    for (AttachmentChip* chip : chips_)
        delete chip;
    chips_ = chips;
    for (AttachmentChip* chip : chips_) {
        chip->setParent(this);
        // A widget given a new parent is hidden until shown, so each chip is shown here.
        chip->show();
    }
    // updateGeometry makes the enclosing layout ask for the new height; flow places the chips at
    // once at the current width.
    updateGeometry();
    flow(width(), true);
}

QSize AttachmentChipRow::sizeHint() const
{
    int width = 0;
    for (const AttachmentChip* chip : chips_)
        width += (width > 0 ? spacing_ : 0) + chip->sizeHint().width();
    return {width, flow(width, false)};
}

QSize AttachmentChipRow::minimumSizeHint() const
{
    // Width 0 lets the row shrink to any share, since flow narrows a chip to the width it has; the
    // height keeps one chip's line.
    return {0, chips_.empty() ? 0 : chips_.front()->sizeHint().height()};
}

int AttachmentChipRow::heightForWidth(int width) const
{
    return flow(width, false);
}

void AttachmentChipRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    flow(width(), true);
}

int AttachmentChipRow::flow(int width, bool apply) const
{
    int x = 0, y = 0, lineHeight = 0;
    for (AttachmentChip* chip : chips_) {
        const QSize natural = chip->sizeHint();
        // A chip that would pass the right edge starts a new line unless it is first on its line.
        // With width 200, spacing 8 and chips 22 tall, chips 120 and 90 wide put the second at x
        // 0, y 22 + 4 = 26.
        if (x > 0 && x + natural.width() > width) {
            x = 0;
            y += lineHeight + spacing_ / 2;
            lineHeight = 0;
        }
        // Only a chip alone on its line can be wider than the space left; it is cut to that width,
        // so a 300-wide chip in a 200-wide row becomes 200 and elides its name.
        const int chipWidth = std::min(natural.width(), width - x);
        if (apply)
            chip->setGeometry(x, y, chipWidth, natural.height());
        x += chipWidth + spacing_;
        lineHeight = std::max(lineHeight, natural.height());
    }
    // Lines are half the spacing apart; the example above returns 26 + 22 = 48, and no chips
    // return 0.
    return y + lineHeight;
}

std::optional<SeverityLevel> TicketView::severity(const SupportModel& model)
{
    // Linear search over the model's current levels; the first with the chosen level wins.
    for (const SeverityLevel& level : model.severities())
        if (level.level == model.tSeverity.get())
            return level;
    return std::nullopt;
}

QString TicketView::severityRowText(const SeverityLevel& level)
{
    return QString::number(level.level) + kDot + level.label;
}

QString TicketView::addFileTitle(const SupportModel& model)
{
    return model.tAttachments.get().empty() ? QStringLiteral("Add a file…") : QStringLiteral("Add another…");
}

QString TicketView::alsoAttachText(const SupportModel& model)
{
    return QStringLiteral("We also attach: ") + model.computerName() + kDot + model.osName()
        + kDot + QStringLiteral("up ") + model.uptimeText() + kDot + QStringLiteral("LAN IP");
}

TicketView::TicketView(const ScreenContext& context, QWidget* parent)
    : ModelPage(parent)
    , model_(context.model)
    , name_(new TextField(QStringLiteral("Name")))
    , email_(new TextField(QStringLiteral("name@company.com")))
    , subject_(new TextField(QStringLiteral("e.g. Outlook keeps asking for my password")))
    , severityPicker_(new Picker)
    , areaPicker_(new Picker)
    , statement_(TextLabel::wrapping({}, OrvyFonts::system(11), Orvy::tileLabel))
    , screenshot_(new CheckBox(QStringLiteral("Include a screenshot of my screen"), OrvyFonts::system(12.5)))
    , alsoAttach_(TextLabel::wrapping({}, OrvyFonts::system(10.5), Orvy::tileLabel))
    , errorLine_(new ErrorLine)
{
    SupportModel& model = context.model;
    auto* column = Layout::pageColumn(this, 10, Layout::padding(14, 18, 6, 18));

    auto* heading = Layout::column(2);
    heading->addWidget(new TextLabel(QStringLiteral("Open a ticket"), OrvyFonts::system(17, QFont::Bold)));
    heading->addWidget(TextLabel::wrapping(QStringLiteral("Goes straight to your IT team with this computer's details attached."),
                                           OrvyFonts::system(12), Orvy::body));
    column->addLayout(heading);

    Bind::text(name_, model.tName);
    Bind::text(email_, model.tEmail);
    auto* requester = Layout::row(8);
    requester->addLayout(captioned(QStringLiteral("Your name"), name_), 1);
    requester->addLayout(captioned(QStringLiteral("Email"), email_), 1);
    column->addLayout(requester);

    Bind::text(subject_, model.tSubject);
    column->addLayout(captioned(QStringLiteral("What's the problem, in a few words?"), subject_));

    auto* bodyEditor = new TextEditor(OrvyFonts::system(12.5), 64);
    // The editor inside the frame is kept, so the binding and the accessor reach the text widget
    // itself.
    body_ = bodyEditor->editor();
    Bind::text(body_, model.tBody);
    column->addLayout(captioned(QStringLiteral("What's happening? What have you tried?"), bodyEditor));

    auto* errorEditor = new TextEditor(OrvyFonts::mono(11.5), 40);
    error_ = errorEditor->editor();
    Bind::text(error_, model.tError);
    column->addLayout(captioned(QStringLiteral("Error message, if there is one (paste it here)"), errorEditor));

    // The pickers' rows come from the model (the server may send its own); the bindings are made
    // once the rows are there.
    syncPickerRows();
    // During that first syncPickerRows both binding pointers are still null, so showModel is
    // skipped there.
    severityBinding_ = Bind::choice(severityPicker_, model.tSeverity);
    areaBinding_ = Bind::choice(areaPicker_, model.tCategory);
    statement_->setMaxLines(2);
    // Room for both lines at all times, so the form does not jump as the choice changes.
    statement_->setMinimumHeight(int(std::ceil(2 * QFontMetricsF(statement_->textFont()).lineSpacing())));
    auto* severityColumn = captioned(QStringLiteral("How bad is it?"), severityPicker_);
    severityColumn->addWidget(statement_);
    auto* classification = Layout::row(8);
    classification->addLayout(severityColumn, 1);
    auto* areaColumn = captioned(QStringLiteral("Area"), areaPicker_);
    areaColumn->addStretch(1);
    classification->addLayout(areaColumn, 1);
    column->addLayout(classification);

    Bind::flag(screenshot_, model.tIncludeShot);
    addFile_ = new TextLinkButton({}, OrvyFonts::system(12, QFont::DemiBold), Orvy::amberDark,
                                  [&model] { model.addAttachment(); });
    addFile_->setSymbol(QStringLiteral("paperclip"), 12, 5);
    chipRow_ = new AttachmentChipRow(8);
    auto* fileRow = Layout::row(8);
    fileRow->addWidget(addFile_, 0, Qt::AlignTop);
    fileRow->addWidget(chipRow_, 1, Qt::AlignTop);
    auto* attachments = Layout::column(6);
    attachments->addWidget(screenshot_);
    attachments->addLayout(fileRow);
    // The system's own name can be long ("Debian GNU/Linux 12"): the line wraps rather than losing its end.
    attachments->addWidget(alsoAttach_);
    column->addWidget(new Card(Card::Look::tile, attachments, Layout::padding(9, 12, 9, 12)));

    column->addWidget(errorLine_);

    auto* buttons = Layout::row(10);
    back_ = new SecondaryButton(QStringLiteral("Back"), [&model] { model.screen = Screen::home; });
    send_ = new PrimaryButton(QStringLiteral("Send to your IT team"), [&model] {
        // The click only queues submitTicket through startTask, so the handler returns first and
        // the model sends on a later turn of the loop.
        ScreenContext::startTask([&model] { model.submitTicket(); });
    });
    buttons->addWidget(back_, 0, Qt::AlignVCenter);
    buttons->addWidget(send_, 1, Qt::AlignVCenter);
    column->addLayout(buttons);
    sync();
}

void TicketView::syncPickerRows()
{
    const std::vector<SeverityLevel> severities = model_.severities();
    // Rows are rebuilt only when the list changed, so a sync that changes nothing leaves the
    // picker and its current row alone.
    if (severities != shownSeverities_) {
        shownSeverities_ = severities;
        severityPicker_->clear();
        for (const SeverityLevel& level : severities)
            severityPicker_->addItem(severityRowText(level), QVariant::fromValue(level.level));
        if (severityBinding_)
            severityBinding_->showModel();
    }
    const std::vector<QString> categories = model_.categories();
    if (categories != shownCategories_) {
        shownCategories_ = categories;
        areaPicker_->clear();
        for (const QString& category : categories)
            areaPicker_->addItem(category);
        if (areaBinding_)
            areaBinding_->showModel();
    }
}

void TicketView::syncChips()
{
    const std::vector<TicketAttachment>& attachments = model_.tAttachments.get();
    // Equal lists skip the rebuild, so the chips are not deleted and recreated on each sync.
    if (attachments == shownAttachments_)
        return;
    shownAttachments_ = attachments;
    SupportModel& model = model_;
    std::vector<AttachmentChip*> chips;
    for (const TicketAttachment& attachment : attachments) {
        const QUuid id = attachment.id;
        // Each chip captures its attachment's id by value, so its cross removes that attachment
        // and no other.
        chips.push_back(new AttachmentChip(attachment, [&model, id] { model.removeAttachment(id); }));
    }
    chipRow_->setChips(chips);
    // As tall as a chip, so the button's text sits on the middle of the chips' first line.
    addFile_->setMinimumHeight(chips.empty() ? 0 : chips.front()->sizeHint().height());
}

void TicketView::sync()
{
    syncPickerRows();
    const std::optional<SeverityLevel> chosen = severity(model_);
    // When no level matches, the statement is empty; its reserved two-line height keeps the form
    // from moving.
    statement_->setText(chosen ? chosen->statement : QString());
    addFile_->setTitle(addFileTitle(model_));
    // Adding is disabled once attachmentMaxCount files are attached.
    addFile_->setEnabled(int(model_.tAttachments.get().size()) < SupportModel::attachmentMaxCount);
    syncChips();
    alsoAttach_->setText(alsoAttachText(model_));
    errorLine_->setMessage(model_.errorText.get());
    // Only sending waits for the backend: the rest of the form stays usable meanwhile.
    send_->setBusy(model_.busy.get(), QStringLiteral("Sending…"));
}
