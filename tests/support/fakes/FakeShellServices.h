#pragma once

#include "platform/LoginItem.h"
#include "platform/PanelOpenedChannel.h"
#include "platform/SingleInstance.h"
#include "platform/StatusItem.h"
#include "platform/WakeSignal.h"

#include <QMetaObject>
#include <QCoreApplication>

#include <vector>

// A tray icon the test clicks itself; on screen unless the test says there is no tray. An XEmbed icon
// unless the test makes it a StatusNotifierItem (then its geometry is empty too).
class FakeStatusItem : public StatusItem {
public:
    void show() override { shown = true; }
    void setIcon(const QIcon& value) override { icon = value; }
    void setToolTip(const QString& text) override { tip = text; }
    QString toolTip() const override { return tip; }
    void setOnClick(std::function<void(const Click&)> value) override { onClick = std::move(value); }
    bool isOnScreen() const override { return shown && trayPresent; }
    QRect geometry() const override { return iconGeometry; }
    bool isStatusNotifierItem() const override { return statusNotifierItem; }
    std::optional<QColor> panelTextColor() const override { return panelText; }
    void setOnPanelChanged(std::function<void()> value) override { onPanelChanged = std::move(value); }

    // A click with the pointer over the icon, or at `pointer`, on `panel` if the desktop says which.
    void click() { onClick({ iconGeometry.center(), std::nullopt }); }
    void clickAt(QPoint pointer, std::optional<QRect> panel = std::nullopt) { onClick({ pointer, panel }); }

    bool shown = false;
    bool trayPresent = true;
    bool statusNotifierItem = false;
    QRect iconGeometry { 600, 0, 24, 24 };
    std::optional<QColor> panelText;
    QIcon icon;
    QString tip;
    std::function<void(const Click&)> onClick;
    std::function<void()> onPanelChanged;
};

// Records posts; the test delivers posts of other applications with receive().
class FakePanelOpenedChannel : public PanelOpenedChannel {
public:
    void post(const QString& sender) override { posted.push_back(sender); }
    void setListener(Listener value) override { listener = std::move(value); }
    void receive(const std::optional<QString>& sender) { listener(sender); }

    std::vector<QString> posted;
    Listener listener;
};

// The test plays the user starting the program again, and decides whether a successor takes over.
class FakeSingleInstance : public SingleInstance {
public:
    void setOnReopen(std::function<void()> value) override { onReopen = std::move(value); }
    void handOver(std::function<bool()> startSuccessor, std::function<void(bool)> done) override
    {
        ++handOvers;
        const bool started = startSuccessor() && successorTakesOver;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done, started] { done(started); }, Qt::QueuedConnection);
    }
    void reopen() { onReopen(); }

    std::function<void()> onReopen;
    bool successorTakesOver = true;
    int handOvers = 0;
};

class FakeLoginItem : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    bool enable() override
    {
        ++enableCalls;
        enabled = enableSucceeds;
        return enableSucceeds;
    }
    bool enabled = false;
    bool enableSucceeds = true;
    int enableCalls = 0;
};

class FakeWakeSignal : public WakeSignal {
public:
    void setOnWake(std::function<void()> value) override { onWake = std::move(value); }
    void wake() { onWake(); }
    std::function<void()> onWake;
};
