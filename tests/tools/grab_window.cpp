// Saves a picture of one X window: grab_window WINDOW-ID OUT.png. Used by scripts/screenshot to
// take pictures of the running program under Xvfb.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: grab_window WINDOW-ID OUT.png\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const auto id = static_cast<WId>(std::stoull(argv[1], nullptr, 0));
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(id);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "grab_window: could not grab window %s\n", argv[1]);
        return 1;
    }
    return 0;
}
