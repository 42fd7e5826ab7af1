#pragma once

#include "model/Records.h"
#include "shell/panels/PanelView.h"

#include <QImage>
#include <QString>

#include <optional>

class FilledButton;
class QLabel;
class SymbolIcon;
class TextLabel;

// The note the technician left on the session: who wrote it, the text, a link to the ticket when it
// is an https address, and "Thanks", which acknowledges it. 380 wide, on the dark card.
class StickyNoteView : public PanelView {
    Q_OBJECT
public:
    static constexpr int width = 380;

    StickyNoteView(SupportModel& model, PanelServices services, QWidget* parent = nullptr);

    void sync() override;

    // The writer's name, else "your IT team".
    static QString who(const std::optional<NoteInfo>& note);
    // The note's picture: standard Base64 of an image within the size limits for outside images.
    static std::optional<QImage> picture(const std::optional<NoteInfo>& note);
    // The ticket link when it is a valid address whose scheme is exactly "https".
    static std::optional<QUrl> ticketLink(const std::optional<NoteInfo>& note);

    TextLabel* heading() const { return heading_; }
    TextLabel* text() const { return text_; }
    FilledButton* viewTicketButton() const { return viewTicket_; }
    FilledButton* thanksButton() const { return thanks_; }
    // The initial shown in place of a picture, or none while the picture shows.
    std::optional<QString> initial() const;


protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Picture;

    void fitTextToHeight();
    int neededHeight();

    PanelServices services_;
    Picture* picture_;
    TextLabel* heading_;
    TextLabel* text_;
    FilledButton* viewTicket_;
    FilledButton* thanks_;
};

// A technician's request to look through the phone's camera: the QR code to scan and "Dismiss"; once
// the phone session runs, a notice and "Stop sharing". 320 wide, on the warm light card.
class ShowMeView : public PanelView {
    Q_OBJECT
public:
    static constexpr int width = 320;
    static constexpr int codeSide = 190;

    ShowMeView(SupportModel& model, PanelServices services, QWidget* parent = nullptr);

    void sync() override;

    // The requester, else "Your IT team".
    static QString by(const std::optional<ShowMeInfo>& offer);
    static bool active(const std::optional<ShowMeInfo>& offer);

    SymbolIcon* symbol() const { return symbol_; }
    TextLabel* title() const { return title_; }
    TextLabel* notice() const { return notice_; }
    TextLabel* request() const { return request_; }
    TextLabel* hint() const { return hint_; }
    QWidget* code() const;
    FilledButton* stopButton() const { return stop_; }
    FilledButton* dismissButton() const { return dismiss_; }


protected:
    void paintEvent(QPaintEvent*) override;

private:
    class Code;

    SymbolIcon* symbol_;
    TextLabel* title_;
    TextLabel* notice_;
    FilledButton* stop_;
    TextLabel* request_;
    Code* code_;
    TextLabel* hint_;
    FilledButton* dismiss_;
};
