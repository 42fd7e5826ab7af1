/*
 * Routes link opening through UrlOpener, builds path-only links, and defers model operations to
 * the main event loop.
 */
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

QUrl ScreenContext::link(const QString& scheme, const QString& path)
{
    QUrl link;
    link.setScheme(scheme);
    // DecodedMode takes '?' and '#' as path characters.
    link.setPath(path, QUrl::DecodedMode);
    return link;
}

void ScreenContext::startTask(std::function<void()> operation)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(operation), Qt::QueuedConnection);
}
