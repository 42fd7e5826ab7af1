#pragma once

#include "model/Records.h"
#include "shell/panels/PanelView.h"
#include "ui/design/PlainButton.h"

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Avatar;
class FilledButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class StackedAvatars;
class TextLabel;
class TimerHandle;

// " · HH:mm" of a chat message's ISO 8601 internet time (with or without fractional seconds) in
// `zone`; the empty text for none or anything else.
QString chatTime(const std::optional<QString>& at, const QTimeZone& zone = QTimeZone::systemTimeZone());

// The dark bar at the top of the screen while a technician is connected or asks to connect: the access
// prompt while a request is pending; otherwise the header (who, what, time left, End or Cancel, Close
// after the session ended) that unfolds into the chat transcript and the reply row. 440 wide, as high
// as its content.
class ChatPill : public PanelView {
    Q_OBJECT
public:
    static constexpr int width = 440;

    ChatPill(SupportModel& model, PanelServices services, QWidget* parent = nullptr);
    ~ChatPill() override;

    void sync() override;
    // True for 0.4 s after a batch of incoming messages; scales the pill up a little.
    bool pulse() const { return pulse_; }


    // The parts, for tests and for the panel's placement.
    QWidget* accessPrompt() const { return accessPrompt_; }
    QWidget* header() const { return header_; }
    QWidget* expanded() const { return expanded_; }
    FilledButton* allowButton() const { return allow_; }
    FilledButton* notNowButton() const { return notNow_; }
    FilledButton* endButton() const { return end_; }
    FilledButton* closeButton() const { return close_; }
    FilledButton* sendButton() const { return send_; }
    QLineEdit* replyField() const { return reply_; }
    TextLabel* titleLabel() const { return title_; }
    TextLabel* promptTitle() const { return promptTitle_; }
    TextLabel* countdownLabel() const { return countdown_; }
    QWidget* chatIcon() const;
    QString chatSymbol() const;
    // The unread badge's text, or none while it is hidden.
    std::optional<QString> badgeText() const;
    StackedAvatars* stackedAvatars() const { return avatars_; }
    QScrollArea* transcript() const { return transcript_; }
    // The rows' captions and bubbles in order, and whether each hugs the right edge.
    struct RowView {
        QString caption;
        QString body;
        bool trailing;
    };
    std::vector<RowView> rows() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    class ChatIcon;
    class ScaleEffect;

    void buildAccessPrompt();
    void buildHeader();
    void buildExpanded();
    void showMessages(const std::vector<ChatMsg>& chat);
    void pulseReaction();
    void setPulse(bool on);

    PanelServices services_;
    QVBoxLayout* stack_ = nullptr;

    QWidget* accessPrompt_ = nullptr;
    Avatar* promptAvatar_ = nullptr;
    TextLabel* promptTitle_ = nullptr;
    FilledButton* notNow_ = nullptr;
    FilledButton* allow_ = nullptr;

    FaceButton* header_ = nullptr;
    StackedAvatars* avatars_ = nullptr;
    TextLabel* title_ = nullptr;
    TextLabel* subtitle_ = nullptr;
    TextLabel* countdown_ = nullptr;
    ChatIcon* chatIcon_ = nullptr;
    FilledButton* close_ = nullptr;
    FilledButton* end_ = nullptr;

    QWidget* expanded_ = nullptr;
    QScrollArea* transcript_ = nullptr;
    QWidget* rowsHolder_ = nullptr;
    QVBoxLayout* rowsColumn_ = nullptr;
    QLineEdit* reply_ = nullptr;
    FilledButton* send_ = nullptr;

    std::vector<ChatMsg> shownChat_;
    bool followEnd_ = false;
    std::int64_t seenPulse_ = 0;
    bool pulse_ = false;
    ScaleEffect* scale_ = nullptr;
    std::unique_ptr<TimerHandle> pulseEnd_;
};
