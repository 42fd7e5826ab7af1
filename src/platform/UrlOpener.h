#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// Hands a link to the desktop's default handler.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void openUrl(const QUrl& url) = 0;
};

// The desktop's own handler (QDesktopServices).
class DesktopUrlOpener : public UrlOpener {
public:
    void openUrl(const QUrl& url) override;
};

// Opens `link` when it is a valid absolute URL of one of the schemes the agent ever hands out
// (http, https, mailto, tel); none, an invalid text or any other scheme does nothing, so text
// from the backend or the configuration can never start a local file or an arbitrary handler.
// Returns whether the link was handed on.
bool openLink(UrlOpener& opener, const std::optional<QString>& link);
// The same for a link built from its parts (named apart: a text converts to a QUrl by itself).
bool openBuiltLink(UrlOpener& opener, const QUrl& url);
