/*
 * Draws one round avatar and lays out a row of up to three overlapping ones. An Avatar keeps a
 * name, an optional picture and an optional outer ring, and each setter repaints it. paintEvent
 * shows the picture when there is a usable one, and otherwise the name's initials on a colour
 * derived from the name. StackedAvatars builds its three Avatar children once; set then shows,
 * hides and fills them for the given engineers, and its size hint follows how many are shown.
 */
#include "shell/panels/Avatar.h"

#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/Shapes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cstdint>
#include <cstdlib>

Avatar::Avatar(int size, QWidget* parent)
    : QWidget(parent)
    , size_(size)
{
    setFixedSize(size, size);
}

void Avatar::set(const QString& name, const std::optional<QImage>& image)
{
    name_ = name;
    image_ = image;
    update();
}

void Avatar::setOuterRing(const QColor& color, qreal width)
{
    outerRing_ = color;
    outerRingWidth_ = width;
    update();
}

QString Avatar::initials(const QString& name)
{
    // Split on single spaces, dropping empty pieces: "  ada  lovelace king " gives three words and
    // "AL", while a blank name gives no words and so the "T" fallback.
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString result;
    for (int i = 0; i < std::min<int>(2, int(words.size())); ++i)
        result += words[i].front();
    result = result.toUpper();
    return result.isEmpty() ? QStringLiteral("T") : result;
}

QColor Avatar::color(const QString& name)
{
    // FNV-1a over the UTF-8 bytes: fixed for a name, unlike Qt's seeded hashes.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : name.toUtf8()) {
        hash ^= std::uint8_t(byte);
        hash *= 1099511628211ull;
    }
    // The hash is read as signed and its magnitude is taken in unsigned arithmetic, so the
    // negation stays defined even for the lowest signed value.
    const auto signedHash = std::int64_t(hash);
    const std::uint64_t magnitude = signedHash < 0 ? 0 - std::uint64_t(signedHash) : std::uint64_t(signedHash);
    // A magnitude of 725 gives 725 % 360 = 5, a hue of 5/360. Saturation and value are fixed, so
    // names differ only in hue.
    return QColor::fromHsvF(float(magnitude % 360) / 360.0f, 0.5f, 0.7f);
}

void Avatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    QPainterPath circle;
    circle.addEllipse(frame);
    painter.save();
    // The clip keeps the picture or the fill inside the circle; restore removes it before the
    // rings are drawn.
    painter.setClipPath(circle);
    if (showsImage()) {
        Shapes::drawImageInCircle(painter, *image_, frame);
    } else {
        painter.fillPath(circle, color(name_));
        const QFont font = OrvyFonts::system(12, QFont::Bold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(frame, Qt::AlignCenter, initials(name_));
    }
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    if (outerRingWidth_ > 0) {
        painter.setPen(QPen(outerRing_, outerRingWidth_));
        // Moving in by half the width keeps the whole stroke inside the frame: a width of 2
        // strokes from 0 to 2.
        const qreal inset = outerRingWidth_ / 2;
        painter.drawEllipse(frame.adjusted(inset, inset, -inset, -inset));
    }
    painter.setPen(QPen(Orvy::withOpacity(Qt::white, 0.25), 1));
    // The light line sits just inside the outer ring. With a ring of 2, its 1-wide stroke spans 2
    // to 3; with no ring, it hugs the edge from 0 to 1.
    const qreal inset = outerRingWidth_ + 0.5;
    painter.drawEllipse(frame.adjusted(inset, inset, -inset, -inset));
}

StackedAvatars::StackedAvatars(QWidget* parent)
    : QWidget(parent)
{
    for (int i = 0; i < shown; ++i) {
        auto* avatar = new Avatar(size, this);
        avatar->setOuterRing(Orvy::ink, 2);
        // Each avatar steps 30 - 11 = 19 from the one before, so the three sit at x 0, 19 and 38.
        avatar->move(i * (size - overlap), 0);
        avatars_.push_back(avatar);
    }
    // The first is on top: raise them from the last to the first.
    for (auto it = avatars_.rbegin(); it != avatars_.rend(); ++it)
        (*it)->raise();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StackedAvatars::set(const std::vector<EngineerInfo>& engineers, const std::map<QString, QImage>& avatars)
{
    // Avatars past the engineer count are hidden. A name with no entry in `avatars` gets nullopt
    // and so shows its initials.
    count_ = std::min<int>(shown, int(engineers.size()));
    for (int i = 0; i < shown; ++i) {
        Avatar* avatar = avatars_[size_t(i)];
        avatar->setVisible(i < count_);
        if (i >= count_)
            continue;
        const QString& name = engineers[size_t(i)].name;
        const auto picture = avatars.find(name);
        avatar->set(name, picture == avatars.end() ? std::nullopt : std::optional<QImage>(picture->second));
    }
    // The size hint depends on count_, so the layout is told to ask for it again.
    updateGeometry();
}

QStringList StackedAvatars::names() const
{
    QStringList result;
    for (int i = 0; i < count_; ++i)
        result << avatars_[size_t(i)]->name();
    return result;
}

QSize StackedAvatars::sizeHint() const
{
    // Three shown gives 30 + 2 × 19 = 68 wide. None gives a zero width but keeps the height.
    if (count_ == 0)
        return { 0, size };
    return { size + (count_ - 1) * (size - overlap), size };
}
