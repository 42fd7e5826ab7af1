#pragma once

#include "platform/SystemRestarter.h"

#include <vector>

// Holds each restart until the test answers it, so the "in progress" state can be observed. Restarts the
// way `restartManner` says (by default the one whose texts promise the most).
class FakeSystemRestarter : public SystemRestarter {
public:
    RestartManner manner() const override { return restartManner; }
    void restart(std::function<void(const RestartResult&)> done) override { pending.push_back(std::move(done)); }
    void answer(RestartResult result)
    {
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        ++answered;
        done(result);
    }
    int requests() const { return static_cast<int>(pending.size()) + answered; }

    RestartManner restartManner = RestartManner::appsAskAndReopen;
    std::vector<std::function<void(const RestartResult&)>> pending;
    int answered = 0;
};
