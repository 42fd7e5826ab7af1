#pragma once

#include "ui/screens/ModelPage.h"
#include "ui/screens/ScreenContext.h"

class AvatarBadge;
class RedOutlineButton;
class SecondaryButton;
class Stat;
class SupportModel;
class TextLabel;

// The session in progress: who is connected and what the session is doing, the time left and the
// ticket, what to expect; "Hide" goes home with the session running, "End session" ends it.
class LiveView : public ModelPage {
    Q_OBJECT
public:
    static QString title(const SupportModel& model);
    // Who is viewing, or how far the session has got; empty without a session.
    static QString statusLine(const SupportModel& model);
    // The session's ticket number, or "new".
    static QString ticketFigure(const SupportModel& model);

    explicit LiveView(const ScreenContext& context, QWidget* parent = nullptr);

    void sync() override;

    AvatarBadge* avatar() const { return avatar_; }
    TextLabel* titleLabel() const { return title_; }
    TextLabel* statusLabel() const { return status_; }
    Stat* timeLeftStat() const { return timeLeft_; }
    Stat* ticketStat() const { return ticket_; }
    SecondaryButton* hideButton() const { return hide_; }
    RedOutlineButton* endButton() const { return end_; }

private:
    SupportModel& model_;
    AvatarBadge* avatar_;
    TextLabel* title_;
    TextLabel* status_;
    Stat* timeLeft_;
    Stat* ticket_;
    SecondaryButton* hide_;
    RedOutlineButton* end_;
};
