#pragma once

#include "model/Records.h"
#include "ui/screens/ModelPage.h"
#include "ui/screens/ScreenContext.h"

#include <QUuid>

#include <optional>
#include <vector>

class CheckBox;
class ErrorLine;
class FieldBinding;
class Picker;
class PrimaryButton;
class QHBoxLayout;
class QPlainTextEdit;
class SecondaryButton;
class SupportModel;
class TextField;
class TextLabel;
class TextLinkButton;

// One attached file on the ticket form: its name, cut in the middle when too long, and the cross
// that takes it off again.
class AttachmentChip : public QWidget {
    Q_OBJECT
public:
    AttachmentChip(const TicketAttachment& attachment, std::function<void()> remove, QWidget* parent = nullptr);

    QUuid id() const { return id_; }
    TextLabel* nameLabel() const { return name_; }
    TextLinkButton* removeButton() const { return remove_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QUuid id_;
    TextLabel* name_;
    TextLinkButton* remove_;
};

// The attachment chips side by side, spaced `spacing` apart, each as wide as its whole name. A chip
// that does not fit beside the ones before it starts a new line, so every name stays readable; only a
// name wider than the whole row is cut in the middle.
class AttachmentChipRow : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentChipRow(int spacing, QWidget* parent = nullptr);

    // Replaces the chips shown; the row owns them.
    void setChips(const std::vector<AttachmentChip*>& chips);
    const std::vector<AttachmentChip*>& chips() const { return chips_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays the chips out in `width`, placing them when `apply`; returns the height they take.
    int flow(int width, bool apply) const;

    int spacing_;
    std::vector<AttachmentChip*> chips_;
};

// The helpdesk ticket form: who asks, what is wrong, how bad and where, what goes with it.
class TicketView : public ModelPage {
    Q_OBJECT
public:
    // The severity row whose level is the chosen one, the first of them; none when no row has it.
    static std::optional<SeverityLevel> severity(const SupportModel& model);
    // The severity picker's row text: "4 · Individual".
    static QString severityRowText(const SeverityLevel& level);
    // "Add a file…" while nothing is attached, else "Add another…".
    static QString addFileTitle(const SupportModel& model);
    // The line of the details that always go with the ticket.
    static QString alsoAttachText(const SupportModel& model);

    explicit TicketView(const ScreenContext& context, QWidget* parent = nullptr);

    void sync() override;

    TextField* nameField() const { return name_; }
    TextField* emailField() const { return email_; }
    TextField* subjectField() const { return subject_; }
    QPlainTextEdit* bodyEditor() const { return body_; }
    QPlainTextEdit* errorEditor() const { return error_; }
    Picker* severityPicker() const { return severityPicker_; }
    Picker* areaPicker() const { return areaPicker_; }
    TextLabel* statementLabel() const { return statement_; }
    CheckBox* screenshotBox() const { return screenshot_; }
    TextLinkButton* addFileButton() const { return addFile_; }
    const std::vector<AttachmentChip*>& chips() const { return chipRow_->chips(); }
    TextLabel* alsoAttachLabel() const { return alsoAttach_; }
    ErrorLine* errorLine() const { return errorLine_; }
    SecondaryButton* backButton() const { return back_; }
    PrimaryButton* sendButton() const { return send_; }

private:
    void syncPickerRows();
    void syncChips();

    SupportModel& model_;
    TextField* name_;
    TextField* email_;
    TextField* subject_;
    QPlainTextEdit* body_;
    QPlainTextEdit* error_;
    Picker* severityPicker_;
    Picker* areaPicker_;
    FieldBinding* severityBinding_ = nullptr;
    FieldBinding* areaBinding_ = nullptr;
    std::vector<SeverityLevel> shownSeverities_;
    std::vector<QString> shownCategories_;
    TextLabel* statement_;
    CheckBox* screenshot_;
    TextLinkButton* addFile_;
    AttachmentChipRow* chipRow_;
    std::vector<TicketAttachment> shownAttachments_;
    TextLabel* alsoAttach_;
    ErrorLine* errorLine_;
    SecondaryButton* back_;
    PrimaryButton* send_;
};
