#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSystemTrayIcon;

// The agent's icon in the desktop's panel (system tray). It is created hidden and appears once shown;
// without a tray there is nothing to click and nothing to anchor the popover to.
class StatusItem {
public:
    virtual ~StatusItem() = default;

    virtual void show() = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual QString toolTip() const = 0;
    // A click on the icon: where the pointer was, in global coordinates, and the panel under it (the dock
    // window the icon sits on, a panel, a tray or a bar, in the same coordinates) when the desktop says so.
    struct Click {
        QPoint pointer;
        std::optional<QRect> panel;
    };
    // Called once for each click with either mouse button on the icon, when the button is released.
    virtual void setOnClick(std::function<void(const Click& click)> onClick) = 0;
    // Whether a tray shows the icon now.
    virtual bool isOnScreen() const = 0;
    // The icon's place on the screen in global coordinates; empty when the tray does not tell
    // (a StatusNotifierItem host draws the icon itself).
    virtual QRect geometry() const = 0;
    // Whether the icon is a StatusNotifierItem: the host draws it from pixmaps, on a panel we cannot see.
    virtual bool isStatusNotifierItem() const = 0;
    // The colour the icon's glyph takes on the panel: the text colour the XEmbed tray states for its icons,
    // else one that stands out from the panel's shade where it can be seen behind the icon. None when
    // neither is known. (A desktop's tray may be an XEmbed tray and a StatusNotifierItem host at once; the
    // stated colour then says little about the panel the host draws on.)
    virtual std::optional<QColor> panelTextColor() const = 0;
    // Called when panelTextColor() may have changed: the icon was taken into a panel or moved, or the panel
    // behind it painted itself anew.
    virtual void setOnPanelChanged(std::function<void()> onPanelChanged) = 0;
};

// The Qt tray icon: XEmbed under a classic tray, StatusNotifierItem when a watcher is on the session bus.
// An XEmbed tray that starts after the agent still gets the icon. Under an XEmbed tray that states no
// text colour, the panel's shade is read from the screen around the icon each time the icon settles in a
// new place, and again a few times over the half minute after, for a panel that paints itself late.
class TrayStatusItem final : public StatusItem {
public:
    TrayStatusItem();
    ~TrayStatusItem() override;

    void show() override;
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    QString toolTip() const override;
    void setOnClick(std::function<void(const Click& click)> onClick) override;
    bool isOnScreen() const override;
    QRect geometry() const override;
    bool isStatusNotifierItem() const override;
    std::optional<QColor> panelTextColor() const override;
    void setOnPanelChanged(std::function<void()> onPanelChanged) override;

private:
    class XEmbedClicks;
    class EmbeddingWatch;
    // Reads the panel's shade behind the icon, and says so when the colour that stands out from it changed.
    void measurePanel();

    QSystemTrayIcon* tray_;
    bool statusNotifierItem_; // after tray_: asked once Qt has chosen the kind of icon
    std::function<void(const Click&)> onClick_;
    std::function<void()> onPanelChanged_;
    std::optional<QColor> measuredText_;
    std::unique_ptr<XEmbedClicks> xembedClicks_;
    std::unique_ptr<EmbeddingWatch> embeddingWatch_;
};
