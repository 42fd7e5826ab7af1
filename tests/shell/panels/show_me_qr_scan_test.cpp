// The show-me card's QR code as a phone sees it: the rendered card, scanned by zbar, gives back exactly
// the offer's address, for short, medium and long addresses.
#include "PanelHarness.h"
#include "UiTest.h"
#include "orvytest/ChildProcess.h"
#include "shell/panels/NoteCards.h"

#include <QDir>

namespace {

TEST(ShowMeQRScan, RenderedCardDecodesToTheOfferAddress)
{
    PanelHarness h;
    orvytest::TempDir dir;
    const QString urls[] = {
        QStringLiteral("https://r.example/p/1"),
        QStringLiteral("https://help.acme-dental.example/showme/sm-7f3a?k=Qk9x2vTn&lang=en-GB"),
        QStringLiteral("https://relay.corvane-support.example/phone/v2/session/0f9c2a7e-51b4-4c0e-9a7d-"
                       "3d2c1b0a9f8e?token=eyJhbGciOiJIUzI1NiJ9.eyJzaWQiOiIxMjM0NTY3ODkwIn0.c2lnbmF0dXJl&ui=compact"),
    };
    int index = 0;
    for (const QString& url : urls) {
        ShowMeInfo offer;
        offer.token = QStringLiteral("t");
        offer.phone_url = url;
        h.model.showme = offer;
        ShowMeView card(h.model, h.services);
        ASSERT_TRUE(card.code());
        const QString path = QString::fromStdString(dir.path()) + QStringLiteral("/card%1.png").arg(++index);
        ASSERT_TRUE(orvyui::saveScreen(card, QStringLiteral("showme-scan-%1").arg(index)).save(path));
        const auto scan = orvytest::runProgram({ "zbarimg", "--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", path.toStdString() });
        ASSERT_EQ(scan.status, 0) << "zbarimg found no code in " << path.toStdString();
        QString decoded = QString::fromStdString(scan.out);
        while (decoded.endsWith(QLatin1Char('\n')))
            decoded.chop(1);
        EXPECT_EQ(decoded, url);
    }
}

} // namespace
