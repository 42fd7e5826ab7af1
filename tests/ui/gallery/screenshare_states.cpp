// The screen-recording permission ask: the ask window, the guide panel and the "All set" panel.
#include "ScreenStates.h"

#include "shell/ask/ScreenShareViews.h"

namespace {

// Wraps a view in an AskCard of the given width and kind, passing false as the last argument for
// every state in this file.
std::unique_ptr<QWidget> card(QWidget* view, int width, AskCard::Kind kind)
{
    return std::make_unique<AskCard>(view, width, kind, false);
}

// Registers three "screenshare" states. Each set-up lambda leaves the model untouched, and each
// view gets an empty callback, so its buttons do nothing. The ask view sits in a window-kind card;
// the guide and done views sit in panel cards.
const bool registered = addStates({
    { "screenshare", "ask", [](GalleryModel&) { },
      [](GalleryModel&) { return card(new ScreenShareAskView([] { }), ScreenShareAskView::width, AskCard::Kind::window); } },
    { "screenshare", "guide", [](GalleryModel&) { },
      [](GalleryModel&) {
          return card(new ScreenShareGuideView([] { }), ScreenShareGuideView::width, AskCard::Kind::panel);
      } },
    { "screenshare", "done", [](GalleryModel&) { },
      [](GalleryModel&) { return card(new ScreenShareDoneView, ScreenShareDoneView::width, AskCard::Kind::panel); } },
});

} // namespace
