/*
 * Pins down the state of a CanvasWidget that has no document and is never shown: its default
 * settings, its place in the widget tree, its scroll bars, its running dash animation and one
 * environment switch. The tests build their own canvases, so tool settings do not carry over
 * between them; only the process environment is shared, and the fixture near the end clears it. As
 * with other QWidgets, a QApplication has to exist before a canvas is built.
 */
#include "ui/canvas/canvas_widget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/qt_print.h"

namespace velmor::ui {

// Reads the two fields directly, so looking at them cannot trigger a rebuild of the image. It
// stands outside the unnamed namespace because a type in there has internal linkage, and a friend
// declaration in the widget's header could not refer to it.
struct CanvasWidgetTestAccess {
    static bool display_image_dirty(const CanvasWidget& canvas) { return canvas.display_image_dirty_; }
    static const QImage& display_image(const CanvasWidget& canvas) { return canvas.display_image_; }
};

namespace {

using Access = CanvasWidgetTestAccess;

// These values are what a caller gets before applying settings of its own, so a changed default in
// the widget has to be changed here as well.
TEST(CanvasWidget, HiddenCanvasStartsWithItsDefaults) {
    CanvasWidget canvas;
    EXPECT_FALSE(canvas.isVisible());
    EXPECT_EQ(canvas.document(), nullptr);
    // Construction renders nothing: the image is still null and its dirty flag is already set.
    EXPECT_TRUE(Access::display_image(canvas).isNull());
    EXPECT_TRUE(Access::display_image_dirty(canvas));

    EXPECT_EQ(canvas.tool(), CanvasTool::Brush);
    EXPECT_EQ(canvas.layer_edit_target(), LayerEditTarget::Content);
    EXPECT_EQ(canvas.mask_display_mode(), MaskDisplayMode::MaskHidden);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // arguments at the commas inside the braces. The mask 0x07 has the three lowest bits set.
    EXPECT_EQ(canvas.channel_view(), (ChannelView{0, 0x07, 0}));
    EXPECT_EQ(canvas.primary_color(), QColor(Qt::black));
    EXPECT_EQ(canvas.secondary_color(), QColor(Qt::white));
    EXPECT_EQ(canvas.gradient_opacity(), 100);
    EXPECT_FALSE(canvas.gradient_definition().has_value());
    EXPECT_EQ(canvas.gradient_tool_mode(), GradientToolMode::Pixels);
    EXPECT_FALSE(canvas.gradient_reverse());

    EXPECT_DOUBLE_EQ(canvas.zoom(), 1.0);
    EXPECT_TRUE(canvas.wheel_zooms());
    EXPECT_FALSE(canvas.edit_locked());
    EXPECT_FALSE(canvas.selection_edits_allowed_while_locked());
    EXPECT_FALSE(canvas.quick_mask_active());
    EXPECT_TRUE(canvas.quick_mask_pixels().empty());
    EXPECT_FALSE(canvas.pointer_gesture_active());
    EXPECT_FALSE(canvas.tiling_preview_enabled());

    EXPECT_EQ(canvas.shape_fixed_size(), QSize(1024, 768));
    EXPECT_EQ(canvas.polygon_sides(), 5);
    EXPECT_TRUE(canvas.target_path_visible());
    EXPECT_EQ(canvas.brush_size(), 12);
    EXPECT_EQ(canvas.brush_opacity(), 100);
    EXPECT_EQ(canvas.brush_flow(), 100);
    EXPECT_EQ(canvas.brush_softness(), 75);
    EXPECT_EQ(canvas.brush_base_roundness(), 100);
    EXPECT_EQ(canvas.mixer_wet(), 50);
    EXPECT_EQ(canvas.mixer_flow(), 100);
    EXPECT_TRUE(canvas.brush_smoothing_catch_up());
    EXPECT_TRUE(canvas.brush_smoothing_zoom_adjust());
    EXPECT_FALSE(canvas.has_brush_tip());
    EXPECT_TRUE(canvas.brush_tip_id().isEmpty());
    EXPECT_EQ(canvas.wand_tolerance(), 24);
    EXPECT_TRUE(canvas.wand_contiguous());
    EXPECT_EQ(canvas.quick_select_size(), 32);
    EXPECT_EQ(canvas.selection_brush_size(), 40);
    EXPECT_EQ(canvas.selection_brush_overlay_color(), QColor(255, 0, 0));
    EXPECT_EQ(canvas.selection_brush_overlay_opacity(), 50);
    EXPECT_EQ(canvas.marquee_fixed_size(), QSize(1024, 768));
    EXPECT_TRUE(canvas.selection_antialias());
    EXPECT_TRUE(canvas.extras_visible());
    // 0x3FF is ten set bits, 0 to 9, so an extra that gets a new bit and is covered by default
    // changes this number.
    EXPECT_EQ(canvas.extras_covered(), 0x3FFu);
    EXPECT_TRUE(canvas.show_transform_controls());
    EXPECT_FALSE(canvas.move_transform_box_awaits_layer_pick());
    EXPECT_TRUE(canvas.auto_select_layer());
    EXPECT_EQ(canvas.auto_select_target(), MoveAutoSelectTarget::Layer);
    EXPECT_EQ(canvas.transform_reference_point(), 4);
    EXPECT_EQ(canvas.fill_opacity(), 100);
    EXPECT_EQ(canvas.fill_tolerance(), 32);
    EXPECT_TRUE(canvas.fill_contiguous());
    EXPECT_TRUE(canvas.pixel_grid_visible());
    EXPECT_EQ(canvas.pixel_grid_min_zoom_percent(), 600);
    EXPECT_EQ(canvas.grid_subdivisions(), 4);
    EXPECT_EQ(canvas.red_eye_pupil_size(), 50);
    EXPECT_TRUE(canvas.clone_aligned());
    EXPECT_FALSE(canvas.pattern_stamp_pattern().has_value());
    EXPECT_EQ(canvas.healing_diffusion(), 5);
    EXPECT_EQ(canvas.healing_mode(), HealingMode::Normal);
    EXPECT_EQ(canvas.retouch_sample_layers(), SampleLayers::all);
    EXPECT_EQ(canvas.local_adjustment_strength(), 50);
    EXPECT_EQ(canvas.smudge_strength(), 50);
    EXPECT_EQ(canvas.local_tone_range(), LocalToneRange::Midtones);
    EXPECT_EQ(canvas.sponge_mode(), SpongeMode::Desaturate);
    EXPECT_EQ(canvas.eyedropper_sample_size(), 1);
    EXPECT_EQ(canvas.eyedropper_sample_layers(), SampleLayers::all);
    EXPECT_TRUE(canvas.eyedropper_show_sample_ring());
    EXPECT_TRUE(canvas.smart_filter_mask_pixels().empty());
}

TEST(CanvasWidget, WidgetSetUp) {
    QWidget parent;
    // Allocated with new and not deleted here, because the parent owns the canvas and destroys it
    // when it goes out of scope.
    auto* canvas = new CanvasWidget(&parent);
    EXPECT_EQ(canvas->parentWidget(), &parent);
    // The class reports its own name only if it has its own meta-object; without Q_OBJECT this
    // would be the name of the base class. EXPECT_STREQ compares the characters, not the pointers.
    EXPECT_STREQ(canvas->metaObject()->className(), "velmor::ui::CanvasWidget");
    EXPECT_FALSE(canvas->autoFillBackground());
    // With tracking on, mouse and tablet moves arrive even while no button is pressed and the pen
    // does not touch the surface.
    EXPECT_TRUE(canvas->hasMouseTracking());
    EXPECT_TRUE(canvas->testAttribute(Qt::WA_TabletTracking));
    EXPECT_EQ(canvas->focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(canvas->isWindow());
}

TEST(CanvasWidget, TwoHiddenScrollBars) {
    CanvasWidget canvas;
    // The search is limited to direct children, and the results come in child order. The table
    // below relies on this: the horizontal bar has to come before the vertical one.
    const QList<QScrollBar*> bars = canvas.findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly);
    // Has to be an ASSERT, since the loop indexes bars 0 and 1 and must not run on a shorter list.
    ASSERT_EQ(bars.size(), 2);
    struct Expected {
        const char* name;
        Qt::Orientation orientation;
    };
    const Expected expected[] = {{"canvasHorizontalScrollBar", Qt::Horizontal},
                                 {"canvasVerticalScrollBar", Qt::Vertical}};
    for (int i = 0; i < 2; ++i) {
        QScrollBar* bar = bars[i];
        EXPECT_EQ(bar->objectName(), QString::fromLatin1(expected[i].name));
        EXPECT_EQ(bar->orientation(), expected[i].orientation);
        EXPECT_TRUE(bar->isHidden());
        EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(bar->cursor().shape(), Qt::ArrowCursor);
        bar->setValue(bar->maximum());  // reaches the canvas without effect on a document-less view
    }
}

// The phase runs from 0 to 7, so a full cycle takes 8 * 120 = 960 ms. The 1300 ms limit leaves
// about 340 ms for late timers, and the loop ends early after nine changes. The animation has to
// run even though the canvas is hidden and has no document.
TEST(CanvasWidget, SelectionOutlineDashPhaseCyclesEvery120Ms) {
    CanvasWidget canvas;
    EXPECT_EQ(canvas.selection_dash_offset(), 0);
    QElapsedTimer clock;
    clock.start();
    int changes = 0;
    int last = canvas.selection_dash_offset();
    while (clock.elapsed() < 1300 && changes < 9) {
        // Timers fire only while events are being processed, so without this call the phase would
        // stand still.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const int phase = canvas.selection_dash_offset();
        if (phase != last) {
            // The phase may advance by just one step between two readings, with 7 followed by 0; a
            // skipped step fails here.
            EXPECT_EQ(phase, (last + 1) % 8);
            last = phase;
            ++changes;
        }
    }
    EXPECT_GE(changes, 8);  // wrapped from 7 back to 0 at least once
}

class GradientViewPreviewEnvironment : public ::testing::Test {
protected:
    // Runs after a failed test too, so the setting cannot leak into later tests in the same
    // process. The variable ends up unset, whatever it held before.
    void TearDown() override { unsetenv("VELMOR_GRADIENT_VIEW_PREVIEW"); }
};

TEST_F(GradientViewPreviewEnvironment, OffOnlyForExactlyZero) {
    struct Case {
        std::optional<std::string> value;
        bool enabled;
    };
    // nullopt stands for an unset variable. The comparison is by text and not by number: "00" is
    // also zero but leaves the preview on.
    const Case cases[] = {{std::nullopt, true}, {"0", false}, {"00", true}, {"false", true}, {"", true}, {"1", true}};
    for (const Case& c : cases) {
        if (c.value) {
            // The last argument allows overwriting; with 0 the value from the previous case would
            // stay.
            setenv("VELMOR_GRADIENT_VIEW_PREVIEW", c.value->c_str(), 1);
        } else {
            unsetenv("VELMOR_GRADIENT_VIEW_PREVIEW");
        }
        // Built after the variable is set, so the case holds whether the widget reads it on
        // construction or later. As the expected result goes from on to off and back within one
        // process, the value must not be cached for the whole run.
        CanvasWidget canvas;
        EXPECT_EQ(canvas.gradient_view_preview_enabled(), c.enabled) << (c.value ? *c.value : "<unset>");
    }
}

}  // namespace
}  // namespace velmor::ui
