#pragma once

#include <QByteArray>
#include <QString>

struct AttachmentRead {
    enum class Status { ok, notRegularFile, tooLarge, unreadable };
    Status status = Status::unreadable;
    QByteArray bytes;  // only with ok
};

// Reads a file the user chose to attach, or another small file of outside origin: regular files only
// (a FIFO or a device would block or never end), the size checked before anything is read, and the read
// itself capped in case the file grows.
AttachmentRead readAttachmentFile(const QString& path, qint64 maxBytes);
