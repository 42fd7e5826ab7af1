#include "platform/StatusItem.h"

#include "platform/X11Windows.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

// The XEmbed tray's colours (system tray protocol 0.4): twelve 16-bit components, the normal foreground
// first, on the window that owns the tray selection of the default screen.
std::optional<QColor> xembedTrayForeground()
{
    xcb_connection_t* connection = X11Windows::connection();
    if (!connection)
        return std::nullopt;
    const int screen = 0; // Qt's xcb platform speaks to the default screen's tray
    const xcb_window_t owner = X11Windows::selectionOwner(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
    const xcb_atom_t colours = X11Windows::atom(connection, "_NET_SYSTEM_TRAY_COLORS");
    if (owner == XCB_WINDOW_NONE || colours == XCB_ATOM_NONE)
        return std::nullopt;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, owner, colours, XCB_ATOM_CARDINAL, 0, 12), nullptr),
        &std::free);
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 3 * 4)
        return std::nullopt;
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(property.get()));
    return QColor::fromRgba64(quint16(values[0]), quint16(values[1]), quint16(values[2]));
}

// Qt makes its tray icon a StatusNotifierItem when, at the process's first icon, the watcher on the session
// bus says a host is registered, and keeps to that answer for the process. Qt's question starts a watcher
// that is merely activatable (it introspects the watcher first) and waits for it: asked the same way once,
// just after Qt, the answer is Qt's. Ours starts nothing: a watcher that failed to start for Qt is not
// started, and waited for, a second time.
bool statusNotifierHostRegistered()
{
    static const bool registered = [] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
        QDBusMessage get = QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
        get.setAutoStartService(false);
        const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage
            && reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    }();
    return registered;
}

// The panel the pointer is on: the dock window under it, as the window manager shows it.
std::optional<QRect> panelUnderPointer()
{
    const X11Windows::WindowUnderPointer under = X11Windows::windowUnderPointer();
    if (!under.dock || under.frame.isEmpty())
        return std::nullopt;
    return X11Windows::toToolkit(under.frame);
}

// Near white on a dark panel, near black on a light one, as panels draw their symbolic icons; the shade is
// read from the outermost ring of the icon's pixels, which the glyph keeps well inside of.
QColor textColourOn(const QImage& panelAroundIcon)
{
    const QImage& image = panelAroundIcon;
    qint64 sum = 0, count = 0;
    for (int x = 0; x < image.width(); ++x, count += 2)
        sum += qGray(image.pixel(x, 0)) + qGray(image.pixel(x, image.height() - 1));
    for (int y = 1; y + 1 < image.height(); ++y, count += 2)
        sum += qGray(image.pixel(0, y)) + qGray(image.pixel(image.width() - 1, y));
    const bool darkPanel = count == 0 || sum / count < 128;
    return darkPanel ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x22, 0x22, 0x22);
}

} // namespace

// Qt's XEmbed icon is a widget of the process that reports a press as an activation, and the second press
// of a double click once more. Panel icons answer a click when the button is released over them, once per
// click: the icon's presses are kept from it, and a release over it is the click.
class TrayStatusItem::XEmbedClicks final : public QObject {
public:
    explicit XEmbedClicks(TrayStatusItem& item)
        : item_(item)
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
                && type != QEvent::MouseButtonRelease)
            || !watched->inherits("QSystemTrayIconSys"))
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton)
            return false;
        const auto* icon = static_cast<QWidget*>(watched);
        if (type == QEvent::MouseButtonRelease && icon->rect().contains(mouse->position().toPoint()) && item_.onClick_)
            item_.onClick_({ mouse->globalPosition().toPoint(), panelUnderPointer() });
        return true;
    }

private:
    TrayStatusItem& item_;
};

// Qt's XEmbed icon is a widget of its own (named QSystemTrayIconSys) that the tray reparents, moves and
// resizes; each time it has settled (the tray may rearrange its icons a few times), the panel behind it is
// read again. A panel busy starting up may paint itself only later, and says nothing when it does: the
// reading is repeated a few times over the next half minute, at growing intervals, and then no more.
class TrayStatusItem::EmbeddingWatch final : public QObject {
public:
    explicit EmbeddingWatch(TrayStatusItem& item)
        : item_(item)
    {
        reading_.setSingleShot(true);
        connect(&reading_, &QTimer::timeout, this, [this] { read(); });
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) && watched->isWidgetType()
            && watched->objectName() == QLatin1String("QSystemTrayIconSys")) {
            icon_ = static_cast<QWidget*>(watched);
            reading_.start(settleTime);
        }
        return false;
    }

private:
    static constexpr std::chrono::milliseconds settleTime { 300 }, firstRepeat { 1000 }, lastRepeat { 16000 };

    void read()
    {
        // Drawn afresh, the icon shows the panel's background as it is now: the icon's window takes its
        // background from the panel's, and Qt lays the glyph over it on every paint.
        if (icon_)
            icon_->repaint();
        item_.measurePanel();
        const auto after = std::chrono::milliseconds(reading_.interval());
        const auto next = after < firstRepeat ? firstRepeat : after * 2;
        if (next <= lastRepeat)
            reading_.start(next);
    }

    TrayStatusItem& item_;
    QPointer<QWidget> icon_;
    QTimer reading_;
};

TrayStatusItem::TrayStatusItem()
    : tray_(new QSystemTrayIcon) // Qt chooses the kind of icon here
    , statusNotifierItem_(statusNotifierHostRegistered())
    , xembedClicks_(std::make_unique<XEmbedClicks>(*this))
    , embeddingWatch_(std::make_unique<EmbeddingWatch>(*this))
{
    // A StatusNotifierItem host reports whole clicks: Activate for the left button, ContextMenu for the
    // right one. Both open and close the popover. The host sends where the click was, but Qt drops it: the
    // pointer, still over the icon as the call arrives, says where, and on which panel.
    QObject::connect(tray_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        const bool click = reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context;
        if (click && onClick_)
            onClick_({ QCursor::pos(), panelUnderPointer() });
    });
}

TrayStatusItem::~TrayStatusItem()
{
    delete tray_;
}

void TrayStatusItem::show()
{
    tray_->show();
}

void TrayStatusItem::setIcon(const QIcon& icon)
{
    tray_->setIcon(icon);
}

void TrayStatusItem::setToolTip(const QString& text)
{
    tray_->setToolTip(text);
}

QString TrayStatusItem::toolTip() const
{
    return tray_->toolTip();
}

void TrayStatusItem::setOnClick(std::function<void(const Click&)> onClick)
{
    onClick_ = std::move(onClick);
}

bool TrayStatusItem::isOnScreen() const
{
    return tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

QRect TrayStatusItem::geometry() const
{
    return tray_->geometry();
}

bool TrayStatusItem::isStatusNotifierItem() const
{
    return statusNotifierItem_;
}

std::optional<QColor> TrayStatusItem::panelTextColor() const
{
    if (const std::optional<QColor> stated = xembedTrayForeground())
        return stated;
    return measuredText_;
}

void TrayStatusItem::setOnPanelChanged(std::function<void()> onPanelChanged)
{
    onPanelChanged_ = std::move(onPanelChanged);
}

void TrayStatusItem::measurePanel()
{
    const QRect icon = tray_->geometry();
    QScreen* screen = QGuiApplication::screenAt(icon.center());
    if (icon.isEmpty() || !screen)
        return;
    const QImage shown = screen->grabWindow(0, icon.x(), icon.y(), icon.width(), icon.height()).toImage();
    if (shown.isNull())
        return;
    const QColor text = textColourOn(shown);
    if (measuredText_ == text)
        return;
    measuredText_ = text;
    if (onPanelChanged_)
        onPanelChanged_();
}
