#pragma once

#include "ui/screens/ModelPage.h"
#include "ui/screens/ScreenContext.h"

class ErrorLine;
class PrimaryButton;
class SecondaryButton;
class TextLabel;
class TextLinkButton;

// The second page of a request for help: what the session is for and what the technician will be
// able to do; "Allow for 1 hour" sends the request.
class ConsentView : public ModelPage {
    Q_OBJECT
public:
    // The ticket card's lines: "Continuing ticket <no>" over the subject, or "A new ticket will be
    // opened" over the note (or "No note given").
    static QString ticketTitle(const SupportModel& model);
    static QString ticketDetail(const SupportModel& model);

    explicit ConsentView(const ScreenContext& context, QWidget* parent = nullptr);

    void sync() override;

    TextLabel* ticketTitleLabel() const { return ticketTitle_; }
    TextLabel* ticketDetailLabel() const { return ticketDetail_; }
    TextLinkButton* changeButton() const { return change_; }
    ErrorLine* errorLine() const { return error_; }
    SecondaryButton* notNowButton() const { return notNow_; }
    PrimaryButton* allowButton() const { return allow_; }

private:
    SupportModel& model_;
    TextLabel* ticketTitle_;
    TextLabel* ticketDetail_;
    TextLinkButton* change_;
    ErrorLine* error_;
    SecondaryButton* notNow_;
    PrimaryButton* allow_;
};
