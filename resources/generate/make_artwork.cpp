// Draws every picture of Kiv and Setup and writes them as PNG files into resources/.
//
// The look is that of a tidy 1990s desktop utility: crisp, unsmoothed pixel art in the classic
// 16-colour palette, 3-D bevels in the grey of the window background and a navy title gradient.
// Run it again after changing a drawing; the pictures are committed, the program is not built with
// Kiv.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

// The classic palette, and the few warm tones that folders, wood and cardboard need.
namespace colour {
const QColor black{0x00, 0x00, 0x00};
const QColor white{0xff, 0xff, 0xff};
const QColor silver{0xc0, 0xc0, 0xc0};
const QColor light{0xdf, 0xdf, 0xdf};
const QColor grey{0x80, 0x80, 0x80};
const QColor dark{0x40, 0x40, 0x40};
const QColor red{0xff, 0x00, 0x00};
const QColor maroon{0x80, 0x00, 0x00};
const QColor green{0x00, 0x80, 0x00};
const QColor lime{0x00, 0xff, 0x00};
const QColor leaf{0x00, 0xc0, 0x00};
const QColor yellow{0xff, 0xff, 0x00};
const QColor olive{0x80, 0x80, 0x00};
const QColor navy{0x00, 0x00, 0x80};
const QColor blue{0x00, 0x00, 0xff};
const QColor sky{0x10, 0x84, 0xd0};
const QColor cyan{0x00, 0xff, 0xff};
const QColor teal{0x00, 0x80, 0x80};
const QColor glass{0xc0, 0xe8, 0xff};
const QColor orange{0xff, 0x80, 0x00};
const QColor manila{0xf8, 0xd8, 0x60};
const QColor manilaLight{0xff, 0xf8, 0xb0};
const QColor manilaShade{0xb0, 0x88, 0x20};
const QColor tanLight{0xe8, 0xc8, 0x88};
const QColor tan{0xc8, 0x90, 0x48};
const QColor brown{0x80, 0x40, 0x00};
const QColor wood{0xa8, 0x60, 0x28};
} // namespace colour

QColor mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// ---------------------------------------------------------------------------------------------
// Pixel helpers

QImage canvas(int width, int height, const QColor& fill = Qt::transparent) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

void hline(QPainter& p, int x0, int x1, int y, const QColor& c) {
    p.fillRect(x0, y, x1 - x0 + 1, 1, c);
}

void vline(QPainter& p, int x, int y0, int y1, const QColor& c) {
    p.fillRect(x, y0, 1, y1 - y0 + 1, c);
}

void pixel(QPainter& p, int x, int y, const QColor& c) {
    p.fillRect(x, y, 1, 1, c);
}

// A filled rectangle with a one-pixel outline, both inside r.
void box(QPainter& p, const QRect& r, const QColor& fill, const QColor& outline = colour::black) {
    p.fillRect(r, outline);
    p.fillRect(r.adjusted(1, 1, -1, -1), fill);
}

// The edge of a raised push button: white and light grey on the lit sides, grey and black in
// the shadow, the face in the window grey.
void raisedBevel(QPainter& p, const QRect& r) {
    p.fillRect(r, colour::silver);
    hline(p, r.left(), r.right() - 1, r.top(), colour::white);
    vline(p, r.left(), r.top(), r.bottom() - 1, colour::white);
    hline(p, r.left() + 1, r.right() - 2, r.top() + 1, colour::light);
    vline(p, r.left() + 1, r.top() + 1, r.bottom() - 2, colour::light);
    hline(p, r.left(), r.right(), r.bottom(), colour::black);
    vline(p, r.right(), r.top(), r.bottom(), colour::black);
    hline(p, r.left() + 1, r.right() - 1, r.bottom() - 1, colour::grey);
    vline(p, r.right() - 1, r.top() + 1, r.bottom() - 1, colour::grey);
}

// Polygons and paths are filled and outlined without smoothing so that they stay pixel art.
void shape(QPainter& p, const QPolygon& points, const QColor& fill,
           const QColor& outline = colour::black) {
    p.setPen(QPen(outline, 1));
    p.setBrush(fill);
    p.drawPolygon(points);
}

void shape(QPainter& p, const QPainterPath& path, const QColor& fill,
           const QColor& outline = colour::black) {
    p.setPen(QPen(outline, 1));
    p.setBrush(fill);
    p.drawPath(path);
}

void ellipse(QPainter& p, const QRect& r, const QColor& fill, const QColor& outline) {
    p.setPen(QPen(outline, 1));
    p.setBrush(fill);
    p.drawEllipse(r);
}

// The letters of the hand-placed sprites below.
struct Ink {
    char letter;
    QColor colour;
};

const Ink kInks[] = {
    {'k', colour::black},    {'w', colour::white},       {'s', colour::silver},
    {'g', colour::grey},     {'d', colour::dark},        {'r', colour::red},
    {'m', colour::maroon},   {'G', colour::green},       {'l', colour::lime},
    {'e', colour::leaf},     {'y', colour::yellow},      {'o', colour::olive},
    {'n', colour::navy},     {'b', colour::blue},        {'S', colour::sky},
    {'c', colour::cyan},     {'t', colour::teal},        {'C', colour::glass},
    {'Y', colour::manila},   {'H', colour::manilaLight}, {'O', colour::manilaShade},
    {'L', colour::tanLight}, {'B', colour::tan},         {'D', colour::brown},
    {'W', colour::wood},
};

std::optional<QColor> spriteColour(char letter) {
    for (const auto& ink : kInks) {
        if (ink.letter == letter) return ink.colour;
    }
    return std::nullopt;
}

using Rows = std::initializer_list<const char*>;

// Hand-placed pixels: one string per row, one letter per pixel (see spriteColour), any other
// letter leaves the pixel as it is. A tint paints every set pixel in one colour (for shadows).
void sprite(QPainter& p, int x, int y, Rows rows, std::optional<QColor> tint = std::nullopt) {
    int row = 0;
    for (const char* line : rows) {
        for (int column = 0; line[column] != '\0'; ++column) {
            if (auto c = spriteColour(line[column]))
                pixel(p, x + column, y + row, tint.value_or(*c));
        }
        ++row;
    }
}

// A sprite of fill letters only, ringed by a black outline one pixel outside it (the pixels
// beside a filled one, not diagonal to it).
void outlinedSprite(QPainter& p, int x, int y, Rows rows) {
    std::vector<std::string> grid(rows.begin(), rows.end());
    int width = 0;
    for (const auto& line : grid)
        width = std::max(width, int(line.size()));
    auto filled = [&](int column, int row) {
        return row >= 0 && row < int(grid.size()) && column >= 0 &&
               column < int(grid[std::size_t(row)].size()) &&
               spriteColour(grid[std::size_t(row)][std::size_t(column)]).has_value();
    };
    for (int row = -1; row <= int(grid.size()); ++row) {
        for (int column = -1; column <= width; ++column) {
            if (filled(column, row)) continue;
            if (filled(column - 1, row) || filled(column + 1, row) || filled(column, row - 1) ||
                filled(column, row + 1))
                pixel(p, x + column, y + row, colour::black);
        }
    }
    sprite(p, x, y, rows);
}

QFont pixelFont(int pixelSize, bool bold, bool italic = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// ---------------------------------------------------------------------------------------------
// Drawing parts shared by several pictures

// A closed manila folder whose tab sits above the top-left corner of body.
void drawFolder(QPainter& p, const QRect& body) {
    const int tabWidth = std::max(5, body.width() * 2 / 5);
    const int tabHeight = std::max(2, body.height() / 6);
    const QRect tab(body.left(), body.top() - tabHeight, tabWidth, tabHeight + 1);
    box(p, tab, colour::manila);
    pixel(p, tab.left(), tab.top(), Qt::transparent);
    pixel(p, tab.right(), tab.top(), Qt::transparent);
    hline(p, tab.left() + 1, tab.right() - 1, tab.top() + 1, colour::manilaLight);
    box(p, body, colour::manila);
    hline(p, body.left() + 1, tab.right() - 1, body.top(), colour::manila);
    hline(p, body.left() + 1, body.right() - 1, body.top() + 1, colour::manilaLight);
    vline(p, body.left() + 1, tab.top() + 1, body.bottom() - 1, colour::manilaLight);
    hline(p, body.left() + 1, body.right() - 1, body.bottom() - 1, colour::manilaShade);
    vline(p, body.right() - 1, body.top() + 1, body.bottom() - 1, colour::manilaShade);
    // The front flap: a fold line a little below the top.
    const int fold = body.top() + std::max(3, body.height() / 4);
    hline(p, body.left() + 2, body.right() - 2, fold, colour::manilaShade);
    hline(p, body.left() + 2, body.right() - 2, fold + 1, colour::manilaLight);
}

// A magnifying glass: lens centred on (cx, cy), the handle running to the lower right.
void drawMagnifier(QPainter& p, int cx, int cy, int radius, int handle) {
    const double d = 0.70710678;
    const double half = std::max(1.5, radius / 4.5);
    const double from = radius - 1.0;
    const double to = radius + handle;
    const QPolygon grip({
        QPoint(qRound(cx + d * from + d * half), qRound(cy + d * from - d * half)),
        QPoint(qRound(cx + d * to + d * half), qRound(cy + d * to - d * half)),
        QPoint(qRound(cx + d * to - d * half), qRound(cy + d * to + d * half)),
        QPoint(qRound(cx + d * from - d * half), qRound(cy + d * from + d * half)),
    });
    shape(p, grip, colour::brown);
    if (half >= 3.0) {
        // Big handles get a lit edge.
        p.setPen(QPen(colour::wood, 1));
        const double lit = half - 1.5;
        p.drawLine(QPointF(cx + d * (from + 2) - d * lit, cy + d * (from + 2) + d * lit),
                   QPointF(cx + d * (to - 1) - d * lit, cy + d * (to - 1) + d * lit));
    }
    const QRect outer(cx - radius, cy - radius, 2 * radius, 2 * radius);
    ellipse(p, outer, colour::silver, colour::black);
    const int rim = std::max(2, radius / 4);
    const QRect lens = outer.adjusted(rim, rim, -rim, -rim);
    ellipse(p, lens, colour::glass, colour::grey);
    // A glint on the glass, upper left: a short arc of white pixels, two wide on big lenses.
    const double glint = radius - rim - std::max(2.0, radius / 5.0);
    const double lensX = lens.left() + lens.width() / 2.0, lensY = lens.top() + lens.height() / 2.0;
    const int thickness = radius >= 12 ? 2 : 1;
    for (int step = 0; step <= 24; ++step) {
        const double angle = (115.0 + step * 2.5) * 3.14159265 / 180.0;
        for (int t = 0; t < thickness; ++t) {
            const double r = glint - t;
            pixel(p, int(std::floor(lensX + r * std::cos(angle))),
                  int(std::floor(lensY - r * std::sin(angle))), colour::white);
        }
    }
}

// A 3.5-inch floppy disk in the square whose top-left corner is (x, y), size s.
void drawFloppy(QPainter& p, int x, int y, int s) {
    const int cut = std::max(2, s / 8);
    const QPolygon outline({QPoint(x, y), QPoint(x + s - 1 - cut, y), QPoint(x + s - 1, y + cut),
                            QPoint(x + s - 1, y + s - 1), QPoint(x, y + s - 1)});
    shape(p, outline, colour::navy);
    vline(p, x + 1, y + 1, y + s - 2, QColor(0x40, 0x40, 0xc0));
    // The metal shutter with its window.
    const int shutterLeft = x + s / 4;
    const int shutterRight = x + s - 1 - s / 5;
    const int shutterBottom = y + s * 3 / 8;
    box(p, QRect(QPoint(shutterLeft, y), QPoint(shutterRight, shutterBottom)), colour::silver);
    hline(p, shutterLeft + 1, shutterRight - 1, y + 1, colour::white);
    const int slotWidth = std::max(2, s / 7);
    p.fillRect(QRect(QPoint(shutterRight - 1 - slotWidth, y + 2),
                     QPoint(shutterRight - 2, shutterBottom - 1)),
               colour::navy);
    // The label, with a few ruled lines.
    const QRect label(QPoint(x + s / 6, y + s / 2), QPoint(x + s - 1 - s / 6, y + s - 1));
    box(p, label, colour::white);
    for (int line = label.top() + 3; line < label.bottom() - 1; line += 3)
        hline(p, label.left() + 2, label.right() - 2, line, colour::grey);
}

// A hard disk drive seen from above the front: front face in r, top and side receding by depth.
void drawHardDisk(QPainter& p, const QRect& r, int depth) {
    const QPolygon top({r.topLeft(), QPoint(r.left() + depth, r.top() - depth),
                        QPoint(r.right() + depth, r.top() - depth), r.topRight()});
    shape(p, top, colour::light);
    const QPolygon side({r.topRight(), QPoint(r.right() + depth, r.top() - depth),
                         QPoint(r.right() + depth, r.bottom() - depth), r.bottomRight()});
    shape(p, side, colour::grey);
    box(p, r, colour::silver);
    hline(p, r.left() + 1, r.right() - 1, r.top() + 1, colour::white);
    // A groove across the front, and the busy light.
    const int groove = r.top() + r.height() / 2;
    hline(p, r.left() + 2, r.right() - 2, groove, colour::grey);
    hline(p, r.left() + 2, r.right() - 2, groove + 1, colour::white);
    const int led = std::max(2, r.height() / 4);
    const QRect light(r.right() - 2 - 2 * led, r.bottom() - 1 - led, 2 * led, led);
    box(p, light, colour::lime, colour::green);
}

// ---------------------------------------------------------------------------------------------
// The 32 x 32 pictograms of the button column and of Setup. Each draws into (0, 0)-(31, 31).

void pictogramCheck(QPainter& p) {
    drawFolder(p, QRect(1, 13, 24, 17));
    drawMagnifier(p, 18, 11, 8, 8);
}

void pictogramSave(QPainter& p) {
    drawFloppy(p, 2, 1, 23);
    drawFolder(p, QRect(14, 21, 16, 10));
}

void pictogramDrive(QPainter& p) {
    drawHardDisk(p, QRect(1, 20, 25, 10), 5);
    drawFloppy(p, 2, 1, 13);
    // The arrow from the disk into the drive: along, then down.
    const QPolygon arrow({QPoint(15, 4), QPoint(22, 4), QPoint(22, 11), QPoint(26, 11),
                          QPoint(20, 17), QPoint(14, 11), QPoint(18, 11), QPoint(18, 8),
                          QPoint(15, 8)});
    shape(p, arrow, colour::leaf);
    vline(p, 19, 9, 11, colour::lime);
    hline(p, 16, 20, 5, colour::lime);
}

void pictogramHot(QPainter& p) {
    QPainterPath outer;
    outer.moveTo(16, 30);
    outer.cubicTo(8, 30, 4, 24, 6, 17);
    outer.cubicTo(7, 13, 10, 11, 9, 5);
    outer.cubicTo(13, 8, 14, 11, 14, 14);
    outer.cubicTo(14, 9, 17, 5, 16, 0);
    outer.cubicTo(21, 5, 24, 10, 22, 15);
    outer.cubicTo(24, 13, 25, 11, 25, 8);
    outer.cubicTo(28, 13, 28, 19, 27, 22);
    outer.cubicTo(26, 27, 22, 30, 16, 30);
    shape(p, outer, colour::red, colour::maroon);

    QPainterPath middle;
    middle.moveTo(16, 29);
    middle.cubicTo(11, 29, 8, 25, 9, 21);
    middle.cubicTo(10, 18, 12, 17, 12, 13);
    middle.cubicTo(15, 16, 16, 17, 16, 20);
    middle.cubicTo(17, 15, 19, 11, 19, 7);
    middle.cubicTo(22, 12, 25, 17, 24, 22);
    middle.cubicTo(24, 26, 21, 29, 16, 29);
    shape(p, middle, colour::orange, colour::orange);

    QPainterPath inner;
    inner.moveTo(16, 29);
    inner.cubicTo(13, 29, 12, 27, 12, 24);
    inner.cubicTo(13, 22, 15, 21, 15, 18);
    inner.cubicTo(17, 20, 18, 21, 18, 23);
    inner.cubicTo(19, 21, 20, 19, 20, 17);
    inner.cubicTo(22, 21, 22, 25, 21, 27);
    inner.cubicTo(20, 29, 18, 29, 16, 29);
    shape(p, inner, colour::yellow, colour::yellow);
}

void pictogramInfo(QPainter& p) {
    QPainterPath bubble;
    bubble.addEllipse(QRectF(1, 1, 28, 21));
    QPainterPath tail;
    tail.moveTo(7, 17);
    tail.lineTo(4, 29);
    tail.lineTo(15, 20);
    tail.closeSubpath();
    bubble = bubble.united(tail);
    shape(p, bubble.translated(2, 2), colour::grey, colour::grey);
    shape(p, bubble, colour::white);
    // The "i": a dot over a stem with serifs.
    p.fillRect(14, 4, 3, 3, colour::blue);
    p.fillRect(14, 9, 3, 9, colour::blue);
    p.fillRect(12, 9, 2, 2, colour::blue);
    p.fillRect(12, 17, 7, 2, colour::blue);
}

void pictogramQuit(QPainter& p) {
    // The door frame with the dark outside, the open door swung towards the viewer.
    box(p, QRect(4, 2, 17, 28), colour::navy);
    p.fillRect(5, 24, 15, 5, colour::teal);
    hline(p, 5, 19, 24, colour::black);
    const QPolygon door({QPoint(20, 2), QPoint(29, 6), QPoint(29, 31), QPoint(20, 29)});
    shape(p, door, colour::wood);
    const QPolygon panelTop({QPoint(22, 6), QPoint(27, 8), QPoint(27, 15), QPoint(22, 14)});
    shape(p, panelTop, colour::brown, colour::brown);
    const QPolygon panelBottom({QPoint(22, 18), QPoint(27, 19), QPoint(27, 27), QPoint(22, 26)});
    shape(p, panelBottom, colour::brown, colour::brown);
    p.fillRect(27, 16, 2, 2, colour::yellow);
    // The way out.
    const QPolygon arrow({QPoint(1, 16), QPoint(8, 9), QPoint(8, 13), QPoint(17, 13),
                          QPoint(17, 19), QPoint(8, 19), QPoint(8, 23)});
    shape(p, arrow, colour::red);
    hline(p, 9, 16, 14, QColor(0xff, 0x90, 0x90));
}

// A taped cardboard box seen from the front, a little from above and the right: the front face
// is w x h at (x, y), the box recedes by depth up and to the right.
void drawBox(QPainter& p, int x, int y, int w, int h, int depth) {
    const QPoint frontLeft(x, y), frontRight(x + w, y);
    const QPoint backLeft(x + depth, y - depth), backRight(x + w + depth, y - depth);
    shape(p, QPolygon({frontLeft, frontRight, backRight, backLeft}), colour::tanLight);
    shape(p, QPolygon({frontRight, backRight, backRight + QPoint(0, h), frontRight + QPoint(0, h)}),
          colour::wood);
    box(p, QRect(x, y, w + 1, h + 1), colour::tan);
    // The tape over the seam of the lid runs across the top and down the side.
    const int seam = depth / 2;
    p.setPen(QPen(colour::tan, 1));
    p.drawLine(QPoint(x + seam + 1, y - seam), QPoint(x + w + seam - 1, y - seam));
    p.fillRect(x + w + seam, y - seam + 1, 1, h - 1, colour::tanLight);
    hline(p, x + 1, x + w - 1, y + 1, colour::tanLight);
}

void pictogramSetup(QPainter& p) {
    drawHardDisk(p, QRect(6, 22, 21, 8), 4);
    drawBox(p, 1, 8, 13, 10, 5);
    const QPolygon arrow({QPoint(21, 2), QPoint(26, 2), QPoint(26, 12), QPoint(30, 12),
                          QPoint(23, 19), QPoint(16, 12), QPoint(21, 12)});
    shape(p, arrow, colour::leaf);
    vline(p, 22, 3, 12, colour::lime);
}

// ---------------------------------------------------------------------------------------------
// The 16 x 16 icons

void iconKiv16(QPainter& p) {
    sprite(p, 0, 5,
           {
               ".kkkk........",
               "kHHHHkkkkkkk.",
               "kHYYYHHHHHHHk",
               "kHYYYYYYYYYOk",
               "kHOOOOOOOOOOk",
               "kHHHHHHHHHHOk",
               "kHYYYYYYYYYOk",
               "kHYYYYYYYYYOk",
               "kOOOOOOOOOOOk",
               "kkkkkkkkkkkkk",
           });
    sprite(p, 6, 0,
           {
               "..kkkk....",
               ".kCwCCk...",
               "kCwCCCCk..",
               "kCCCCCCk..",
               "kCCCCCCk..",
               ".kCCCCkk..",
               "..kkkkDDk.",
               ".....kDDDk",
               "......kDDk",
               ".......kk.",
           });
}

void iconCopy(QPainter& p) {
    // clang-format off
    const Rows page = {
        "kkkkkk..",
        "kwwwwkk.",
        "kwwwwkwk",
        "kwwwwkkk",
        "kwwwwwwk",
        "kwggggwk",
        "kwwwwwwk",
        "kwggggwk",
        "kwwwwwwk",
        "kwgggwwk",
        "kkkkkkkk",
    };
    // clang-format on
    sprite(p, 1, 0, page);
    sprite(p, 7, 5, page);
}

void iconDelete(QPainter& p) {
    sprite(p, 1, 0,
           {
               "kkkkkkk...",
               "kwwwwwkk..",
               "kwwwwwkwk.",
               "kwwwwwkkkk",
               "kwwwwwwwwk",
               "kwggggggwk",
               "kwwwwwwwwk",
               "kwggggggwk",
               "kwwwwwwwwk",
               "kwggggggwk",
               "kwwwwwwwwk",
               "kwggggwwwk",
               "kwwwwwwwwk",
               "kkkkkkkkkk",
           });
    // clang-format off
    const Rows cross = {
        "rr.....rr",
        "rrr...rrr",
        ".rrr.rrr.",
        "..rrrrr..",
        "...rrr...",
        "..rrrrr..",
        ".rrr.rrr.",
        "rrr...rrr",
        "rr.....rr",
    };
    // clang-format on
    sprite(p, 7, 7, cross, colour::maroon);
    sprite(p, 6, 6, cross);
}

void iconExecute(QPainter& p) {
    sprite(p, 0, 1,
           {
               "kkkkkkkkkkkkk",
               "knnnnnnnnnnnk",
               "knnnnnnnswsnk",
               "kkkkkkkkkkkkk",
               "kwwwwwwwwwwwk",
               "kwwwwwwwwwwwk",
               "kwwwwwwwwwwwk",
               "kwwwwwwwwwwwk",
               "kwwwwwwwwwwwk",
               "kwwwwwwwwwwwk",
               "kkkkkkkkkkkkk",
           });
    outlinedSprite(p, 8, 5,
                   {
                       "...yyyy",
                       "..yyyy.",
                       "..yyy..",
                       ".yyyyyy",
                       "...yyy.",
                       "..yyy..",
                       "..yy...",
                       ".yy....",
                       ".y.....",
                   });
}

void iconUninstall(QPainter& p) {
    sprite(p, 0, 0,
           {
               "....kkkkkkkkkk",
               "...kLLLLLLLLkk",
               "..kBBBBBBBBkWk",
               ".kLLLLLLLLkLWk",
               "kkkkkkkkkkWLWk",
               "kBBBBBBBBkWLWk",
               "kBLLBBBBBkWLWk",
               "kBBBBBBBBkWLWk",
               "kBBBBBBBBkWLWk",
               "kBBBBBBBBkWLWk",
               "kBBBBBBBBkWLk.",
               "kBBBBBBBBkWk..",
               "kBBBBBBBBkk...",
               "kkkkkkkkkk....",
           });
    outlinedSprite(p, 8, 11, {"rrrrrr", "rrrrrr"});
}

void iconRecover(QPainter& p) {
    // The arrow comes up out of the bin: drawn first, the bin's rim then covers its foot.
    outlinedSprite(p, 4, 1,
                   {
                       ".....e..",
                       ".....le.",
                       "lllllele",
                       "leeeeeee",
                       "le...ee.",
                       "ee...e..",
                       "ee......",
                       "ee......",
                   });
    sprite(p, 0, 7,
           {
               "kkkkkkkkkkk",
               "kwwwwwwwwsk",
               "kkkkkkkkkkk",
               ".kwsgwsgsk.",
               ".kwsgwsgsk.",
               ".kwsgwsgsk.",
               ".kwsgwsgsk.",
               ".kwsgwsgsk.",
               "..kkkkkkk..",
           });
}

// ---------------------------------------------------------------------------------------------
// The pictures

// The frame of the main window: the title band across the top and the button column down the
// left, one navy L in a raised grey frame. The title strip and the column are cut from it, so
// they meet without a seam where the column overlaps the strip.
constexpr int kWindowWidth = 500;
constexpr int kColumnTop = 32;
constexpr int kColumnWidth = 67;
constexpr int kColumnHeight = 370;
constexpr int kTitleHeight = 45;

QImage drawWindowFrame() {
    const int height = kColumnTop + kColumnHeight;
    const int right = kWindowWidth - 1;
    const int bottom = 399; // the last row of the window's client area
    const int titleBottom = 29;
    const int columnRight = kColumnWidth - 1;
    QImage image = canvas(kWindowWidth, height, colour::silver);
    QPainter p(&image);

    // The raised edge around the L.
    hline(p, 0, right - 1, 0, colour::light);
    vline(p, 0, 0, bottom - 1, colour::light);
    hline(p, 1, right - 2, 1, colour::white);
    vline(p, 1, 1, bottom - 2, colour::white);
    vline(p, right, 0, titleBottom, colour::black);
    vline(p, right - 1, 1, titleBottom - 1, colour::grey);
    hline(p, columnRight, right, titleBottom, colour::black);
    hline(p, columnRight - 1, right - 1, titleBottom - 1, colour::grey);
    vline(p, columnRight, titleBottom, bottom, colour::black);
    vline(p, columnRight - 1, titleBottom - 1, bottom - 1, colour::grey);
    hline(p, 0, columnRight, bottom, colour::black);
    hline(p, 1, columnRight - 1, bottom - 1, colour::grey);

    // The navy band: plain over the column, then fading to blue towards the right.
    const int bandLeft = 3, bandRight = right - 3, bandTop = 3, bandBottom = 26;
    const int innerRight = columnRight - 3;
    for (int x = bandLeft; x <= bandRight; ++x) {
        const double t =
            x <= innerRight ? 0.0 : double(x - innerRight) / double(bandRight - innerRight);
        vline(p, x, bandTop, bandBottom, mix(colour::navy, colour::sky, t));
    }
    // Down the column the band deepens a little, then lightens towards the foot.
    const int columnBottom = bottom - 3;
    for (int y = bandBottom + 1; y <= columnBottom; ++y) {
        const double t = double(y - bandBottom) / double(columnBottom - bandBottom);
        hline(p, bandLeft, innerRight, y, mix(colour::navy, colour::sky, t * t));
    }
    return image;
}

void drawCloseButton(QPainter& p, const QRect& r) {
    raisedBevel(p, r);
    sprite(p, r.left() + (r.width() - 8) / 2, r.top() + (r.height() - 7) / 2,
           {
               "kk....kk",
               ".kk..kk.",
               "..kkkk..",
               "...kk...",
               "..kkkk..",
               ".kk..kk.",
               "kk....kk",
           });
}

QImage makeTitle(const QImage& frame) {
    QImage image = frame.copy(0, 0, kWindowWidth, kTitleHeight);
    QPainter p(&image);
    p.translate(7, 7);
    iconKiv16(p);
    p.resetTransform();

    p.setPen(colour::white);
    const QFont name = pixelFont(15, true);
    p.setFont(name);
    const QRect nameBox(29, 3, 60, 24);
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kiv"));
    const int nameWidth = QFontMetrics(name).horizontalAdvance(QStringLiteral("Kiv"));
    p.setFont(pixelFont(11, false));
    p.setPen(QColor(0xd8, 0xe0, 0xf8));
    p.drawText(QRect(29 + nameWidth + 8, 4, 300, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("file movement watcher"));

    // The close spot of the window lies exactly here.
    drawCloseButton(p, QRect(476, 8, 17, 15));
    return image;
}

struct ColumnButton {
    QRect rect;
    void (*pictogram)(QPainter&);
};

QImage makeColumn(const QImage& frame) {
    QImage image = frame.copy(0, kColumnTop, kColumnWidth, kColumnHeight);
    QPainter p(&image);
    // The click areas of the window lie over these tiles.
    const ColumnButton buttons[] = {
        {QRect(13, 23, 42, 41), pictogramCheck},  {QRect(14, 80, 41, 43), pictogramSave},
        {QRect(14, 139, 42, 42), pictogramDrive}, {QRect(13, 195, 42, 44), pictogramHot},
        {QRect(13, 254, 42, 42), pictogramInfo},  {QRect(13, 312, 42, 42), pictogramQuit},
    };
    for (const auto& button : buttons) {
        raisedBevel(p, button.rect);
        p.save();
        p.translate(button.rect.left() + (button.rect.width() - 32) / 2,
                    button.rect.top() + (button.rect.height() - 32) / 2);
        button.pictogram(p);
        p.restore();
    }
    return image;
}

QImage makeIcon(int size, void (*draw)(QPainter&)) {
    QImage image = canvas(size, size);
    QPainter p(&image);
    draw(p);
    return image;
}

void iconKiv32(QPainter& p) {
    pictogramCheck(p);
}

void iconKiv64(QPainter& p) {
    drawFolder(p, QRect(2, 26, 46, 34));
    drawMagnifier(p, 36, 22, 16, 15);
}

// The Info window's picture, below the white strip down its left side: the program's icon on
// white, then a navy panel with the two kinds of news it brings, files that came and went.
QImage makeInfo() {
    const int width = 49, height = 137;
    QImage image = canvas(width, height, colour::white);
    QPainter p(&image);
    p.translate((width - 32) / 2, 4);
    iconKiv32(p);
    p.resetTransform();

    const int panelTop = 42;
    for (int y = panelTop; y < height; ++y) {
        const double t = double(y - panelTop) / double(height - 1 - panelTop);
        hline(p, 0, width - 1, y, mix(colour::sky, colour::navy, t));
    }
    hline(p, 0, width - 1, panelTop, colour::grey);

    // clang-format off
    const Rows page = {
        "kkkkkkk...",
        "kwwwwwkk..",
        "kwwwwwkwk.",
        "kwwwwwkkkk",
        "kwwwwwwwwk",
        "kwggggggwk",
        "kwwwwwwwwk",
        "kwggggggwk",
        "kwwwwwwwwk",
        "kwggggwwwk",
        "kwwwwwwwwk",
        "kkkkkkkkkk",
    };
    // clang-format on
    // clang-format off
    const Rows plus = {
        "..kkk..",
        "..kek..",
        "kkkekkk",
        "keeeeek",
        "kkkekkk",
        "..kek..",
        "..kkk..",
    };
    // clang-format on
    // clang-format off
    const Rows minus = {
        "kkkkkkk",
        "krrrrrk",
        "kkkkkkk",
    };
    // clang-format on
    sprite(p, 13, 52, page);
    sprite(p, 22, 59, plus);
    sprite(p, 13, 80, page);
    sprite(p, 22, 89, minus);

    p.setPen(colour::white);
    p.setFont(pixelFont(13, true));
    p.drawText(QRect(0, 106, width, 20), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Kiv"));
    return image;
}

// Setup's banner down the left edge of its window: the installer's icon and "Setup" written
// upwards on a deepening blue.
QImage makeSetupBanner() {
    const int width = 49, height = 226;
    QImage image = canvas(width, height);
    QPainter p(&image);
    for (int y = 0; y < height; ++y)
        hline(p, 0, width - 1, y, mix(colour::navy, colour::sky, double(y) / (height - 1)));
    vline(p, width - 1, 0, height - 1, colour::black);

    p.translate((width - 32) / 2, 10);
    pictogramSetup(p);
    p.resetTransform();

    // The word is large enough to be smoothed, as the banners of the day were.
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(30);
    font.setBold(true);
    font.setItalic(true);
    p.setFont(font);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QFontMetrics metrics(font);
    const QString word = QStringLiteral("Setup");
    const int length = metrics.horizontalAdvance(word);
    const int textTop = 52, textBottom = height - 8;
    // Written upwards: after the turn, x runs up the strip and y runs to the right.
    p.translate((width - metrics.height()) / 2, (textTop + textBottom + length) / 2);
    p.rotate(-90);
    p.setPen(colour::black);
    p.drawText(2, metrics.ascent() + 2, word);
    p.setPen(colour::white);
    p.drawText(0, metrics.ascent(), word);
    return image;
}

bool isOpaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 255) return false;
        }
    }
    return true;
}

bool save(const QImage& image, const QDir& dir, const char* name) {
    const QString path = QDir::cleanPath(dir.filePath(QString::fromLatin1(name)));
    // Pictures without transparency are stored without an alpha channel.
    const QImage stored = isOpaque(image) ? image.convertToFormat(QImage::Format_RGB32) : image;
    if (!stored.save(path, "PNG")) {
        std::fprintf(stderr, "make_artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s  %d x %d\n", qPrintable(path), image.width(), image.height());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Only images are drawn; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(KIV_RESOURCES_DIR));
    if (!out.exists()) {
        std::fprintf(stderr, "make_artwork: no folder %s\n", qPrintable(out.path()));
        return 1;
    }

    const QImage frame = drawWindowFrame();
    bool ok = true;
    ok &= save(makeTitle(frame), out, "title.png");
    ok &= save(makeColumn(frame), out, "column.png");
    ok &= save(makeIcon(16, iconCopy), out, "copy.png");
    ok &= save(makeIcon(16, iconDelete), out, "delete.png");
    ok &= save(makeIcon(16, iconExecute), out, "execute.png");
    ok &= save(makeIcon(16, iconUninstall), out, "uninstall.png");
    ok &= save(makeIcon(16, iconRecover), out, "recover.png");
    ok &= save(makeIcon(64, iconKiv64), out, "kiv.png");
    ok &= save(makeIcon(32, iconKiv32), out, "kiv-32.png");
    ok &= save(makeIcon(16, iconKiv16), out, "kiv-16.png");
    ok &= save(makeInfo(), out, "info.png");
    ok &= save(makeSetupBanner(), out, "setup.png");
    ok &= save(makeIcon(32, pictogramSetup), out, "setup_icon.png");
    return ok ? 0 : 1;
}
