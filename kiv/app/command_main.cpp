// `kiv`: the command line, linked with the logic alone and no Qt library, so that a command starts
// as fast as a plain program. Without arguments it hands over to the window program, which lives
// at KIV_WINDOW_PROGRAM from this program's folder (in the build tree as when installed).

#include "kiv/app/program_start.h"
#include "kiv/cli/command_line.h"

int main(int argc, char* argv[]) {
    if (!kiv::cli::wanted(argc, argv))
        return kiv::app::startWindowProgram(argv, KIV_WINDOW_PROGRAM);
    kiv::app::allowWalkDescriptors();
    return kiv::cli::main(argc, argv);
}
