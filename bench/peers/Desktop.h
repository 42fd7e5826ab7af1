#pragma once

// What the comparison shows on its display, the same for every server: a still desktop (a solid
// background, a terminal full of text and a terminal waiting for typing under the pointer), fast
// scrolling text in a third terminal, and a full-screen animation drawn at 30 frames a second.

#include "orvytest/ChildProcess.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace peers {

class Desktop {
public:
    Desktop(std::string display, std::string workDir);
    ~Desktop();

    // Each start waits until its windows are on screen; false when one does not appear.
    bool showStill();
    void hideStill();
    bool startScrolling();
    void stopScrolling();
    bool startAnimation();
    void stopAnimation();

private:
    std::unique_ptr<orvytest::ChildProcess> terminal(const std::string& name, const std::string& geometry,
                                                     const std::string& colours, std::vector<std::string> command);
    bool waitVisible(const std::string& name);

    std::string display_;
    std::string workDir_;
    std::unique_ptr<orvytest::ChildProcess> editor_;
    std::unique_ptr<orvytest::ChildProcess> typing_;
    std::unique_ptr<orvytest::ChildProcess> scroller_;
    std::atomic<bool> animating_{false};
    std::thread animation_;
};

} // namespace peers
