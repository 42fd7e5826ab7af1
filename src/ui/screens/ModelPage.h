#pragma once

#include <QWidget>

// A view of the shared model. Views keep no state of their own: `sync` makes the view show the
// model's current values, and the root view calls it after every change of the model.
class ModelPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void sync() = 0;
};
