#pragma once

#include "fakes/FakeUrlOpener.h"
#include "fakes/ModelHarness.h"
#include "shell/panels/PanelView.h"

#include <QDateTime>

// A model on fakes with the services the panels use.
struct PanelHarness : ModelHarness {
    FakeUrlOpener links;
    PanelServices services { scheduler, sounds, links };

    // A live session of `engineer` that ends `secondsLeft` from the model's now.
    void liveSession(const QString& engineer, double secondsLeft, bool viewing = true, bool controlling = false)
    {
        SessionInfo info;
        info.status = QStringLiteral("active");
        info.engineer_name = engineer;
        info.controlling = controlling;
        info.expires_epoch = double(model.now.get().toMSecsSinceEpoch()) / 1000.0 + secondsLeft;
        model.session = info;
        model.techConnected = true;
        model.techViewing = viewing;
    }
};
