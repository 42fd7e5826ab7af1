#pragma once

// A popover on a model of fakes, for the tests of its pages: the whole root view, so a page is laid
// out and redrawn exactly as the popover does it.

#include "UiTest.h"

#include "fakes/FakeUrlOpener.h"
#include "fakes/ModelHarness.h"
#include "ui/screens/RootView.h"

#include <QTest>

namespace orvyui {

struct PageTest : ::testing::Test {
    ModelHarness harness;
    FakeUrlOpener links;
    SupportModel& model = harness.model;
    RootView root{ScreenContext{harness.model, links}};

    PageTest()
    {
        model.config = config();
    }

    // A configuration the pages accept, pointing at no backend.
    static SupportConfig config()
    {
        SupportConfig config;
        config.device_id = QStringLiteral("dev-1");
        config.support_token = QStringLiteral("tok");
        config.base_url = QStringLiteral("http://127.0.0.1:9/");
        return config;
    }

    // Shows the page of `screen` with the model's latest changes.
    void show(Screen screen)
    {
        model.screen = screen;
        settle();
    }
    // Lets the root view follow the model's changes and lays it out again.
    void settle()
    {
        QCoreApplication::processEvents();
        layOut(root, Orvy::width);
    }
    template <typename Page> Page& page(Screen screen) { return *static_cast<Page*>(root.page(screen)); }

    // A click in the middle of the widget, then the tasks it started.
    static void click(QWidget* button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCoreApplication::processEvents();
    }

    std::size_t backendCalls(const QString& method, const QString& path) const
    {
        return harness.backend.callsTo(method, path).size();
    }
};

} // namespace orvyui
