#pragma once

#include <QString>

struct ca_context;

// Plays the named system sounds ("Glass", "Ping", "Tink").
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // True when a sound of that name started; false lets the caller try its next choice.
    virtual bool play(const QString& name) = 0;
};

// The freedesktop event sound that stands for one of our named sounds; empty for names we do not know.
QString freedesktopSoundFor(const QString& name);

class CanberraSoundPlayer : public SoundPlayer {
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
    CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;

    bool play(const QString& name) override;

private:
    ca_context* context_ = nullptr;
};
