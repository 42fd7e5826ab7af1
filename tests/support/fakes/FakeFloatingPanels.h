/*
 * Fake floating panels whose three controls all log into one shared calls list. A test can check
 * the order of shell calls across the panels and whether the pill is shown.
 */
#pragma once

#include "shell/FloatingPanels.h"

#include <string>
#include <vector>

// Records every call the shell makes on the panels, in order: "chatPill.show", "chatPill.hide",
// "stickyNote.update", "showMe.update". The pill's visibility follows the calls.
class FakeFloatingPanels : public FloatingPanels {
public:
    ChatPillControl& chatPill() override { return pill_; }
    StickyNoteControl& stickyNote() override { return note_; }
    ShowMeControl& showMe() override { return showMe_; }

    bool pillShown() const { return pill_.shown; }
    // Counts exact matches, so count("chatPill.show") gives how many times the pill was revealed.
    int count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call;
        return n;
    }

    std::vector<std::string> calls;

private:
    // Each control holds a reference to the owner's calls, so a copied FakeFloatingPanels would
    // keep logging into the source's list.
    struct Pill : ChatPillControl {
        explicit Pill(std::vector<std::string>& log) : log(log) { }
        void reveal() override
        {
            shown = true;
            log.push_back("chatPill.show");
        }
        void hide() override
        {
            shown = false;
            log.push_back("chatPill.hide");
        }
        bool isShown() const override { return shown; }
        std::vector<std::string>& log;
        // Starts hidden; only reveal and hide change it.
        bool shown = false;
    };
    struct Note : StickyNoteControl {
        explicit Note(std::vector<std::string>& log) : log(log) { }
        void update() override { log.push_back("stickyNote.update"); }
        std::vector<std::string>& log;
    };
    struct ShowMe : ShowMeControl {
        explicit ShowMe(std::vector<std::string>& log) : log(log) { }
        void update() override { log.push_back("showMe.update"); }
        std::vector<std::string>& log;
    };
    Pill pill_ { calls };
    Note note_ { calls };
    ShowMe showMe_ { calls };
};
