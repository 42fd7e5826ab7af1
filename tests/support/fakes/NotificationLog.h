#pragma once

#include "model/SupportModel.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <vector>

// Records every notification the model posts, in order.
struct NotificationLog {
    struct Posted {
        QString name;
        QVariant object;
    };

    explicit NotificationLog(SupportModel& model)
    {
        QObject::connect(&model.notifications(), &NotificationHub::posted, &receiver,
            [this](const QString& name, const QVariant& object) { posts.push_back({ name, object }); });
    }
    int count(const QString& name) const
    {
        return int(std::count_if(posts.begin(), posts.end(), [&](const Posted& p) { return p.name == name; }));
    }

    // Ends the connection when the log goes, so a hub that outlives it never calls into it.
    QObject receiver;
    std::vector<Posted> posts;
};
