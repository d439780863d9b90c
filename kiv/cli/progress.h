#pragma once
// The progress line of a walk on a terminal: once a walk has lasted half a second, one line on
// standard error with the folders done and the folder being read, redrawn at most ten times a
// second and left blank at the end.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace kiv::cli {

// The lines of the terminal err is, or 0 when it is none.
std::size_t terminalRows(std::FILE* err);

class Progress {
public:
    // Shown only when enabled (standard error is a terminal and --quiet was not given).
    Progress(std::FILE* terminal, bool enabled);
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // One more folder done: true when the line is due to be drawn now (draw does it), so that
    // the folder's text is made only then, not for every folder of the walk.
    bool step();
    // Draws the line with the folders done and folder, the one read now.
    void draw(std::string_view folder);
    // Blanks the line when one was drawn.
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    std::FILE* terminal_;
    bool enabled_;
    bool drawn_ = false;
    unsigned long done_ = 0;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};

} // namespace kiv::cli
