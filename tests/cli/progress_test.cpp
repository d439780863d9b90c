// The progress line of a walk: nothing for the first half second, then the folders done and the
// folder being read, redrawn no more than ten times a second, and blanked at the end.

#include "kiv/cli/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using kiv::cli::Progress;

std::string written(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text += static_cast<char>(c);
    return text;
}

TEST(Progress, DrawsTheFoldersDoneOnlyOnceDueAndBlanksTheLineAtTheEnd) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    {
        Progress progress(terminal, true);
        EXPECT_FALSE(progress.step()) << "not within the first half second";
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ASSERT_TRUE(progress.step());
        progress.draw("c:\\two\\");
        EXPECT_FALSE(progress.step()) << "not again right after a drawing";
    }
    EXPECT_EQ(written(terminal), "\r\033[K2 folders  c:\\two\\\r\033[K");
    std::fclose(terminal);
}

TEST(Progress, OffDrawsNothing) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    {
        Progress progress(terminal, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_FALSE(progress.step());
        progress.draw("c:\\");
    }
    EXPECT_EQ(written(terminal), "");
    std::fclose(terminal);
}

} // namespace
