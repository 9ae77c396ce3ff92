// Wrapping toggles, the visible size grip, the wheel scroll guard, font
// scaling, colours under a position, tab bars and the program-only badge.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <limits>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {
namespace {

// Checks several unrelated helpers, each test on its own: text-wrapping toggles, font sizes, the
// wheel guard, reading colours, and the grip, tab bar and badge. Layout is judged against plain Qt
// widgets with the same text, not fixed pixel counts, so the results hold for whichever font is in
// use. Tests that click, scroll or read colours first show a window and wait until it is exposed.
// The wheel test calls for focus and must process events before relying on it.
TEST(SmallWidgets, WrappingCheckBoxesGrowWithTheirLines) {
    QWidget dialog;
    const QString long_text = QStringLiteral(
        "Keep the layer effects that only this program understands when saving the document as a Photoshop file");
    auto* wrapping = new WrappingCheckBox(long_text, &dialog);
    auto* short_one = new WrappingCheckBox(QStringLiteral("Short"), &dialog);
    QCheckBox plain(QStringLiteral("Short"));
    EXPECT_TRUE(wrapping->hasHeightForWidth());
    // A plain check box keeps the text on one line, so its height is the measure for "more than
    // one line" below.
    const int single = QCheckBox(long_text).sizeHint().height();
    EXPECT_GT(wrapping->heightForWidth(300), single);
    // Half the width needs more lines, so the height has to grow. At 5000 pixels the text fits on
    // one line and only the plain height is demanded.
    EXPECT_GT(wrapping->heightForWidth(150), wrapping->heightForWidth(300));
    EXPECT_GE(wrapping->heightForWidth(5000), single);
    EXPECT_EQ(short_one->heightForWidth(300), plain.sizeHint().height());
    EXPECT_LE(wrapping->minimumSizeHint().width(), wrapping->sizeHint().width());
    EXPECT_EQ(short_one->minimumSizeHint(), plain.sizeHint());

    // A click on the second line toggles it.
    wrapping->setGeometry(0, 0, 300, wrapping->heightForWidth(300));
    dialog.resize(320, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Four pixels above the bottom edge is on the last line; at 300 pixels wide the text was shown
    // above to need more than one.
    QTest::mouseClick(wrapping, Qt::LeftButton, Qt::NoModifier, QPoint(60, wrapping->height() - 4));
    EXPECT_TRUE(wrapping->isChecked());
    QImage painted(wrapping->size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    // No pixel is compared here. The call makes the wrapped text go through painting while the box
    // is checked.
    wrapping->render(&painted);

    auto* radio = new WrappingRadioButton(long_text, &dialog);
    EXPECT_GT(radio->heightForWidth(200), QRadioButton(long_text).sizeHint().height());
}

TEST(SmallWidgets, FontsScaleAndOffsetWithinTheirFloors) {
    QFont pixels;
    pixels.setPixelSize(8);
    // Factors that cannot give a size must leave the font as it was. NaN needs its own care, since
    // it fails every comparison, including a test for zero or less.
    for (const double unusable : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()}) {
        QFont copy = pixels;
        scale_font_size(copy, unusable);
        EXPECT_EQ(copy.pixelSize(), 8) << unusable;
    }
    // 8 * 0.05 = 0.4 would be no usable pixel size, so the result is held at 1; 8 * 1.5 = 12 needs
    // no limit.
    EXPECT_EQ(scaled_font(pixels, 0.05).pixelSize(), 1);
    EXPECT_EQ(scaled_font(pixels, 1.5).pixelSize(), 12);
    QFont points;
    points.setPointSizeF(10.0);
    // A QFont holds its size either in pixels or in points and reports -1 for the other, so
    // scaling has to work on the one that is set.
    EXPECT_DOUBLE_EQ(scaled_font(points, 0.5).pointSizeF(), 5.0);
    EXPECT_DOUBLE_EQ(scaled_font(points, 0.01).pointSizeF(), 1.0);

    QFont twelve;
    twelve.setPixelSize(12);
    // Offsets have higher floors than scaling: 12 - 10 = 2 pixels is raised to 8, and below 10 -
    // 10 = 0 points is raised to 7.
    EXPECT_EQ(offset_font(twelve, -10, false).pixelSize(), 8);
    EXPECT_EQ(offset_font(twelve, 2, true).weight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(offset_font(points, -10, false).pointSizeF(), 7.0);
    EXPECT_DOUBLE_EQ(offset_font(points, 3, false).pointSizeF(), 13.0);
}

TEST(SmallWidgets, TheWheelOverAnUnfocusedFieldScrollsThePage) {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* area = new QScrollArea(&root);
    layout->addWidget(area);
    auto* page = new QWidget;
    auto* page_layout = new QVBoxLayout(page);
    auto* combo = new QComboBox(page);
    combo->addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    combo->setCurrentIndex(1);
    page_layout->addWidget(combo);
    // Makes the page far taller than the 200 pixel window, so that the scroll area has somewhere
    // to scroll.
    page_layout->addSpacing(2000);
    area->setWidget(page);
    // Sits in the same window but not in the scroll area, to show where the guard stops applying.
    auto* outside = new QComboBox(&root);
    outside->addItems({QStringLiteral("A"), QStringLiteral("B")});
    layout->addWidget(outside);
    root.resize(300, 200);
    install_wheel_scroll_guard(root);
    // The second call is deliberate: installing the guard twice must behave the same as once.
    install_wheel_scroll_guard(root);
    // StrongFocus takes focus by Tab and click but not by the wheel. With wheel focus, turning the
    // wheel over the field would focus it and so get round the guard.
    EXPECT_EQ(combo->focusPolicy(), Qt::StrongFocus);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

    // Whether the widget took the wheel; an ignored wheel from the window
    // system travels on to the parents, where the scroll area scrolls.
    const auto wheel = [](QWidget* target) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        // An angle delta of -120 is one notch downwards, which moves a combo box to its next
        // entry.
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    EXPECT_FALSE(wheel(combo));
    EXPECT_EQ(combo->currentIndex(), 1);
    const int before = area->verticalScrollBar()->value();
    // The scrolling is checked with a second wheel event sent straight to the viewport.
    wheel(area->viewport());
    EXPECT_GT(area->verticalScrollBar()->value(), before);
    combo->setFocus();
    // Lets the focus change take effect; the combo box then takes the wheel and goes from entry 1
    // to 2.
    QApplication::processEvents();
    EXPECT_TRUE(wheel(combo));
    EXPECT_EQ(combo->currentIndex(), 2);
    // Outside any scroll area the guard leaves fields alone.
    EXPECT_TRUE(wheel(outside));
    EXPECT_EQ(outside->currentIndex(), 1);
}

TEST(SmallWidgets, ColoursUnderAPositionComeFromTheProgramsOwnWindows) {
    QWidget window;
    // Makes the window paint its whole area in the palette colour, so any point inside has one
    // known value.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    window.setPalette(palette);
    window.setGeometry(40, 40, 60, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint inside = window.mapToGlobal(QPoint(30, 30));
    EXPECT_EQ(own_window_color_at_global_position(inside), QColor(10, 200, 30));
    EXPECT_EQ(screen_color_at_global_position(inside), QColor(10, 200, 30));
    // The window is 60 pixels square, so 500 pixels along is well outside it and no window of the
    // program is there to read.
    const QPoint outside = window.mapToGlobal(QPoint(500, 500));
    EXPECT_EQ(own_window_color_at_global_position(outside), std::nullopt);
    // The offscreen platform cannot read what other programs drew.
    EXPECT_EQ(screen_color_at_global_position(outside), std::nullopt);
}

TEST(SmallWidgets, GripTabsAndBadge) {
    QWidget parent;
    VisibleSizeGrip grip(&parent);
    EXPECT_EQ(grip.size(), QSize(16, 16));
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the image transparent except where the grip itself
    // draws, so counting pixels with alpha counts its ink alone.
    grip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int inked = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 0);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);

    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("One"));
    suppress_native_tab_bar_base(tabs);
    EXPECT_FALSE(tabs.tabBar()->drawBase());

    QLabel* badge = make_velmor_only_badge(&parent, QStringLiteral("Kept only by this program"));
    EXPECT_EQ(badge->objectName(), QStringLiteral("velmorOnlyBadge"));
    EXPECT_EQ(badge->text(), QStringLiteral("Velmor"));
    EXPECT_TRUE(badge->property("velmorOnly").toBool());
    EXPECT_EQ(badge->font().weight(), QFont::Bold);
    EXPECT_TRUE(badge->styleSheet().contains(QStringLiteral("QLabel#velmorOnlyBadge")));
    // No @ may remain, which shows that every token in the badge style was replaced.
    EXPECT_FALSE(badge->styleSheet().contains(u'@'));
    // The argument is placed in the middle of a sentence after "Photoshop", so callers must pass a
    // phrase that starts with a verb and has no full stop.
    EXPECT_EQ(velmor_only_explanation(QStringLiteral("renders a regular drop shadow")),
              QStringLiteral("Velmor-only setting. The file still opens in Photoshop without any warning, but "
                             "Photoshop renders a regular drop shadow and drops this setting if it re-saves the file."));
}

}  // namespace
}  // namespace velmor::ui
