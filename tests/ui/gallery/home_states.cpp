// The home page: an ordinary day; every warning with the vault card and long names; no configuration.
#include "ScreenStates.h"

#include <QFile>
#include <QImage>
#include <QPainter>

namespace {

// A vault application installed with a picture of its own as its icon.
void installVault(GalleryModel& m)
{
    // The picture and the entry are both written into the directory that m.mdm.path() gives, so
    // the entry's Icon line can name the picture by that directory's path.
    const QString dir = QString::fromStdString(m.mdm.path());
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    // Starting transparent keeps the area outside the rounded square clear.
    icon.fill(Qt::transparent);
    {
        // The painter lives in its own block so it ends, and its drawing is finished, before the
        // image is saved below.
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(24, 33, 38));
        painter.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
        painter.setBrush(QColor(229, 154, 47));
        painter.drawEllipse(QRectF(20, 14, 24, 24));
        painter.drawRect(QRectF(28, 34, 8, 18));
    }
    icon.save(dir + QStringLiteral("/vault.png"));
    QFile entry(dir + QStringLiteral("/vault.desktop"));
    entry.open(QIODevice::WriteOnly);
    entry.write("[Desktop Entry]\nType=Application\nName=Vault\nIcon=" + (dir + QStringLiteral("/vault.png")).toUtf8() + "\n");
    entry.close();
    // The installed map gets the entry's file path, which QFile reports as the name it was opened
    // with.
    m.applications.installed.insert(QStringLiteral("industries.quorrel.devurezad.desktop"), entry.fileName());
}

const bool registered = addStates({
    {"home", "normal", [](GalleryModel& m) { m.model.screen = Screen::home; }},
    {"home", "warnings",
     [](GalleryModel& m) {
         installVault(m);
         m.system.fullName = QStringLiteral("  Maximiliane-Theodora von Hohenberg-Wartenstein");
         m.system.hostName = QStringLiteral("Maximiliane's laptop (Reception, second floor, left desk)");
         // This is 23 days and 7 hours: 23 × 86400 + 7 × 3600 = 2,012,400 seconds.
         m.system.uptime = 23 * 86400 + 7 * 3600;
         m.system.volume = VolumeCapacity{38'000'000'000, 1'234'000'000'000};
         // The last check-in is five hours (18,000 s) before the model's clock, with protect_ok
         // false and protect_state set.
         m.model.device = m.checkedIn(5 * 3600, false, QStringLiteral("paused"));
         m.model.lockState = QStringLiteral("code");
         m.model.vaultNudgeVisible = true;
         m.model.screen = Screen::home;
     }},
    {"home", "no-configuration",
     [](GalleryModel& m) {
         m.model.config = std::nullopt;
         m.model.device = std::nullopt;
         // The host name is empty rather than absent, while the config, device and volume all
         // become nullopt.
         m.system.hostName.clear();
         m.system.volume = std::nullopt;
         m.model.screen = Screen::home;
     }},
});

} // namespace
