#pragma once

#include "ui/design/Orvy.h"
#include "ui/design/TextLabel.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

// The caption above a form field.
class FieldLabel : public TextLabel {
    Q_OBJECT
public:
    explicit FieldLabel(const QString& text, QWidget* parent = nullptr);
};

// The red line that reports a failure above a page's buttons; it wraps and is shown only while
// there is a message.
class ErrorLine : public TextLabel {
    Q_OBJECT
public:
    explicit ErrorLine(QWidget* parent = nullptr);

    void setMessage(const std::optional<QString>& message);
};

// A line with a teal check mark in front; the text wraps.
class Check : public QWidget {
    Q_OBJECT
public:
    explicit Check(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    TextLabel* label() const { return text_; }

private:
    TextLabel* text_;
};

// A labelled figure of the live page: caption over value, on a tile-coloured box.
class Stat : public QWidget {
    Q_OBJECT
public:
    Stat(const QString& label, const QString& value, bool mono, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setValue(const QString& value);
    TextLabel* labelLabel() const { return label_; }
    TextLabel* valueLabel() const { return value_; }

    // It fills the width offered: its natural width never claims space from its neighbours.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TextLabel* label_;
    TextLabel* value_;
};

// The status capsule of the header: a coloured dot and a short text, always at its ideal size.
class Pill : public QWidget {
    Q_OBJECT
public:
    enum class Level { good, warn, bad };

    static QColor dot(Level level);
    static QColor ink(Level level);

    Pill(const QString& text, Level level, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setLevel(Level level);
    QString text() const { return text_; }
    Level level() const { return level_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    Level level_;
};

// The information tile of the home page: caption, value, optional detail and optional bar.
class Tile : public QWidget {
    Q_OBJECT
public:
    Tile(const QString& label, const QString& value, std::optional<QString> detail = std::nullopt,
         QColor detailColor = Orvy::tileLabel, std::optional<double> bar = std::nullopt, bool warn = false,
         QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setValue(const QString& value);
    void setDetail(std::optional<QString> detail, QColor color = Orvy::tileLabel);
    void setBar(std::optional<double> bar);
    void setWarn(bool warn);

    TextLabel* captionLabel() const { return caption_; }
    TextLabel* valueLabel() const { return value_; }
    TextLabel* detailLabel() const { return detail_; }
    QWidget* barTrack() const;

    // It fills the width offered: its natural width never claims space from its neighbours.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The fill of a track `trackWidth` wide for `bar`: at least 4 points, at most the track.
    static qreal barFillWidth(qreal trackWidth, double bar);
    QRectF barFillRect() const; // in the track's coordinates; empty without a bar

protected:
    void paintEvent(QPaintEvent*) override;

private:
    class Track;

    TextLabel* caption_;
    TextLabel* value_;
    TextLabel* detail_;
    Track* track_;
    std::optional<double> bar_;
    bool warn_;
};
