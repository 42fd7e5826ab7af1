#include "Desktop.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

namespace peers {

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The typing terminal sits here; the pointer is put in its middle so that it has the keyboard focus
// (no window manager: the focus follows the pointer).
constexpr int kTypingX = 1000, kTypingY = 560;
constexpr int kPointerX = 1400, kPointerY = 800;

// Source-like text of varying line length, the same on every run.
void writeEditorText(const std::string& path)
{
    static const char* words[] = {"return", "value", "const", "std::string", "if", "(count", ">", "limit)",
                                  "frame", "->", "width", "*", "height;", "//", "why", "this", "matters",
                                  "auto", "=", "encoder.encode(tile);", "for", "(int", "i", "=", "0;"};
    std::ofstream out(path);
    unsigned seed = 12345;
    for (int line = 0; line < 64; ++line) {
        out << (line % 7 == 0 ? "" : "    ");
        const int count = 2 + int(seed % 11);
        for (int w = 0; w < count; ++w) {
            seed = seed * 1103515245 + 12345;
            out << words[(seed >> 8) % std::size(words)] << ' ';
        }
        out << '\n';
        seed = seed * 1103515245 + 12345;
    }
}

// A moving full-screen picture: diagonal colour bands and a drifting grid, so that every pixel
// changes every frame, as in a video or an animated page.
void drawFrame(std::vector<std::uint32_t>& pixels, int frame)
{
    for (int y = 0; y < kHeight; ++y) {
        std::uint32_t* row = pixels.data() + std::size_t(y) * kWidth;
        for (int x = 0; x < kWidth; ++x) {
            const int band = (x + y + frame * 8) & 255;
            const bool grid = ((x + frame * 3) % 120 < 4) || ((y + frame * 2) % 90 < 4);
            row[x] = grid ? 0xffffffu : (std::uint32_t(band) << 16 | std::uint32_t((x * 255) / kWidth) << 8 |
                                         std::uint32_t(255 - band));
        }
    }
}

void animate(const std::string& display, std::atomic<bool>& running)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "animation: cannot connect to %s\n", display.c_str());
        xcb_disconnect(c);
        return;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {1}; // override-redirect: no window manager is asked
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, kWidth, kHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    xcb_map_window(c, window);

    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
    // Strips below the core request limit (256 KiB), so no extension is needed.
    constexpr int kStripRows = 32;
    const auto period = std::chrono::microseconds(1'000'000 / 30);
    auto next = std::chrono::steady_clock::now();
    for (int frame = 0; running; ++frame) {
        drawFrame(pixels, frame);
        for (int y = 0; y < kHeight; y += kStripRows) {
            const int rows = std::min(kStripRows, kHeight - y);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, kWidth, rows, 0, y, 0, 24,
                          std::uint32_t(kWidth * rows * 4),
                          reinterpret_cast<const std::uint8_t*>(pixels.data() + std::size_t(y) * kWidth));
        }
        // A round trip: the frame is on screen before the next one is drawn.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        next += period;
        std::this_thread::sleep_until(next);
    }
    xcb_destroy_window(c, window);
    xcb_flush(c);
    xcb_disconnect(c);
}

} // namespace

Desktop::Desktop(std::string display, std::string workDir) : display_(std::move(display)), workDir_(std::move(workDir))
{
    writeEditorText(workDir_ + "/editor.txt");
    orvytest::ChildProcess::Options options;
    options.env["DISPLAY"] = display_;
    orvytest::runProgram({"xsetroot", "-solid", "#3b6e8f"}, options);
    orvytest::runProgram({"xdotool", "mousemove", std::to_string(kPointerX), std::to_string(kPointerY)}, options);
}

Desktop::~Desktop()
{
    stopAnimation();
    stopScrolling();
    hideStill();
}

std::unique_ptr<orvytest::ChildProcess> Desktop::terminal(const std::string& name, const std::string& geometry,
                                                          const std::string& colours, std::vector<std::string> command)
{
    orvytest::ChildProcess::Options options;
    options.env["DISPLAY"] = display_;
    options.stderrPath = "/dev/null";
    const auto split = colours.find('/');
    std::vector<std::string> argv{"xterm", "-name", name, "-geometry", geometry, "-fa", "DejaVu Sans Mono", "-fs", "10",
                                  "-fg", colours.substr(0, split), "-bg", colours.substr(split + 1), "-e"};
    argv.insert(argv.end(), command.begin(), command.end());
    return std::make_unique<orvytest::ChildProcess>(argv, options);
}

bool Desktop::waitVisible(const std::string& name)
{
    orvytest::ChildProcess::Options options;
    options.env["DISPLAY"] = display_;
    auto found = orvytest::runProgram({"xdotool", "search", "--sync", "--onlyvisible", "--classname", name}, options,
                                      std::chrono::seconds(30));
    // The window is mapped; give the terminal a moment to draw its text.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return found.status == 0;
}

bool Desktop::showStill()
{
    editor_ = terminal("peers-editor", "120x62+0+0", "#202020/#fdfdf6", {"sh", "-c", "cat \"$0\"; exec sleep infinity",
                                                                          workDir_ + "/editor.txt"});
    // cat echoes nothing itself: the terminal's line discipline echoes what is typed.
    typing_ = terminal("peers-typing", "100x30+" + std::to_string(kTypingX) + "+" + std::to_string(kTypingY),
                       "#d8d8d8/#1c2430", {"cat"});
    return waitVisible("peers-editor") && waitVisible("peers-typing");
}

void Desktop::hideStill()
{
    typing_.reset();
    editor_.reset();
}

bool Desktop::startScrolling()
{
    // About 100 lines a second of varying length: fast enough that the terminal scrolls continuously.
    const std::string script =
        "$| = 1; my $t = 'frame tiles compare encode deflate send acknowledge ' x 4; my $i = 0;"
        "while (1) { printf(\"%06d %s\\n\", $i, substr($t, $i % 50, 40 + $i % 90)); $i++;"
        " select(undef, undef, undef, 0.01); }";
    scroller_ = terminal("peers-scroller", "150x45+120+60", "#e0e0e0/#101418", {"perl", "-e", script});
    return waitVisible("peers-scroller");
}

void Desktop::stopScrolling()
{
    scroller_.reset();
}

bool Desktop::startAnimation()
{
    animating_ = true;
    animation_ = std::thread([this] { animate(display_, animating_); });
    return true;
}

void Desktop::stopAnimation()
{
    animating_ = false;
    if (animation_.joinable())
        animation_.join();
}

} // namespace peers
