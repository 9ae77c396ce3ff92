// The overlay, outline, patch and colour-matching options the options bar
// hands to the canvas: their defaults and how each setter clamps.

#include <gtest/gtest.h>

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {
namespace {

// The shown flag and the hidden query are separate, so a new canvas answers true to the first and
// false to the second. The two option records are compared with value-initialised ones, so this
// test holds whatever their member defaults are.
TEST(CanvasToolOptionFields, StartWithTheirDefaults) {
    const CanvasWidget canvas;
    EXPECT_TRUE(canvas.brush_outline_shown());
    EXPECT_FALSE(canvas.brush_outline_hidden());
    EXPECT_FALSE(canvas.brush_overlay_shown());
    EXPECT_EQ(canvas.brush_overlay_opacity(), 100);
    EXPECT_TRUE(canvas.clone_overlay_shown());
    EXPECT_EQ(canvas.clone_overlay_opacity(), 100);
    EXPECT_EQ(canvas.patch_tool_mode(), PatchToolMode::Source);
    EXPECT_FALSE(canvas.patch_tool_transparent());
    EXPECT_EQ(canvas.color_replace_options(), ColorReplaceOptions{});
    EXPECT_EQ(canvas.color_replace_sampling(), ColorMatchSampling::continuous);
    EXPECT_EQ(canvas.background_eraser_options(), BackgroundEraserOptions{});
    EXPECT_EQ(canvas.background_eraser_sampling(), ColorMatchSampling::continuous);
}

// The lower bound is 1, not 0: an overlay that is shown can be made faint but not fully invisible
// through its opacity.
TEST(CanvasToolOptionFields, OverlayOpacitiesAreClampedToOneToAHundred) {
    const struct {
        int given;
        int stored;
    } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {57, 57}, {100, 100}, {101, 100}, {5000, 100}};
    for (const auto& c : cases) {
        // A new canvas for each case starts at 100, so a setter that refused 0 instead of clamping
        // it would read back 100 and fail.
        CanvasWidget canvas;
        canvas.set_brush_overlay_opacity(c.given);
        canvas.set_clone_overlay_opacity(c.given);
        EXPECT_EQ(canvas.brush_overlay_opacity(), c.stored) << c.given;
        EXPECT_EQ(canvas.clone_overlay_opacity(), c.stored) << c.given;
    }
}

// Hiding takes both the cleared flag and the Brush tool. The flag stays cleared while the loop
// changes tools, so the false results come from the tool alone.
TEST(CanvasToolOptionFields, OnlyTheBrushHonoursAHiddenOutline) {
    CanvasWidget canvas;
    canvas.set_brush_outline_shown(false);
    EXPECT_FALSE(canvas.brush_outline_shown());
    const struct {
        CanvasTool tool;
        bool hidden;
    } cases[] = {{CanvasTool::Brush, true}, {CanvasTool::Eraser, false}, {CanvasTool::Clone, false},
                 {CanvasTool::MixerBrush, false}};
    for (const auto& c : cases) {
        canvas.set_tool(c.tool);
        EXPECT_EQ(canvas.brush_outline_hidden(), c.hidden) << static_cast<int>(c.tool);
    }
    // Back on the Brush with the flag set, so the tool by itself does not hide the outline.
    canvas.set_brush_outline_shown(true);
    canvas.set_tool(CanvasTool::Brush);
    EXPECT_FALSE(canvas.brush_outline_hidden());
}

TEST(CanvasToolOptionFields, ColourMatchRecordsAreStoredClamped) {
    CanvasWidget canvas;
    // The number is clamped to 0 to 100, so 140 is stored as 100 and, further down, -3 as 0. The
    // other members pass through unchanged.
    canvas.set_color_replace_options({ColorReplaceMode::luminosity, ColorMatchLimits::find_edges, 140, false});
    EXPECT_EQ(canvas.color_replace_options(),
              (ColorReplaceOptions{ColorReplaceMode::luminosity, ColorMatchLimits::find_edges, 100, false}));
    // Values outside the enumerations read as the defaults, never as garbage.
    canvas.set_color_replace_options(
        {static_cast<ColorReplaceMode>(9), static_cast<ColorMatchLimits>(7), -3, true});
    EXPECT_EQ(canvas.color_replace_options(),
              (ColorReplaceOptions{ColorReplaceMode::color, ColorMatchLimits::contiguous, 0, true}));
    canvas.set_background_eraser_options({ColorMatchLimits::discontiguous, 250, true});
    EXPECT_EQ(canvas.background_eraser_options(),
              (BackgroundEraserOptions{ColorMatchLimits::discontiguous, 100, true}));
    canvas.set_color_replace_sampling(ColorMatchSampling::background_swatch);
    // Sampling follows the same rule as the records: 5 names no enumerator and reads back as
    // continuous, while the other tool's valid choice is kept.
    canvas.set_background_eraser_sampling(static_cast<ColorMatchSampling>(5));
    EXPECT_EQ(canvas.color_replace_sampling(), ColorMatchSampling::background_swatch);
    EXPECT_EQ(canvas.background_eraser_sampling(), ColorMatchSampling::continuous);
}

}  // namespace
}  // namespace velmor::ui
