#pragma once

#include "ui/design/Controls.h"
#include "ui/screens/ModelPage.h"
#include "ui/screens/ScreenContext.h"

#include <optional>

class SupportModel;
class TextLabel;

// The brand strip on top of the popover: mark, wordmark, subtitle and the status pill.
class Header : public ModelPage {
    Q_OBJECT
public:
    struct PillState {
        QString text;
        Pill::Level level;
        bool operator==(const PillState&) const = default;
    };

    // "Not connected to Orvy" on the not-connected page, else the configured client's name
    // (shown even when empty), else "Your IT team".
    static QString subtitle(const SupportModel& model);
    // "Live" on the live page; otherwise "Ready" while a device record is present; else none.
    static std::optional<PillState> pillState(const SupportModel& model);

    explicit Header(const ScreenContext& context, QWidget* parent = nullptr);

    void sync() override;

    TextLabel* subtitleLabel() const { return subtitle_; }
    Pill* pill() const { return pill_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SupportModel& model_;
    TextLabel* subtitle_;
    Pill* pill_;
};
