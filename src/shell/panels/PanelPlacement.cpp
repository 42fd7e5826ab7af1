/*
 * Works out the floating panels' frames on a screen's usable area from the header's constants, and
 * picks the screen and the content height those frames are built from. Each frame function depends
 * only on its arguments: callers pass the available rectangle and a height, usually from
 * fittingHeight. The cards keep their fixed creation widths and take only their height from the
 * content.
 */
#include "shell/panels/PanelPlacement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace PanelPlacement {

namespace {

// Centred on the available area's middle column, rounded to whole pixels the way the toolkit places.
int centredLeft(const QRect& available, int width)
{
    // Example: available x 0, width 1441, panel 380 gives 720.5 − 190 = 530.5, which lround rounds
    // away from zero to 531.
    return int(std::lround(available.x() + available.width() / 2.0 - width / 2.0));
}

} // namespace

QSize pillSize(QSize fitting)
{
    // Each axis is checked separately: fitting {60, 80} gives {440, 80}, and fitting {300, 20}
    // gives {300, 132}.
    return { fitting.width() < 100 ? pillFirstSize.width() : fitting.width(),
        fitting.height() < 40 ? pillFirstSize.height() : fitting.height() };
}

QRect pillFrame(const QRect& available, QSize size)
{
    return { centredLeft(available, size.width()), available.y() + pillTopGap, size.width(), size.height() };
}

QRect noteFrame(const QRect& available, int fittingHeight)
{
    // Content fitting in 50 still gets an 84-high card.
    const int height = std::max(fittingHeight, noteMinHeight);
    const int width = noteCreationSize.width();
    return { centredLeft(available, width), available.y() + noteTopGap, width, height };
}

QRect showMeFrame(const QRect& available, int fittingHeight)
{
    const int height = std::max(fittingHeight, showMeMinHeight);
    const int width = showMeCreationSize.width();
    // Its centre sits 40 above the middle of the area.
    const int top = int(std::lround(available.y() + available.height() / 2.0 - height / 2.0 - showMeRaise));
    return { centredLeft(available, width), top, width, height };
}

QScreen* mainScreen()
{
    // The primary screen can be null, for instance while no screen is attached, so the list is
    // tried next.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary;
    const QList<QScreen*> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

int fittingHeight(QWidget& content, int width)
{
    // Activating the layout first makes changes made in the latest sync count before the height is
    // asked for.
    if (content.layout())
        content.layout()->activate();
    // Content without height-for-width answers with its size hint's height, whatever the width.
    return content.hasHeightForWidth() ? content.heightForWidth(width) : content.sizeHint().height();
}

} // namespace PanelPlacement
