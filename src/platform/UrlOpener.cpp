/*
 * Hands a link to the desktop's handler only when it is an absolute URL with an allowed scheme;
 * openLink parses text and then reuses openBuiltLink's check.
 */
#include "platform/UrlOpener.h"

#include <QDesktopServices>

void DesktopUrlOpener::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

bool openLink(UrlOpener& opener, const std::optional<QString>& link)
{
    if (!link)
        return false;
    // StrictMode leaves malformed text invalid instead of correcting it, so the check below turns
    // it down.
    return openBuiltLink(opener, QUrl(*link, QUrl::StrictMode));
}

bool openBuiltLink(UrlOpener& opener, const QUrl& url)
{
    static const QStringList allowedSchemes = { "http", "https", "mailto", "tel" };
    // The scheme is lowercased first, so "HTTPS:" passes like "https:".
    if (!url.isValid() || url.isRelative() || !allowedSchemes.contains(url.scheme().toLower()))
        return false;
    opener.openUrl(url);
    return true;
}
