// A stand-in for a program that another one starts: prints each of its arguments (the first word
// too) and then KIV_PREFIX on a line of its own, and exits with 7.

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    for (int i = 0; i < argc; ++i)
        std::printf("%s\n", argv[i]);
    const char* prefix = std::getenv("KIV_PREFIX");
    std::printf("KIV_PREFIX=%s\n", prefix != nullptr ? prefix : "(unset)");
    return 7;
}
