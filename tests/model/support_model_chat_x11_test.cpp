// The thumbnail end to end: a real grab of an Xvfb display, through the HTTP client, into the local
// backend stand-in.
#include "CoreApp.h"
#include "devbackend/DevBackendServer.h"
#include "fakes/ModelHarness.h"
#include "model/SupportModel.h"
#include "orvytest/Xvfb.h"
#include "platform/X11DisplayGrabber.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>
#include <gtest/gtest.h>

// Checks that pushThumb carries a real capture all the way to the backend: an Xvfb display of 1440
// by 900 is grabbed, sent by the HTTP client and read back from what the local backend recorded.
// The JPEG must be 480 wide and keep the display's shape, so 900 × 480 / 1440 gives 300 high. The
// upload is asynchronous, so the test waits up to 20 s for it.
TEST(ThumbnailPush, ADisplayOfKnownSizeArrivesAsAJpeg480Wide)
{
    ensureCoreApplication();
    orvytest::Xvfb xvfb(1440, 900);
    ASSERT_TRUE(xvfb.ok());
    devbackend::Server backend("tok");
    // listen(0) lets the system pick a free port; a port of zero is treated as the server not
    // listening.
    const quint16 port = backend.listen(0);
    ASSERT_NE(port, 0);
    const SupportConfig config { "dev-1", "tok", QStringLiteral("http://127.0.0.1:%1").arg(port), {}, {}, {}, {}, {} };
    HttpBackendClient client([config] { return config; });

    ModelFakes fakes;
    X11DisplayGrabber grabber(QString::fromStdString(xvfb.display()));
    SupportModel model { fakes.servicesWith({ .backend = &client, .displayGrabber = &grabber }) };
    model.config = config;
    SessionInfo session;
    session.status = "pending";
    session.initiated_by = "user";
    model.session = session;

    model.pushThumb();
    const auto& received = backend.state().document()["received"];
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.contains("last_thumbnail"); }, 20000));

    QByteArray jpeg = QByteArray::fromBase64(QByteArray::fromStdString(received["last_thumbnail"].get<std::string>()));
    QBuffer buffer(&jpeg);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.read().size(), QSize(480, 300));
}
