#pragma once

#include "fakes/ScriptedBackend.h"
#include "orvytest/ChildProcess.h"

#include <QFile>
#include <gtest/gtest.h>

// Answers the oldest call still waiting, as the backend would answer calls made one after another.
inline void answerOldest(ScriptedBackend& backend, const BackendResult& result)
{
    for (size_t i = 0; i < backend.calls.size(); ++i) {
        if (!backend.calls[i].answered()) {
            backend.answer(i, result);
            return;
        }
    }
    ADD_FAILURE() << "no call is waiting for an answer";
}

inline void answerOldest(ScriptedBackend& backend, const char* body)
{
    answerOldest(backend, BackendResult::success(QByteArray(body)));
}

// A file of the test's own with these bytes; its path.
inline QString writeTestFile(const orvytest::TempDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = QString::fromStdString(dir.path()) + QLatin1Char('/') + name;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
}
