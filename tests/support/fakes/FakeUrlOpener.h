#pragma once

#include "platform/UrlOpener.h"

#include <vector>

// Records the links handed to the desktop instead of opening them.
class FakeUrlOpener : public UrlOpener {
public:
    void openUrl(const QUrl& url) override { opened.push_back(url); }
    std::vector<QUrl> opened;
};
