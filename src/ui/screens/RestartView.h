#pragma once

#include "ui/screens/ModelPage.h"
#include "ui/screens/ScreenContext.h"

#include <cstdint>

class ErrorLine;
class PrimaryButton;
class SecondaryButton;
class SupportModel;
class TextLabel;

// The computer has been up for long: how many days, what a restart brings, "Later" and "Restart now".
class RestartView : public ModelPage {
    Q_OBJECT
public:
    // Whole days of uptime, truncated.
    static std::int64_t days(const SupportModel& model);
    static QString sentence(const SupportModel& model);

    explicit RestartView(const ScreenContext& context, QWidget* parent = nullptr);

    void sync() override;

    TextLabel* sentenceLabel() const { return sentence_; }
    TextLabel* appsNoteLabel() const { return appsNote_; }
    ErrorLine* errorLine() const { return error_; }
    SecondaryButton* laterButton() const { return later_; }
    PrimaryButton* restartButton() const { return restart_; }

private:
    SupportModel& model_;
    TextLabel* sentence_;
    TextLabel* appsNote_;
    ErrorLine* error_;
    SecondaryButton* later_;
    PrimaryButton* restart_;
};
