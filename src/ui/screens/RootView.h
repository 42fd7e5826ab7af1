#pragma once

#include "model/Observable.h"
#include "model/Screen.h"
#include "ui/screens/ScreenContext.h"

#include <QWidget>

#include <map>

class Footer;
class Header;
class ModelPage;
class PageStack;

// The whole content of the popover: the header, the page of the model's current screen and the
// footer, in a column 372 points wide whose height is that of the page shown. It follows the
// model: after any change it shows the page `screen` selects and brings every view up to date.
// The keyboard focus given to it rests on the page shown, on no control, and stays on the page as
// pages change: the first Tab goes to the page's first control.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(const ScreenContext& context, QWidget* parent = nullptr);

    // Brings the views up to date now (changes of the model do this on the next turn of the loop).
    void sync();

    ModelPage* page(Screen screen) const { return pages_.at(screen); }
    QWidget* currentPage() const;
    Header* header() const { return header_; }
    Footer* footer() const { return footer_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The height the popover should take changed (a new page, or a page's text re-wrapped).
    void preferredSizeChanged(QSize size);

protected:
    bool event(QEvent* event) override;

private:
    // Tells the size the content needs now, when it differs from the size told before.
    void announcePreferredSize();

    ScreenContext context_;
    Header* header_;
    PageStack* stack_;
    Footer* footer_;
    std::map<Screen, ModelPage*> pages_;
    Subscription changes_;
    bool syncQueued_ = false;
    QSize lastPreferred_;
};
