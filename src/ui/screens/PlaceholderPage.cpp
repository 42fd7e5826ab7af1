/*
 * Shows only the given name as a bold label in the tile-label colour, inside the page's margins;
 * the page has no state to sync.
 */
#include "ui/screens/PlaceholderPage.h"

#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/TextLabel.h"

#include <QBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& name, QWidget* parent)
    : ModelPage(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 6);
    auto* label = new TextLabel(name, OrvyFonts::system(14, QFont::Bold));
    label->setColor(Orvy::tileLabel);
    column->addWidget(label);
}
