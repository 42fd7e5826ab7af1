#pragma once

#include "ui/screens/ModelPage.h"
#include "ui/screens/ScreenContext.h"

#include <QUrl>

#include <optional>

class ChecksCard;
class PrimaryButton;
class SecondaryButton;
class SupportModel;
class TextLabel;

// The confirmation after the backend has opened the ticket: its number, where the confirmation
// e-mail goes, what went with it; the ticket's web page and "Done".
class TicketDoneView : public ModelPage {
    Q_OBJECT
public:
    // "Ticket T-1 opened", or "Ticket opened" without a number.
    static QString title(const SupportModel& model);
    static QString explanation(const SupportModel& model);
    static QStringList checks(const SupportModel& model);
    // The ticket's web page when the link is an http or https address; nothing else is opened.
    static std::optional<QUrl> ticketPage(const QString& link);

    explicit TicketDoneView(const ScreenContext& context, QWidget* parent = nullptr);

    void sync() override;

    TextLabel* titleLabel() const { return title_; }
    TextLabel* explanationLabel() const { return explanation_; }
    ChecksCard* checksCard() const { return checks_; }
    SecondaryButton* viewButton() const { return view_; }
    PrimaryButton* doneButton() const { return done_; }

private:
    ScreenContext context_;
    TextLabel* title_;
    TextLabel* explanation_;
    ChecksCard* checks_;
    SecondaryButton* view_;
    PrimaryButton* done_;
};
