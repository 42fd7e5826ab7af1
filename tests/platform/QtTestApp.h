#pragma once

#include "orvytest/ChildProcess.h"

#include <QCoreApplication>

// One Qt application object for every test in the executable (Qt allows only one at a time).
inline void ensureQtApp()
{
    static int argc = 1;
    static char name[] = "platform-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// Runs the event loop until the condition holds or the generous bound passes.
template <typename Condition>
bool pumpUntil(Condition condition, std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    return orvytest::waitFor([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    }, bound, std::chrono::milliseconds(1));
}
