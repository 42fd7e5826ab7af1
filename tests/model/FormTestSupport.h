#pragma once

#include "fakes/ScriptedBackend.h"
#include "fakes/TestFile.h"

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
