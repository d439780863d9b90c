#pragma once
// Kiv's command line: the logic of the windows run without a display, on the same prefix and the
// same files, for terminals and scripts. `kiv VERB ...`; see usage().

#include "kiv/cli/output.h"

#include <string>
#include <vector>

namespace kiv::cli {

inline constexpr int Success = 0;     // a check: nothing changed
inline constexpr int Changed = 1;     // a check found changes
inline constexpr int Failure = 2;     // an error: refused, missing, off the drives, not written
inline constexpr int Interrupt = 130; // Ctrl-C during a walk

// Whether argv asks for the command line rather than the window (any argument).
bool wanted(int argc, char** argv);

struct Streams {
    Output& out;
    Output& err;
    bool progress = false; // draw the progress line of walks on standard error
};

// Runs the command line on args (without the program name) and answers the exit status.
int run(const std::vector<std::string>& args, Streams streams);

// The process's entry: standard streams, Ctrl-C stopping a walk at its next folder.
int main(int argc, char** argv);

} // namespace kiv::cli
