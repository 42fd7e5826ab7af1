#pragma once

#include "ui/screens/ModelPage.h"
#include "ui/screens/ScreenContext.h"

#include <optional>

class AvatarBadge;
class Card;
class ErrorLine;
class PrimaryButton;
class SecondaryButton;
class SupportModel;
class TextLabel;

// A technician asks to connect and the user answers: "Allow" lets them in, "Not now" turns them away.
class AccessRequestView : public ModelPage {
    Q_OBJECT
public:
    // "<engineer> would like to help on your computer", with "Your IT team" when no name is known.
    static QString title(const SupportModel& model);

    // The ticket the request is about, when the session names one with a number.
    struct TicketLines {
        QString heading; // "Ticket <no>"
        QString subject; // empty when the ticket has none
    };
    static std::optional<TicketLines> ticketLines(const SupportModel& model);

    explicit AccessRequestView(const ScreenContext& context, QWidget* parent = nullptr);

    void sync() override;

    AvatarBadge* avatar() const { return avatar_; }
    TextLabel* titleLabel() const { return title_; }
    Card* ticketCard() const { return ticketCard_; }
    TextLabel* ticketHeadingLabel() const { return ticketHeading_; }
    TextLabel* ticketSubjectLabel() const { return ticketSubject_; }
    ErrorLine* errorLine() const { return error_; }
    SecondaryButton* notNowButton() const { return notNow_; }
    PrimaryButton* allowButton() const { return allow_; }

private:
    SupportModel& model_;
    AvatarBadge* avatar_;
    TextLabel* title_;
    Card* ticketCard_;
    TextLabel* ticketHeading_;
    TextLabel* ticketSubject_;
    ErrorLine* error_;
    SecondaryButton* notNow_;
    PrimaryButton* allow_;
};
