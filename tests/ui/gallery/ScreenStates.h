#pragma once

// The states the page gallery renders. A page's file registers its states once, at start-up:
//
//     const bool registered = addStates({
//         {"home", "normal", [](GalleryModel& m) { m.model.screen = Screen::home; ... }},
//     });
//
// Every state starts from a fresh model on fakes (configured, on the fixed virtual clock) and is
// rendered as the whole popover: header, the page of `screen`, footer. A state that makes a `window`
// of its own (the permission ask's windows, the floating panels) is rendered as that window instead, at
// the size it has: a floating panel as its controller sized it on the screen.

#include "fakes/FakeUrlOpener.h"
#include "fakes/ModelHarness.h"

#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// What a state may set up: the model and every fake behind it.
struct GalleryModel : ModelHarness {
    FakeUrlOpener links;

    GalleryModel();
    // A device record as a status poll leaves it: checked in `secondsAgo` before the clock's now.
    DeviceInfo checkedIn(double secondsAgo, bool protectOK = true, const QString& protectState = {}) const;
};

struct ScreenState {
    const char* page;  // the file name's first part, e.g. "home"
    const char* state; // e.g. "normal"
    std::function<void(GalleryModel&)> prepare;
    // Shared, so that a panel can keep its owner (the controller that built it) alive while it is shown.
    std::function<std::shared_ptr<QWidget>(GalleryModel&)> window {};
};

bool addStates(std::initializer_list<ScreenState> states);
const std::vector<ScreenState>& registeredStates();
