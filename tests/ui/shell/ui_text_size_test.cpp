#include "ui/shell/ui_text_size.h"

#include <gtest/gtest.h>

#include <QFontInfo>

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
    for (const Case c : {Case{125, 10, 13}, Case{125, 1, 1}, Case{125, 0, 0}, Case{125, -4, -4}, Case{80, 10, 8},
                         Case{80, 1, 1}, Case{100, 7, 7}}) {
        set_ui_text_size_percent(c.percent);
        EXPECT_EQ(ui_text_px(c.pixels), c.scaled) << c.percent << " " << c.pixels;
    }
    set_ui_text_size_percent(110);
    EXPECT_DOUBLE_EQ(ui_text_pt(10.0), 11.0);
}

TEST_F(UiTextSize, FontsComeBackPixelSized) {
    QFont pixel_font;
    pixel_font.setPixelSize(10);
    QFont point_font;
    point_font.setPointSizeF(12.0);

    EXPECT_EQ(ui_text_scaled_font(point_font), point_font);
    set_ui_text_size_percent(125);
    EXPECT_EQ(ui_text_scaled_font(pixel_font).pixelSize(), 13);
    const QFont scaled = ui_text_scaled_font(point_font);
    EXPECT_GT(scaled.pixelSize(), 0);
    EXPECT_EQ(scaled.pixelSize(), ui_text_px(QFontInfo(point_font).pixelSize()));
}

}  // namespace
}  // namespace velmor::ui
