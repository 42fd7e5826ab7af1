// The live statistics: readers of the kernel's files, the rate arithmetic, the sampler over a fake
// /proc and the form it sends.
#include "model/LiveStatsSampler.h"
#include "orvytest/ChildProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>

#include <clocale>
#include <cstdio>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

// Reads one named file from the stats folder under the shared fixtures directory; a file that will
// not open records a non-fatal failure naming it, so the test goes on and the parser checks that
// follow report the rest.
QByteArray fixture(const char* name)
{
    QFile file(QString::fromStdString(orvytest::fixturesDir()) + "/stats/" + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Parent folders are made first, so a nested fake path such as net/dev or
// sys-class-net/eth0/device/vendor can be written into an empty temp folder; Truncate makes each
// rewrite a fresh reading rather than an append.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A linear search of the sample's form pairs; the "<missing>" text makes an absent key fail the
// comparison visibly instead of matching an empty expectation.
QString formValue(const LiveSample& sample, const QString& key)
{
    for (const auto& [k, v] : sample.form()) {
        if (k == key)
            return v;
    }
    return "<missing>";
}

} // namespace

TEST(StatsParsers, ReadTheKernelsFiles)
{
    auto ticks = parseProcStat(fixture("proc_stat"));
    ASSERT_TRUE(ticks);
    EXPECT_EQ(ticks->user, 10132153u);
    EXPECT_EQ(ticks->nice, 290696u);
    EXPECT_EQ(ticks->sys, 3084719u + 25195u);      // system + irq + softirq + steal
    EXPECT_EQ(ticks->idle, 46828483u + 16683u);    // idle + iowait

    auto memory = parseMemInfo(fixture("meminfo"));
    ASSERT_TRUE(memory);
    // Meminfo figures are in kB, so the expected byte counts multiply by 1024.
    EXPECT_EQ(memory->total, 16318480ull * 1024);
    EXPECT_EQ(memory->used, (16318480ull - 9416548ull) * 1024);  // total minus available

    // Only the interfaces the sampler counts add up.
    auto net = parseNetDev(fixture("net_dev"), [](const QString& name) { return name == "enp3s0" || name == "wwan0"; });
    ASSERT_TRUE(net);
    // The counts of the two accepted interfaces are summed; every other interface in the fixture
    // is dropped by the predicate.
    EXPECT_EQ(net->rx, 1000000000ull + 1000);
    EXPECT_EQ(net->tx, 200000000ull + 2000);
}

TEST(StatsParsers, TextWithoutWhatTheyNeedReadsAsNothing)
{
    EXPECT_FALSE(parseProcStat(""));
    EXPECT_FALSE(parseProcStat("cpu0 1 2 3 4 5 6 7 8\n"));  // per-CPU lines only
    // One non-numeric field rejects the whole aggregate line rather than reading it in part.
    EXPECT_FALSE(parseProcStat("cpu  1 2 x 4 5 6 7 8\n"));
    EXPECT_FALSE(parseMemInfo("MemTotal: 1000 kB\n"));    // no MemAvailable
    // Only header lines, so there is no interface to count even though the predicate accepts every
    // name.
    EXPECT_FALSE(parseNetDev("Inter-|   Receive\n face |bytes\n", [](const QString&) { return true; }));
    // An available figure above the total (a racy read) gives 0 used, never a wrapped number.
    EXPECT_EQ(parseMemInfo("MemTotal: 1000 kB\nMemAvailable: 1200 kB\n")->used, 0u);
}

// Each case's expected share is busy ticks over all ticks between the two readings. The third
// field here is the idle count: in the first case the deltas are 30, 10, 60 and 10, so busy is 30
// + 10 + 10 = 50 of 110. A first field that goes backwards (500 to 100) gives 0 rather than a
// negative or wrapped share.
TEST(StatsArithmetic, CpuShare)
{
    struct Case {
        CpuTicks last, now;
        double percent;
    } cases[] = {
        {{100, 50, 1000, 10}, {130, 60, 1060, 20}, 50.0 / 110.0 * 100.0},  // busy 50 of 110 ticks
        {{100, 50, 1000, 10}, {100, 50, 1000, 10}, 0.0},    // no ticks at all
        {{100, 50, 1000, 10}, {100, 50, 1100, 10}, 0.0},    // idle only
        {{100, 50, 1000, 10}, {200, 50, 1000, 10}, 100.0},  // busy only
        {{500, 50, 1000, 10}, {100, 50, 1100, 10}, 0.0},    // a counter reset counts as 0
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(cpuPercentBetween(c.last, c.now), c.percent);
}

TEST(StatsArithmetic, ByteRates)
{
    struct Case {
        std::uint64_t last, now;
        double seconds;
        std::uint64_t rate;
    } cases[] = {
        {0, 1000000, 5.0, 200000},
        {0, 500000, 5.0, 100000},
        {0, 1000, 0.1, 2000},      // less than half a second divides by 0.5
        {0, 1000, 3.0, 333},       // truncated
        {5000, 1000, 5.0, 0},      // wrapped or an interface went away
        {1000, 1000, 0.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytesPerSecond(c.last, c.now, c.seconds), c.rate) << c.last << "->" << c.now << " in " << c.seconds;
}

TEST(LiveStatsSampler, FirstSampleHasNoRatesLaterOnesMeasureFromThePrevious)
{
    orvytest::TempDir temp;
    QString proc = QString::fromStdString(temp.path());
    // A fake steady clock the test moves by hand; only the gaps between readings enter the rates.
    auto now = std::chrono::steady_clock::time_point{} + 1000s;
    // The fake proc root, the real "/" for disk figures, the fake clock and a fake sys-class-net
    // folder; with a real disk, the disk checks below can only be range checks.
    LiveStatsSampler sampler({proc, "/", [&now] { return now; }, proc + "/sys-class-net"});
    // A device vendor file marks eth0 as a physical interface, so its bytes count.
    writeFile(proc + "/sys-class-net/eth0/device/vendor", "0x8086\n");

    writeFile(proc + "/stat", "cpu  1000 0 500 8500 0 0 0 0 0 0\n");
    writeFile(proc + "/meminfo", "MemTotal: 2000 kB\nMemAvailable: 500 kB\n");
    // The two "h" lines take the place of the two header lines; eth0 has 5000 received bytes in
    // its first field and 7000 sent in its ninth.
    writeFile(proc + "/net/dev", "h\nh\n  eth0: 5000 0 0 0 0 0 0 0 7000 0 0 0 0 0 0 0\n");
    LiveSample first = sampler.sample();
    // The first sample has no previous reading, so CPU and network rates are 0 rather than
    // measured from zero counters.
    EXPECT_EQ(first.cpuPercent, 0.0);
    EXPECT_EQ(first.netRxBps, 0u);
    EXPECT_EQ(first.netTxBps, 0u);
    // 2000 kB total minus 500 kB available gives 1500 kB used.
    EXPECT_EQ(first.memUsed, 1500u * 1024);
    EXPECT_EQ(first.memTotal, 2000u * 1024);
    EXPECT_GT(first.diskTotal, 0u);
    EXPECT_LE(first.diskFree, first.diskTotal);
    EXPECT_GT(first.uptimeSeconds, 0u);

    now += 5s;
    writeFile(proc + "/stat", "cpu  1030 0 520 8550 0 0 0 0 0 0\n");
    writeFile(proc + "/net/dev", "h\nh\n  eth0: 1005000 0 0 0 0 0 0 0 507000 0 0 0 0 0 0 0\n");
    LiveSample second = sampler.sample();
    // user +30, system +20, idle +50 since the first reading: busy 50 of 100 ticks, so 50%.
    EXPECT_DOUBLE_EQ(second.cpuPercent, 50.0);
    // Received grows by 1,000,000 bytes and sent by 500,000 over 5 s: 200,000 and 100,000 bytes
    // per second.
    EXPECT_EQ(second.netRxBps, 200000u);
    EXPECT_EQ(second.netTxBps, 100000u);

    // Unreadable counters give 0 and keep the baselines: the next good reading measures from the last one.
    QFile::remove(proc + "/stat");
    QFile::remove(proc + "/net/dev");
    now += 5s;
    LiveSample blind = sampler.sample();
    EXPECT_EQ(blind.cpuPercent, 0.0);
    EXPECT_EQ(blind.netRxBps, 0u);
    writeFile(proc + "/stat", "cpu  1130 0 520 8550 0 0 0 0 0 0\n");
    writeFile(proc + "/net/dev", "h\nh\n  eth0: 2005000 0 0 0 0 0 0 0 507000 0 0 0 0 0 0 0\n");
    now += 5s;
    LiveSample after = sampler.sample();
    // Only user grows, by 100 ticks, since the last good reading, so the whole gap is busy: 100%.
    EXPECT_DOUBLE_EQ(after.cpuPercent, 100.0);
    EXPECT_EQ(after.netRxBps, 100000u);  // 1,000,000 bytes over the 10 s since the last reading
}

// Physical wired, wireless and mobile-broadband interfaces count; bridges (a container's br-<id>, or one
// over a counted NIC, which would count its bytes twice), veths and tunnels do not, whatever their name.
TEST(LiveStatsSampler, OnlyPhysicalInterfacesOfTheListedKindsCount)
{
    orvytest::TempDir temp;
    QString proc = QString::fromStdString(temp.path());
    auto now = std::chrono::steady_clock::time_point{} + 1000s;
    const QString sysNet = proc + "/sys-class-net";
    LiveStatsSampler sampler({proc, "/", [&now] { return now; }, sysNet});
    // docker0 gets a vendor file like the counted three, yet it is left out of the expected sum
    // below.
    for (const char* physical : {"enp3s0", "wlp2s0", "wwan0", "docker0"})
        writeFile(sysNet + "/" + physical + "/device/vendor", "0x8086\n");
    // These get only a type file and no device folder.
    for (const char* virtualOne : {"eth1", "br0", "br-1f2e3d", "tun0"})
        writeFile(sysNet + "/" + virtualOne + "/type", "1\n");

    // Writes every listed interface, lo included, with the same received and sent count, so the
    // expected rate shows how many of them were counted.
    const auto netDev = [&](std::uint64_t bytes) {
        QByteArray text = "h\nh\n";
        for (const char* name : {"lo", "enp3s0", "wlp2s0", "wwan0", "docker0", "eth1", "br0", "br-1f2e3d", "tun0"})
            text += QByteArray("  ") + name + ": " + QByteArray::number(bytes) + " 0 0 0 0 0 0 0 " + QByteArray::number(bytes) + " 0 0 0 0 0 0 0\n";
        writeFile(proc + "/net/dev", text);
    };
    netDev(1000);
    sampler.sample();
    now += 5s;
    netDev(6000);
    const LiveSample sample = sampler.sample();
    // Each interface grows by 5000 bytes over 5 s, 1000 bytes per second; three counted interfaces
    // give 3000.
    EXPECT_EQ(sample.netRxBps, 3u * 5000 / 5) << "enp3s0, wlp2s0 and wwan0 only";
    EXPECT_EQ(sample.netTxBps, 3u * 5000 / 5);
}

// Reads the machine's real proc files and disk, so only ranges can be checked; the first sample
// sets the baselines the second measures from.
TEST(LiveStatsSampler, RealSamplesAreSane)
{
    LiveStatsSampler sampler;
    sampler.sample();
    LiveSample sample = sampler.sample();
    EXPECT_GE(sample.cpuPercent, 0.0);
    EXPECT_LE(sample.cpuPercent, 100.0);
    EXPECT_GT(sample.memTotal, 0u);
    EXPECT_LE(sample.memUsed, sample.memTotal);
    EXPECT_GT(sample.diskTotal, 0u);
}

TEST(LiveSampleForm, FieldsInOrderWithOneDecimalForTheCpu)
{
    // Aggregate order: CPU share, memory used and total, received and sent rates, disk free and
    // total, uptime.
    LiveSample sample{12.345, 1, 2, 3, 4, 5, 6, 7};
    QList<std::pair<QString, QString>> expected{
        {"cpu_percent", "12.3"}, {"mem_used", "1"},  {"mem_total", "2"},  {"net_rx_bps", "3"},
        {"net_tx_bps", "4"},     {"disk_free", "5"}, {"disk_total", "6"}, {"uptime_s", "7"},
    };
    EXPECT_EQ(sample.form(), expected);

    struct Case {
        double cpu;
        const char* text;
    } cases[] = {{0.0, "0.0"}, {100.0, "100.0"}, {99.96, "100.0"}, {0.04, "0.0"}, {7.25, "7.2"}};
    for (const auto& c : cases)
        EXPECT_EQ(formValue(LiveSample{c.cpu}, "cpu_percent"), c.text) << c.cpu;

    // The largest 64-bit unsigned value comes out as full digits, with no exponent and no sign.
    LiveSample big{0, 18446744073709551615ull};
    EXPECT_EQ(formValue(big, "mem_used"), "18446744073709551615");
}

TEST(LiveSampleForm, ADecimalCommaLocaleChangesNothing)
{
    // Build a German locale of our own: the machine may have none installed.
    orvytest::TempDir temp;
    // The locale is built into the temp folder, and LOCPATH then points the C library there.
    auto built = orvytest::runProgram({"localedef", "-i", "de_DE", "-f", "UTF-8", temp.path() + "/de_DE.UTF-8"});
    if (built.status != 0)
        GTEST_SKIP() << "localedef could not build de_DE";
    std::string oldLocPath = std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "";
    ::setenv("LOCPATH", temp.path().c_str(), 1);
    // The C and Qt locales are saved first so the end of the test can put them back.
    std::string oldLocale = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    QLocale oldQtLocale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    char printed[16];
    // Proves the comma locale really governs C formatting before the form is checked against it.
    std::snprintf(printed, sizeof printed, "%.1f", 12.345);
    EXPECT_STREQ(printed, "12,3") << "the locale must be in force for this test to mean anything";
    LiveSample sample{12.345, 1234567, 2345678};
    // The form keeps a decimal point and no digit grouping whatever locale is in force.
    EXPECT_EQ(formValue(sample, "cpu_percent"), "12.3");
    EXPECT_EQ(formValue(sample, "mem_used"), "1234567");
    EXPECT_EQ(formValue(sample, "mem_total"), "2345678");

    std::setlocale(LC_ALL, oldLocale.c_str());
    QLocale::setDefault(oldQtLocale);
    if (oldLocPath.empty())
        ::unsetenv("LOCPATH");
    else
        ::setenv("LOCPATH", oldLocPath.c_str(), 1);
}
