#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

class OutlineButton;

// The ask's outline button: semibold ink title, amber outline, radius 9; small ones are less padded.
OutlineButton* makeAskButton(const QString& title, bool small, std::function<void()> action);

// The three faces of the screen-recording ask. Each is a white card of a fixed width; its height follows
// from the text at that width.

// The ask window's content: the icon, why the permission is needed, and "Turn on".
class ScreenShareAskView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 340;
    explicit ScreenShareAskView(std::function<void()> onTurnOn, QWidget* parent = nullptr);
    OutlineButton* turnOnButton() const { return button_; }

private:
    OutlineButton* button_;
};

// The guide beside the settings page: which switch to turn on, drawn as the settings row looks.
class ScreenShareGuideView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 300;
    explicit ScreenShareGuideView(std::function<void()> onOpen, QWidget* parent = nullptr);
    OutlineButton* openButton() const { return button_; }

private:
    OutlineButton* button_;
};

// The short confirmation once the permission is on.
class ScreenShareDoneView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 300;
    explicit ScreenShareDoneView(QWidget* parent = nullptr);
};

// A borderless window holding one of the views on white, edged with a hairline so it stands out on a
// white desktop. A window that is `movable` follows a drag on its background.
class AskCard : public QWidget {
    Q_OBJECT
public:
    enum class Kind {
        window, // takes the focus when shown, like any dialog
        panel,  // floats over other applications without ever taking the focus from them
    };

    AskCard(QWidget* view, int width, Kind kind, bool movable);
    QWidget* view() const { return view_; }
    // Shows the card in front, on every desktop and above other windows like the floating panels: the
    // user may be on another desktop than the one the agent's windows were first shown on.
    void orderFront();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* view_;
    bool movable_;
    bool dragging_ = false;
    QPoint dragOffset_;
};
