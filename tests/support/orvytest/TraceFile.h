#pragma once

#include "orvytest/ChildProcess.h"
#include "orvytest/ScopedEnv.h"

#include <string>

namespace orvytest {

// The agent's trace log moved into a folder of the test's own for the life of the object, for a test that
// reads what was traced; the suite-wide place comes back afterwards.
class TraceFile {
public:
    TraceFile() = default;
    std::string path() const { return dir_.path() + "/trace.log"; }
    std::string text() const { return readFile(path()); }

private:
    TempDir dir_;
    ScopedEnv movedLog_ { "ORVY_TRACE_LOG", path() };
};

} // namespace orvytest
