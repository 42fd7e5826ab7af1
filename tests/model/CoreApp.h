#pragma once

#include <QCoreApplication>

// The one Qt application object of this test program, made by whichever test needs it first.
inline void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "model_tests";
    static char* argv[] = { name, nullptr };
    new QCoreApplication(argc, argv);
}

// A base for fixtures whose members need the application (a network manager, a D-Bus connection): base
// classes are made before members, so the application exists before any of them.
struct WithCoreApplication {
    WithCoreApplication() { ensureCoreApplication(); }
};
