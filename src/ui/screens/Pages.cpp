/*
 * Maps each Screen to a newly made page and hands every page the same context. The caller receives
 * a widget that has no parent.
 */
#include "ui/screens/Pages.h"

#include "ui/screens/AccessRequestView.h"
#include "ui/screens/ConsentView.h"
#include "ui/screens/HomeView.h"
#include "ui/screens/LiveView.h"
#include "ui/screens/LockoutView.h"
#include "ui/screens/NotConnectedView.h"
#include "ui/screens/PickView.h"
#include "ui/screens/PlaceholderPage.h"
#include "ui/screens/RestartView.h"
#include "ui/screens/TicketDoneView.h"
#include "ui/screens/TicketView.h"

ModelPage* makePage(Screen screen, const ScreenContext& context)
{
    switch (screen) {
    case Screen::notConnected: return new NotConnectedView(context);
    case Screen::home: return new HomeView(context);
    case Screen::pick: return new PickView(context);
    case Screen::consent: return new ConsentView(context);
    case Screen::live: return new LiveView(context);
    case Screen::ticket: return new TicketView(context);
    case Screen::ticketDone: return new TicketDoneView(context);
    case Screen::restart: return new RestartView(context);
    case Screen::accessRequest: return new AccessRequestView(context);
    case Screen::lockout: return new LockoutView(context);
    }
    // This is reached only for a Screen value that matches none of the ten enumerators, for
    // example one cast from an integer. It gives an untitled placeholder rather than null.
    return new PlaceholderPage(QString());
}
