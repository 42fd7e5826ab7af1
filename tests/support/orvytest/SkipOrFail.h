#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <source_location>
#include <string>

namespace orvytest {

// Continuous integration says so in its environment (CI=true).
inline bool underContinuousIntegration()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// For a test that cannot run on this machine: skipped, or failed with the same reason under continuous
// integration, where a green run must mean that every test ran. It records the outcome only; the caller
// returns at once: `return skipOrFailUnderCI(why);`.
inline void skipOrFailUnderCI(const std::string& why, std::source_location where = std::source_location::current())
{
    GTEST_MESSAGE_AT_(where.file_name(), int(where.line()), why.c_str(),
        underContinuousIntegration() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip);
}

} // namespace orvytest
