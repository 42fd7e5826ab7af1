#pragma once

#include "ui/screens/ModelPage.h"
#include "ui/screens/ScreenContext.h"

class SmallAction;

// The page shown while this computer has no usable configuration: a short explanation and
// three ways on (the maker's help desk, the maker's support e-mail, and trying again).
class NotConnectedView : public ModelPage {
    Q_OBJECT
public:
    explicit NotConnectedView(const ScreenContext& context, QWidget* parent = nullptr);

    void sync() override {}

    SmallAction* ticketAction() const { return ticket_; }
    SmallAction* emailAction() const { return email_; }
    SmallAction* retryAction() const { return retry_; }

private:
    SmallAction* ticket_;
    SmallAction* email_;
    SmallAction* retry_;
};
