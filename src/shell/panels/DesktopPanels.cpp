/*
 * Builds each of the three panel controllers on the first call to its accessor and returns that
 * same controller on every later call. All of them share the model and services given to the
 * constructor.
 */
#include "shell/panels/DesktopPanels.h"

#include "shell/panels/CardControllers.h"
#include "shell/panels/ChatPillController.h"

DesktopPanels::DesktopPanels(SupportModel& model, PanelServices services)
    : model_(model)
    , services_(services)
{
}

// Defined here, where the controller types are complete, so the unique_ptr members can delete
// them.
DesktopPanels::~DesktopPanels() = default;

ChatPillControl& DesktopPanels::chatPill()
{
    if (!chatPill_)
        chatPill_ = std::make_unique<ChatPillController>(model_, services_);
    return *chatPill_;
}

StickyNoteControl& DesktopPanels::stickyNote()
{
    if (!stickyNote_)
        stickyNote_ = std::make_unique<StickyNoteController>(model_, services_);
    return *stickyNote_;
}

ShowMeControl& DesktopPanels::showMe()
{
    if (!showMe_)
        showMe_ = std::make_unique<ShowMeController>(model_, services_);
    return *showMe_;
}
