#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class SupportModel;
class UrlOpener;

// What every popover page works with: the one shared model, and the desktop's link handler
// through which the pages' links are opened (only the schemes the agent hands out).
struct ScreenContext {
    SupportModel& model;
    UrlOpener& links;

    // A synchronous "open this link" action.
    void open(const QString& link) const;
    void open(const QUrl& link) const;
    // A `scheme` link to `path` taken as it stands: characters that would start a query or a fragment
    // are escaped, so an address or a number cannot add recipients or a body.
    static QUrl link(const QString& scheme, const QString& path);

    // An asynchronous model operation: started as its own task on the main thread after the
    // click has returned; nothing waits for it, and each call starts one.
    static void startTask(std::function<void()> operation);
};
