#pragma once

#include "platform/DesktopApplications.h"

#include <QMap>

// Installed entries by id; records what was opened.
class FakeDesktopApplications : public DesktopApplications {
public:
    QString find(const QString& desktopEntryId) override
    {
        lookups << desktopEntryId;
        return installed.value(desktopEntryId);
    }
    bool open(const QString& entryPath) override
    {
        opened << entryPath;
        return openSucceeds;
    }

    QMap<QString, QString> installed;  // id -> entry path
    bool openSucceeds = true;
    QStringList lookups;
    QStringList opened;
};
