#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

// One sample of the live statistics pushed to the technician while a session is shown.
struct LiveSample {
    double cpuPercent = 0;
    std::uint64_t memUsed = 0;
    std::uint64_t memTotal = 0;
    std::uint64_t netRxBps = 0;
    std::uint64_t netTxBps = 0;
    std::uint64_t diskFree = 0;
    std::uint64_t diskTotal = 0;
    std::uint64_t uptimeSeconds = 0;

    // The statistics POST's form fields, in order. Numbers never depend on the locale.
    QList<std::pair<QString, QString>> form() const;
};

// CPU time counters in clock ticks, folded into the four kinds the rate is computed from.
struct CpuTicks {
    std::uint64_t user = 0;
    std::uint64_t sys = 0;   // system, interrupts and time stolen by the hypervisor
    std::uint64_t idle = 0;  // idle and waiting for I/O
    std::uint64_t nice = 0;
};

struct MemoryUse {
    std::uint64_t used = 0;
    std::uint64_t total = 0;
};

struct ByteTotals {
    std::uint64_t rx = 0;
    std::uint64_t tx = 0;
};

// Readers of the kernel's text files (/proc/stat, /proc/meminfo, /proc/net/dev); none when the text
// lacks what they need.
std::optional<CpuTicks> parseProcStat(QByteArrayView text);
std::optional<MemoryUse> parseMemInfo(QByteArrayView text);
// Sums the counters of the interfaces `counted` accepts by name.
std::optional<ByteTotals> parseNetDev(QByteArrayView text, const std::function<bool(const QString& name)>& counted);

// Busy share of the ticks between two readings, 0 to 100; a counter that went backwards adds nothing.
double cpuPercentBetween(const CpuTicks& last, const CpuTicks& now);
// Bytes per second between two totals, truncated; the interval counts as at least 0.5 s and a total
// that went backwards (a counter reset, an interface gone) gives 0.
std::uint64_t bytesPerSecond(std::uint64_t last, std::uint64_t now, double seconds);

// Takes the samples; keeps the CPU and network baselines between them. Main thread only.
class LiveStatsSampler {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Sources {
        QString procDir = QStringLiteral("/proc");
        QString diskPath = QStringLiteral("/");
        Clock now = [] { return std::chrono::steady_clock::now(); };
        QString sysClassNetDir = QStringLiteral("/sys/class/net");
    };

    LiveStatsSampler();
    explicit LiveStatsSampler(Sources sources);

    LiveSample sample();
    // (received, sent) bytes per second since the previous call, over the physical wired, wireless and
    // mobile-broadband interfaces: bridges, veths and other virtual ones would count traffic that is not
    // this computer's, or the same bytes twice.
    std::pair<std::uint64_t, std::uint64_t> net();
    // (used, total) bytes of memory.
    std::pair<std::uint64_t, std::uint64_t> memory();

    std::optional<CpuTicks> lastTicks;
    struct NetReading {
        std::uint64_t rx = 0;
        std::uint64_t tx = 0;
        std::chrono::steady_clock::time_point at;
    };
    std::optional<NetReading> lastNet;

private:
    QByteArray readProc(const char* name) const;

    Sources sources_;
};
