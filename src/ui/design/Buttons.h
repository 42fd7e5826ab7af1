#pragma once

#include "ui/design/PlainButton.h"

#include <QString>

class SymbolIcon;
class TextLabel;

// The main call to action of a page: amber title on white with an amber border; it stretches
// to the width offered.
class PrimaryButton : public PlainButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& title, Action action = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The quieter companion of the primary button, as wide as its title.
class SecondaryButton : public PlainButton {
    Q_OBJECT
public:
    explicit SecondaryButton(const QString& title, Action action = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A symbol over a short title on the tile glow: the small actions of the home and
// not-connected pages.
class SmallAction : public PlainButton {
    Q_OBJECT
public:
    SmallAction(const QString& icon, const QString& title, Action action = {}, QWidget* parent = nullptr);

    void setIcon(const QString& icon);
    void setTitle(const QString& title) override;
    TextLabel* titleLabel() const { return title_; }

    // It fills the width offered: its natural width never claims space from its neighbours.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SymbolIcon* icon_;
    TextLabel* title_;
};

// A selectable row of the ticket list: radio mark, title and subtitle.
class TicketRow : public PlainButton {
    Q_OBJECT
public:
    TicketRow(const QString& title, const QString& subtitle, bool selected, bool dashed, Action action = {},
              QWidget* parent = nullptr);

    void setTitle(const QString& title) override;
    void setSubtitle(const QString& subtitle);
    void setSelected(bool selected);
    void setDashed(bool dashed);
    bool selected() const { return selected_; }
    bool dashed() const { return dashed_; }

    // The colours the row paints with in its current state.
    QColor fillColor() const;
    QColor borderColor() const;
    QColor markColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TextLabel* title_;
    TextLabel* subtitle_;
    QWidget* mark_;
    bool selected_;
    bool dashed_;
};
