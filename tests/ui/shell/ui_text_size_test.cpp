/*
 * Checks how one percentage for interface text is applied to pixel and point sizes, fonts, layout
 * lengths, style sheet text and wrapped labels. The percentage is shared by the whole process, so
 * each test sets the value it needs and the fixture returns it to 100, at which sizes are
 * unchanged.
 */
#include "ui/shell/ui_text_size.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>

namespace velmor::ui {
namespace {

class UiTextSize : public ::testing::Test {
protected:
    void TearDown() override { set_ui_text_size_percent(100); }
};

TEST_F(UiTextSize, PercentIsNormalised) {
    struct Case {
        int given;
        int stored;
    };
    // Zero and negative values mean the default of 100, others are clamped to 80 to 125, and
    // values in between are kept as they are.
    for (const Case c : {Case{0, 100}, Case{-3, 100}, Case{50, 80}, Case{200, 125}, Case{81, 81}}) {
        set_ui_text_size_percent(c.given);
        EXPECT_EQ(ui_text_size_percent(), c.stored) << c.given;
    }
}

TEST_F(UiTextSize, PixelSizesRoundHalfAwayFromZero) {
    struct Case {
        int percent;
        int pixels;
        int scaled;
    };
    // 10 at 125 percent is 12.5 and rounds to 13; 1 at 80 percent is 0.8 and rounds to 1. Zero and
    // negative sizes are returned unscaled, so -4 does not become -5.
    for (const Case c : {Case{125, 10, 13}, Case{125, 1, 1}, Case{125, 0, 0}, Case{125, -4, -4}, Case{80, 10, 8},
                         Case{80, 1, 1}, Case{100, 7, 7}}) {
        set_ui_text_size_percent(c.percent);
        EXPECT_EQ(ui_text_px(c.pixels), c.scaled) << c.percent << " " << c.pixels;
    }
    set_ui_text_size_percent(110);
    // Point sizes are not rounded.
    EXPECT_DOUBLE_EQ(ui_text_pt(10.0), 11.0);
}

TEST_F(UiTextSize, FontsComeBackPixelSized) {
    QFont pixel_font;
    pixel_font.setPixelSize(10);
    QFont point_font;
    point_font.setPointSizeF(12.0);

    // At 100 percent the font comes back unchanged and still sized in points.
    EXPECT_EQ(ui_text_scaled_font(point_font), point_font);
    set_ui_text_size_percent(125);
    EXPECT_EQ(ui_text_scaled_font(pixel_font).pixelSize(), 13);
    const QFont scaled = ui_text_scaled_font(point_font);
    EXPECT_GT(scaled.pixelSize(), 0);
    // The pixel size of 12 points depends on the screen, so the expected value is worked out from
    // the font Qt really uses.
    EXPECT_EQ(scaled.pixelSize(), ui_text_px(QFontInfo(point_font).pixelSize()));
}

TEST_F(UiTextSize, LengthsOnlyGrowAndFactorFollowsPercent) {
    set_ui_text_size_percent(80);
    // Scaling would give 8, but a length never drops below its given value.
    EXPECT_EQ(ui_text_length(10), 10);
    EXPECT_DOUBLE_EQ(ui_text_size_factor(), 0.8);
    set_ui_text_size_percent(125);
    EXPECT_EQ(ui_text_length(10), 13);
    EXPECT_DOUBLE_EQ(ui_text_size_factor(), 1.25);
}

TEST_F(UiTextSize, StyleTextSizesAndMarkers) {
    struct Case {
        int percent;
        const char* in;
        const char* out;
    };
    // Only pixel sizes written as "font-size:" are scaled; point sizes and a space before the
    // colon are left alone. The marker is removed even at 100 percent. A number too large to read
    // becomes 0.
    const Case cases[] = {
        {80, "font-size: 10px;", "font-size: 8px;"},
        {80, "w: @tx(10);", "w: 10;"},
        {125, "w: @tx(10);", "w: 13;"},
        {80, "font-size: 10px /* scaled */;", "font-size: 10px;"},
        {100, "font-size:  10px/*scaled*/;", "font-size:  10px;"},
        {125, "font-size: 12pt; font-size : 12px;", "font-size: 12pt; font-size : 12px;"},
        {125, "a { font-size:10px } b { font-size: 1px }", "a { font-size:13px } b { font-size: 1px }"},
        {125, "font-size: 99999999999px; @tx(99999999999)", "font-size: 0px; 0"},
        {80, "no sizes here", "no sizes here"},
    };
    for (const Case& c : cases) {
        set_ui_text_size_percent(c.percent);
        EXPECT_EQ(resolve_ui_text_sizes(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    }
}

TEST_F(UiTextSize, WrappedLabelKeepsItsHeightOnlyWhenScaled) {
    QLabel plain(QStringLiteral("word ").repeated(40));
    plain.setWordWrap(true);
    keep_wrapped_label_height(plain);
    // At 100 percent nothing is attached to the label.
    EXPECT_TRUE(plain.children().isEmpty());

    set_ui_text_size_percent(125);
    QLabel label(QStringLiteral("word ").repeated(40));
    label.setWordWrap(true);
    keep_wrapped_label_height(label);
    // A height of 10 is far too small for forty words wrapped at 120 pixels, so the minimum height
    // must have been raised to fit them.
    label.resize(120, 10);
    label.show();
    EXPECT_EQ(label.minimumHeight(), label.heightForWidth(120));
    EXPECT_GT(label.minimumHeight(), 10);
}

}  // namespace
}  // namespace velmor::ui
