#pragma once

// Shared by the screen tests: a QApplication on the offscreen platform for every test program
// that includes this, and the harness that lays a widget out and renders it at device pixel
// ratio 2 into build/screens/<name>.png for review.

#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QThread>
#include <QWidget>

#include <memory>

namespace orvyui {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "orvy-ui-tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setFont(OrvyFonts::system(13));
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

inline const bool kAppEnvironmentAdded = (::testing::AddGlobalTestEnvironment(new AppEnvironment), true);

// Gives `widget` the width and the height it asks for at that width (or its own size hint
// width when `width` is 0), then lets every layout settle.
inline QSize layOut(QWidget& widget, int width = 0)
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    for (int round = 0; round < 3; ++round) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (widget.layout())
            widget.layout()->activate();
        const int w = width > 0 ? width : widget.sizeHint().width();
        const int h = widget.hasHeightForWidth() ? widget.heightForWidth(w) : widget.sizeHint().height();
        widget.resize(w, h);
        QApplication::sendPostedEvents();
    }
    return widget.size();
}

// Renders the laid-out widget at device pixel ratio 2 onto `background`.
inline QImage render(QWidget& widget, const QColor& background = Qt::transparent)
{
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The colour at a point given in points (logical pixels) of a rendered image.
inline QColor pixelAt(const QImage& image, qreal x, qreal y)
{
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(x * ratio), int(y * ratio));
}

// build/screens, beside build/bin where the test programs run from.
inline QString screensDir()
{
    const QByteArray bin = qgetenv("ORVY_BIN_DIR");
    const QString dir = bin.isEmpty() ? QDir::temp().filePath(QStringLiteral("orvy-screens"))
                                      : QDir(QString::fromLocal8Bit(bin)).absoluteFilePath(QStringLiteral("../screens"));
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

// Lays the widget out at `width`, renders it and writes build/screens/<name>.png.
inline QImage saveScreen(QWidget& widget, const QString& name, int width = 0, const QColor& background = Qt::white)
{
    layOut(widget, width);
    const QImage image = render(widget, background);
    const QString path = screensDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return image;
}

// Runs the event loop until `condition` holds or the bound passes (QTRY_* would report a failure to
// QTest, which these gtest programs never read).
template <typename Condition> bool waitUntil(Condition condition, int boundMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

inline bool sameColor(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace orvyui
