#pragma once

// Whether a compositing manager draws the desktop, so that the transparent pixels of a window show what
// lies below it. Without one (or without X11) they show black, and a window with rounded corners needs a
// shape of its own instead.
bool windowsComposited();
