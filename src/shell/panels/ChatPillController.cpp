/*
 * Creates the chat pill's panel on the first reveal and afterwards only brings that same panel
 * back to the front. It sizes the panel to the pill's fitting height and places it with
 * PanelPlacement::pillFrame inside the screen's usable area. Placement runs right after creation,
 * again at each of repositionDelays, and whenever a sync of the pill leaves its size hint
 * different from placedSize_. Pending placements live in placements_, which hide clears together
 * with the panel.
 */
#include "shell/panels/ChatPillController.h"

#include "model/SupportModel.h"
#include "model/TraceLog.h"
#include "platform/Scheduler.h"
#include "platform/X11Windows.h"
#include "shell/panels/ChatPill.h"
#include "shell/panels/KeyablePanel.h"
#include "shell/panels/PanelPlacement.h"

#include <QScreen>
#include <QWindow>

ChatPillController::ChatPillController(SupportModel& model, PanelServices services)
    : model_(model)
    , services_(services)
{
}

ChatPillController::~ChatPillController() = default;

ChatPill* ChatPillController::view() const
{
    // The cast relies on reveal being the only place that creates panel_, and it always wraps a
    // ChatPill.
    return panel_ ? static_cast<ChatPill*>(panel_->content()) : nullptr;
}

void ChatPillController::reveal()
{
    orvyDebugLog(QStringLiteral("ChatPillController.show() called (panel exists=%1)")
                     .arg(panel_ ? QStringLiteral("true") : QStringLiteral("false")));
    // A later reveal never builds a second panel: it re-shows a hidden one and places it again.
    if (panel_) {
        if (!panel_->isVisible()) {
            panel_->orderFront();
            orvyDebugLog(QStringLiteral("ChatPill panel re-revealed (was hidden)"));
        }
        reposition();
        return;
    }
    auto* pill = new ChatPill(model_, services_);
    panel_.reset(new KeyablePanel(pill, PanelPlacement::pillCreationSize, services_.presses));
    // The content changes height between the prompt, the header and the chat; the panel follows it.
    pill->setOnSynced([this] {
        if (view() && view()->sizeHint() != placedSize_)
            reposition();
    });
    // Without a screen the panel keeps its creation size at the origin until a scheduled
    // reposition finds one.
    if (QScreen* screen = PanelPlacement::mainScreen()) {
        placedSize_ = PanelPlacement::pillFirstSize;
        panel_->setGeometry(PanelPlacement::pillFrame(X11Windows::usableArea(*screen), placedSize_));
    }
    panel_->orderFront();
    // Earlier pending placements are dropped; the new panel is placed again at 0, 250 and 600 ms.
    placements_.clear();
    for (const std::chrono::milliseconds delay : repositionDelays)
        schedule(delay);
}

void ChatPillController::schedule(std::chrono::milliseconds delay)
{
    // Finished timers are pruned before each new one, so the vector holds only pending placements.
    std::erase_if(placements_, [](const std::unique_ptr<TimerHandle>& timer) { return !timer->isActive(); });
    placements_.push_back(services_.scheduler.singleShot(delay, [this] { reposition(); }));
}

void ChatPillController::reposition()
{
    if (!panel_)
        return;
    // Prefers the screen the window is on, then the main screen; with neither, it retries every
    // noScreenRetry (300 ms) for as long as no screen exists.
    QScreen* screen = panel_->windowHandle() ? panel_->windowHandle()->screen() : nullptr;
    if (!screen)
        screen = PanelPlacement::mainScreen();
    if (!screen) {
        schedule(noScreenRetry);
        return;
    }
    const QSize fitting = view() ? QSize(ChatPill::width, PanelPlacement::fittingHeight(*view(), ChatPill::width))
                                 : PanelPlacement::pillFirstSize;
    // The recorded size is what the onSynced check compares against, so a sync that leaves the
    // hint unchanged causes no move.
    placedSize_ = PanelPlacement::pillSize(fitting);
    panel_->setGeometry(PanelPlacement::pillFrame(X11Windows::usableArea(*screen), placedSize_));
}

bool ChatPillController::isShown() const
{
    return panel_ && panel_->isVisible();
}

void ChatPillController::hide()
{
    // Timers go first so none fires into a removed panel. The reset goes through
    // KeyablePanel::Remover, and clearing placedSize_ lets the next reveal start fresh.
    placements_.clear();
    panel_.reset();
    placedSize_ = {};
}
