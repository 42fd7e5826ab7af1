/*
 * Collects CPU, memory, network, disk and uptime figures from the proc files, statvfs, sysconf and
 * the boot clock into a LiveSample. The free parsers work on text split by forEachLine and
 * fieldsOf, so any text can be fed to them. The sampler keeps the previous CPU ticks and network
 * totals. Its first sample() reports 0 CPU and 0 rates and only sets those baselines; each later
 * call measures since the one before. Sources lets the proc directory, disk path, clock and sysfs
 * net directory be replaced.
 */
#include "model/LiveStatsSampler.h"

#include "platform/LanAddress.h"

#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <tuple>

namespace {

std::uint64_t difference(std::uint64_t last, std::uint64_t now)
{
    // Example: last 500, now 100 gives 0 instead of wrapping to almost 2^64.
    return now >= last ? now - last : 0;
}

std::optional<std::uint64_t> toNumber(QByteArrayView field)
{
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be digits: "12kB", "-1", an empty field or a value past 2^64−1 give
    // none.
    if (error != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

// The whitespace-separated fields of one line.
QList<QByteArrayView> fieldsOf(QByteArrayView line)
{
    // Only spaces and tabs separate fields; runs of them collapse, so "  a\tb  " gives "a" and
    // "b".
    QList<QByteArrayView> fields;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        qsizetype start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            fields.append(line.sliced(start, i - start));
    }
    return fields;
}

template <typename Visit>
void forEachLine(QByteArrayView text, Visit visit)
{
    // A last line without "\n" is still visited; a trailing "\n" produces no extra empty line.
    while (!text.isEmpty()) {
        qsizetype end = text.indexOf('\n');
        QByteArrayView line = end < 0 ? text : text.first(end);
        visit(line);
        text = end < 0 ? QByteArrayView() : text.sliced(end + 1);
    }
}

std::uint64_t uptimeSeconds()
{
    timespec now{};
    // The boot clock includes time spent suspended; 0 if it cannot be read.
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return 0;
    return static_cast<std::uint64_t>(now.tv_sec);
}

std::uint64_t physicalMemory()
{
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf returns −1 on failure, which gives 0 here.
    return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
}

} // namespace

QList<std::pair<QString, QString>> LiveSample::form() const
{
    // to_chars ignores the C and Qt locales, so a decimal-comma desktop still sends "12.3".
    char cpu[32];
    // Fixed with one decimal: 12.345 becomes "12.3".
    auto end = std::to_chars(cpu, cpu + sizeof cpu, cpuPercent, std::chars_format::fixed, 1).ptr;
    auto decimal = [](std::uint64_t value) { return QString::number(value); };
    return {
        {QStringLiteral("cpu_percent"), QString::fromLatin1(cpu, end - cpu)},
        {QStringLiteral("mem_used"), decimal(memUsed)},
        {QStringLiteral("mem_total"), decimal(memTotal)},
        {QStringLiteral("net_rx_bps"), decimal(netRxBps)},
        {QStringLiteral("net_tx_bps"), decimal(netTxBps)},
        {QStringLiteral("disk_free"), decimal(diskFree)},
        {QStringLiteral("disk_total"), decimal(diskTotal)},
        {QStringLiteral("uptime_s"), decimal(uptimeSeconds)},
    };
}

std::optional<CpuTicks> parseProcStat(QByteArrayView text)
{
    std::optional<CpuTicks> ticks;
    forEachLine(text, [&ticks](QByteArrayView line) {
        auto fields = fieldsOf(line);
        // "cpu user nice system idle iowait irq softirq steal ...": the first line sums every CPU.
        if (ticks || fields.size() < 5 || fields[0] != "cpu")
            return;
        std::uint64_t value[8] = {};
        // At most eight counters are read; absent ones stay 0, and a non-number abandons this
        // line.
        for (qsizetype i = 1; i < fields.size() && i <= 8; ++i) {
            auto number = toNumber(fields[i]);
            if (!number)
                return;
            value[i - 1] = *number;
        }
        // Columns are user, nice, system, idle, iowait, irq, softirq, steal; sys sums system, irq,
        // softirq and steal, and idle sums idle and iowait.
        ticks = CpuTicks{value[0], value[2] + value[5] + value[6] + value[7], value[3] + value[4], value[1]};
    });
    return ticks;
}

std::optional<MemoryUse> parseMemInfo(QByteArrayView text)
{
    std::optional<std::uint64_t> totalKiB, availableKiB;
    forEachLine(text, [&](QByteArrayView line) {
        auto fields = fieldsOf(line);
        if (fields.size() < 2)
            return;
        if (fields[0] == "MemTotal:")
            totalKiB = toNumber(fields[1]);
        else if (fields[0] == "MemAvailable:")
            availableKiB = toNumber(fields[1]);
    });
    if (!totalKiB || !availableKiB)
        return std::nullopt;
    std::uint64_t total = *totalKiB * 1024;
    // Example: MemTotal 8000000 kB, MemAvailable 3000000 kB gives total 8192000000 and used
    // 5120000000 bytes; available above total gives 0.
    return MemoryUse{difference(*availableKiB * 1024, total), total};
}

std::optional<ByteTotals> parseNetDev(QByteArrayView text, const std::function<bool(const QString& name)>& counted)
{
    // "  eth0: rxbytes rxpackets errs drop fifo frame compressed multicast txbytes ..." after two header lines.
    std::optional<ByteTotals> totals;
    forEachLine(text, [&totals, &counted](QByteArrayView line) {
        qsizetype colon = line.indexOf(':');
        if (colon < 0)
            return;
        auto fields = fieldsOf(line.sliced(colon + 1));
        auto name = fieldsOf(line.first(colon));
        // A line counts only with a single name before the colon and at least nine numbers after
        // it; the ninth is transmitted bytes.
        if (name.size() != 1 || fields.size() < 9)
            return;
        auto rx = toNumber(fields[0]);
        auto tx = toNumber(fields[8]);
        if (!rx || !tx)
            return;
        // Set by any well-formed line, even one counted refuses, so a machine with only virtual
        // interfaces gives zero totals, not none.
        if (!totals)
            totals = ByteTotals{};
        if (counted(QString::fromLatin1(name[0]))) {
            totals->rx += *rx;
            totals->tx += *tx;
        }
    });
    return totals;
}

double cpuPercentBetween(const CpuTicks& last, const CpuTicks& now)
{
    // Example: user +30, sys +10, nice +0, idle +60 gives 40/100 = 40%.
    std::uint64_t busy = difference(last.user, now.user) + difference(last.sys, now.sys) + difference(last.nice, now.nice);
    std::uint64_t total = busy + difference(last.idle, now.idle);
    return total == 0 ? 0.0 : static_cast<double>(busy) / static_cast<double>(total) * 100.0;
}

std::uint64_t bytesPerSecond(std::uint64_t last, std::uint64_t now, double seconds)
{
    // Example: 1000000 bytes over 0.2 s is divided by 0.5, giving 2000000 B/s; over 2 s it gives
    // 500000.
    return static_cast<std::uint64_t>(static_cast<double>(difference(last, now)) / std::max(seconds, 0.5));
}

LiveStatsSampler::LiveStatsSampler() : LiveStatsSampler(Sources{}) {}

LiveStatsSampler::LiveStatsSampler(Sources sources) : sources_(std::move(sources)) {}

QByteArray LiveStatsSampler::readProc(const char* name) const
{
    QFile file(sources_.procDir + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An unreadable file gives empty text, which each parser turns into none.
    return file.readAll();
}

LiveSample LiveStatsSampler::sample()
{
    LiveSample sample;
    // The baseline moves only when the file parses, so a failed read leaves the next delta
    // spanning both intervals.
    if (auto ticks = parseProcStat(readProc("stat"))) {
        if (lastTicks)
            sample.cpuPercent = cpuPercentBetween(*lastTicks, *ticks);
        lastTicks = ticks;
    }
    std::tie(sample.memUsed, sample.memTotal) = memory();
    std::tie(sample.netRxBps, sample.netTxBps) = net();
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(sources_.diskPath).constData(), &disk) == 0) {
        // f_bavail counts blocks open to unprivileged users, so blocks reserved for root are not
        // counted as free; both stay 0 if statvfs fails.
        sample.diskFree = std::uint64_t(disk.f_frsize) * disk.f_bavail;
        sample.diskTotal = std::uint64_t(disk.f_frsize) * disk.f_blocks;
    }
    sample.uptimeSeconds = uptimeSeconds();
    return sample;
}

std::pair<std::uint64_t, std::uint64_t> LiveStatsSampler::memory()
{
    auto use = parseMemInfo(readProc("meminfo"));
    // Without a usable meminfo, used is 0 and total comes from the page count times the page size.
    if (!use)
        return {0, physicalMemory()};
    return {use->used, use->total};
}

std::pair<std::uint64_t, std::uint64_t> LiveStatsSampler::net()
{
    // A physical interface has a device behind it; a virtual one has no "device" link.
    auto totals = parseNetDev(readProc("net/dev"), [this](const QString& name) {
        return isLanInterfaceName(name) && QFileInfo::exists(sources_.sysClassNetDir + u'/' + name + QStringLiteral("/device"));
    });
    if (!totals)
        return {0, 0};
    auto now = sources_.now();
    std::pair<std::uint64_t, std::uint64_t> rates{0, 0};
    if (lastNet) {
        double seconds = std::chrono::duration<double>(now - lastNet->at).count();
        rates = {bytesPerSecond(lastNet->rx, totals->rx, seconds), bytesPerSecond(lastNet->tx, totals->tx, seconds)};
    }
    // Replaced on every success, so each rate covers only the interval since the previous call.
    lastNet = NetReading{totals->rx, totals->tx, now};
    return rates;
}
