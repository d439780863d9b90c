/*
 * Tests picture areas and ruled lines placed on a plain window by twips, 15 to a pixel. Most image
 * tests share a strip of three overlapping areas, one with artwork and two transparent, and check
 * what is painted, which area receives the mouse and what its signals report. The line test
 * compares positions and colours with the window's palette, and then single pixels of a picture
 * taken of the window.
 */
#include "platform/forms/image.h"
#include "platform/forms/line.h"
#include "tests/support/widgets/widget_support.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace forms = platform::forms;
using kiv::testing::showWindow;

namespace {
// Just 4 by 4 pixels, so the artwork can fill its rectangle only by being stretched.
QPixmap filled(QColor colour) {
    QPixmap pixmap(4, 4);
    pixmap.fill(colour);
    return pixmap;
}

// The title strip of the main window: artwork, the drag strip over it, the close spot above both.
struct TitleStrip {
    // The window comes first because the areas take it as parent; members go in reverse order, so
    // the areas are destroyed before it. Their own order matters too: siblings created later lie
    // on top.
    QWidget form;
    forms::Image title{&form, {0, 0, 7500, 675}};
    forms::Image drag{&form, {45, 45, 7410, 360}};
    forms::Image close{&form, {7140, 120, 255, 225}};
    TitleStrip() {
        form.resize(500, 400);
        title.setPicture(filled(Qt::darkBlue));
    }
};
} // namespace

TEST(Image, TransparentAreasDrawNothingAndLieAboveTheArtwork) {
    TitleStrip strip;
    showWindow(&strip.form);
    EXPECT_FALSE(strip.title.isTransparent());
    EXPECT_TRUE(strip.drag.isTransparent());
    // The artwork is stretched to its rectangle and shows through the transparent areas.
    const QImage shot = strip.form.grab().toImage();
    // Three spots: (2, 2) has only the title, as the drag strip starts at 45 / 15 = 3; (250, 15)
    // lies under the drag strip; (480, 15) lies under the close spot, which starts at 7140 / 15 =
    // 476.
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::darkBlue));
    EXPECT_EQ(shot.pixelColor(250, 15), QColor(Qt::darkBlue));
    EXPECT_EQ(shot.pixelColor(480, 15), QColor(Qt::darkBlue));

    QSignalSpy titleClicks(&strip.title, &forms::Image::Click);
    QSignalSpy dragClicks(&strip.drag, &forms::Image::Click);
    QSignalSpy closeClicks(&strip.close, &forms::Image::Click);
    const QPoint onClose = strip.close.geometry().center();
    // Inside the drag strip but well to the left of the close spot.
    const QPoint onDragOnly(100, 15);
    EXPECT_EQ(strip.form.childAt(onClose), &strip.close);
    EXPECT_EQ(strip.form.childAt(onDragOnly), &strip.drag);
    QTest::mouseClick(&strip.close, Qt::LeftButton);
    QTest::mouseClick(&strip.drag, Qt::LeftButton, {}, strip.drag.mapFrom(&strip.form, onDragOnly));
    QTest::mouseClick(&strip.close, Qt::RightButton); // not a click
    EXPECT_EQ(closeClicks.count(), 1);
    EXPECT_EQ(dragClicks.count(), 1);
    // A click stops at the topmost area and does not fall through to the artwork.
    EXPECT_EQ(titleClicks.count(), 0);
}

TEST(Image, MouseEventsReportButtonsShiftAndTwips) {
    TitleStrip strip;
    showWindow(&strip.form);
    QSignalSpy moves(&strip.drag, &forms::Image::MouseMove);
    QSignalSpy downs(&strip.drag, &forms::Image::MouseDown);
    QSignalSpy ups(&strip.drag, &forms::Image::MouseUp);

    QTest::mouseMove(&strip.drag, QPoint(10, 4));
    ASSERT_EQ(moves.count(), 1);
    // Moves are reported with no button held. Values are buttons, shift keys, x and y: 10 * 15 =
    // 150 and 4 * 15 = 60.
    EXPECT_EQ(moves[0], (QList<QVariant>{0, 0, 150, 60})); // no button held

    QTest::mousePress(&strip.drag, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 5));
    QTest::mouseMove(&strip.drag, QPoint(30, 6));
    QTest::mouseRelease(&strip.drag, Qt::LeftButton, {}, QPoint(30, 6));
    QTest::mousePress(&strip.drag, Qt::RightButton, Qt::ControlModifier, QPoint(40, 7));
    QTest::mouseMove(&strip.drag, QPoint(41, 7));
    QTest::mouseRelease(&strip.drag, Qt::RightButton, {}, QPoint(41, 7));

    ASSERT_EQ(downs.count(), 2);
    // Left button 1, Shift 1, then 20 * 15 = 300 and 5 * 15 = 75. The next line has the right
    // button 2 and Ctrl 2.
    EXPECT_EQ(downs[0], (QList<QVariant>{1, 1, 300, 75}));
    EXPECT_EQ(downs[1], (QList<QVariant>{2, 2, 600, 105}));
    ASSERT_EQ(moves.count(), 3);
    EXPECT_EQ(moves[1].at(0).toInt(), 1); // left held
    EXPECT_EQ(moves[1].at(2).toInt(), 450);
    EXPECT_EQ(moves[2].at(0).toInt(), 2); // right held
    ASSERT_EQ(ups.count(), 2);
    // On release the value names the button let go, although it is no longer held.
    EXPECT_EQ(ups[0].at(0).toInt(), 1);
    EXPECT_EQ(ups[1].at(0).toInt(), 2);
}

TEST(Image, ClickNeedsPressAndReleaseOverTheImage) {
    TitleStrip strip;
    showWindow(&strip.form);
    QSignalSpy clicks(&strip.close, &forms::Image::Click);
    QTest::mousePress(&strip.close, Qt::LeftButton, {}, QPoint(2, 2));
    // The spot is only 17 by 15 pixels, so (200, 200) is far outside and the release makes no
    // Click.
    QTest::mouseRelease(&strip.close, Qt::LeftButton, {}, QPoint(200, 200)); // dragged off
    EXPECT_EQ(clicks.count(), 0);
    strip.close.setTip("Close");
    EXPECT_EQ(strip.close.toolTip(), "Close");
}

TEST(Image, ValuesOfButtonsAndShiftKeys) {
    // The values add up as bits: left 1 + middle 4 = 5. For the keys below, Shift 1 + Alt 4 = 5.
    EXPECT_EQ(forms::buttonValue(Qt::LeftButton | Qt::MiddleButton), 5);
    EXPECT_EQ(forms::buttonValue(Qt::RightButton), 2);
    EXPECT_EQ(forms::buttonValue(Qt::NoButton), 0);
    EXPECT_EQ(forms::shiftValue(Qt::ShiftModifier | Qt::AltModifier), 5);
    EXPECT_EQ(forms::shiftValue(Qt::ControlModifier), 2);
}

TEST(Line, EtchedRuleIsTwoOnePixelLinesInSystemColours) {
    QWidget form;
    form.resize(305, 329);
    forms::Line shadow(&form, 120, 480, 4440, 480, forms::LineColour::ButtonShadow);
    forms::Line highlight(&form, 120, 495, 4440, 495, forms::LineColour::ButtonHighlight);
    forms::Line grey(&form, 960, 2640, 6840, 2640, forms::LineColour::GrayText);
    // 120 / 15 = 8 and 480 / 15 = 32; the width is (4440 - 120) / 15 = 288. A level line still
    // gets a height of one pixel.
    EXPECT_EQ(shadow.geometry(), QRect(8, 32, 288, 1));
    EXPECT_EQ(highlight.geometry(), QRect(8, 33, 288, 1));
    EXPECT_TRUE(shadow.testAttribute(Qt::WA_TransparentForMouseEvents));

    const QPalette& p = form.palette();
    EXPECT_EQ(shadow.paintedColour(), p.color(QPalette::Dark));
    EXPECT_EQ(highlight.paintedColour(), p.color(QPalette::Light));
    EXPECT_EQ(grey.paintedColour(), p.color(QPalette::Disabled, QPalette::Text));
    // Makes sure that the palette tells the two colours apart; otherwise a mix-up would go
    // unnoticed above.
    EXPECT_NE(shadow.paintedColour(), highlight.paintedColour());

    const QImage shot = form.grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 32), p.color(QPalette::Dark));
    EXPECT_EQ(shot.pixelColor(100, 33), p.color(QPalette::Light));
    EXPECT_EQ(shot.pixelColor(100, 34), p.color(QPalette::Window)); // one pixel each
    // The line covers columns 8 to 295; its end point, 4440 / 15 = 296, is left out.
    EXPECT_EQ(shot.pixelColor(296, 32), p.color(QPalette::Window)); // the end is not drawn
}
