#pragma once

#include "platform/FilePicker.h"

// Returns the files the test chose (empty: cancelled) and remembers the message it was shown with.
class FakeFilePicker : public FilePicker {
public:
    QStringList chooseFiles(const QString& message) override
    {
        shownMessages << message;
        return chosen;
    }

    QStringList chosen;
    QStringList shownMessages;
};
