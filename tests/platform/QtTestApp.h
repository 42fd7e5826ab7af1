#pragma once

#include "fakes/PumpUntil.h"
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
