// Reading a file the user attaches: only regular files, capped, and never stuck on a FIFO.
#include "orvytest/ChildProcess.h"
#include "platform/AttachmentFile.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

using Status = AttachmentRead::Status;
using namespace std::chrono_literals;

namespace {

// Every read below uses this cap of 8 * 1024 * 1024 = 8388608 bytes, so the sparse files can sit
// exactly on the limit or one byte past it.
constexpr qint64 cap = 8 * 1024 * 1024;

// Makes a file of the given size without writing any bytes, because ftruncate extends the empty
// file. An 8 MiB file therefore costs almost no disk. EXPECT is used instead of ASSERT because
// gtest's ASSERT only works in functions that return void.
QString sparseFile(const std::string& dir, const char* name, qint64 size)
{
    std::string path = dir + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return QString::fromStdString(path);
}

} // namespace

TEST(AttachmentFile, ReadsRegularFilesUpToTheCapAndRefusesTheRest)
{
    orvytest::TempDir temp;
    QString small = QString::fromStdString(temp.path() + "/notes.txt");
    QFile file(small);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("line one\nline two\n");
    file.close();

    auto read = readAttachmentFile(small, cap);
    EXPECT_EQ(read.status, Status::ok);
    EXPECT_EQ(read.bytes, "line one\nline two\n");

    // The limit is inclusive: 8388608 bytes come back whole, and the 8388609-byte file below gets
    // tooLarge.
    auto exact = readAttachmentFile(sparseFile(temp.path(), "exact", cap), cap);
    EXPECT_EQ(exact.status, Status::ok);
    EXPECT_EQ(exact.bytes.size(), cap);

    // An empty regular file is ok. A directory and /dev/zero, an endless character device, are
    // notRegularFile. A path that does not exist is unreadable.
    struct Case {
        QString path;
        Status status;
    } cases[] = {
        {sparseFile(temp.path(), "over", cap + 1), Status::tooLarge},
        {sparseFile(temp.path(), "empty", 0), Status::ok},
        {QString::fromStdString(temp.path()), Status::notRegularFile},
        {"/dev/zero", Status::notRegularFile},
        {QString::fromStdString(temp.path() + "/missing"), Status::unreadable},
    };
    for (const auto& c : cases) {
        auto result = readAttachmentFile(c.path, cap);
        EXPECT_EQ(result.status, c.status) << c.path.toStdString();
        // A refused read never hands back partial bytes.
        if (c.status != Status::ok) {
            EXPECT_TRUE(result.bytes.isEmpty());
        }
    }
}

TEST(AttachmentFile, AFifoWithoutAWriterDoesNotBlock)
{
    orvytest::TempDir temp;
    std::string fifo = temp.path() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // The read runs on its own thread so that a read which blocks can be timed out. Without a
    // writer, opening a FIFO for reading would otherwise hang the whole test.
    auto reading = std::async(std::launch::async, [&] { return readAttachmentFile(QString::fromStdString(fifo), cap); });
    if (reading.wait_for(2s) != std::future_status::ready) {
        // Release the stuck reader so the test can end, then fail.
        int writer = ::open(fifo.c_str(), O_WRONLY);
        ::close(writer);
        FAIL() << "reading a FIFO blocked";
    }
    // Once the read has returned, the FIFO is refused as not a regular file.
    EXPECT_EQ(reading.get().status, Status::notRegularFile);
}
