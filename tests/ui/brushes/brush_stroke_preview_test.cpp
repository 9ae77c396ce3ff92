// The brush stroke preview: the paint size per tip and widget, the clamped
// setters, one render per burst of changes, repeatable jittered strokes and
// the substitute round and square tips.

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "ui/brushes/brush_stroke_preview.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

// Builds a fully opaque tip with one mask byte per pixel. The width is widened before the
// multiplication so that the product is not computed as int.
std::shared_ptr<const BrushTip> solid_tip(int width, int height) {
    BrushTip tip;
    tip.width = width;
    tip.height = height;
    tip.mask.assign(static_cast<std::size_t>(width) * height, 255);
    return std::make_shared<const BrushTip>(std::move(tip));
}

// Looks only at alpha, so it counts pixels that are more than half opaque, whatever their colour.
int dark_pixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
    }
    return count;
}

TEST(BrushStrokePreview, PaintSizeFollowsTheTipAndHalfTheHeight) {
    struct Case {
        int tip_width;
        int tip_height;
        int expected;
    };
    // The size is the longer side of the tip, held between 8 and half the widget height, here 130
    // / 2 = 65. So 200x40 gives 65, 3x5 is raised to 8, and 40x64 stays at 64.
    const Case cases[] = {{10, 10, 10}, {200, 40, 65}, {3, 5, 8}, {40, 64, 64}, {130, 20, 65}};
    BrushStrokePreview preview;
    preview.resize(320, 130);
    for (const Case& c : cases) {
        preview.set_tip(solid_tip(c.tip_width, c.tip_height));
        EXPECT_EQ(preview.paint_size(), c.expected) << c.tip_width << "x" << c.tip_height;
    }
}

TEST(BrushStrokePreview, SettersClampSpacingAndRoundness) {
    BrushStrokePreview preview;
    // Spacing is held between 0.01 and 10.0, so zero and negative input give a small positive
    // step. Roundness below is held between 1 and 100.
    const std::pair<double, double> spacings[] = {{0.0, 0.01}, {25.0, 10.0}, {0.5, 0.5}, {-3.0, 0.01}};
    for (const auto& [given, stored] : spacings) {
        preview.set_spacing(given);
        EXPECT_DOUBLE_EQ(preview.spacing(), stored);
    }
    const std::pair<double, double> roundnesses[] = {{0.0, 1.0}, {150.0, 100.0}, {42.0, 42.0}};
    for (const auto& [given, stored] : roundnesses) {
        preview.set_dynamics(BrushDynamics{}, 0.0, given);
        EXPECT_DOUBLE_EQ(preview.base_roundness(), stored);
    }
}

TEST(BrushStrokePreview, WithoutATipOrRoomItShowsOnlyWhiteInTheFrame) {
    BrushStrokePreview preview;
    preview.setMinimumSize(0, 0);
    preview.resize(320, 130);
    preview.rebuild_now();
    EXPECT_TRUE(preview.picture().isNull());
    const QImage shown = preview.grab().toImage();
    EXPECT_EQ(shown.pixelColor(160, 65), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(0, 0), theme().swatch_border);
    EXPECT_EQ(shown.pixelColor(319, 129), theme().swatch_border);

    // Now there is a tip, so the height of four pixels alone must be what keeps the picture null.
    preview.set_tip(solid_tip(10, 10));
    preview.setFixedSize(320, 4);
    preview.rebuild_now();
    EXPECT_TRUE(preview.picture().isNull());
}

TEST(BrushStrokePreview, PaintsARepeatableStrokeWithJitter) {
    BrushDynamics dynamics;
    dynamics.size_jitter = 0.6;
    dynamics.scatter = 2.0;
    dynamics.count = 3;
    dynamics.texture_enabled = true;
    dynamics.opacity_jitter = 0.5;
    QImage pictures[2];
    // A new preview is built for each picture, so equal images cannot come from one widget's
    // cached result. The jitter has to be seeded the same way in both.
    for (QImage& picture : pictures) {
        BrushStrokePreview preview;
        preview.resize(320, 130);
        preview.set_tip(procedural_brush_preview_tip(false));
        preview.set_spacing(0.3);
        preview.set_dynamics(dynamics, 30.0, 60.0);
        preview.rebuild_now();
        picture = preview.picture();
    }
    ASSERT_FALSE(pictures[0].isNull());
    EXPECT_EQ(pictures[0].size(), QSize(320, 130));
    // Two blank pictures would also be equal, so the stroke must first be shown to have painted
    // something.
    EXPECT_GT(dark_pixels(pictures[0]), 500);
    EXPECT_EQ(pictures[0], pictures[1]);
}

TEST(BrushStrokePreview, SettersWithinTheDelayRenderOnceAndShowingRendersAtOnce) {
    BrushStrokePreview preview;
    preview.resize(320, 130);
    // Lets a rebuild started by construction or resizing finish first, so that the count taken
    // next is a steady base.
    QTest::qWait(60);
    const int before = preview.render_count();
    preview.set_tip(solid_tip(10, 10));
    preview.set_spacing(0.5);
    preview.set_dynamics(BrushDynamics{}, 10.0, 80.0);
    // The three setters share one delayed rebuild, which runs once the event loop is processed by
    // the retrying check below.
    EXPECT_TRUE(preview.rebuild_pending());
    QTRY_COMPARE_WITH_TIMEOUT(preview.rebuild_pending(), false, 2000);
    EXPECT_EQ(preview.render_count(), before + 1);
    EXPECT_FALSE(preview.picture().isNull());

    preview.set_spacing(0.6);
    ASSERT_TRUE(preview.rebuild_pending());
    // Showing the widget must carry out the waiting rebuild at once and clear it, so the total
    // rises by one and no second render follows.
    preview.show();
    EXPECT_FALSE(preview.rebuild_pending());
    EXPECT_EQ(preview.render_count(), before + 2);
}

TEST(BrushStrokePreview, SubstituteTipsAreADiscWithASoftRingAndAFullSquare) {
    const std::shared_ptr<const BrushTip> round = procedural_brush_preview_tip(false);
    const std::shared_ptr<const BrushTip> square = procedural_brush_preview_tip(true);
    // Comparing shared pointers compares addresses, so repeated calls must return the same object
    // and not an equal copy.
    EXPECT_EQ(round, procedural_brush_preview_tip(false));
    ASSERT_EQ(round->width, 64);
    ASSERT_EQ(round->height, 64);
    EXPECT_DOUBLE_EQ(round->spacing, 0.25);
    const auto at = [&round](int x, int y) { return round->mask[static_cast<std::size_t>(y) * 64 + x]; };
    EXPECT_EQ(at(32, 32), 255);
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(63, 63), 0);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int value = at(x, y);
            if (value != 0 && value != 255) {
                // The distance runs from the pixel's centre to the middle of the tip at (32, 32).
                // Partial values may appear only between 30.5 and 31.5: pixel (62, 32) lies at
                // about 30.504 and may be soft, while (63, 32) at about 31.504 may not.
                const double d = std::hypot(x + 0.5 - 32.0, y + 0.5 - 32.0);
                EXPECT_GT(d, 30.5);
                EXPECT_LT(d, 31.5);
            }
        }
    }
    for (std::uint8_t value : square->mask) {
        // ASSERT ends the test at the first wrong byte instead of reporting a failure for each
        // one.
        ASSERT_EQ(value, 255);
    }
}

}  // namespace
}  // namespace velmor::ui
