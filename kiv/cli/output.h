#pragma once
// Where the command line writes its text: a C stream (standard output or standard error, buffered
// as the C library buffers them, as the C++ standard streams synchronised with it did), or a text
// kept in memory for a caller that wants it back. The command line uses no C++ stream: they bring
// the whole locale machinery into the program, which then takes longer to load and start than all
// else a short command does.

#include <charconv>
#include <concepts>
#include <cstdio>
#include <string>
#include <string_view>

namespace kiv::cli {

class Output {
public:
    // Writes to file (not owned). An Output tied to another flushes that one before each write,
    // so that standard error's lines come after the output written before them, in a terminal as
    // in a file that takes both.
    explicit Output(std::FILE* file, Output* tied = nullptr) : file_(file), tied_(tied) {}
    // Keeps what is written: text().
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    Output& operator<<(std::string_view text) {
        if (tied_ != nullptr) tied_->flush();
        if (file_ == nullptr)
            text_.append(text);
        else if (!text.empty())
            std::fwrite(text.data(), 1, text.size(), file_);
        return *this;
    }
    Output& operator<<(const char* text) { return *this << std::string_view(text); }
    Output& operator<<(char c) { return *this << std::string_view(&c, 1); }
    // A number in decimal digits.
    template <std::integral Number>
    requires(!std::same_as<Number, char> && !std::same_as<Number, bool>) Output&
    operator<<(Number number) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
    }

    void flush() {
        if (file_ != nullptr) std::fflush(file_);
    }
    // What was written to an Output in memory.
    const std::string& text() const { return text_; }

private:
    std::FILE* file_ = nullptr;
    Output* tied_ = nullptr;
    std::string text_;
};

} // namespace kiv::cli
