// stream-probe: a minimal viewer of the stream server. It connects, sends the hello, writes the
// received Annex-B frames to a file, acknowledges every frame (unless told not to) and can send
// pointer, key, settings and key-frame records. One line per event on standard output:
//   reply {"ok":true,...}
//   frame seq=12 key=1 bytes=3456 pts=123456
//   sent key-request
// Exit status: 0 after a successful hello, 1 when refused or cut off before the reply, 2 on bad usage.

#include "screenshare/Socket.h"
#include "screenshare/stream/StreamRecords.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace screenshare;

namespace {

// Prints the help to standard error only; each caller then returns 2, whether parsing returned
// false or threw.
void usage()
{
    std::cerr << "usage: stream-probe --port N --auth PASSWORD [options]   (--auth -: the first line of standard input)\n"
                 "  --host ADDR            IPv4 address (127.0.0.1)\n"
                 "  --hello JSON           extra hello keys, e.g. '{\"scale\":0.5}'\n"
                 "  --out FILE             write the Annex-B stream here\n"
                 "  --seconds S            record this long (3)\n"
                 "  --frames N             stop after N frames\n"
                 "  --no-ack               never acknowledge frames\n"
                 "  --key-request-after N  send a key-frame request after the Nth frame\n"
                 "  --settings-after N:JSON  send a settings record after the Nth frame\n"
                 "  --pointer X,Y,MASK     send a pointer record after the reply (repeatable)\n"
                 "  --key SYM,DOWN         send a key record after the reply (repeatable; SYM may be 0x..)\n";
}

// The defaults apply to any option not given; -1 in frames, keyRequestAfter and settingsAfter
// means "no limit" or "never", because the frame count in main starts at 1.
struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string auth;
    std::string hello = "{}";
    std::string out;
    double seconds = 3;
    long frames = -1;
    bool ack = true;
    long keyRequestAfter = -1;
    long settingsAfter = -1;
    std::string settings;
    std::vector<PointerEvent> pointers;
    std::vector<KeyEvent> keys;
};

// Returns false on an unknown option or a malformed value, and may throw from value() or from
// std::stoi/stol/stod on non-numeric text; main treats both the same way. Without --port the port
// stays 0 and the final check fails.
bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Consumes the following argument by advancing i, so the loop does not read it again as an
        // option; throws when the option is the last argument.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--host")
            o.host = value();
        else if (arg == "--port")
            o.port = std::stoi(value());
        else if (arg == "--auth")
            o.auth = value();
        else if (arg == "--hello")
            o.hello = value();
        else if (arg == "--out")
            o.out = value();
        else if (arg == "--seconds")
            o.seconds = std::stod(value());
        else if (arg == "--frames")
            o.frames = std::stol(value());
        else if (arg == "--no-ack")
            o.ack = false;
        else if (arg == "--key-request-after")
            o.keyRequestAfter = std::stol(value());
        else if (arg == "--settings-after") {
            // The text is split at the first colon only, so "5:{\"scale\":0.5}" gives
            // settingsAfter 5 and settings {"scale":0.5} with its own colon intact.
            auto v = value();
            auto colon = v.find(':');
            if (colon == std::string::npos)
                return false;
            o.settingsAfter = std::stol(v.substr(0, colon));
            o.settings = v.substr(colon + 1);
        } else if (arg == "--pointer") {
            unsigned x, y, mask;
            if (std::sscanf(value().c_str(), "%u,%u,%u", &x, &y, &mask) != 3)
                return false;
            o.pointers.push_back({std::uint16_t(x), std::uint16_t(y), std::uint8_t(mask)});
        } else if (arg == "--key") {
            auto v = value();
            auto comma = v.find(',');
            if (comma == std::string::npos)
                return false;
            // Base 0 lets SYM be decimal, 0x-prefixed hex or 0-prefixed octal; "0xff0d,1" gives
            // symbol 0xff0d pressed, and any nonzero second field counts as down.
            o.keys.push_back({std::uint32_t(std::stoul(v.substr(0, comma), nullptr, 0)), std::stoi(v.substr(comma + 1)) != 0});
        } else {
            return false;
        }
    }
    // Parsing succeeds only with a port from 1 to 65535.
    return o.port > 0 && o.port < 65536;
}

// Frames the payload with encodeRecord and writes all of it; only the hello send checks the
// result, and later sends ignore failures.
bool sendRecord(int fd, std::uint8_t type, ByteView payload)
{
    auto bytes = encodeRecord(type, payload);
    return sendAll(fd, bytes.data(), bytes.size());
}

// Waits until a record starts arriving or the deadline passes.
bool readable(int fd, std::chrono::steady_clock::time_point deadline)
{
    // The remaining time is cut down to whole milliseconds, so less than 1 ms left counts as past
    // the deadline. A peer that closes also wakes poll, and the following readRecord then reports
    // the close.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    try {
        if (!parse(argc, argv, o)) {
            usage();
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        usage();
        return 2;
    }
    // "-" keeps the password out of the process list.
    if (o.auth == "-" && !std::getline(std::cin, o.auth)) {
        std::cerr << "no password on standard input\n";
        return 2;
    }
    // Parsing without exceptions yields a discarded value on bad JSON, which is not an object, so
    // bad JSON and non-object JSON get the same message.
    auto hello = nlohmann::json::parse(o.hello, nullptr, false);
    if (!hello.is_object()) {
        std::cerr << "--hello must be a JSON object\n";
        return 2;
    }
    // Set after parsing, so it replaces any "auth" key given in --hello.
    hello["auth"] = o.auth;

    int fd = connectTcp(o.host, static_cast<std::uint16_t>(o.port));
    if (fd < 0) {
        std::cerr << "cannot connect to " << o.host << ":" << o.port << "\n";
        return 1;
    }
    // A record that starts arriving must finish within this bound.
    timeval timeout{10, 0};
    // No poll comes before the hello-reply read, so this socket time-out is the only bound on
    // waiting for the reply.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    SocketByteSource source(fd);

    if (!sendRecord(fd, StreamRecordType::hello, asBytes(hello.dump())))
        return 1;
    auto replyRecord = readRecord(source, UINT32_MAX);
    // A first record of any other type counts as no reply.
    if (!replyRecord || replyRecord->type != StreamRecordType::helloReply) {
        std::cout << "closed before a reply" << std::endl;
        return 1;
    }
    // The reply is printed raw before it is checked, so a refusal still shows on standard output
    // before the exit with status 1.
    std::cout << "reply " << std::string(replyRecord->payload.begin(), replyRecord->payload.end()) << std::endl;
    auto reply = parseHelloReply(replyRecord->payload);
    if (!reply || !reply->ok)
        return 1;

    // Every pointer record and then every key record is sent once, in command-line order, before
    // any frame is read.
    for (const auto& pointer : o.pointers)
        sendRecord(fd, StreamRecordType::pointer, encodePointer(pointer));
    for (const auto& key : o.keys)
        sendRecord(fd, StreamRecordType::key, encodeKey(key));

    std::ofstream out;
    if (!o.out.empty())
        out.open(o.out, std::ios::binary | std::ios::trunc);

    // The recording window starts after the reply, so the connection and the hello do not use up
    // --seconds.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(o.seconds));
    long frames = 0;
    // The loop stops at the frame limit, at the deadline or when the stream closes; with --frames
    // 0 no frame is read.
    while ((o.frames < 0 || frames < o.frames) && readable(fd, deadline)) {
        auto record = readRecord(source, UINT32_MAX);
        if (!record) {
            std::cout << "closed" << std::endl;
            break;
        }
        // Records that are not frames, and frame payloads that fail to parse, are skipped and not
        // counted.
        if (record->type != StreamRecordType::frame)
            continue;
        auto frame = parseFramePayload(record->payload);
        if (!frame)
            continue;
        ++frames;
        std::cout << "frame seq=" << frame->seq << " key=" << (frame->key ? 1 : 0) << " bytes=" << frame->annexB.size()
                  << " pts=" << frame->ptsMicros << std::endl;
        if (out.is_open())
            out.write(reinterpret_cast<const char*>(frame->annexB.data()), std::streamsize(frame->annexB.size()));
        if (o.ack)
            sendRecord(fd, StreamRecordType::ack, encodeAck(frame->seq));
        // frames is 1 for the first frame, so "after N" fires once, right after the Nth frame is
        // acknowledged; a value of 0 or -1 never fires.
        if (frames == o.keyRequestAfter) {
            sendRecord(fd, StreamRecordType::keyFrameRequest, {});
            std::cout << "sent key-request" << std::endl;
        }
        if (frames == o.settingsAfter) {
            sendRecord(fd, StreamRecordType::settings, asBytes(o.settings));
            std::cout << "sent settings " << o.settings << std::endl;
        }
    }
    ::close(fd);
    // The status reflects only the hello: an early close or no frames still ends with 0.
    return 0;
}
