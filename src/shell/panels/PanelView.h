#pragma once

#include "model/Observable.h"
#include "platform/ScreenPresses.h"

#include <QWidget>

#include <functional>

class SupportModel;
class Scheduler;
class SoundPlayer;
class UrlOpener;

// What the panels use besides the model.
struct PanelServices {
    Scheduler& scheduler; // the pill's delayed placements and its pulse
    SoundPlayer& sounds;  // "Glass" for a new show-me card and for incoming chat
    UrlOpener& links;     // the note's ticket link
    // The presses outside a panel, which give back the keyboard it took (the display's, when made after
    // the application object).
    ScreenPresses& presses = ScreenPresses::ofDisplay();
};

// The content of a floating panel: a card that shows the model's current values. Views keep no state
// of the model's own; `sync` makes the view show the current values, and runs once after every batch
// of model changes (on a later turn of the main loop).
class PanelView : public QWidget {
    Q_OBJECT
public:
    explicit PanelView(SupportModel& model, QWidget* parent = nullptr);

    virtual void sync() = 0;
    // Stops following the model (the view's panel is on its way out); a sync already queued is dropped.
    void stopSyncing();
    // Told after every sync (the pill's controller keeps its panel in step with the content).
    void setOnSynced(std::function<void()> onSynced) { onSynced_ = std::move(onSynced); }

    // Starts an asynchronous model operation as a task of its own on the main thread; the click returns
    // at once.
    static void startTask(std::function<void()> operation);

    // A card is as high as its layout needs at its fixed width, wrapped texts included.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return { minimumWidth(), heightForWidth(minimumWidth()) }; }

protected:
    SupportModel& model_;

private:
    void syncNow();

    Subscription changes_;
    bool syncing_ = true;
    bool syncQueued_ = false;
    std::function<void()> onSynced_;
};
