#include "ui/screens/Pages.h"

#include "ui/screens/AccessRequestView.h"
#include "ui/screens/LiveView.h"
#include "ui/screens/LockoutView.h"
#include "ui/screens/NotConnectedView.h"
#include "ui/screens/PlaceholderPage.h"
#include "ui/screens/RestartView.h"

ModelPage* makePage(Screen screen, const ScreenContext& context)
{
    switch (screen) {
    case Screen::notConnected: return new NotConnectedView(context);
    case Screen::home: return new PlaceholderPage(QStringLiteral("Home"));
    case Screen::pick: return new PlaceholderPage(QStringLiteral("Choose a ticket"));
    case Screen::consent: return new PlaceholderPage(QStringLiteral("Consent"));
    case Screen::live: return new LiveView(context);
    case Screen::ticket: return new PlaceholderPage(QStringLiteral("New ticket"));
    case Screen::ticketDone: return new PlaceholderPage(QStringLiteral("Ticket sent"));
    case Screen::restart: return new RestartView(context);
    case Screen::accessRequest: return new AccessRequestView(context);
    case Screen::lockout: return new LockoutView(context);
    }
    return new PlaceholderPage(QString());
}
