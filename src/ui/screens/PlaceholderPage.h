#pragma once

#include "ui/screens/ModelPage.h"

// Stands in for a page that is not built yet, so the router has a page for every screen.
class PlaceholderPage : public ModelPage {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& name, QWidget* parent = nullptr);

    void sync() override {}
};
