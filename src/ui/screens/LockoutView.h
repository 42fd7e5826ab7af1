#pragma once

#include "ui/screens/ModelPage.h"
#include "ui/screens/ScreenContext.h"

#include <QTimeZone>

class Card;
class ChecksCard;
class IconBadge;
class PrimaryButton;
class SecondaryButton;
class SelectableText;
class SupportModel;
class TextLabel;
class TextLinkButton;

// The one-time sign-in code: the user asks the IT team for a code, waits for it, and copies it. The
// page follows the model's request state; "Back" or "Close" go home and leave the request running.
class LockoutView : public ModelPage {
    Q_OBJECT
public:
    static QString title(const SupportModel& model);
    static QString detail(const SupportModel& model);
    // " until HH:mm" of the code's expiry in `zone`; empty when the code has no expiry that a clock can show.
    static QString expiresText(const SupportModel& model, const QTimeZone& zone = QTimeZone::systemTimeZone());

    explicit LockoutView(const ScreenContext& context, QWidget* parent = nullptr);

    void sync() override;

    IconBadge* icon() const { return icon_; }
    TextLabel* titleLabel() const { return title_; }
    TextLabel* detailLabel() const { return detail_; }
    Card* codeBox() const { return codeBox_; }
    SelectableText* codeText() const { return code_; }
    TextLinkButton* copyButton() const { return copy_; }
    ChecksCard* codeChecks() const { return codeChecks_; }
    ChecksCard* introChecks() const { return introChecks_; }
    Card* waitingRow() const { return waiting_; }
    SecondaryButton* leaveButton() const { return leave_; }
    PrimaryButton* askButton() const { return ask_; }

private:
    SupportModel& model_;
    IconBadge* icon_;
    TextLabel* title_;
    TextLabel* detail_;
    Card* codeBox_;
    SelectableText* code_;
    TextLinkButton* copy_;
    ChecksCard* codeChecks_;
    ChecksCard* introChecks_;
    Card* waiting_;
    SecondaryButton* leave_;
    PrimaryButton* ask_;
};
