#include "shell/panels/PanelView.h"

#include "model/SupportModel.h"

#include <QCoreApplication>
#include <QLayout>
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

void PanelView::stopSyncing()
{
    changes_ = {};
    syncing_ = false;
}

void PanelView::syncNow()
{
    syncQueued_ = false;
    // A removed panel shows nothing more and reacts to nothing (the pill's pulse marks messages read).
    if (!syncing_)
        return;
    sync();
    if (onSynced_)
        onSynced_();
}

void PanelView::startTask(std::function<void()> operation)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(operation), Qt::QueuedConnection);
}

int PanelView::heightForWidth(int width) const
{
    QLayout* content = layout();
    if (!content)
        return 0;
    // A layout without wrapped text has no height for width of its own: its size hint is the answer.
    return content->hasHeightForWidth() ? content->totalHeightForWidth(width) : content->totalSizeHint().height();
}
