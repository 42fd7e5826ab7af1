#include "ui/screens/ScreenContext.h"

#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QMetaObject>

void ScreenContext::open(const QString& link) const
{
    openLink(links, link);
}

void ScreenContext::open(const QUrl& link) const
{
    openBuiltLink(links, link);
}

void ScreenContext::startTask(std::function<void()> operation)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(operation), Qt::QueuedConnection);
}
