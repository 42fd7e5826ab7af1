#include "platform/StatusItem.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// The XEmbed tray's colours (system tray protocol 0.4): twelve 16-bit components, the normal foreground
// first, on the window that owns the tray selection of the default screen.
std::optional<QColor> xembedTrayForeground()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    auto atom = [connection](const QByteArray& name) -> xcb_atom_t {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, name.size(), name.constData()), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const int screen = 0; // Qt's xcb platform speaks to the default screen's tray
    const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
    const xcb_atom_t colours = atom("_NET_SYSTEM_TRAY_COLORS");
    if (selection == XCB_ATOM_NONE || colours == XCB_ATOM_NONE)
        return std::nullopt;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, owner->owner, colours, XCB_ATOM_CARDINAL, 0, 12), nullptr),
        &std::free);
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 3 * 4)
        return std::nullopt;
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(property.get()));
    return QColor::fromRgba64(quint16(values[0]), quint16(values[1]), quint16(values[2]));
}

} // namespace

TrayStatusItem::TrayStatusItem()
    : tray_(new QSystemTrayIcon)
{
    QObject::connect(tray_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // Left and right button both open and close the popover; the second click of a double click is
        // a click like any other.
        const bool click = reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context
            || reason == QSystemTrayIcon::DoubleClick;
        if (click && onClick_)
            onClick_();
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

void TrayStatusItem::setOnClick(std::function<void()> onClick)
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

std::optional<QColor> TrayStatusItem::panelTextColor() const
{
    return xembedTrayForeground();
}
