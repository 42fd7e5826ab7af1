/*
 * Checks the scripted test backend: requests are only recorded until the test releases answers,
 * either with deliver for scripted routes or with answer for a single call by its index. Standing
 * and one-time answers are kept per method and path, and each call, its JSON body included, is
 * kept for inspection.
 */
#include "fakes/ScriptedBackend.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptedBackend, AnswersOnlyWhenTheTestSaysSo)
{
    ScriptedBackend backend;
    std::vector<QByteArray> answers;
    auto collect = [&](const BackendResult& r) { answers.push_back(r.ok() ? r.body : QByteArray("error")); };

    backend.script("GET", "/agent/support-status/", BackendResult::success("standing"));
    // The one-time answer is used first, so the second call gets the standing one.
    backend.scriptOnce("GET", "/agent/support-status/", BackendResult::success("once"));
    backend.request("GET", "/agent/support-status/", {}, "sr=1", collect);
    backend.request("GET", "/agent/support-status/", {}, "sr=1", collect);
    backend.requestJSON("/agent/support-ticket/", { { "subject", "x" } }, collect);
    EXPECT_TRUE(answers.empty());

    // Both scripted calls are answered; the JSON call has no script and stays pending.
    EXPECT_EQ(backend.deliver(), 2);
    EXPECT_EQ(answers, (std::vector<QByteArray> { "once", "standing" }));
    EXPECT_EQ(backend.pendingCount(), 1u);
    ASSERT_TRUE(backend.calls[2].json);
    EXPECT_EQ((*backend.calls[2].json)["subject"], "x");

    // Call 2 is the pending JSON request, answered here by hand with a transport failure.
    backend.answer(2, BackendResult::failure(BackendError::Kind::Transport));
    EXPECT_EQ(answers.back(), "error");
    EXPECT_EQ(backend.callsTo("GET", "/agent/support-status/").size(), 2u);
}

} // namespace
