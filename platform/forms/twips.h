#pragma once
// Form layouts are given in twips; the screen works in pixels. 15 twips are one pixel.
//
// Every control of a form is created as a child at a rectangle in twips. Texts cross the
// controls' interface as UTF-8 std::string; the Qt API of their base classes stays available.
// The members that stand for a property or method of the original form toolkit keep its name and
// its capital first letter (Caption(), ListIndex(), AddItem(), Click()); setters are set + that
// name (setCaption, setListIndex). Everything else follows the project's camelCase.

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
