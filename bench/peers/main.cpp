// peer-compare: the agent's RFB and stream servers against other servers, on a display of its own.
//
// On a private 1920x1080 Xvfb with scripted content (see Desktop.h) it runs x11vnc, TigerVNC's
// scraping server and our RFB server one after the other under the same probe viewer (RfbProbe.h),
// then ffmpeg's x11grab with libx264 and our stream server (viewed by stream-probe) with the same
// x264 preset, tune and bitrate. It listens and connects on loopback only, stops only what it
// started, and prints one row per server and our ratio to the best peer for each figure (lower is
// better for every figure but frames a second, which shows whether an encoder kept up).
//
//   peer-compare [--quick]      (--quick: shorter windows, for trying the tool out)

#include "Desktop.h"
#include "ProcessMeter.h"
#include "RfbProbe.h"

#include "orvytest/ChildProcess.h"
#include "orvytest/FreePort.h"
#include "orvytest/Xvfb.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using orvytest::ChildProcess;
using peers::Desktop;
using peers::RfbProbe;

namespace {

// Counts and windows of each measurement; --quick in main replaces them positionally, in this
// member order.
struct Durations {
    // Both counts exclude one extra first sample that is taken and thrown away, so the loops run
    // count + 1 times.
    int fullUpdates = 10;
    int keyPresses = 40;
    std::chrono::seconds still{10};
    std::chrono::seconds scrolling{8};
    std::chrono::seconds streamWarmUp{3};
    std::chrono::seconds stream{10};
};

// Encoder settings both H.264 encoders get: the stream server's own start values.
constexpr int kStreamFps = 30;
// Also sets ffmpeg's maxrate and bufsize at 1.5 times, 4500k.
constexpr int kStreamKbps = 3000;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Nearest-rank percentile on a sorted copy: index ceil(p * n) - 1. With 40 values and p 0.95,
// ceil(38) - 1 = 37, the 38th smallest; with 10 values and p 0.5, index 4, the lower median. Empty
// gives NaN, printed as "-".
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(std::ceil(p * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

// NaN marks a figure not measured: printRow shows "-" and ratioToBest passes over it. An empty
// failure means the row succeeded.
struct RfbRow {
    std::string server;
    double fullUpdateMs = NAN;
    double fullUpdateKB = NAN;
    double keyMedianMs = NAN;
    double keyP95Ms = NAN;
    int keysUnanswered = 0;
    double stillCpuPercent = NAN;
    int stillUpdates = 0;
    double scrollCpuPercent = NAN;
    double scrollUpdatesPerSecond = NAN;
    std::string failure;
};

struct StreamRow {
    std::string encoder;
    double cpuMsPerFrame = NAN;
    double cpuPercent = NAN;
    double framesPerSecond = NAN;
    double kbitPerSecond = NAN;
    std::string failure;
};

// argv builds a server's command line from the port as text; passwordOnStdin feeds the plain
// password file to standard input, while the others read the vncpasswd file named on their command
// lines.
struct Peer {
    std::string name;
    std::function<std::vector<std::string>(const std::string& port)> argv;
    bool passwordOnStdin = false;
};

class Comparison {
public:
    // desktop_ is built from xvfb_ and work_, which works only because members are initialised in
    // declaration order and both are declared before desktop_.
    Comparison(Durations durations, std::string binDir)
        : durations_(durations), binDir_(std::move(binDir)), desktop_(xvfb_.display(), work_.path())
    {
    }

    bool ready(std::string& why);
    RfbRow measureRfb(const Peer& peer);
    StreamRow measureFfmpeg();
    StreamRow measureOurStream();
    std::vector<Peer> rfbPeers() const;
    Desktop& desktop() { return desktop_; }
    // What the servers wrote to standard error, for a measurement that failed.
    void printLogs() const;

private:
    // A server or encoder on our display; its standard error goes to a log in the work folder.
    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv, bool passwordOnStdin,
                                        const std::string& stdoutPath = {});
    std::string passwordPath() const { return work_.path() + "/password"; }
    std::string vncPasswordPath() const { return work_.path() + "/password.vnc"; }
    bool measureFullUpdates(RfbProbe& probe, RfbRow& row);
    void measureStill(RfbProbe& probe, pid_t server, RfbRow& row);
    void measureKeys(RfbProbe& probe, RfbRow& row);
    void measureScrolling(RfbProbe& probe, pid_t server, RfbRow& row);

    // Keep this order: work_ and xvfb_ must come before desktop_.
    Durations durations_;
    std::string binDir_;
    orvytest::TempDir work_;
    // Its size must match the 1920x1080 check in measureRfb.
    orvytest::Xvfb xvfb_{1920, 1080, 24};
    Desktop desktop_;
    std::string password_;
};

// Must succeed before any measurement: it fills password_ and writes both password files.
bool Comparison::ready(std::string& why)
{
    if (!xvfb_.ok()) {
        why = "Xvfb did not start";
        return false;
    }
    // A fresh password each run, handed over in files only we can read, never on a command line.
    std::random_device random;
    const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // Eight characters, the most VNC authentication uses.
    for (int i = 0; i < 8; ++i)
        password_ += alphabet[random() % (sizeof alphabet - 1)];
    ::umask(077);
    std::ofstream(passwordPath()) << password_ << "\n";
    // The peers read the obfuscated form of vncpasswd's files.
    ChildProcess::Options input;
    input.stdinPath = passwordPath();
    // vncpasswd -f reads the plain password on standard input and writes its encoded form on
    // standard output, which is saved in binary mode.
    auto obfuscated = orvytest::runProgram({"vncpasswd", "-f"}, input);
    if (obfuscated.status != 0 || obfuscated.out.empty()) {
        why = "vncpasswd -f failed";
        return false;
    }
    std::ofstream(vncPasswordPath(), std::ios::binary) << obfuscated.out;
    return true;
}

// Each server with its defaults, listening on loopback only, asking for the same password.
void Comparison::printLogs() const
{
    // Prints every nonempty .log; without an error_code this iterator throws if the folder cannot
    // be read.
    for (const auto& entry : std::filesystem::directory_iterator(work_.path())) {
        if (entry.path().extension() != ".log" || entry.file_size() == 0)
            continue;
        std::ifstream in(entry.path());
        std::fprintf(stderr, "\n--- %s\n%s", entry.path().filename().c_str(),
                     std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    }
}

// Order matters: printRfbTable takes the last row as ours and all earlier ones as peers, so "ours"
// must stay last.
std::vector<Peer> Comparison::rfbPeers() const
{
    // Captured by value so each Peer's lambda holds its own copies.
    const std::string display = xvfb_.display(), passwordFile = vncPasswordPath(), ours = binDir_ + "/screenshare-serve";
    return {
        {"x11vnc",
         [=](const std::string& port) {
             return std::vector<std::string>{"x11vnc", "-display", display, "-rfbport", port, "-localhost", "-rfbauth",
                                             passwordFile, "-forever", "-shared", "-noncache"};
         }},
        {"TigerVNC scraping server",
         [=](const std::string& port) {
             return std::vector<std::string>{"X0tigervnc", "-display", display, "-rfbport", port, "-localhost",
                                             "-interface", "127.0.0.1", "-SecurityTypes", "VncAuth", "-PasswordFile",
                                             passwordFile, "-AlwaysShared"};
         }},
        {"ours",
         [=](const std::string& port) {
             return std::vector<std::string>{ours, "--rfb-port", port, "--stream-port", "0"};
         },
         true},
    };
}

// Standard output is discarded unless a path is given. Standard error goes to a log named after
// the program's file name, so every run of the same program, such as screenshare-serve in both
// measurements, uses the same log path.
std::unique_ptr<ChildProcess> Comparison::start(const std::vector<std::string>& argv, bool passwordOnStdin,
                                                const std::string& stdoutPath)
{
    ChildProcess::Options options;
    options.env["DISPLAY"] = xvfb_.display();
    options.stdoutPath = stdoutPath.empty() ? "/dev/null" : stdoutPath;
    options.stderrPath = work_.path() + "/" + std::filesystem::path(argv[0]).filename().string() + ".log";
    if (passwordOnStdin)
        options.stdinPath = passwordPath();
    return std::make_unique<ChildProcess>(argv, options);
}

// Polls until the port listens or the server exits, up to 30 s, then also requires it still
// running, so a server that died does not pass.
bool waitListening(std::uint16_t port, ChildProcess& server)
{
    return orvytest::waitFor([&] { return peers::listensOnLoopback(port) || !server.running(); }, 30s) &&
           server.running();
}

// The still desktop appears before the server starts, so every server serves the same content. The
// later measurements run only after full updates succeed, each on the same connection.
RfbRow Comparison::measureRfb(const Peer& peer)
{
    RfbRow row;
    row.server = peer.name;
    if (!desktop_.showStill()) {
        row.failure = "the desktop's terminals did not appear";
        return row;
    }
    const auto port = std::uint16_t(orvytest::freeTcpPort());
    auto server = start(peer.argv(std::to_string(port)), peer.passwordOnStdin);
    RfbProbe probe;
    if (!waitListening(port, *server)) {
        row.failure = "the server did not start";
    } else if (!probe.connect(port, password_, 20s)) {
        row.failure = probe.error();
    } else if (probe.width() != 1920 || probe.height() != 1080) {
        row.failure = "the server serves " + std::to_string(probe.width()) + "x" + std::to_string(probe.height());
    } else if (measureFullUpdates(probe, row)) {
        measureStill(probe, server->pid(), row);
        measureKeys(probe, row);
        measureScrolling(probe, server->pid(), row);
    }
    // measureStill and measureKeys do not record the probe's failures themselves, so one is picked
    // up here.
    if (row.failure.empty() && !probe.error().empty())
        row.failure = probe.error();
    // Server and terminals go before the next peer so it starts on a fresh desktop.
    server->stop();
    desktop_.hideStill();
    return row;
}

// A non-incremental request of the whole screen, read until updates have covered it; the first is
// left out (it includes the server's start-up work for a new viewer).
bool Comparison::measureFullUpdates(RfbProbe& probe, RfbRow& row)
{
    const std::uint64_t screenArea = std::uint64_t(probe.width()) * std::uint64_t(probe.height());
    std::vector<double> times, sizes;
    // Round 0 is measured but left out.
    for (int i = 0; i <= durations_.fullUpdates; ++i) {
        const auto start = Clock::now();
        // Its result is not checked; a lost connection shows up as waitUpdate failing.
        probe.requestUpdate(false);
        std::uint64_t area = 0;
        std::size_t bytes = 0;
        // A server may answer with several updates, each covering part of the screen, so more are
        // asked for until the summed area reaches the screen: two updates of 1920x540 sum to
        // 2073600. Repeated rectangles count again and can end this early.
        while (area < screenArea) {
            auto update = probe.waitUpdate(15s);
            if (!update) {
                row.failure = "no full update";
                return false;
            }
            area += update->area;
            bytes += update->bytes;
            if (area < screenArea)
                probe.requestUpdate(true);
        }
        if (i > 0) {
            times.push_back(secondsSince(start) * 1000);
            sizes.push_back(double(bytes) / 1000);
        }
    }
    // Medians of the kept rounds.
    row.fullUpdateMs = percentile(times, 0.5);
    row.fullUpdateKB = percentile(sizes, 0.5);
    return true;
}

// CPU with a viewer waiting for changes that do not come.
void Comparison::measureStill(RfbProbe& probe, pid_t server, RfbRow& row)
{
    // A request is left pending and startup traffic drained until 300 ms pass quietly, so it stays
    // out of the CPU window.
    probe.requestUpdate(true);
    probe.drain(300ms, 10s);
    const double cpuBefore = peers::cpuSeconds(server);
    const auto start = Clock::now();
    const auto end = start + durations_.still;
    while (Clock::now() < end) {
        // Every update counts and is asked for again, so a request is always pending.
        if (probe.waitUpdate(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()))) {
            ++row.stillUpdates;
            probe.requestUpdate(true);
        }
    }
    // Percent of one core: CPU seconds over wall seconds, e.g. 0.05 s over 10 s gives 0.5.
    row.stillCpuPercent = (peers::cpuSeconds(server) - cpuBefore) / secondsSince(start) * 100;
}

// From sending a key press to the typing terminal to the whole update that shows its echo. Each
// press starts from a quiet screen with an incremental request waiting; the first is left out.
void Comparison::measureKeys(RfbProbe& probe, RfbRow& row)
{
    // Keysyms of the lowercase Latin letters equal their ASCII codes; i % 26 cycles through a to
    // z.
    constexpr std::uint32_t kFirstLetter = 0x61; // 'a'
    std::vector<double> latencies;
    probe.drain(300ms, 10s);
    for (int i = 0; i <= durations_.keyPresses; ++i) {
        const std::uint32_t keysym = kFirstLetter + std::uint32_t(i % 26);
        const auto start = Clock::now();
        // Press and release go back to back; the drain before leaves an incremental request
        // outstanding, so the first update after the echo answers it.
        probe.sendKey(keysym, true);
        probe.sendKey(keysym, false);
        // Only the first update is timed, even if the echo takes several.
        if (probe.waitUpdate(2s)) {
            if (i > 0)
                latencies.push_back(secondsSince(start) * 1000);
        } else if (i > 0) {
            ++row.keysUnanswered;
        }
        // Ask again and wait for 150 ms of quiet, so the next press starts from a quiet screen
        // with a request pending.
        probe.requestUpdate(true);
        probe.drain(150ms, 10s);
    }
    row.keyMedianMs = percentile(latencies, 0.5);
    row.keyP95Ms = percentile(latencies, 0.95);
}

// CPU while a terminal scrolls text, the viewer asking for the next update as soon as one arrives.
void Comparison::measureScrolling(RfbProbe& probe, pid_t server, RfbRow& row)
{
    // On failure the server is left running; measureRfb stops it.
    if (!desktop_.startScrolling()) {
        row.failure = "the scrolling terminal did not appear";
        return;
    }
    // Counts updates until the window ends or the probe fails, asking for the next after each.
    auto readFor = [&](std::chrono::seconds length) {
        int updates = 0;
        const auto end = Clock::now() + length;
        while (Clock::now() < end && probe.error().empty()) {
            if (probe.waitUpdate(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()))) {
                ++updates;
                probe.requestUpdate(true);
            }
        }
        return updates;
    };
    // The first second is read and not counted.
    readFor(1s); // the scrolling gets going
    const double cpuBefore = peers::cpuSeconds(server);
    const auto start = Clock::now();
    const int updates = readFor(durations_.scrolling);
    const double seconds = secondsSince(start);
    row.scrollCpuPercent = (peers::cpuSeconds(server) - cpuBefore) / seconds * 100;
    row.scrollUpdatesPerSecond = updates / seconds;
    desktop_.stopScrolling();
}

// Frames and bytes an encoder has put out so far, read from what it writes while it runs.
struct StreamProgress {
    long frames = 0;
    long long bytes = 0;
};

// ffmpeg -progress writes "frame=N" and "total_size=B" blocks; the last block counts.
StreamProgress ffmpegProgress(const std::string& path)
{
    std::ifstream in(path);
    StreamProgress progress;
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 is a prefix test; each later block overwrites, so the last one
        // counts, and "N/A" keeps the previous size.
        if (line.rfind("frame=", 0) == 0)
            progress.frames = std::atol(line.c_str() + 6);
        else if (line.rfind("total_size=", 0) == 0 && line != "total_size=N/A")
            progress.bytes = std::atoll(line.c_str() + 11);
    }
    return progress;
}

// stream-probe prints "frame seq=.. key=.. bytes=N pts=.." for each frame it receives.
StreamProgress probeProgress(const std::string& path)
{
    std::ifstream in(path);
    StreamProgress progress;
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find(" bytes=");
        // atoll stops at the space after the number.
        if (line.rfind("frame ", 0) == 0 && at != std::string::npos) {
            ++progress.frames;
            progress.bytes += std::atoll(line.c_str() + at + 7);
        }
    }
    return progress;
}

// Sleeps through the warm-up, snapshots progress and CPU, sleeps the window, snapshots again.
// Example: 300 frames and 4.5 CPU seconds in 10 s give 15 ms a frame, 45 % of a core and 30 frames
// a second; 3,750,000 bytes give 3000 kbit/s.
StreamRow measureEncoder(std::string name, pid_t encoder, const Durations& durations,
                         const std::function<StreamProgress()>& progress)
{
    StreamRow row;
    row.encoder = std::move(name);
    std::this_thread::sleep_for(durations.streamWarmUp);
    const auto before = progress();
    const double cpuBefore = peers::cpuSeconds(encoder);
    const auto start = Clock::now();
    std::this_thread::sleep_for(durations.stream);
    const auto after = progress();
    const double cpuAfter = peers::cpuSeconds(encoder);
    const double seconds = secondsSince(start);
    const long frames = after.frames - before.frames;
    // -1 from cpuSeconds means the encoder process is gone.
    if (cpuBefore < 0 || cpuAfter < 0 || frames <= 0) {
        row.failure = "no frames were encoded";
        return row;
    }
    row.cpuMsPerFrame = (cpuAfter - cpuBefore) * 1000 / double(frames);
    row.cpuPercent = (cpuAfter - cpuBefore) / seconds * 100;
    row.framesPerSecond = double(frames) / seconds;
    row.kbitPerSecond = double(after.bytes - before.bytes) * 8 / 1000 / seconds;
    return row;
}

StreamRow Comparison::measureFfmpeg()
{
    const std::string progressPath = work_.path() + "/ffmpeg.progress";
    // maxrate and bufsize at 1.5 times the bitrate: 3000 gives "4500k".
    const std::string kbps = std::to_string(kStreamKbps) + "k", vbv = std::to_string(kStreamKbps * 3 / 2) + "k";
    // Same preset, tune, frame rate and bitrate as the stream server's start values; -progress
    // appends a block to progressPath every 0.2 s, which ffmpegProgress reads.
    auto ffmpeg = start({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "x11grab", "-draw_mouse",
                         "0", "-framerate", std::to_string(kStreamFps), "-video_size", "1920x1080", "-i",
                         xvfb_.display() + "+0,0", "-c:v", "libx264", "-preset", "superfast", "-tune", "zerolatency",
                         "-profile:v", "main", "-pix_fmt", "yuv420p", "-b:v", kbps, "-maxrate", vbv, "-bufsize", vbv,
                         "-g", "300", "-progress", progressPath, "-stats_period", "0.2", "-f", "h264", "-y",
                         work_.path() + "/ffmpeg.h264"},
                        false);
    auto row = measureEncoder("ffmpeg x11grab + libx264", ffmpeg->pid(), durations_,
                              [&] { return ffmpegProgress(progressPath); });
    // Checked after the window: an ffmpeg that exited early can still leave progress from part of
    // it.
    if (!ffmpeg->running() && row.failure.empty())
        row.failure = "ffmpeg ended early (see its log)";
    ffmpeg->stop();
    return row;
}

StreamRow Comparison::measureOurStream()
{
    const auto port = std::uint16_t(orvytest::freeTcpPort());
    // RFB port 0, only the stream port is a free one; the password comes on standard input.
    auto server = start({binDir_ + "/screenshare-serve", "--rfb-port", "0", "--stream-port", std::to_string(port)},
                        true);
    if (!waitListening(port, *server)) {
        StreamRow row;
        row.encoder = "ours";
        row.failure = "the stream server did not start";
        return row;
    }
    const std::string framesPath = work_.path() + "/stream-probe.out";
    // The probe runs longer than warm-up plus window, so it is still receiving when the second
    // snapshot is taken; it is stopped explicitly.
    const auto seconds = durations_.streamWarmUp + durations_.stream + 5s;
    // "--auth -" with the password file on its standard input; its frame lines go to framesPath
    // for probeProgress.
    auto probe = start({binDir_ + "/stream-probe", "--port", std::to_string(port), "--auth", "-", "--seconds",
                        std::to_string(seconds.count())},
                       true, framesPath);
    // CPU is read for the server's pid only, not the probe's.
    auto row = measureEncoder("ours", server->pid(), durations_, [&] { return probeProgress(framesPath); });
    probe->stop();
    server->stop();
    return row;
}

// One line of a table: a label, then each figure with its decimals; NaN prints as "-".
void printRow(const std::string& label, const std::vector<std::pair<double, int>>& figures)
{
    std::printf("%-28s", label.c_str());
    for (auto [value, decimals] : figures) {
        // Infinity can come from a division by zero seconds or CPU, and prints as "-" too.
        if (std::isnan(value) || std::isinf(value))
            std::printf(" %12s", "-");
        else
            std::printf(" %12.*f", decimals, value);
    }
    std::printf("\n");
}

// Our figure over the lowest of the peers'.
double ratioToBest(double ours, const std::vector<double>& peers)
{
    // NaN peers are skipped; if all are NaN, best stays infinite and the ratio is NaN, as it is
    // for a best of zero or below. Example: ours 12, peers 20 and 15 give 0.8.
    double best = INFINITY;
    for (double p : peers)
        if (!std::isnan(p))
            best = std::min(best, p);
    return best > 0 && !std::isinf(best) ? ours / best : NAN;
}

void printRfbTable(const std::vector<RfbRow>& rows)
{
    std::printf("\nRFB, 1920x1080, ZRLE (the probe also offers CopyRect and Raw)\n");
    std::printf("%-28s %12s %12s %12s %12s %12s %12s\n", "", "full update", "full update", "key->update",
                "key->update", "CPU still", "CPU scroll");
    std::printf("%-28s %12s %12s %12s %12s %12s %12s\n", "server", "ms", "KB", "median ms", "p95 ms", "% core",
                "% core");
    auto figures = [](const RfbRow& r) {
        return std::vector<double>{r.fullUpdateMs, r.fullUpdateKB, r.keyMedianMs, r.keyP95Ms, r.stillCpuPercent,
                                   r.scrollCpuPercent};
    };
    // Decimals in the same order as the figures.
    const std::vector<int> decimals{1, 0, 1, 1, 2, 1};
    for (const auto& r : rows) {
        std::vector<std::pair<double, int>> cells;
        // The C++20 init-statement keeps an index alongside the range loop.
        for (std::size_t i = 0; auto v : figures(r))
            cells.emplace_back(v, decimals[i++]);
        printRow(r.server, cells);
    }
    // rows must not be empty; the last row is ours, as rfbPeers orders them.
    const RfbRow& ours = rows.back();
    std::vector<std::pair<double, int>> ratios;
    for (std::size_t i = 0; i < decimals.size(); ++i) {
        std::vector<double> peerValues;
        // p + 1 < size leaves out our own last row.
        for (std::size_t p = 0; p + 1 < rows.size(); ++p)
            peerValues.push_back(figures(rows[p])[i]);
        ratios.emplace_back(ratioToBest(figures(ours)[i], peerValues), 2);
    }
    printRow("ours / best peer", ratios);
    for (const auto& r : rows) {
        std::printf("  %s: %d updates on the still screen, %.1f updates/s while scrolling", r.server.c_str(),
                    r.stillUpdates, r.scrollUpdatesPerSecond);
        if (r.keysUnanswered)
            std::printf(", %d key presses without an update within 2 s", r.keysUnanswered);
        if (!r.failure.empty())
            std::printf(", FAILED: %s", r.failure.c_str());
        std::printf("\n");
    }
}

void printStreamTable(const std::string& scene, const std::vector<StreamRow>& rows)
{
    std::printf("\nH.264, 1920x1080 %s, %d fps asked, superfast/zerolatency, %d kbit/s\n", scene.c_str(),
                kStreamFps, kStreamKbps);
    std::printf("%-28s %12s %12s %12s %12s\n", "encoder", "CPU ms", "CPU", "frames/s", "kbit/s");
    std::printf("%-28s %12s %12s %12s %12s\n", "", "per frame", "% core", "", "");
    for (const auto& r : rows)
        printRow(r.encoder, {{r.cpuMsPerFrame, 1}, {r.cpuPercent, 1}, {r.framesPerSecond, 1}, {r.kbitPerSecond, 0}});
    // ffmpeg first and ours last, in the order main pushes them.
    const auto& peer = rows.front();
    const auto& ours = rows.back();
    printRow("ours / peer", {{ratioToBest(ours.cpuMsPerFrame, {peer.cpuMsPerFrame}), 2},
                             {ratioToBest(ours.cpuPercent, {peer.cpuPercent}), 2},
                             {ratioToBest(ours.framesPerSecond, {peer.framesPerSecond}), 2},
                             {ratioToBest(ours.kbitPerSecond, {peer.kbitPerSecond}), 2}});
    for (const auto& r : rows)
        if (!r.failure.empty())
            std::printf("  %s: FAILED: %s\n", r.encoder.c_str(), r.failure.c_str());
}

std::string ownFolder()
{
    // screenshare-serve and stream-probe are looked for beside this binary.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

} // namespace

int main(int argc, char** argv)
{
    // First, before any thread or child starts, so every thread inherits the blocked signals.
    peers::stopChildrenOnSignal("peer-compare");
    Durations durations;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quick") {
            // Positional in member order: 3 full updates, 31 key presses, 3 s still, 3 s
            // scrolling, 2 s warm-up, 4 s stream.
            durations = {3, 31, 3s, 3s, 2s, 4s};
        } else {
            std::fprintf(stderr, "usage: peer-compare [--quick]\n");
            return 2;
        }
    }
    for (const char* program : {"Xvfb", "xterm", "xdotool", "xsetroot", "vncpasswd", "x11vnc", "X0tigervnc", "ffmpeg"}) {
        // The program name goes in as $0, so it is never spliced into the shell text.
        if (orvytest::runProgram({"sh", "-c", "command -v \"$0\" >/dev/null", program}).status != 0) {
            std::fprintf(stderr, "peer-compare: %s is not installed (scripts/install-deps installs it)\n", program);
            return 1;
        }
    }
    // Starts Xvfb, creates the work folder and the desktop, which writes the editor's text, sets
    // the background and moves the pointer.
    Comparison comparison(durations, ownFolder());
    std::string why;
    if (!comparison.ready(why)) {
        std::fprintf(stderr, "peer-compare: %s\n", why.c_str());
        return 1;
    }
    std::vector<RfbRow> rfb;
    // One server at a time, each started and stopped inside measureRfb.
    for (const auto& peer : comparison.rfbPeers()) {
        std::fprintf(stderr, "measuring %s...\n", peer.name.c_str());
        rfb.push_back(comparison.measureRfb(peer));
    }
    // The stream encoders on two kinds of content: text scrolling in a terminal over the still
    // desktop, and a picture where every pixel changes every frame.
    Desktop& desktop = comparison.desktop();
    struct StreamScene {
        std::string name;
        std::function<bool()> show;
        std::function<void()> hide;
        std::vector<StreamRow> rows;
    };
    // The text scene shows the still desktop plus the scroller; the animation covers the whole
    // screen with an override-redirect window.
    std::vector<StreamScene> scenes{
        {"scrolling text", [&] { return desktop.showStill() && desktop.startScrolling(); },
         [&] { desktop.stopScrolling(), desktop.hideStill(); }, {}},
        {"full-screen animation", [&] { return desktop.startAnimation(); }, [&] { desktop.stopAnimation(); }, {}},
    };
    bool failed = false;
    for (auto& scene : scenes) {
        // A scene that does not appear marks the run failed and keeps no rows, so its table is
        // skipped.
        if (!scene.show()) {
            std::fprintf(stderr, "peer-compare: the %s did not appear\n", scene.name.c_str());
            failed = true;
            continue;
        }
        std::fprintf(stderr, "measuring ffmpeg x11grab + libx264 on %s...\n", scene.name.c_str());
        // ffmpeg first and ours second, matching front and back in printStreamTable.
        scene.rows.push_back(comparison.measureFfmpeg());
        std::fprintf(stderr, "measuring our stream server on %s...\n", scene.name.c_str());
        scene.rows.push_back(comparison.measureOurStream());
        // Hidden before the next scene shows.
        scene.hide();
    }

    printRfbTable(rfb);
    for (const auto& scene : scenes)
        if (!scene.rows.empty())
            printStreamTable(scene.name, scene.rows);
    for (const auto& r : rfb)
        failed |= !r.failure.empty();
    for (const auto& scene : scenes)
        for (const auto& r : scene.rows)
            failed |= !r.failure.empty();
    // Logs go to standard error after the tables; any failure makes the exit status 1.
    if (failed)
        comparison.printLogs();
    return failed ? 1 : 0;
}
