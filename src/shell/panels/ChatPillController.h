#pragma once

#include "shell/FloatingPanels.h"
#include "shell/panels/KeyablePanel.h"
#include "shell/panels/PanelView.h"

#include <QPointer>
#include <QSize>

#include <memory>
#include <vector>

class ChatPill;
class TimerHandle;

// Owns the chat pill's panel: creates it on the first show (never a second one), places it at the top
// centre of the screen, and removes it on hide. The pill keeps its size in step with its content.
class ChatPillController : public ChatPillControl {
public:
    ChatPillController(SupportModel& model, PanelServices services);
    ~ChatPillController() override;

    void hide() override;
    bool isShown() const override;

    KeyablePanel* panel() const { return panel_.get(); }
    ChatPill* view() const;

    // The placements scheduled after a new panel's first showing.
    static constexpr std::chrono::milliseconds repositionDelays[] { std::chrono::milliseconds(0),
        std::chrono::milliseconds(250), std::chrono::milliseconds(600) };
    // How often placement is tried again while there is no screen.
    static constexpr std::chrono::milliseconds noScreenRetry { 300 };

private:
    void reveal() override;
    // Sizes the pill to its content and pins it at the top centre.
    void reposition();
    void schedule(std::chrono::milliseconds delay);

    SupportModel& model_;
    PanelServices services_;
    KeyablePanel::Owned panel_;
    // Destroyed with the controller, so no placement outlives it.
    std::vector<std::unique_ptr<TimerHandle>> placements_;
    QSize placedSize_;
};
