#include "platform/Compositing.h"

#include "platform/X11Windows.h"

bool windowsNeedShape()
{
    xcb_connection_t* connection = X11Windows::connection();
    if (!connection)
        return false; // not X11: the platform composites, or draws nothing on screen
    // A compositing manager owns this selection of the screen it composites (EWMH); Qt draws on screen 0.
    return X11Windows::selectionOwner(connection, QByteArrayLiteral("_NET_WM_CM_S0")) == XCB_WINDOW_NONE;
}
