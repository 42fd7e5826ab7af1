/*
 * The masthead row above the pages: brand mark, wordmark over a subtitle, a flexible gap and a
 * status pill. The static subtitle and pillState turn model state into what is shown, and sync
 * applies them; the constructor runs it once. paintEvent paints only the background, and the
 * children draw over it.
 */
#include "ui/screens/Header.h"

#include "model/SupportModel.h"
#include "ui/design/Backgrounds.h"
#include "ui/design/Brand.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/TextLabel.h"

#include <QBoxLayout>
#include <QPainter>

QString Header::subtitle(const SupportModel& model)
{
    // The not-connected screen wins over any configured client name.
    if (model.screen.get() == Screen::notConnected)
        return QStringLiteral("Not connected to Orvy");
    const std::optional<SupportConfig>& config = model.config.get();
    if (config && config->client_name)
        return *config->client_name;
    return QStringLiteral("Your IT team");
}

std::optional<Header::PillState> Header::pillState(const SupportModel& model)
{
    // The live screen wins over a device record, so a live session shows "Live" even with a device
    // present.
    if (model.screen.get() == Screen::live)
        return PillState{QStringLiteral("Live"), Pill::Level::warn};
    if (model.device.get())
        return PillState{QStringLiteral("Ready"), Pill::Level::good};
    return std::nullopt;
}

Header::Header(const ScreenContext& context, QWidget* parent)
    : ModelPage(parent)
    , model_(context.model)
    , subtitle_(new TextLabel({}, OrvyFonts::system(13)))
    , pill_(new Pill({}, Pill::Level::good))
{
    // The subtitle is a single-line label in translucent cream over the dark masthead.
    subtitle_->setColor(Orvy::withOpacity(Orvy::creamOnInk, 0.62));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(12);
    row->addWidget(new OrvyMark, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(new OrvyWordmark(QStringLiteral("HELP")), 0, Qt::AlignLeft);
    titles->addWidget(subtitle_);
    row->addLayout(titles, 1);
    // The flexible space of at least 8 between titles and pill, with the row's spacing on both
    // of its sides (a box layout adds no spacing next to a spacer item).
    row->addSpacing(12 + 8 + 12);
    row->addWidget(pill_, 0, Qt::AlignVCenter);
    // The header expands across the width but keeps the height of its contents.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sync();
}

void Header::sync()
{
    subtitle_->setText(subtitle(model_));
    const std::optional<PillState> state = pillState(model_);
    // While hidden the pill keeps its last text and level; both are set again before it reappears.
    pill_->setVisible(state.has_value());
    if (state) {
        pill_->setText(state->text);
        pill_->setLevel(state->level);
    }
}

void Header::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Antialiasing smooths the background's curved edges.
    MastheadBackground::paint(painter, rect());
}
