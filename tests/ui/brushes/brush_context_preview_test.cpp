// The canvas menu's brush preview and setting glyphs: clamped states, the
// capped footprint and its label, the demonstration stroke's tip, spacing and
// smoothing, tile sizes and the glyphs' drawn extents.

#include <gtest/gtest.h>

#include <QEvent>
#include <QTest>

#include <cmath>
#include <memory>

#include "ui/brushes/brush_context_preview.h"
#include "ui/dialogs/measurement_unit.h"

namespace velmor::ui {
namespace {

// Columns and rows of an image holding a pixel with alpha above the threshold.
QSize painted_extent(const QImage& image, int threshold = 127) {
    // The bounds start inside out, so the first painted pixel sets all four. If there is none,
    // right stays at -1 and an invalid QSize is returned. Painted columns 3 to 5 give 5 - 3 + 1 =
    // 3.
    int left = image.width();
    int right = -1;
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The comparison is strict, so the default of 127 counts pixels from alpha 128 up,
            // about half covered. Soft edges can therefore shift an extent by a pixel, which is
            // why callers compare with a tolerance.
            if (qAlpha(image.pixel(x, y)) > threshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QSize() : QSize(right - left + 1, bottom - top + 1);
}

TEST(BrushContextPreview, StatesAreClampedAndAnEqualStateDoesNotRenderAgain) {
    BrushContextPreview preview;
    BrushContextPreviewState state;
    // Each value lies outside its range. Diameter and roundness rise to 1, softness falls to 100
    // and smoothing rises to 0.
    state.diameter = 0;
    state.roundness = 0;
    state.softness = 150;
    state.smoothing = -4;
    preview.set_state(state);
    EXPECT_EQ(preview.state().diameter, 1);
    EXPECT_EQ(preview.state().roundness, 1);
    EXPECT_EQ(preview.state().softness, 100);
    EXPECT_EQ(preview.state().smoothing, 0);
    preview.resize(300, 76);
    preview.ensure_rendered(1.0);
    // The count is taken as a baseline after the first render, so the checks below don't depend on
    // how many renders came before it.
    const int renders = preview.render_count();
    // The preview's own clamped state is handed back, so nothing differs and the picture must be
    // kept.
    preview.set_state(preview.state());
    preview.ensure_rendered(1.0);
    EXPECT_EQ(preview.render_count(), renders);
    state = preview.state();
    state.diameter = 9;
    preview.set_state(state);
    preview.ensure_rendered(1.0);
    EXPECT_EQ(preview.render_count(), renders + 1);
}

TEST(BrushContextPreview, FootprintAndDemonstrationTipFollowTheDiameter) {
    struct Case {
        int diameter;
        double displayed;
        double stroke_tip;
        double step;
    };
    // The footprint follows the diameter up to 52. The demonstration tip stays between 2 and
    // 30.24, so 1 is raised and both 40 and 200 are capped. The step in these rows is 0.12 of that
    // tip but at least 0.75: 20 gives 2.4, while 2 would give 0.24 and is raised to 0.75.
    const Case cases[] = {
        {200, 52.0, 30.24, 3.6288}, {1, 1.0, 2.0, 0.75}, {20, 20.0, 20.0, 2.4}, {40, 40.0, 30.24, 3.6288}};
    for (const Case& c : cases) {
        BrushContextPreview preview;
        preview.resize(300, 76);
        BrushContextPreviewState state;
        state.diameter = c.diameter;
        preview.set_state(state);
        EXPECT_DOUBLE_EQ(preview.displayed_diameter(), c.displayed) << c.diameter;
        EXPECT_DOUBLE_EQ(preview.stroke_diameter(), c.stroke_tip) << c.diameter;
        EXPECT_NEAR(preview.stamp_step(), c.step, 1e-12) << c.diameter;
        EXPECT_EQ(preview.diameter_label(), QString::number(c.diameter) + pixel_suffix());
    }
    BrushContextPreview preview;
    preview.resize(300, 76);
    BrushContextPreviewState state;
    state.diameter = 200;
    preview.set_state(state);
    // The sizes above are read without rendering, but the pictures are measured only after
    // ensure_rendered has drawn them for the given ratio.
    preview.ensure_rendered(1.0);
    EXPECT_NEAR(painted_extent(preview.footprint_picture()).width(), 52, 1);
    EXPECT_EQ(preview.diameter_label(), QStringLiteral("200 px"));
    // Twice the pixels at ratio 2, the same size in widget pixels.
    preview.ensure_rendered(2.0);
    EXPECT_NEAR(painted_extent(preview.footprint_picture()).width(), 104, 2);
    // A width of 300 leaves a stroke tile of 220 by 72 widget pixels, which doubles to 440 by 144.
    EXPECT_EQ(preview.stroke_picture().size(), QSize(440, 144));
}

TEST(BrushContextPreview, RoundnessAndAngleShapeTheFootprint) {
    BrushContextPreview preview;
    BrushContextPreviewState state;
    state.diameter = 40;
    state.roundness = 50;
    preview.set_state(state);
    // Roundness is the percentage of the diameter kept as height: 50 percent of 40 is 20.
    EXPECT_EQ(preview.footprint_extent(), QSizeF(40, 20));
    QSize extent = painted_extent(preview.render_tip(40));
    EXPECT_NEAR(extent.width(), 40, 1);
    EXPECT_NEAR(extent.height(), 20, 1);
    // A quarter turn swaps the painted width and height, so 40 by 20 becomes 20 by 40.
    state.angle = 90;
    preview.set_state(state);
    extent = painted_extent(preview.render_tip(40));
    EXPECT_NEAR(extent.width(), 20, 1);
    EXPECT_NEAR(extent.height(), 40, 1);
    // Roundness 50 and angle 90 are still in the state, but with this flag off they are ignored
    // and the footprint is a full 40 by 40.
    state.shape_applies = false;
    preview.set_state(state);
    EXPECT_EQ(preview.footprint_extent(), QSizeF(40, 40));
    // A coverage tip: the footprint takes the tip's proportions.
    BrushTip tip;
    tip.width = 20;
    tip.height = 10;
    // One byte for each of the 20 by 10 pixels, all fully covered. The longer side is scaled to
    // the diameter of 40, which makes the other 20. The shape flag is still off, so neither
    // roundness nor angle changes that.
    tip.mask.assign(200, 255);
    state.tip = std::make_shared<const BrushTip>(tip);
    preview.set_state(state);
    preview.ensure_rendered(1.0);
    extent = painted_extent(preview.footprint_picture());
    EXPECT_NEAR(extent.width(), 40, 1);
    EXPECT_NEAR(extent.height(), 20, 1);
}

TEST(BrushContextPreview, SmoothingPullsTheStrokeOntoTheCleanArc) {
    // Works out the expected arc apart from the preview: one full sine wave over 96 steps around y
    // 36, the middle of the 72 pixel tile. With a stroke tip of 20, mx is 16 and the swing is 0.75
    // * 18 = 13.5, so point 24 lies at 22.5.
    const auto clean_y = [](const BrushContextPreview& preview, int i) {
        const double mx = preview.stroke_diameter() / 2.0 + 6.0;
        return 36.0 - 0.75 * (34.0 - mx) * std::sin(2.0 * M_PI * i / 96.0);
    };
    struct Case {
        bool shown;
        int smoothing;
        bool on_clean;
        bool on_raw;
    };
    // Full smoothing lands on the clean arc and none stays on the raw points. With smoothing not
    // shown the clean arc is used even at 0. Each row also demands that the other curve is missed,
    // so the two must really differ.
    const Case cases[] = {{true, 100, true, false}, {true, 0, false, true}, {false, 0, true, false}};
    for (const Case& c : cases) {
        BrushContextPreview preview;
        preview.resize(300, 76);
        BrushContextPreviewState state;
        state.smoothing_shown = c.shown;
        state.smoothing = c.smoothing;
        preview.set_state(state);
        preview.ensure_rendered(1.0);
        // 96 steps have 97 points, both ends included. The assertion also guards the indexing in
        // the loop below.
        ASSERT_EQ(preview.smoothed_points().size(), 97);
        double off_clean = 0.0;
        double off_raw = 0.0;
        for (int i = 0; i <= 96; ++i) {
            // The largest distance over the whole stroke is kept, so a single stray point is
            // enough to fail the comparison.
            off_clean = std::max(off_clean, std::abs(preview.smoothed_points()[i].y() - clean_y(preview, i)));
            off_raw = std::max(off_raw, std::abs(preview.smoothed_points()[i].y() - preview.raw_points()[i].y()));
        }
        EXPECT_EQ(off_clean < 1e-9, c.on_clean) << c.shown << " " << c.smoothing;
        EXPECT_EQ(off_raw < 1e-9, c.on_raw) << c.shown << " " << c.smoothing;
    }
}

TEST(BrushContextPreview, StrokeTileReachesTheRightEdgeButIsAtLeast72Wide) {
    // The tile starts at 80. A width of 153 leaves 73, 152 leaves exactly 72, and 120 would leave
    // 40 and is raised to 72.
    const std::pair<int, int> cases[] = {{300, 220}, {120, 72}, {153, 73}, {152, 72}};
    for (const auto& [width, tile] : cases) {
        BrushContextPreview preview;
        preview.resize(width, 76);
        EXPECT_EQ(preview.stroke_tile(), QRect(80, 2, std::max(width - 80, 72), 72)) << width;
        preview.ensure_rendered(1.0);
        EXPECT_EQ(preview.stroke_picture().width(), tile) << width;
    }
    BrushContextPreview preview;
    EXPECT_EQ(preview.objectName(), QStringLiteral("canvasBrushPreview"));
    EXPECT_EQ(preview.footprint_tile(), QRect(0, 2, 72, 72));
    EXPECT_EQ(preview.sizeHint(), QSize(300, 76));
    EXPECT_EQ(preview.minimumSizeHint(), QSize(200, 76));
}

// Counts the paint events of the widget it is installed on. It returns false so that the widget
// still receives them and draws itself.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST(BrushSettingGlyph, DrawsItsValue) {
    struct Case {
        BrushSettingGlyphKind kind;
        int value;
        QSize extent;
    };
    // The size glyph stays between 3 and 13 pixels: 0 looks like 1, and 5000 looks like 1024.
    // Roundness 50 halves the height of 13 to about 7.
    const Case cases[] = {
        {BrushSettingGlyphKind::Size, 0, {3, 3}},         {BrushSettingGlyphKind::Size, 1, {3, 3}},
        {BrushSettingGlyphKind::Size, 1024, {13, 13}},    {BrushSettingGlyphKind::Size, 5000, {13, 13}},
        {BrushSettingGlyphKind::Roundness, 50, {13, 7}},  {BrushSettingGlyphKind::Roundness, 100, {13, 13}},
        {BrushSettingGlyphKind::Smoothing, 100, {13, 2}}, {BrushSettingGlyphKind::Angle, 90, {5, 14}},
    };
    for (const Case& c : cases) {
        BrushSettingGlyph glyph(c.kind, c.value);
        EXPECT_EQ(glyph.size(), QSize(16, 16));
        QImage drawn(16, 16, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and leftovers would count as painted.
        drawn.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, which would otherwise fill the
        // image and hide the glyph's extent.
        glyph.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        // The threshold is lower than the default so that thin, softened lines still count.
        const QSize extent = painted_extent(drawn, 60);
        EXPECT_NEAR(extent.width(), c.extent.width(), 1) << static_cast<int>(c.kind) << " " << c.value;
        EXPECT_NEAR(extent.height(), c.extent.height(), 1) << static_cast<int>(c.kind) << " " << c.value;
    }
    BrushSettingGlyph glyph(BrushSettingGlyphKind::Softness, 0);
    EXPECT_TRUE(glyph.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Declared after the glyph, so it is destroyed first. Qt drops an event filter when the filter
    // object goes away.
    PaintCounter counter;
    glyph.installEventFilter(&counter);
    glyph.show();
    // The paints caused by showing the glyph must come before the baseline is taken.
    QTRY_VERIFY(counter.paints > 0);
    const int before = counter.paints;
    glyph.set_value(40);
    glyph.set_value(40);
    QTRY_COMPARE(counter.paints, before + 1);
    // QTRY_COMPARE stops as soon as the count fits. The extra wait gives a surplus repaint time to
    // show up.
    QTest::qWait(20);
    EXPECT_EQ(counter.paints, before + 1);
}

}  // namespace
}  // namespace velmor::ui
