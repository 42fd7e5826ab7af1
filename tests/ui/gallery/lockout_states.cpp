// The sign-in code in each state of the request: before asking, waiting, the code, declined, failed.
#include "ScreenStates.h"

namespace {

// Sets the request state and switches to the lockout page, so callers fill any extra fields first.
void lockout(GalleryModel& m, const QString& state)
{
    m.model.lockState = state;
    m.model.screen = Screen::lockout;
}

// The value exists only so addStates runs during static initialisation, appending these states to
// the shared list.
const bool registered = addStates({
    {"lockout", "intro", [](GalleryModel& m) { lockout(m, QStringLiteral("intro")); }},
    {"lockout", "waiting", [](GalleryModel& m) { lockout(m, QStringLiteral("waiting")); }},
    {"lockout", "code",
     [](GalleryModel& m) {
         m.model.lockCode = QStringLiteral("482913");
         m.model.lockEmail = QStringLiteral("alex@acme-dental.example");
         // The code expires 15 × 60 = 900 seconds after the model's clock.
         m.model.lockExpires = double(m.model.now.get().toMSecsSinceEpoch()) / 1000.0 + 15 * 60;
         lockout(m, QStringLiteral("code"));
     }},
    {"lockout", "declined",
     [](GalleryModel& m) {
         // The embedded newline splits the message over two lines.
         m.model.lockMessage = QStringLiteral("Your IT team will be in touch.\nUrgent? Call 020 7946 0018.");
         lockout(m, QStringLiteral("declined"));
     }},
    {"lockout", "error",
     [](GalleryModel& m) {
         m.model.lockMessage = QStringLiteral("Could not reach Orvy. Check the internet connection and try again.");
         lockout(m, QStringLiteral("error"));
     }},
});

} // namespace
