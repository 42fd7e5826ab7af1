#pragma once

#include "orvytest/ChildProcess.h"

#include <QCoreApplication>

#include <chrono>

// Runs the event loop until the condition holds or the generous bound passes.
template <typename Condition>
bool pumpUntil(Condition condition, std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    return orvytest::waitFor([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    }, bound, std::chrono::milliseconds(1));
}
