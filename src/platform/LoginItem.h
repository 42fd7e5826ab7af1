#pragma once

#include "platform/ApplicationId.h"

#include <QByteArray>
#include <QString>

// Starting the agent when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool isEnabled() const = 0;
    // False when it could not be done.
    virtual bool enable() = 0;
};

// The XDG autostart entry "com.corvane.orvysupport.desktop" in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart). Any file of that name counts as enabled, so an
// entry the user edited or disabled (Hidden=true) is left as it is.
class XdgAutostartEntry final : public LoginItem {
public:
    static inline const QString fileName = applicationId + QStringLiteral(".desktop");

    // The entry's text: the same file the package installs for every user.
    static QByteArray contents();
    // The user's autostart folder from the environment.
    static QString userAutostartDir();

    explicit XdgAutostartEntry(QString autostartDir = userAutostartDir());
    bool isEnabled() const override;
    bool enable() override;

    QString filePath() const;

private:
    QString dir_;
};
