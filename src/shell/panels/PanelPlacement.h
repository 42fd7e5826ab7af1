#pragma once

#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

// Where the floating panels go on a screen's usable area (the screen less the desktop's panels),
// in the toolkit's top-left coordinates.
namespace PanelPlacement {

// The chat pill hangs at the top centre, 16 below the top.
inline constexpr QSize pillCreationSize { 440, 64 };
inline constexpr QSize pillFirstSize { 440, 132 };
inline constexpr int pillTopGap = 16;
// The note card hangs at the top centre, 12 below the top, at least 84 high.
inline constexpr QSize noteCreationSize { 380, 120 };
inline constexpr int noteMinHeight = 84;
inline constexpr int noteTopGap = 12;
// The show-me card is centred horizontally with its centre 40 above the middle, at least 360 high.
inline constexpr QSize showMeCreationSize { 320, 380 };
inline constexpr int showMeMinHeight = 360;
inline constexpr int showMeRaise = 40;

// The pill's size for its content's fitting size: a width below 100 is taken as 440, a height below
// 40 as 132, each on its own.
QSize pillSize(QSize fitting);
QRect pillFrame(const QRect& available, QSize size);
// The cards' frames from their content's fitting height.
QRect noteFrame(const QRect& available, int fittingHeight);
QRect showMeFrame(const QRect& available, int fittingHeight);

// The screen a new panel goes on: the primary screen, else the first one; none without screens.
QScreen* mainScreen();
// The height `content` needs at `width`.
int fittingHeight(QWidget& content, int width);

} // namespace PanelPlacement
