/*
 * Builds the card that offers the vault application: a badge with the application's icon, a
 * greeting by first name, a description, three bullets, a button that calls the model's openVault
 * and a link that calls snoozeVaultNudge. The constructor lays out every widget once and ends with
 * sync. Each sync takes the greeting from the model's user name and reloads the icon only when the
 * model's entry path changes. vaultIcon reads the entry's Icon value as either an image file or a
 * theme name, and gives nothing when any step fails.
 */
#include "ui/screens/VaultNudgeCard.h"

#include "model/ImageCodec.h"
#include "model/SupportModel.h"
#include "platform/DesktopApplications.h"
#include "ui/design/Buttons.h"
#include "ui/design/Card.h"
#include "ui/design/Layout.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/TextLabel.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace {

// The "ORVY VAULT" badge, the icon beside it and the bullet dots are drawn at these sizes.
constexpr int kIconSide = 22;
constexpr int kDot = 6;

// A teal dot level with the first line of the text beside it.
class BulletDot : public QWidget {
public:
    BulletDot()
    {
        // The extra 6 pixels of height hold the 6-pixel downward offset used in paintEvent, so the
        // dot fills the bottom of a 6 by 12 widget.
        setFixedSize(kDot, kDot + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Orvy::teal);
        painter.drawEllipse(QRectF(0, 6, kDot, kDot));
    }
};

// Both widgets are top-aligned, and the label's stretch of 1 takes the rest of the row, so long
// text wraps under itself rather than under the dot.
QLayout* bullet(const QString& text)
{
    auto* row = Layout::row(8);
    row->addWidget(new BulletDot, 0, Qt::AlignTop);
    row->addWidget(TextLabel::wrapping(text, OrvyFonts::system(13), Orvy::cardText), 1, Qt::AlignTop);
    return row;
}

} // namespace

class VaultNudgeCard::IconView : public QWidget {
public:
    IconView()
    {
        setFixedSize(kIconSide, kIconSide);
    }

    // An empty optional hides the view, so the badge row gives it no space and the badge text
    // starts at the row's edge.
    void setIcon(const std::optional<QIcon>& icon)
    {
        icon_ = icon.value_or(QIcon());
        setVisible(icon.has_value());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Taken at 64 points and drawn smaller, as sharp as the screen allows.
        painter.drawPixmap(rect(), icon_.pixmap(QSize(64, 64), devicePixelRatioF()));
    }

private:
    QIcon icon_;
};

QString VaultNudgeCard::firstName(const QString& fullName)
{
    // Only spaces separate words: "  Ana  Lopez " gives "Ana", and a name of spaces alone gives an
    // empty string.
    const QStringList words = fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}

QString VaultNudgeCard::greeting(const QString& fullName)
{
    const QString name = firstName(fullName);
    // With no first name the sentence ends without a trailing comma.
    return name.isEmpty() ? QStringLiteral("Your Orvy Vault is ready") : QStringLiteral("Your Orvy Vault is ready, ") + name;
}

std::optional<QIcon> VaultNudgeCard::vaultIcon(const std::optional<QString>& entryPath)
{
    if (!entryPath)
        return std::nullopt;
    const QString icon = desktopEntryValue(*entryPath, "Icon");
    if (icon.isEmpty())
        return std::nullopt;
    // Only an absolute path is read as a file; any other value, including a relative file name, is
    // looked up as a theme icon name.
    if (QDir::isAbsolutePath(icon)) {
        // A file the entry names: decoded with a small allocation limit, like any picture from outside.
        QImageReader reader(icon);
        reader.setAllocationLimit(outsideImageAllocationLimitMB);
        const QImage image = reader.read();
        // An unreadable file, or one whose decoding would exceed the allocation limit, yields a
        // null image and so no icon.
        if (image.isNull())
            return std::nullopt;
        return QIcon(QPixmap::fromImage(image));
    }
    const QIcon themed = QIcon::fromTheme(icon);
    if (themed.isNull())
        return std::nullopt;
    return themed;
}

VaultNudgeCard::VaultNudgeCard(const ScreenContext& context, QWidget* parent)
    : ModelPage(parent)
    , model_(context.model)
    , icon_(new IconView)
    , greeting_(TextLabel::wrapping({}, OrvyFonts::system(16, QFont::Bold), Orvy::cardText))
{
    SupportModel& model = context.model;
    auto* column = Layout::column(0);
    auto* badge = Layout::row(8);
    badge->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* name = new TextLabel(QStringLiteral("ORVY VAULT"), OrvyFonts::tracked(OrvyFonts::system(10.5, QFont::ExtraBold), 1.4));
    name->setColor(Orvy::ctaAmberText);
    badge->addWidget(name, 0, Qt::AlignVCenter);
    badge->addStretch();
    column->addLayout(badge);

    column->addSpacing(9);
    column->addWidget(greeting_);
    column->addSpacing(4);
    column->addWidget(TextLabel::wrapping(QStringLiteral("Your IT team has set up Orvy Vault on this computer. It keeps your work passwords "
                                             "and sign-in codes together and fills them in for you."),
                              OrvyFonts::system(13), Orvy::body));
    column->addSpacing(10);
    auto* bullets = Layout::column(5);
    bullets->addLayout(bullet(QStringLiteral("No more hunting for codes when Microsoft asks")));
    bullets->addLayout(bullet(QStringLiteral("Logins your team shares, ready when you need them")));
    bullets->addLayout(bullet(QStringLiteral("Nothing new to remember: it opens with your fingerprint or your computer password")));
    column->addLayout(bullets);
    column->addSpacing(10);

    const QFont openFont = OrvyFonts::system(14, QFont::Bold);
    // The line height is rounded up and padded by 9 pixels above and below: a height of 17.2 gives
    // 18 + 18 = 36.
    const int openHeight = 9 + int(std::ceil(QFontMetricsF(openFont).height())) + 9;
    open_ = new OutlineButton(QStringLiteral("Open Orvy Vault"), {Orvy::ctaAmber, Orvy::ctaAmberText, openFont, openHeight},
                              [&model] { model.openVault(); });
    column->addWidget(open_);
    column->addSpacing(9);
    snooze_ = new TextLinkButton(QStringLiteral("Remind me tomorrow"), OrvyFonts::system(12), Orvy::tileLabel,
                                 [&model] { model.snoozeVaultNudge(); });
    snooze_->setFaceAlignment(Qt::AlignHCenter);
    // Expanding horizontally makes the link span the column, so its centred face sits at the
    // card's middle.
    snooze_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(snooze_);

    auto* card = new Card(Card::Look::cream, column, Layout::padding(14, 14, 12, 14));
    card->setOutlineOpacity(0.6);
    auto* outer = Layout::pageColumn(this, 0, {});
    outer->addWidget(card);
    sync();
}

QWidget* VaultNudgeCard::iconView() const
{
    return icon_;
}

void VaultNudgeCard::sync()
{
    greeting_->setText(greeting(model_.userFullName()));
    // The entry's icon is read again only when the entry itself changes, not on every clock tick.
    const std::optional<QString> entry = model_.vaultAppURL();
    // iconEntry_ starts empty, which equals an absent entry; iconLoaded_ forces the first call to
    // run, so with no entry the view is still hidden rather than left visible and blank.
    if (!iconLoaded_ || entry != iconEntry_) {
        icon_->setIcon(vaultIcon(entry));
        iconEntry_ = entry;
        iconLoaded_ = true;
    }
}
