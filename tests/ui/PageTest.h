#pragma once

// A popover's pages on a model over fakes, configured, as the root view shows them.

#include "UiTest.h"

#include "fakes/FakeUrlOpener.h"
#include "fakes/ModelHarness.h"
#include "ui/screens/RootView.h"

#include <QTest>

struct PageTest : ::testing::Test {
    ModelHarness harness;
    FakeUrlOpener links;
    SupportModel& model = harness.model;
    RootView root{ScreenContext{harness.model, links}};

    PageTest() { model.config = config(); }

    static SupportConfig config()
    {
        SupportConfig config;
        config.device_id = QStringLiteral("dev-1");
        config.support_token = QStringLiteral("tok");
        config.base_url = QStringLiteral("http://127.0.0.1:9/");
        return config;
    }

    // Shows the page of `screen` after the model's changes, as the popover does.
    void show(Screen screen)
    {
        model.screen = screen;
        refresh();
    }
    // The next tick of the model's clock, which redraws the page with the machine's facts.
    void refresh()
    {
        model.now = model.now.get();
        QCoreApplication::processEvents();
        orvyui::layOut(root, Orvy::width);
    }

    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }
};
