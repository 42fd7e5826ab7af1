/*
 * Lets the user choose which open ticket a session lands on, or "Something new". The model's
 * ticket list becomes one row per ticket above the fixed "Something new" row. Clicking a row only
 * sets selectedTicketId, and sync marks the matching row. Rows are remade by rebuildRows only when
 * the list's ids change, and otherwise they are updated in place. The note field is tied to
 * model.note, and Continue moves to the consent screen.
 */
#include "ui/screens/PickView.h"

#include "model/SupportModel.h"
#include "ui/design/Binding.h"
#include "ui/design/Buttons.h"
#include "ui/design/Inputs.h"
#include "ui/design/Layout.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/Spinner.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/Texts.h"

namespace {

const QString kSeparator = QStringLiteral(" · ");

} // namespace

QString PickView::pretty(const QString& status)
{
    // Fixed status strings map to plain wording. Any other status, such as "resolved", goes
    // through Texts::capitalised.
    static const std::pair<const char*, const char*> known[] = {
        {"waiting", "Waiting on you"},  {"waiting_site", "Waiting on site"}, {"waiting_3p", "Waiting on a supplier"},
        {"hold", "On hold"},            {"new", "New"},                      {"open", "Open"},
        {"pending", "Pending"},
    };
    for (const auto& [value, shown] : known) {
        if (status == QLatin1String(value))
            return QString::fromLatin1(shown);
    }
    return Texts::capitalised(status);
}

QString PickView::subtitle(const Ticket& ticket)
{
    // For example, ticket number "1024" with status "hold" and no assignee gives "1024 · On hold".
    // An empty assignee is left out just like a missing one.
    QString text = ticket.ticket_no + kSeparator + pretty(ticket.status);
    if (ticket.assignee && !ticket.assignee->isEmpty())
        text += kSeparator + *ticket.assignee;
    return text;
}

PickView::PickView(const ScreenContext& context, QWidget* parent)
    : ModelPage(parent)
    , model_(context.model)
{
    SupportModel& model = context.model;
    auto* column = Layout::pageColumn(this, 12);

    auto* heading = Layout::column(3);
    heading->addWidget(new TextLabel(QStringLiteral("Your open tickets"), OrvyFonts::system(17, QFont::Bold)));
    heading->addWidget(TextLabel::wrapping(QStringLiteral("Pick the one you have been talking to us about, so the "
                                                          "session lands on the right record."),
                                           OrvyFonts::system(12.5), Orvy::body));
    column->addLayout(heading);

    loading_ = new QWidget;
    auto* loadingRow = Layout::row(8, Layout::padding(6, 0, 6, 0));
    loadingRow->addWidget(new Spinner, 0, Qt::AlignVCenter);
    auto* checking = new TextLabel(QStringLiteral("Checking the Helpdesk…"), OrvyFonts::system(12));
    checking->setColor(Orvy::tileLabel);
    loadingRow->addWidget(checking, 1, Qt::AlignVCenter);
    loading_->setLayout(loadingRow);
    column->addWidget(loading_);

    list_ = Layout::column(8);
    somethingNew_ = new TicketRow(QStringLiteral("Something new"), QStringLiteral("A ticket is opened for you with your note"),
                                  true, true, [&model] { model.selectedTicketId = std::nullopt; });
    list_->addWidget(somethingNew_);
    column->addLayout(list_);

    auto* noteColumn = Layout::column(6);
    auto* noteLabel = new TextLabel(QStringLiteral("Add a note (optional)"), OrvyFonts::system(12, QFont::DemiBold));
    noteLabel->setColor(Orvy::tileLabel);
    noteColumn->addWidget(noteLabel);
    note_ = new TextField(QStringLiteral("e.g. it started again this morning after a restart"));
    Bind::text(note_, model.note);
    noteColumn->addWidget(note_);
    column->addLayout(noteColumn);

    auto* buttons = Layout::row(10);
    back_ = new SecondaryButton(QStringLiteral("Back"), [&model] { model.screen = Screen::home; });
    continue_ = new PrimaryButton(QStringLiteral("Continue"), [&model] { model.screen = Screen::consent; });
    buttons->addWidget(back_, 0, Qt::AlignVCenter);
    buttons->addWidget(continue_, 1, Qt::AlignVCenter);
    column->addLayout(buttons);
    sync();
}

void PickView::rebuildRows()
{
    // The old rows are deleted outright before new ones are made, and rows_ and rowIds_ are
    // cleared to match.
    for (TicketRow* row : rows_)
        delete row;
    rows_.clear();
    rowIds_.clear();
    int position = 0;
    for (const Ticket& ticket : model_.tickets.get()) {
        const std::int64_t id = ticket.id;
        auto* row = new TicketRow(ticket.subject, subtitle(ticket), false, false,
                                  [this, id] { model_.selectedTicketId = id; });
        // Inserting at 0, 1, 2, … places the tickets above "Something new", which was added first.
        // With two tickets, "Something new" ends up third.
        list_->insertWidget(position++, row);
        rows_.push_back(row);
        rowIds_.push_back(id);
    }
}

void PickView::sync()
{
    const std::vector<Ticket>& tickets = model_.tickets.get();
    // The spinner shows only while loading with nothing yet to list. A refresh of a non-empty list
    // keeps the existing rows in view.
    loading_->setVisible(model_.ticketsLoading.get() && tickets.empty());

    // Rows are made again only when the list's tickets change, so a row being clicked survives the
    // redraws of the clock and the polls.
    std::vector<std::int64_t> ids;
    for (const Ticket& ticket : tickets)
        ids.push_back(ticket.id);
    if (ids != rowIds_)
        rebuildRows();

    const std::optional<std::int64_t> selected = model_.selectedTicketId.get();
    // Indexing rows_ is sound here because rebuildRows has just run whenever the ids differed,
    // leaving one row per ticket.
    for (std::size_t i = 0; i < tickets.size(); ++i) {
        rows_[i]->setTitle(tickets[i].subject);
        rows_[i]->setSubtitle(subtitle(tickets[i]));
        // Comparing the optional with an id is true only when a ticket is selected and it is this
        // one.
        rows_[i]->setSelected(selected == tickets[i].id);
    }
    somethingNew_->setSelected(!selected.has_value());
}
