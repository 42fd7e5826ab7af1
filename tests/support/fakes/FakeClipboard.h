/*
 * Keeps the latest text set and every write in order for tests to check.
 */
#pragma once

#include "platform/Clipboard.h"

#include <QStringList>

class FakeClipboard : public Clipboard {
public:
    void setText(const QString& value) override
    {
        text = value;
        writes << value;
    }

    QString text;
    QStringList writes;
};
