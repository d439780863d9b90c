// Counts the pixels in which two pictures differ within a rectangle of both:
// differing_pixels A.png B.png X Y WIDTH HEIGHT. Prints the count; used by the desktop checks to
// compare what the screen showed at two moments.
#include <QImage>

#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: differing_pixels A.png B.png X Y WIDTH HEIGHT\n");
        return 2;
    }
    const QImage a(QString::fromLocal8Bit(argv[1]));
    const QImage b(QString::fromLocal8Bit(argv[2]));
    const QRect rect(std::stoi(argv[3]), std::stoi(argv[4]), std::stoi(argv[5]),
                     std::stoi(argv[6]));
    if (a.isNull() || b.isNull() || !a.rect().contains(rect) || !b.rect().contains(rect)) {
        std::fprintf(stderr, "differing_pixels: cannot read both pictures over that rectangle\n");
        return 1;
    }
    long count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++count;
    std::printf("%ld\n", count);
    return 0;
}
