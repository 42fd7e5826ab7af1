#include "model/ReplyLimit.h"

#include <QNetworkReply>

namespace {

const char* const overLimitProperty = "orvyReplyOverLimit";

void cutOff(QNetworkReply* reply)
{
    if (reply->property(overLimitProperty).toBool())
        return;
    reply->setProperty(overLimitProperty, true);
    reply->abort();
}

} // namespace

void limitReplySize(QNetworkReply* reply, qint64 maxBytes)
{
    // A declared length is refused before any of the body is read; an undeclared or false one is caught as
    // the bytes arrive, at most one network read past the cap.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            cutOff(reply);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes || reply->bytesAvailable() > maxBytes)
            cutOff(reply);
    });
}

bool replyOverLimit(const QNetworkReply* reply, qint64 maxBytes)
{
    return reply->property(overLimitProperty).toBool() || reply->bytesAvailable() > maxBytes;
}
