/*
 * Checks the application's style against the base style it wraps, which supplies whatever the
 * wrapper does not override. Metrics and hints are compared as numbers, while separators and spin
 * arrows are painted into transparent images and compared by pixel. Taking the expected values
 * from the base style where possible keeps the tests independent of its actual sizes. Widgets are
 * created, so a QApplication must exist before these tests run.
 */
#include "ui/shell/app_style.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFormLayout>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

TEST(AppStyle, ExtensionExtentFollowsTheBarOrItsParent) {
    AppStyle style;
    QWidget parent;
    parent.setProperty("toolBarExtensionHidden", true);
    // This bar has no property of its own and takes the parent's true, giving an extent of 0. An
    // explicit false on the bar itself wins over the parent.
    QToolBar inherits(&parent);
    QToolBar own_false(&parent);
    own_false.setProperty("toolBarExtensionHidden", false);
    QToolBar plain;
    const int base = style.baseStyle()->pixelMetric(QStyle::PM_ToolBarExtensionExtent, nullptr, &plain);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ToolBarExtensionExtent, nullptr, &inherits), 0);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ToolBarExtensionExtent, nullptr, &own_false), base);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ToolBarExtensionExtent, nullptr, &plain), base);
    // Without a widget there is no property to look up, so the base value must come through.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ToolBarExtensionExtent), style.baseStyle()->pixelMetric(
                                                                        QStyle::PM_ToolBarExtensionExtent));
}

TEST(AppStyle, FixedHintsAndThemedChevron) {
    AppStyle style;
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolButton_PopupDelay), 200);
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons), 1);
    EXPECT_EQ(style.styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);
    // In Qt's enums 2 is QFormLayout::AllNonFixedFieldsGrow, and 129 below is AlignLeft (1) plus
    // AlignVCenter (128).
    EXPECT_EQ(style.styleHint(QStyle::SH_FormLayoutFieldGrowthPolicy), 2);
    EXPECT_EQ(style.styleHint(QStyle::SH_FormLayoutLabelAlignment), 129);
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay),
              style.baseStyle()->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
    EXPECT_FALSE(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).isNull());
    EXPECT_FALSE(style.standardIcon(QStyle::SP_ToolBarVerticalExtensionButton).isNull());
}

TEST(AppStyle, ComboSeparatorIsOneLineInsetBySixPixels) {
    AppStyle style;
    QComboBox combo;
    struct Case {
        int width;
        int first;  // -1: nothing drawn
        int last;
    };
    // A width of 100 covers x 0 to 99, and six pixels off each end leave 6 to 93. A width of 10
    // would run from 6 back to 3, so nothing may be drawn.
    for (const Case c : {Case{100, 6, 93}, Case{10, -1, -1}}) {
        QImage image(120, 20, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOption option;
        option.rect = QRect(0, 4, c.width, 9);
        style.drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &option, &painter, &combo);
        painter.end();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The rectangle covers rows 4 to 12, which puts the line on the middle row 8.
                const bool on_line = y == 8 && x >= c.first && x <= c.last && c.first >= 0;
                EXPECT_EQ(image.pixelColor(x, y) == dark_palette().menu_separator, on_line)
                    << c.width << " at " << x << "," << y;
                // Stops at the first wrong pixel, since one shifted line would otherwise report
                // many of the 2400 pixels.
                if (::testing::Test::HasFailure()) {
                    return;
                }
            }
        }
    }
}

TEST(AppStyle, FusionSpinArrowsAreDrawnOverTheGrownButton) {
    // Fusion is the offscreen style; over it the arrow is drawn as for a rectangle grown by the frame.
    AppStyle style;
    ASSERT_EQ(style.baseStyle()->name().toLower(), QStringLiteral("fusion"));
    const int frame = style.baseStyle()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // With a frame of 0 the grown rectangle would equal the original, and the comparison would
    // prove nothing.
    ASSERT_GT(frame, 0);
    QStyleOptionSpinBox option;
    option.rect = QRect(10, 10, 16, 10);
    option.state = QStyle::State_Enabled;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled;
    auto draw = [&](const QStyle& drawer, const QRect& rect) {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionSpinBox copy(option);
        copy.rect = rect;
        drawer.drawPrimitive(QStyle::PE_IndicatorSpinUp, &copy, &painter, nullptr);
        return image;
    };
    const QImage ours = draw(style, option.rect);
    // With a frame of 1, for example, the rectangle (10, 10, 16, 10) grows to (9, 9, 18, 12). The
    // wrapper is given the plain rectangle and must produce the same image.
    const QImage grown = draw(*style.baseStyle(), option.rect.adjusted(-frame, -frame, frame, frame));
    EXPECT_EQ(ours, grown);
}

}  // namespace
}  // namespace velmor::ui
