/*
 * Maps our sound names to freedesktop event ids through a fixed table, and plays them through one
 * libcanberra context made at construction.
 */
#include "platform/SoundPlayer.h"

#include "platform/ApplicationId.h"

#include <canberra.h>

#include <array>
#include <utility>

namespace {

// The one place our sound names meet the sound theme.
constexpr std::array<std::pair<const char*, const char*>, 3> soundTable{{
    {"Glass", "message-new-instant"},
    {"Ping", "complete"},
    {"Tink", "bell"},
}};

} // namespace

QString freedesktopSoundFor(const QString& name)
{
    for (const auto& [ours, theirs] : soundTable) {
        // The match is exact and case-sensitive: "Ping" gives "complete", but "ping" gives empty.
        if (name == QLatin1String(ours))
            return QString::fromLatin1(theirs);
    }
    return {};
}

CanberraSoundPlayer::CanberraSoundPlayer()
{
    // On failure context_ stays null, and every play() then returns false.
    if (ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
        return;
    }
    ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Orvy Support", CA_PROP_APPLICATION_ID,
                            applicationId.toUtf8().constData(), nullptr);
}

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    if (context_)
        ca_context_destroy(context_);
}

bool CanberraSoundPlayer::play(const QString& name)
{
    QString eventId = freedesktopSoundFor(name);
    // Unknown names fail before the context is used, so the caller can try its next choice.
    if (!context_ || eventId.isEmpty())
        return false;
    QByteArray id = eventId.toLatin1();
    return ca_context_play(context_, 0, CA_PROP_EVENT_ID, id.constData(), nullptr) == CA_SUCCESS;
}
