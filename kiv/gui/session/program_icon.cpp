#include "kiv/gui/session/program_icon.h"

namespace kiv {

QIcon programIcon() {
    QIcon icon;
    for (const char* picture : {":/kiv-16.png", ":/kiv-32.png", ":/kiv.png"})
        icon.addFile(picture);
    return icon;
}

} // namespace kiv
