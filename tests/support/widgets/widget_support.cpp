/*
 * Gives the widget tests a live QApplication and lets them work real widgets through synthesized
 * mouse and key events. The application is registered while statics are initialised and created by
 * googletest before the first test, so the helpers rely on it without checking. List helpers aim
 * at the viewport, where item views take their mouse events.
 */
#include "tests/support/widgets/widget_support.h"

#include "platform/forms/application.h"
#include "platform/forms/dir_list.h"
#include "platform/forms/system.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace kiv::testing {

namespace {
// One QApplication for the whole test program, with the look the programs use.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv, so they must outlive SetUp.
        static int argc = 1;
        static char name[] = "kiv_tests";
        static char* argv[] = {name, nullptr};
        app_ = new platform::forms::Application(argc, argv);
        platform::forms::useClassicLook();
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

// The variable exists to make the registration run before main; googletest takes ownership of the
// environment.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);
} // namespace

void showWindow(QWidget* widget) {
    QWidget* window = widget->window();
    window->show();
    // A failed ASSERT leaves this function only; the calling test runs on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
}

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QPoint rowCentre(const QAbstractItemView& list, int row) {
    // visualRect is in viewport coordinates, so the row has to be scrolled into view before a
    // click can hit it.
    return list.visualRect(list.model()->index(row, 0)).center();
}

void clickRow(QAbstractItemView* list, int row, Qt::MouseButton button) {
    QTest::mouseClick(list->viewport(), button, {}, rowCentre(*list, row));
}

void openFolder(platform::forms::DirListBox* list, const QString& lineText, bool byDoubleClick) {
    const auto found = list->findItems(lineText, Qt::MatchFixedString);
    // MatchFixedString compares the whole text without regard to case; two such lines would make
    // the target ambiguous.
    ASSERT_EQ(found.size(), 1) << lineText.toStdString();
    if (byDoubleClick) {
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(found.front()).center());
    } else {
        list->setCurrentItem(found.front());
        QTest::keyClick(list, Qt::Key_Return);
    }
}

std::vector<std::string> rowTexts(const QAbstractItemView& list) {
    std::vector<std::string> texts;
    const QAbstractItemModel* model = list.model();
    for (int i = 0; i < model->rowCount(); ++i)
        texts.push_back(model->index(i, 0).data().toString().toStdString());
    return texts;
}

int firstInkColumn(const QImage& image, const QRect& rect) {
    // The corner pixel serves as background, so rect must lie inside the image and start on a
    // blank spot.
    const QRgb background = image.pixel(rect.topLeft());
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (image.pixel(x, y) != background) return x;
    return -1;
}

} // namespace kiv::testing
