#pragma once

#include "platform/SoundPlayer.h"

#include <QStringList>

// Plays the names listed in available; records every attempt in order.
class FakeSoundPlayer : public SoundPlayer {
public:
    bool play(const QString& name) override
    {
        attempts << name;
        bool ok = available.contains(name);
        if (ok)
            played << name;
        return ok;
    }

    QStringList available{QStringLiteral("Glass"), QStringLiteral("Ping"), QStringLiteral("Tink")};
    QStringList attempts;
    QStringList played;
};
