#pragma once
// Form layouts are given in twips; the screen works in pixels. 15 twips are one pixel.

class QWidget;

namespace platform::forms {

constexpr int TwipsPerPixel = 15;

// Twips to pixels, rounded to the nearest pixel (layouts are nearly always whole pixels).
constexpr int px(int twips) {
    return twips >= 0 ? (twips + TwipsPerPixel / 2) / TwipsPerPixel
                      : -((-twips + TwipsPerPixel / 2) / TwipsPerPixel);
}
constexpr int twips(int pixels) {
    return pixels * TwipsPerPixel;
}

// A control's rectangle in its parent's client area: left, top, width, height in twips.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Sets widget's geometry inside its parent from a rectangle in twips.
void placeTwips(QWidget* widget, TwipsRect rect);

} // namespace platform::forms
