// What `kiv` does when an exception leaves the program: it says so on standard error, with the
// exception's type and its text, and aborts, as the C++ runtime's own handler does. Defined here,
// the runtime's handler stays out of the program, and with it the runtime's demangler (a tenth of
// the file), which it reaches for only to print the type's name as source spells it; here the
// type's name is the one the compiler gave it ("St9bad_alloc"). A program that is read whole from
// a cold disk before it starts starts sooner the smaller it is.

#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <unistd.h>

namespace {

void say(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

bool terminating = false;

} // namespace

// The runtime's default terminate handler, by the name the runtime looks it up.
namespace __gnu_cxx { // NOLINT(bugprone-reserved-identifier)

void __verbose_terminate_handler() { // NOLINT(bugprone-reserved-identifier)
    if (terminating) {
        say("terminate called recursively\n");
        std::abort();
    }
    terminating = true;
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        say("terminate called without an active exception\n");
        std::abort();
    }
    say("terminate called after throwing an instance of '");
    const char* name = type->name();
    say(name[0] == '*' ? name + 1 : name);
    say("'\n");
    try {
        throw;
    } catch (const std::exception& exception) {
        say("  what():  ");
        say(exception.what());
        say("\n");
    } catch (...) {
    }
    std::abort();
}

} // namespace __gnu_cxx
