// The thumbnail end to end: a real grab of an Xvfb display, through the HTTP client, into the local
// backend stand-in.
#include "CoreApp.h"
#include "devbackend/DevBackendServer.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeDesktopApplications.h"
#include "fakes/FakeFilePicker.h"
#include "fakes/FakeServers.h"
#include "fakes/FakeSystemRestarter.h"
#include "fakes/FakeUserDefaults.h"
#include "fakes/FakeSessionProbe.h"
#include "fakes/FakeShowMeRelay.h"
#include "fakes/FakeSoundPlayer.h"
#include "fakes/FakeVolumeControl.h"
#include "fakes/FakeSystemInfo.h"
#include "fakes/VirtualScheduler.h"
#include "model/SupportModel.h"
#include "orvytest/Xvfb.h"
#include "platform/X11DisplayGrabber.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>
#include <gtest/gtest.h>

TEST(ThumbnailPush, ADisplayOfKnownSizeArrivesAsAJpeg480Wide)
{
    ensureCoreApplication();
    // A 1440x900 screen scaled to 480 wide gives 480 × 900 / 1440 = 300 high, the size checked at
    // the end.
    orvytest::Xvfb xvfb(1440, 900);
    ASSERT_TRUE(xvfb.ok());
    devbackend::Server backend("tok");
    // Port 0 lets the system pick a free port; a returned 0 means listening failed.
    const quint16 port = backend.listen(0);
    ASSERT_NE(port, 0);
    const SupportConfig config { "dev-1", "tok", QStringLiteral("http://127.0.0.1:%1").arg(port), {}, {}, {}, {}, {} };
    HttpBackendClient client([config] { return config; });

    VirtualScheduler scheduler;
    FakeSystemInfo system;
    FakeScreenServer screenServer;
    FakeStreamServer streamServer;
    FakeSessionProbe sessionProbe;
    FakeSoundPlayer sounds;
    FakeVolumeControl volume;
    FakeShowMeRelay showMeRelay;
    FakeClipboard clipboard;
    FakeSystemRestarter restarter;
    FakeDesktopApplications applications;
    FakeFilePicker filePicker;
    FakeUserDefaults defaults;
    X11DisplayGrabber grabber(QString::fromStdString(xvfb.display()));
    SupportModel model { SupportModelServices {
        scheduler, system, screenServer, streamServer, client, sessionProbe, grabber, sounds, volume, showMeRelay,
        clipboard, restarter, applications, filePicker, defaults } };
    model.config = config;
    SessionInfo session;
    // pushThumb is called with a pending, user-initiated session in place.
    session.status = "pending";
    session.initiated_by = "user";
    model.session = session;

    model.pushThumb();
    const auto& received = backend.state().document()["received"];
    // The wait keeps Qt's event loop running so the grab and upload can finish, allowing up to 20
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.contains("last_thumbnail"); }, 20000));

    QByteArray jpeg = QByteArray::fromBase64(QByteArray::fromStdString(received["last_thumbnail"].get<std::string>()));
    QBuffer buffer(&jpeg);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.read().size(), QSize(480, 300));
}
