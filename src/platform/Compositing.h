#pragma once

// Whether a window with transparent corners needs a shape of its own: on an X11 desktop that no
// compositing manager draws, transparent pixels show black instead of what lies below.
bool windowsNeedShape();
