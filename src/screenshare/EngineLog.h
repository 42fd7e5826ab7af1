#pragma once

// The engine's system-log lines. Each line carries one of the fixed prefixes below as the start of its
// text. By default lines go to stderr and to syslog(3); tests replace the sink to read them.

#include <functional>
#include <string>

namespace screenshare {

inline constexpr char kLogCapture[] = "OrvySupport capture: ";
inline constexpr char kLogBridge[] = "OrvySupport bridge: ";
inline constexpr char kLogStream[] = "OrvySupport stream: ";
inline constexpr char kLogStreamServer[] = "OrvySupport stream server ";
inline constexpr char kLogScreenServer[] = "OrvySupport screen server ";
inline constexpr char kLogStats[] = "OrvySupport stats: ";
inline constexpr char kLogGeneral[] = "OrvySupport: ";

// Receives each complete line (prefix included, no trailing newline). May be called from any thread;
// calls are serialised.
using LogSink = std::function<void(const std::string& line)>;

// Installs a sink and returns the previous one; an empty sink restores the default (stderr + syslog).
LogSink setLogSink(LogSink sink);

void engineLog(const std::string& line);
// printf-style, e.g. engineLogf("OrvySupport capture: started %dx%d", w, h).
void engineLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace screenshare
