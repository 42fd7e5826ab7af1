#pragma once

#include "shell/FloatingPanels.h"
#include "shell/panels/KeyablePanel.h"
#include "shell/panels/PanelView.h"

class ShowMeView;
class StickyNoteView;

// Owns the note card's panel: shown while the model has a pending note, revealed again when it was
// hidden, removed when the note is gone. A card keeps the size and place it got when it was built.
class StickyNoteController : public StickyNoteControl {
public:
    StickyNoteController(SupportModel& model, PanelServices services);

    void update() override;

    KeyablePanel* panel() const { return panel_.get(); }
    StickyNoteView* view() const;

private:
    SupportModel& model_;
    PanelServices services_;
    KeyablePanel::Owned panel_;
};

// Owns the show-me card's panel: shown while there is an offer, unless the user dismissed that offer and
// it is not active; built with the "Glass" sound.
class ShowMeController : public ShowMeControl {
public:
    ShowMeController(SupportModel& model, PanelServices services);

    void update() override;
    void hide();

    KeyablePanel* panel() const { return panel_.get(); }
    ShowMeView* view() const;

private:
    SupportModel& model_;
    PanelServices services_;
    KeyablePanel::Owned panel_;
};
