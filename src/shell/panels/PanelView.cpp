#include "shell/panels/PanelView.h"

#include "model/SupportModel.h"

#include <QCoreApplication>
#include <QMetaObject>

PanelView::PanelView(SupportModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    changes_ = model.onWillChange([this] {
        if (syncQueued_)
            return;
        syncQueued_ = true;
        QMetaObject::invokeMethod(this, [this] { syncNow(); }, Qt::QueuedConnection);
    });
}

void PanelView::syncNow()
{
    syncQueued_ = false;
    sync();
    if (onSynced_)
        onSynced_();
}

void PanelView::startTask(std::function<void()> operation)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(operation), Qt::QueuedConnection);
}
