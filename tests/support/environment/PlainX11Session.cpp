// Linked into every test program: tests run as in a plain X11 session with the agent started by hand,
// whatever desktop or service the test run was started from. A Wayland session's variables make the agent
// count the screen as not shareable, systemd's mark of a unit changes how it relaunches after an upgrade,
// and the desktop's session manager would take the test's programs into its saved session; tests that are
// about them set them themselves. Nothing reaches the desktop's session bus, nor one of the machine's that a
// library would start: a test that needs a bus starts its own.
#include "orvytest/DBusDaemon.h"

#include <cstdlib>
#include <initializer_list>

namespace {

const bool sessionKindCleared = [] {
    for (const char* name : { "XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "INVOCATION_ID", "SESSION_MANAGER" })
        ::unsetenv(name);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", orvytest::kNoSessionBus, 1);
    return true;
}();

} // namespace
