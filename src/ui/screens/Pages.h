#pragma once

#include "model/Screen.h"
#include "ui/screens/ScreenContext.h"

#include <array>

class ModelPage;

// Every value of `Screen`, in declaration order.
inline constexpr std::array<Screen, 10> allScreens{
    Screen::home, Screen::pick, Screen::consent, Screen::live, Screen::notConnected,
    Screen::ticket, Screen::ticketDone, Screen::restart, Screen::accessRequest, Screen::lockout,
};

// The page the router shows for a screen.
ModelPage* makePage(Screen screen, const ScreenContext& context);
