// The page shown while this computer has no usable configuration.
#include "ScreenStates.h"

namespace {

const bool registered = addStates({
    {"not-connected", "no-configuration",
     [](GalleryModel& m) {
         m.model.config = std::nullopt;
         m.model.device = std::nullopt;
         m.model.screen = Screen::notConnected;
     }},
});

} // namespace
