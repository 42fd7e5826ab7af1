#pragma once

// Replies from outside are read with a cap, so a backend or relay that sends without end cannot fill the
// agent's memory: once a reply declares or delivers more than its cap, the transfer is aborted and the
// rest is never read.

#include <QtGlobal>

class QNetworkReply;

inline constexpr qint64 jsonReplyMaxBytes = 4 * 1024 * 1024;
inline constexpr qint64 imageReplyMaxBytes = 16 * 1024 * 1024;

// Watches `reply` from now on; call it right after the request is sent.
void limitReplySize(QNetworkReply* reply, qint64 maxBytes);
// The reply was cut off at its cap (it then also reports itself finished with an error), or holds more than
// `maxBytes` unread (its last bytes came with the end of the transfer).
bool replyOverLimit(const QNetworkReply* reply, qint64 maxBytes);
