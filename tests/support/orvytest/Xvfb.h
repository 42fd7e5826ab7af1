#pragma once

#include "orvytest/ChildProcess.h"

#include <memory>
#include <string>

namespace orvytest {

// An Xvfb of the test's own: started with -noreset (so the screen is not wiped when the last client
// leaves) on a display number it reports itself through -displayfd, and stopped by process id.
class Xvfb {
public:
    explicit Xvfb(int width = 1024, int height = 768, int depth = 24);
    ~Xvfb();

    bool ok() const { return !display_.empty(); }
    // ":N", ready for DISPLAY or for a connection call.
    const std::string& display() const { return display_; }
    // Sets DISPLAY in this process's environment (for code that reads it) and returns the display.
    const std::string& exportDisplay() const;

private:
    std::unique_ptr<ChildProcess> process_;
    std::string display_;
};

} // namespace orvytest
