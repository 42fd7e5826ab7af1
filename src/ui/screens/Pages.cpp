#include "ui/screens/Pages.h"

#include "ui/screens/NotConnectedView.h"
#include "ui/screens/PlaceholderPage.h"

ModelPage* makePage(Screen screen, const ScreenContext& context)
{
    switch (screen) {
    case Screen::notConnected: return new NotConnectedView(context);
    case Screen::home: return new PlaceholderPage(QStringLiteral("Home"));
    case Screen::pick: return new PlaceholderPage(QStringLiteral("Choose a ticket"));
    case Screen::consent: return new PlaceholderPage(QStringLiteral("Consent"));
    case Screen::live: return new PlaceholderPage(QStringLiteral("Live session"));
    case Screen::ticket: return new PlaceholderPage(QStringLiteral("New ticket"));
    case Screen::ticketDone: return new PlaceholderPage(QStringLiteral("Ticket sent"));
    case Screen::restart: return new PlaceholderPage(QStringLiteral("Restart"));
    case Screen::accessRequest: return new PlaceholderPage(QStringLiteral("Access request"));
    case Screen::lockout: return new PlaceholderPage(QStringLiteral("Sign-in code"));
    }
    return new PlaceholderPage(QString());
}
