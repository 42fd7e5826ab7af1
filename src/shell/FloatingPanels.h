#pragma once

// The three floating panels as the shell drives them: the chat pill, the note card and the show-me card.
// The panels library implements them; the shell only decides when to call, so tests can record the calls.
// Main thread only.

#include <functional>
#include <utility>

// The chat pill. Both calls may come any number of times in a row.
class ChatPillControl {
public:
    virtual ~ChatPillControl() = default;
    // Makes the pill visible, creating it when needed (never a second one), and places it; then runs the
    // action of setOnShown, whichever reaction asked for the pill.
    void show()
    {
        reveal();
        if (onShown_)
            onShown_();
    }
    // Removes the pill; nothing happens when there is none.
    virtual void hide() = 0;
    // Whether the pill is on screen.
    virtual bool isShown() const = 0;
    // What else must make way each time the pill shows (the chat toast lies where the pill does, and the
    // pill holds its message).
    void setOnShown(std::function<void()> action) { onShown_ = std::move(action); }

protected:
    // Makes the pill visible, creating it when needed (never a second one), and places it.
    virtual void reveal() = 0;

private:
    std::function<void()> onShown_;
};

// The note card: shown, revealed again or removed after the model's pending note.
class StickyNoteControl {
public:
    virtual ~StickyNoteControl() = default;
    virtual void update() = 0;
};

// The show-me card: shown, revealed again or removed after the model's offer and the dismissed token.
class ShowMeControl {
public:
    virtual ~ShowMeControl() = default;
    virtual void update() = 0;
};

// The owner of the three controllers: each is made on first use and lives as long as the owner, which
// lives as long as the process.
class FloatingPanels {
public:
    virtual ~FloatingPanels() = default;
    virtual ChatPillControl& chatPill() = 0;
    virtual StickyNoteControl& stickyNote() = 0;
    virtual ShowMeControl& showMe() = 0;
};
