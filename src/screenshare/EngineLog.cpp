/*
 * Routes engine log lines to a replaceable sink, or to stderr and syslog when none is installed.
 * One mutex guards the sink and serialises every delivery, the default one included, so a sink
 * must not call engineLog itself.
 */
#include "screenshare/EngineLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <syslog.h>
#include <vector>

namespace screenshare {

namespace {
std::mutex sinkMutex;
LogSink& currentSink()
{
    static LogSink sink;
    return sink;
}

void systemLog(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    ::syslog(LOG_NOTICE, "%s", line.c_str());
}
} // namespace

LogSink setLogSink(LogSink sink)
{
    std::lock_guard lock(sinkMutex);
    // The old sink is moved out before the new one goes in, so the caller can reinstall it later.
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void engineLog(const std::string& line)
{
    std::lock_guard lock(sinkMutex);
    if (currentSink())
        currentSink()(line);
    else
        systemLog(line);
}

void engineLogf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // vsnprintf consumes a va_list, so the length is measured on a copy: for "x=%d" with 42, n is
    // 4 and the buffer holds 5 bytes with the NUL. A format error or empty output logs an empty
    // line.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        line.assign(buffer.data(), static_cast<size_t>(n));
    }
    va_end(args);
    engineLog(line);
}

} // namespace screenshare
