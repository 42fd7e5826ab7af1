// Starting helper programs: real children through Qt, and the volume check driven through a fake.
#include "QtTestApp.h"

#include "fakes/FakeProcessLauncher.h"
#include "platform/ProcessLauncher.h"
#include "platform/VolumeControl.h"

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// Runs the command asynchronously and pumps the event loop until the callback fires. The result is
// empty only if pumpUntil gave up.
std::optional<ProcessResult> runToEnd(QtProcessLauncher& launcher, const ProcessCommand& command,
                                      std::chrono::milliseconds timeout = 20s)
{
    std::optional<ProcessResult> result;
    launcher.run(command, timeout, [&result](const ProcessResult& r) { result = r; });
    EXPECT_FALSE(result) << "the outcome must come from the event loop, not from inside run()";
    pumpUntil([&] { return result.has_value(); });
    return result;
}

} // namespace

TEST(QtProcessLauncher, RunsArgumentsLiterallyWithTheAddedEnvironment)
{
    ensureQtApp();
    QtProcessLauncher launcher;
    // A shell would expand these; an argument list passes them through untouched.
    auto result = runToEnd(launcher, {"printf", {"%s|%s|", "$HOME; echo hi", "`id`"}, {}});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->finished);
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_EQ(result->output, "$HOME; echo hi|`id`|");

    // The added variable reaches the child, and printenv prints its value with a newline.
    result = runToEnd(launcher, {"printenv", {"ORVY_PROBE"}, {{"ORVY_PROBE", "set"}}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->output, "set\n");
}

TEST(QtProcessLauncher, ReportsAFailedStartAndKillsAtTheTimeout)
{
    ensureQtApp();
    QtProcessLauncher launcher;
    // A program that cannot start yields finished == false rather than an exit code.
    auto missing = runToEnd(launcher, {"/nonexistent/program", {}, {}});
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->finished);

    // The 100 ms time-out kills sleep 60, which also yields finished == false.
    auto hung = runToEnd(launcher, {"sleep", {"60"}, {}}, 100ms);
    ASSERT_TRUE(hung);
    EXPECT_FALSE(hung->finished);

    EXPECT_FALSE(launcher.startDetached({"/nonexistent/program", {}, {}}));
    EXPECT_TRUE(launcher.startDetached({"true", {}, {}}));
}

TEST(QtProcessLauncher, RunsToTheEndOnTheCallingThreadWithinTheTimeOut)
{
    ensureQtApp();
    QtProcessLauncher launcher;
    // The synchronous variant: it returns only after the child ends or is killed, and keeps the
    // output byte for byte, including the leading space.
    const ProcessResult printed = launcher.runToEnd({"printf", {"%s", " 1\n"}, {}}, 20s);
    EXPECT_TRUE(printed.finished);
    EXPECT_EQ(printed.exitCode, 0);
    EXPECT_EQ(printed.output, " 1\n");

    // A non-zero exit still counts as finished, and its code is passed through.
    EXPECT_EQ(launcher.runToEnd({"sh", {"-c", "exit 3"}, {}}, 20s).exitCode, 3);
    EXPECT_FALSE(launcher.runToEnd({"/nonexistent/program", {}, {}}, 20s).finished);

    // A hanging child is killed at the time-out and its answer is "not finished", whatever it printed.
    const ProcessResult hung = launcher.runToEnd({"sh", {"-c", "echo 1; exec sleep 60"}, {}}, 300ms);
    EXPECT_FALSE(hung.finished);
    // The "1" printed before the hang is thrown away.
    EXPECT_TRUE(hung.output.isEmpty());
}

TEST(PactlOutput, MuteAndVolumeReadings)
{
    EXPECT_EQ(parsePactlMute("Mute: yes\n"), true);
    EXPECT_EQ(parsePactlMute("Mute: no\n"), false);
    // Text with no Mute line has no reading.
    EXPECT_EQ(parsePactlMute("Connection failure: Connection refused\n"), std::nullopt);

    EXPECT_EQ(parsePactlVolumePercent("Volume: front-left: 65536 / 100% / 0.00 dB,   front-right: 65536 / 100% / 0.00 dB\n"
                                      "        balance 0.00\n"),
              100);
    // The channels read 5% and 15%, and their mean is (5 + 15) / 2 = 10.
    EXPECT_EQ(parsePactlVolumePercent("Volume: front-left: 3277 /   5% / -78.07 dB,   front-right: 9830 /  15% / -49.44 dB\n"),
              10);
    EXPECT_EQ(parsePactlVolumePercent("Volume: mono: 5243 /   8% / -65.82 dB\n"), 8);
    EXPECT_EQ(parsePactlVolumePercent(""), std::nullopt);
}

// One case per reading. Muted at 100% is raised; 9% is raised but 10% is not; an unreadable volume
// changes nothing.
TEST(PactlVolumeControl, RaisesOnlyAMutedOrQuietOutputAndNeverWaits)
{
    struct Case {
        QByteArray mute;
        QByteArray volume;
        bool raised;
    } cases[] = {
        {"Mute: yes\n", "Volume: front-left: 65536 / 100% / 0.00 dB\n", true},
        {"Mute: no\n", "Volume: front-left: 5898 /   9% / -62.76 dB\n", true},
        {"Mute: no\n", "Volume: front-left: 6554 /  10% / -60.00 dB\n", false},
        {"Mute: no\n", "garbled\n", false},
    };
    for (const auto& c : cases) {
        FakeProcessLauncher launcher;
        PactlVolumeControl control(launcher);
        // ensureAudible only starts work: each query waits on the fake until finishRun answers it,
        // and the volume is asked only after the mute answer arrives.
        control.ensureAudible();
        ASSERT_EQ(launcher.runs.size(), 1u);
        EXPECT_EQ(launcher.runs[0].command,
                  (ProcessCommand{"pactl", {"get-sink-mute", "@DEFAULT_SINK@"}, {{"LC_ALL", "C"}}}));
        launcher.finishRun(0, c.mute);
        ASSERT_EQ(launcher.runs.size(), 2u);
        EXPECT_EQ(launcher.runs[1].command.arguments, (QStringList{"get-sink-volume", "@DEFAULT_SINK@"}));
        launcher.finishRun(0, c.volume);
        if (c.raised) {
            // Raising takes two detached commands, unmute and then set the volume to 30%, in that
            // order, with nothing waited for.
            ASSERT_EQ(launcher.detached.size(), 2u) << c.mute.constData() << c.volume.constData();
            EXPECT_EQ(launcher.detached[0].arguments, (QStringList{"set-sink-mute", "@DEFAULT_SINK@", "0"}));
            EXPECT_EQ(launcher.detached[1].arguments, (QStringList{"set-sink-volume", "@DEFAULT_SINK@", "30%"}));
        } else {
            EXPECT_TRUE(launcher.detached.empty()) << c.mute.constData() << c.volume.constData();
        }
    }
}

TEST(PactlVolumeControl, WithoutASoundServerNothingIsChanged)
{
    FakeProcessLauncher launcher;
    PactlVolumeControl control(launcher);
    control.ensureAudible();
    // A failed mute query ends the check: no volume query follows and nothing is started.
    launcher.finishRun(1, "Connection failure: Connection refused\n");
    EXPECT_FALSE(launcher.hasUnansweredRun());
    EXPECT_TRUE(launcher.detached.empty());
}
