/*
 * Keeps the note card's and the show-me card's panels in step with the model. Each controller's
 * update reconciles: it drops its panel when the model no longer calls for the card, brings back a
 * panel that was hidden, and otherwise builds one through buildCard and orders it to the front. A
 * panel is built only once for each appearance of its card, so its size and place stay fixed until
 * it is dropped.
 */
#include "shell/panels/CardControllers.h"

#include "model/SupportModel.h"
#include "model/TraceLog.h"
#include "platform/SoundPlayer.h"
#include "platform/X11Windows.h"
#include "shell/panels/NoteCards.h"
#include "shell/panels/PanelPlacement.h"

#include <QScreen>
#include <QWindow>

namespace {

// Spells a bool out for the debug log lines.
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Builds a card's panel and, when there is a screen, places it by `frame` for the content's fitting
// height. Without a screen it keeps its creation frame.
template <typename View, typename Frame>
KeyablePanel::Owned buildCard(SupportModel& model, PanelServices services, QSize creationSize, Frame frame)
{
    auto* view = new View(model, services);
    KeyablePanel::Owned panel(new KeyablePanel(view, creationSize, services.presses));
    if (QScreen* screen = PanelPlacement::mainScreen())
        panel->setGeometry(frame(X11Windows::usableArea(*screen), PanelPlacement::fittingHeight(*view, View::width)));
    return panel;
}

} // namespace

StickyNoteController::StickyNoteController(SupportModel& model, PanelServices services)
    : model_(model)
    , services_(services)
{
}

StickyNoteView* StickyNoteController::view() const
{
    // The cast relies on the content being the StickyNoteView that buildCard put into the panel.
    return panel_ ? static_cast<StickyNoteView*>(panel_->content()) : nullptr;
}

void StickyNoteController::update()
{
    if (!model_.pendingNote()) {
        // Dropping the panel removes the card; the next pending note builds a fresh one.
        panel_.reset();
        return;
    }
    if (panel_) {
        if (!panel_->isVisible()) {
            panel_->orderFront();
            orvyDebugLog(QStringLiteral("NoteCard re-revealed (was hidden)"));
        }
        return;
    }
    orvyDebugLog(QStringLiteral("NoteCard show() creating panel"));
    panel_ = buildCard<StickyNoteView>(model_, services_, PanelPlacement::noteCreationSize, PanelPlacement::noteFrame);
    panel_->orderFront();
    // Logged to tell whether the shown window has been given a screen.
    const bool onScreen = panel_->windowHandle() && panel_->windowHandle()->screen();
    orvyDebugLog(QStringLiteral("NoteCard panel shown (visible=%1, screen=%2)").arg(flag(panel_->isVisible()), flag(onScreen)));
}

ShowMeController::ShowMeController(SupportModel& model, PanelServices services)
    : model_(model)
    , services_(services)
{
}

ShowMeView* ShowMeController::view() const
{
    return panel_ ? static_cast<ShowMeView*>(panel_->content()) : nullptr;
}

void ShowMeController::update()
{
    const std::optional<ShowMeInfo>& offer = model_.showme.get();
    if (!offer) {
        hide();
        return;
    }
    // A dismissed offer stays away until it becomes active; one without a token cannot be dismissed.
    const std::optional<QString>& dismissed = model_.showmeDismissedToken.get();
    // If token "a" was dismissed, an offer with token "a" stays hidden until its active is true.
    // An offer with a different token, or with no token, shows.
    if (offer->token && dismissed && *offer->token == *dismissed && !offer->active.value_or(false)) {
        hide();
        return;
    }
    if (panel_) {
        if (!panel_->isVisible())
            panel_->orderFront();
        return;
    }
    panel_ = buildCard<ShowMeView>(model_, services_, PanelPlacement::showMeCreationSize, PanelPlacement::showMeFrame);
    panel_->orderFront();
    // The sound plays only when the card is built, not when a hidden card is brought back.
    services_.sounds.play(QStringLiteral("Glass"));
    orvyDebugLog(QStringLiteral("ShowMe card shown"));
}

void ShowMeController::hide()
{
    panel_.reset();
}
