/*
 * Builds a fixed page that reads no model state: two explanatory texts and three actions, with a
 * sync that does nothing. Each action's lambda holds its own copy of the context, so it does not
 * depend on the constructor's argument once built.
 */
#include "ui/screens/NotConnectedView.h"

#include "model/SupportModel.h"
#include "ui/design/Buttons.h"
#include "ui/design/Layout.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/MakerSettings.h"

NotConnectedView::NotConnectedView(const ScreenContext& context, QWidget* parent)
    : ModelPage(parent)
{
    auto* column = Layout::pageColumn(this, 10);

    column->addWidget(TextLabel::wrapping(QStringLiteral("Orvy has not set this computer up for Orvy Help yet."),
                                          OrvyFonts::system(14, QFont::Bold)));
    column->addWidget(TextLabel::wrapping(QStringLiteral("It usually happens within a few minutes of the computer checking in. "
                                                         "Until then, you can still open a ticket or email us."),
                                          OrvyFonts::system(12.5), Orvy::body));

    // The maker's own addresses: the configured help contacts are what is missing here.
    ticket_ = new SmallAction(QStringLiteral("ticket"), QStringLiteral("Open a ticket"),
                              [context] { context.open(MakerSettings::helpDeskUrl()); });
    email_ = new SmallAction(QStringLiteral("envelope"), QStringLiteral("Email"), [context] {
        // The address is passed to ScreenContext::link as a separate part from the "mailto"
        // scheme.
        context.open(ScreenContext::link(QStringLiteral("mailto"), MakerSettings::supportEmail()));
    });
    retry_ = new SmallAction(QStringLiteral("arrow.clockwise"), QStringLiteral("Try again"), [context] {
        SupportModel& model = context.model;
        // The configuration is reloaded directly, and only afterwards is the refresh handed to
        // startTask, so trying again re-reads the configuration before refreshing.
        model.loadConfig();
        ScreenContext::startTask([&model] { model.refresh(); });
    });
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addWidget(ticket_);
    actions->addWidget(email_);
    actions->addWidget(retry_);
    column->addLayout(actions);
}
