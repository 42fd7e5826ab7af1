#pragma once

#include <QString>
#include <QStringList>

// Lets the user choose files to attach.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Runs modally; the chosen files in the dialog's order, empty when the user cancelled.
    virtual QStringList chooseFiles(const QString& message) = 0;
};

// Qt's file dialog: existing files only, several at once, no folders.
class QtFilePicker : public FilePicker {
public:
    QStringList chooseFiles(const QString& message) override;
};
