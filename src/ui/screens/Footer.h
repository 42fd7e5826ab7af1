#pragma once

#include <QWidget>

#include "ui/screens/ScreenContext.h"

class TextLinkButton;

// The last line of the popover: the maker's copyright line and a link to the product site,
// sharing one baseline.
class Footer : public QWidget {
    Q_OBJECT
public:
    explicit Footer(const ScreenContext& context, QWidget* parent = nullptr);

    TextLinkButton* link() const { return link_; }
    qreal baseline() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    TextLinkButton* link_;
};
