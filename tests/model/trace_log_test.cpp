#include "model/TraceLog.h"
#include "orvytest/ChildProcess.h"
#include "orvytest/ScopedEnv.h"

#include <QFile>
#include <QRegularExpression>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class TraceLogTest : public ::testing::Test {
protected:

    QByteArray contents(const std::string& path) const
    {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    orvytest::TempDir dir;
    std::string logPath = dir.path() + "/access.log";
    orvytest::ScopedEnv movedLog { "ORVY_TRACE_LOG", logPath };
};

TEST_F(TraceLogTest, FirstCallCreatesOneLineAndLaterCallsAppend)
{
    const mode_t oldMask = ::umask(077);
    orvyDebugLog(QString::fromUtf8("approve tapped ✓"));
    ::umask(oldMask);

    const QString first = QString::fromUtf8(contents(logPath));
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ approve tapped ✓\n$)"))
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    // Both instances read the log, whatever umask the creating one runs with.
    EXPECT_EQ(fs::status(logPath).permissions(), fs::perms(0644));

    orvyDebugLog("panel shown");
    const QByteArray both = contents(logPath);
    EXPECT_TRUE(both.startsWith(first.toUtf8()));
    EXPECT_TRUE(both.endsWith("Z panel shown\n"));
    EXPECT_EQ(both.count('\n'), 2);
}

TEST_F(TraceLogTest, LinksAndOtherFilesAtThePathAreLeftAlone)
{
    // A link to an existing file, and a dangling one whose target must not be created.
    const std::string target = dir.path() + "/victim";
    {
        QFile f(QString::fromStdString(target));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    fs::create_symlink(target, logPath);
    orvyDebugLog("x");
    EXPECT_EQ(contents(target), "keep");
    EXPECT_TRUE(fs::is_symlink(logPath));

    fs::remove(logPath);
    const std::string missing = dir.path() + "/not-there";
    fs::create_symlink(missing, logPath);
    orvyDebugLog("x");
    EXPECT_FALSE(fs::exists(missing));

    // A directory cannot be opened for writing; it is not replaced either.
    fs::remove(logPath);
    fs::create_directory(logPath);
    orvyDebugLog("x");
    EXPECT_TRUE(fs::is_directory(logPath));
}

TEST_F(TraceLogTest, FifoNeitherBlocksNorReceivesTheLine)
{
    ASSERT_EQ(::mkfifo(logPath.c_str(), 0644), 0);

    // Nobody reading: a blocking open would wait forever. Run the call aside and, should it hang,
    // release it by opening the reading end so the test still finishes.
    std::promise<void> returned;
    auto done = returned.get_future();
    std::thread writer([&] {
        orvyDebugLog("x");
        returned.set_value();
    });
    const bool returnedInTime = done.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    if (!returnedInTime)
        ::close(::open(logPath.c_str(), O_RDONLY | O_NONBLOCK));
    writer.join();
    EXPECT_TRUE(returnedInTime);

    // Somebody reading: the open succeeds, but only a regular file gets the line.
    const int reader = ::open(logPath.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    orvyDebugLog("x");
    char byte;
    EXPECT_LE(::read(reader, &byte, 1), 0); // empty: end of data or nothing yet
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(logPath));
}

} // namespace
