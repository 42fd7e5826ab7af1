#pragma once

#include "ui/screens/ModelPage.h"
#include "ui/screens/ScreenContext.h"

#include <cstdint>
#include <vector>

class PrimaryButton;
class QVBoxLayout;
class SecondaryButton;
class TextField;
class TicketRow;
struct Ticket;

// The first page of a request for help: which open ticket the session belongs to (or something
// new), and an optional note.
class PickView : public ModelPage {
    Q_OBJECT
public:
    // A ticket's status as the user reads it ("waiting" is "Waiting on you"); statuses not in the
    // table are shown with each word capitalised.
    static QString pretty(const QString& status);
    // "<ticket_no> · <status>", then " · <assignee>" when there is one.
    static QString subtitle(const Ticket& ticket);

    explicit PickView(const ScreenContext& context, QWidget* parent = nullptr);

    void sync() override;

    QWidget* loadingRow() const { return loading_; }
    // One row per ticket, in list order.
    const std::vector<TicketRow*>& ticketRows() const { return rows_; }
    TicketRow* somethingNewRow() const { return somethingNew_; }
    TextField* noteField() const { return note_; }
    SecondaryButton* backButton() const { return back_; }
    PrimaryButton* continueButton() const { return continue_; }

private:
    void rebuildRows();

    SupportModel& model_;
    QWidget* loading_;
    QVBoxLayout* list_;
    std::vector<TicketRow*> rows_;
    std::vector<std::int64_t> rowIds_;
    TicketRow* somethingNew_;
    TextField* note_;
    SecondaryButton* back_;
    PrimaryButton* continue_;
};
