// Linked into every test program: the agent's trace log goes to a file of the build tree for the whole
// run, never to the desktop's real one, which a file created by a test run as root would keep the user's
// agent from writing. A test that reads its own trace log still points ORVY_TRACE_LOG at its own file.
#include <cstdlib>

namespace {

const bool traceLogMoved = [] {
    ::setenv("ORVY_TRACE_LOG", ORVY_TEST_TRACE_LOG, 0);
    return true;
}();

} // namespace
