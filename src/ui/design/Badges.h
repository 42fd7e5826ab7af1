#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

// The 44-point head badge of a page: a symbol on a mint tile (radius 12, mint at 18 %).
class IconBadge : public QWidget {
    Q_OBJECT
public:
    IconBadge(const QString& symbol, qreal symbolPoints = 20, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    QString symbol() const { return symbol_; }

    QSize sizeHint() const override { return {44, 44}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    qreal symbolPoints_;
};

// The 46-point round badge of a person: their picture clipped to a circle with a 2-point mint ring,
// or, without one, a symbol on a mint disc.
class AvatarBadge : public QWidget {
    Q_OBJECT
public:
    struct Fallback {
        QString symbol = QStringLiteral("person.fill");
        QColor symbolColor;   // the kit's teal when invalid
        qreal discOpacity = 0.18; // of `Orvy::mint`
    };

    explicit AvatarBadge(QWidget* parent = nullptr);

    // The picture to show, or none for the fallback.
    void setImage(const std::optional<QImage>& image);
    void setFallback(const Fallback& fallback);
    bool showsImage() const { return image_.has_value() && !image_->isNull(); }
    const Fallback& fallback() const { return fallback_; }

    QSize sizeHint() const override { return {46, 46}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QImage> image_;
    Fallback fallback_;
};
