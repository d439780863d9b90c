/*
 * Counts a walk's folders and keeps one terminal line about them, rewritten in place. The caller
 * calls step for each folder and draw only when step answers true; draw records the time that the
 * next step measures from.
 */
#include "kiv/cli/progress.h"

#include <string>

#include <sys/ioctl.h>
#include <unistd.h>

namespace kiv::cli {

namespace {
constexpr auto Delay = std::chrono::milliseconds(500);
constexpr auto Interval = std::chrono::milliseconds(100);

std::size_t columns(std::FILE* terminal) {
    winsize size{};
    if (::ioctl(::fileno(terminal), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}
} // namespace

std::size_t terminalRows(std::FILE* err) {
    winsize size{};
    if (::isatty(::fileno(err)) != 1 || ::ioctl(::fileno(err), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

Progress::Progress(std::FILE* terminal, bool enabled)
    : terminal_(terminal), enabled_(enabled), start_(Clock::now()) {}

bool Progress::step() {
    ++done_;
    if (!enabled_) return false;
    const auto now = Clock::now();
    // With draws at once, steps at 450, 520, 560 and 630 ms give false, true, false, true.
    // lastDraw_ means nothing until drawn_ is set, hence the order of the tests.
    return now - start_ >= Delay && (!drawn_ || now - lastDraw_ >= Interval);
}

void Progress::draw(std::string_view folder) {
    if (!enabled_) return;
    std::string text = std::to_string(done_) + " folders  " + std::string(folder);
    // One line only: a line longer than the terminal would wrap and never be blanked whole.
    const std::size_t width = columns(terminal_);
    // At width 80, a text of 80 bytes or more is cut to 79.
    if (text.size() >= width) text.resize(width > 1 ? width - 1 : 0);
    std::fprintf(terminal_, "\r\033[K%s", text.c_str());
    std::fflush(terminal_);
    drawn_ = true;
    lastDraw_ = Clock::now();
}

void Progress::finish() {
    if (!drawn_) return;
    std::fputs("\r\033[K", terminal_);
    std::fflush(terminal_);
    // Makes a second call, such as the destructor's after an explicit finish, write nothing.
    drawn_ = false;
}

} // namespace kiv::cli
