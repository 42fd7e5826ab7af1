#pragma once

#include "model/Records.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

// A person's round picture in the chat pill: the picture filling the circle, or the person's initials
// on a colour of their own; ringed by a thin light line. The caller gives the size.
class Avatar : public QWidget {
    Q_OBJECT
public:
    Avatar(int size, QWidget* parent = nullptr);

    void set(const QString& name, const std::optional<QImage>& image);
    // A ring of `width` in `color` around the circle, outside the thin light one (the stacked avatars).
    void setOuterRing(const QColor& color, qreal width);
    QString name() const { return name_; }
    bool showsImage() const { return image_.has_value() && !image_->isNull(); }

    // Up to two initials of the name's first two words, upper-cased; "T" when there are none.
    static QString initials(const QString& name);
    // The colour behind the initials: the same for a name while the process runs.
    static QColor color(const QString& name);

    QSize sizeHint() const override { return { size_, size_ }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int size_;
    QString name_;
    std::optional<QImage> image_;
    QColor outerRing_;
    qreal outerRingWidth_ = 0;
};

// The first three engineers' avatars side by side, each overlapping the one before by 11 and drawn
// above the ones after it.
class StackedAvatars : public QWidget {
    Q_OBJECT
public:
    static constexpr int shown = 3;
    static constexpr int size = 30;
    static constexpr int overlap = 11;

    explicit StackedAvatars(QWidget* parent = nullptr);

    void set(const std::vector<EngineerInfo>& engineers, const std::map<QString, QImage>& avatars);
    // The names shown, in order.
    QStringList names() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    std::vector<Avatar*> avatars_;
    int count_ = 0;
};
