#pragma once

#include "model/ShowMeRelay.h"

#include <vector>

// Records each relay request; the test finishes them with complete().
class FakeShowMeRelay : public ShowMeRelay {
public:
    struct Sent {
        QUrl url;
        QByteArray body;
        std::function<void()> done;
    };

    void post(const QUrl& url, const QByteArray& jsonBody, std::function<void()> done) override
    {
        sent.push_back({ url, jsonBody, std::move(done) });
    }
    void complete(size_t index = 0) { sent.at(index).done(); }

    std::vector<Sent> sent;
};
