#pragma once

#include "platform/ApplicationId.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Starting the agent when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool isEnabled() const = 0;
    // False when it could not be done.
    virtual bool enable() = 0;
};

// The XDG autostart entry "com.corvane.orvysupport.desktop". An entry of that name in any autostart folder
// counts as enabled: the package's in /etc/xdg/autostart, or the user's own, which the user may have edited
// or switched off (Hidden=true) and is left as it is. Only when no folder has one is the user's copy
// written ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart): a user copy hides every later version of
// the package's entry, so it is never written beside it.
class XdgAutostartEntry final : public LoginItem {
public:
    static inline const QString fileName = applicationId + QStringLiteral(".desktop");

    // The entry's text: the same file the package installs for every user.
    static QByteArray contents();
    // The user's autostart folder from the environment.
    static QString userAutostartDir();
    // The system's autostart folders from the environment, most important first ($XDG_CONFIG_DIRS, else
    // /etc/xdg, each with /autostart).
    static QStringList systemAutostartDirs();

    explicit XdgAutostartEntry(QString autostartDir = userAutostartDir(), QStringList systemDirs = systemAutostartDirs());
    bool isEnabled() const override;
    bool enable() override;

    // The user's copy.
    QString filePath() const;

private:
    QString dir_;
    QStringList systemDirs_;
};
