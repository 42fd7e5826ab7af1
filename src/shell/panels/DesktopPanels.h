#pragma once

#include "shell/FloatingPanels.h"
#include "shell/panels/PanelView.h"

#include <memory>

class ChatPillController;
class ShowMeController;
class StickyNoteController;

// The application's floating panels: each controller is made on first use and kept as long as this
// owner, which lives as long as the process. Main thread only.
class DesktopPanels : public FloatingPanels {
public:
    DesktopPanels(SupportModel& model, PanelServices services);
    ~DesktopPanels() override;

    ChatPillControl& chatPill() override;
    StickyNoteControl& stickyNote() override;
    ShowMeControl& showMe() override;

private:
    SupportModel& model_;
    PanelServices services_;
    std::unique_ptr<ChatPillController> chatPill_;
    std::unique_ptr<StickyNoteController> stickyNote_;
    std::unique_ptr<ShowMeController> showMe_;
};
