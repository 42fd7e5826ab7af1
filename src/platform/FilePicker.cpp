#include "platform/FilePicker.h"

#include <QDir>
#include <QFileDialog>

QStringList QtFilePicker::chooseFiles(const QString& message)
{
    QFileDialog dialog(nullptr, message, QDir::homePath());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}
