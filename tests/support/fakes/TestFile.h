#pragma once

#include "orvytest/ChildProcess.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

// A file of the test's own with these bytes; its path.
inline QString writeTestFile(const orvytest::TempDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = QString::fromStdString(dir.path()) + QLatin1Char('/') + name;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
}
