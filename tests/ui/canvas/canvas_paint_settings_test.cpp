/*
 * Sets a bare CanvasWidget's tool options through its setters and checks what the getters then
 * report, with no window around the widget and no mouse events sent. Where an option depends on
 * the document, the test builds a small one and passes its address to set_document. Later edits to
 * that document, such as a new palette or a layer mask, are expected to show at the next query or
 * setter without a second set_document. Quick mask mode is switched on by writing the canvas's own
 * fields. The last two tests go past settings and read back the pixels that the retouch tools
 * would sample, at 8 and at 16 bits.
 */
#include "ui/canvas/canvas_widget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_palette.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "support/layer_fixtures.h"

namespace velmor::ui {

// Declared outside the unnamed namespace below, since a struct in there would be a different type
// from velmor::ui::CanvasWidgetTestAccess.
struct CanvasWidgetTestAccess {
    // Writes the quick mask state directly instead of going through a command. The canvas must
    // already have a document, because the mask takes its size from document_. Nothing here ends
    // the mode again, so tests call this as their last change of state.
    static void begin_quick_mask(CanvasWidget& canvas) {
        canvas.quick_mask_.active = true;
        canvas.quick_mask_.pixels =
            PixelBuffer(canvas.document_->width(), canvas.document_->height(), PixelFormat::gray8());
    }
};

namespace {

// The four bytes are copied in red, green, blue, alpha order; the retouch tests rely on that when
// they compare with qRgba.
[[nodiscard]] PixelBuffer filled_rgba8(int width, int height, std::array<std::uint8_t, 4> value) {
    PixelBuffer buffer(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::memcpy(buffer.pixel(x, y), value.data(), 4);
        }
    }
    return buffer;
}

// A pixel layer placed at (x, y); it becomes active.
std::uint64_t add_layer(Document& document, PixelBuffer pixels, int x = 0, int y = 0) {
    // The id is allocated from the document first, so layers made here cannot clash with each
    // other. Callers keep the id and look the layer up with find_layer when they need to change
    // it.
    return document.add_layer(test::placed_layer(document.allocate_layer_id(), std::move(pixels), x, y))->id();
}

TEST(CanvasPaintSettings, SettersClampToTheirRanges) {
    CanvasWidget canvas;
    struct Case {
        const char* name;
        std::function<void(int)> set;
        std::function<int()> get;
        // Pairs of the value passed to the setter and the value the getter must then return.
        std::vector<std::pair<int, int>> given_stored;
    };
    // The lambdas hold the one canvas by reference, so all rows work on the same widget. Most rows
    // probe a limit and the value just outside it. The eyedropper size must also be odd: 2 is
    // stored as 3 and 100 as 101, while 500 is cut to the maximum of 101.
    const Case cases[] = {
        {"gradient opacity", [&](int v) { canvas.set_gradient_opacity(v); }, [&] { return canvas.gradient_opacity(); },
         {{-5, 0}, {0, 0}, {55, 55}, {101, 100}}},
        {"healing diffusion", [&](int v) { canvas.set_healing_diffusion(v); },
         [&] { return canvas.healing_diffusion(); }, {{0, 1}, {1, 1}, {7, 7}, {8, 7}}},
        {"local strength", [&](int v) { canvas.set_local_adjustment_strength(v); },
         [&] { return canvas.local_adjustment_strength(); }, {{0, 1}, {1, 1}, {100, 100}, {150, 100}}},
        {"smudge strength", [&](int v) { canvas.set_smudge_strength(v); }, [&] { return canvas.smudge_strength(); },
         {{-1, 0}, {0, 0}, {100, 100}, {101, 100}}},
        {"eyedropper size", [&](int v) { canvas.set_eyedropper_sample_size(v); },
         [&] { return canvas.eyedropper_sample_size(); },
         {{0, 1}, {1, 1}, {2, 3}, {5, 5}, {100, 101}, {101, 101}, {500, 101}}},
    };
    for (const Case& c : cases) {
        for (const auto& [given, stored] : c.given_stored) {
            c.set(given);
            EXPECT_EQ(c.get(), stored) << c.name << " given " << given;
        }
    }
}

TEST(CanvasPaintSettings, ColourSettersMakeOpaqueAndResetIntensityOnlyOnChange) {
    CanvasWidget canvas;
    // An alpha of 0 is raised to 255, but a partial alpha is kept, as the 128 further down shows.
    canvas.set_primary_color(QColor(10, 20, 30, 0));
    EXPECT_EQ(canvas.primary_color(), QColor(10, 20, 30, 255));
    // Values other than 0 on both colours, so that a reset to 0 can be told from an intensity that
    // was left alone. They also show that 2.0 and -1.0 are stored unclamped.
    canvas.set_primary_color_intensity(2.0);
    canvas.set_secondary_color_intensity(-1.0);
    canvas.set_primary_color(QColor(10, 20, 30, 128));  // same RGB
    EXPECT_EQ(canvas.primary_color_intensity(), 2.0);
    EXPECT_EQ(canvas.primary_color().alpha(), 128);
    // One step of red, 10 to 11, is enough to count as a new colour and put the intensity back to
    // 0.
    canvas.set_primary_color(QColor(11, 20, 30));
    EXPECT_EQ(canvas.primary_color_intensity(), 0.0);
    canvas.set_secondary_color(QColor(255, 255, 255));  // the default white
    EXPECT_EQ(canvas.secondary_color_intensity(), -1.0);
    canvas.set_secondary_color(QColor(0, 0, 0));
    EXPECT_EQ(canvas.secondary_color_intensity(), 0.0);
}

// An indexed-palette document snaps tool colours, except while a gray target is edited.
TEST(CanvasPaintSettings, PaletteDocumentsSnapColoursOutsideGrayTargets) {
    Document document(4, 4, PixelFormat::rgba8());
    document.add_pixel_layer("paint", PixelBuffer(4, 4, PixelFormat::rgba8()));
    DocumentPaletteEditing palette;
    palette.colors = {RgbColor{0, 0, 0}, RgbColor{200, 0, 0}, RgbColor{0, 0, 200}};
    // The revision is what tells the canvas that the palette differs from the one it has seen, so
    // it is raised together with the colours below.
    palette.revision = 7;
    document.palette_editing() = palette;
    CanvasWidget canvas;
    canvas.set_document(&document);
    ASSERT_NE(canvas.palette_snap_for_edits(), nullptr);
    // The red entry is nearest: it differs by 10, 10 and 5, while black is 190 away in red alone.
    // Alpha takes no part in the match and comes through as 77.
    canvas.set_primary_color(QColor(190, 10, 5, 77));
    EXPECT_EQ(canvas.primary_color(), QColor(200, 0, 0, 77));

    // A changed palette (new revision) is snapped to at once.
    palette.colors = {RgbColor{0, 250, 0}};
    palette.revision = 8;
    // The document holds a copy of the palette, so the edited local has to be assigned again.
    document.palette_editing() = palette;
    canvas.set_secondary_color(QColor(10, 200, 10));
    EXPECT_EQ(canvas.secondary_color(), QColor(0, 250, 0));

    // The palette itself stays available through palette_snap_context; just the snapping for edits
    // is switched off.
    CanvasWidgetTestAccess::begin_quick_mask(canvas);
    EXPECT_TRUE(canvas.editing_grayscale_target());
    EXPECT_EQ(canvas.palette_snap_for_edits(), nullptr);
    EXPECT_NE(canvas.palette_snap_context(), nullptr);
    // With snapping on, this gray would turn into the palette's single green, so an unchanged
    // value proves the bypass.
    canvas.set_primary_color(QColor(128, 128, 128));
    EXPECT_EQ(canvas.primary_color(), QColor(128, 128, 128));
}

TEST(CanvasPaintSettings, GrayTargetsAreMaskQuickMaskAndAlphaChannels) {
    Document document(4, 4, PixelFormat::rgba8());
    const std::uint64_t plain = add_layer(document, PixelBuffer(4, 4, PixelFormat::rgba8()));
    document.add_channel(DocumentChannel(7, "Alpha 1", DocumentChannelKind::alpha, PixelBuffer(4, 4, PixelFormat::gray8())));
    document.add_channel(DocumentChannel(9, "Spot", DocumentChannelKind::spot, PixelBuffer(4, 4, PixelFormat::gray8())));
    CanvasWidget canvas;
    canvas.set_document(&document);
        // The target is chosen before the layer has a mask. Whether it counts as gray is worked
        // out at each query, so adding the mask below flips the answer without setting the target
        // again.
        canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
    EXPECT_FALSE(canvas.editing_grayscale_target());  // no mask on the layer
    LayerMask mask;
    mask.bounds = Rect{0, 0, 4, 4};
    mask.pixels = PixelBuffer(4, 4, PixelFormat::gray8());
    document.find_layer(plain)->set_mask(mask);
    EXPECT_TRUE(canvas.editing_grayscale_target());
    EXPECT_TRUE(canvas.editing_layer_mask());
    canvas.set_document_channel_edit_target(7, MaskDisplayMode::MaskHidden);
    EXPECT_TRUE(canvas.editing_grayscale_target());
    // The layer still has its mask here, so a false result also shows that the channel target has
    // replaced the mask target.
    canvas.set_document_channel_edit_target(9, MaskDisplayMode::MaskHidden);
    EXPECT_FALSE(canvas.editing_grayscale_target());  // a spot channel
    canvas.set_layer_edit_target(LayerEditTarget::Content);
    EXPECT_FALSE(canvas.editing_grayscale_target());
}

TEST(CanvasPaintSettings, RetouchSampleLayersFoldAndUnfoldWithIgnoreAdjustments) {
    struct Case {
        SampleLayers given;
        bool ignore;
        // The stored mode never carries the "no adjustments" part; that lives in the separate
        // ignore flag.
        SampleLayers stored;
        // The stored mode joined with the flag again. Sampling the current layer has no such
        // variant, so there the flag changes nothing.
        SampleLayers effective;
    };
    const Case cases[] = {
        {SampleLayers::current, true, SampleLayers::current, SampleLayers::current},
        {SampleLayers::current_and_below_no_adjustments, false, SampleLayers::current_and_below,
         SampleLayers::current_and_below},
        {SampleLayers::all_no_adjustments, false, SampleLayers::all, SampleLayers::all},
        {SampleLayers::all, true, SampleLayers::all, SampleLayers::all_no_adjustments},
        {SampleLayers::current_and_below, true, SampleLayers::current_and_below,
         SampleLayers::current_and_below_no_adjustments},
    };
    for (const Case& c : cases) {
        // A new canvas for each row, so that a flag set by one row cannot reach the next.
        CanvasWidget canvas;
        canvas.set_retouch_sample_layers(c.given);
        // Set after the mode, so the explicit flag decides. In the second row a "no adjustments"
        // mode followed by false ends as plain current_and_below.
        canvas.set_retouch_ignore_adjustments(c.ignore);
        EXPECT_EQ(canvas.retouch_sample_layers(), c.stored) << static_cast<int>(c.given);
        EXPECT_EQ(canvas.retouch_effective_sample_layers(), c.effective) << static_cast<int>(c.given);
    }
    // The eyedropper keeps what it is given.
    CanvasWidget canvas;
    canvas.set_eyedropper_sample_layers(SampleLayers::all_no_adjustments);
    EXPECT_EQ(canvas.eyedropper_sample_layers(), SampleLayers::all_no_adjustments);
}

TEST(CanvasPaintSettings, TheDefaultGradientRunsFromForegroundToBackground) {
    CanvasWidget canvas;
    canvas.set_primary_color(QColor(255, 0, 0));
    canvas.set_secondary_color(QColor(0, 0, 255));
    // Must follow the colour, because changing white to blue resets the intensity to 0.
    canvas.set_secondary_color_intensity(1.5);
    EXPECT_FALSE(canvas.gradient_stops().has_value());
    const std::vector<GradientStop> stops = canvas.effective_gradient_stops();
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].color, (RgbColor{255, 0, 0}));
    EXPECT_EQ(stops[1].color, (RgbColor{0, 0, 255}));
    EXPECT_FLOAT_EQ(stops[1].intensity, 1.5f);
    EXPECT_EQ(canvas.effective_gradient_definition().name, "Foreground to Background");
    // The resolved gradient holds plain colour stops, with the tool colours already filled in.
    EXPECT_EQ(canvas.default_resolved_gradient().definition.color_stops[0].kind, GradientColorStopKind::color);

    // A custom-stops definition missing a stop list counts as none.
    GradientDefinition broken;
    broken.color_stops = {GradientColorStop{}};
    canvas.set_gradient_definition(broken);
    EXPECT_FALSE(canvas.gradient_definition().has_value());

    canvas.set_gradient_stops(std::vector<GradientStop>{GradientStop{0.0f, {1, 2, 3}, 255, 0.0f, 0.5f},
                                                        GradientStop{1.0f, {4, 5, 6}, 0, 0.0f, 0.5f}});
    ASSERT_TRUE(canvas.gradient_stops().has_value());
    EXPECT_EQ(canvas.gradient_stops()->back().color, (RgbColor{4, 5, 6}));
    EXPECT_EQ(canvas.gradient_stops()->back().opacity, 0);
    // The stops and the definition are two views of one setting, so clearing the stops empties the
    // definition too.
    canvas.set_gradient_stops(std::nullopt);
    EXPECT_FALSE(canvas.gradient_definition().has_value());
}

// Starts from the one combination that gives a fill layer, then breaks one condition at a time and
// restores it before the next, so each false has a single cause.
TEST(CanvasPaintSettings, AGradientDragMakesAFillLayerOnlyWhenEverythingAgrees) {
    Document document(4, 4, PixelFormat::rgba8());
    document.add_pixel_layer("paint", PixelBuffer(4, 4, PixelFormat::rgba8()));
    CanvasWidget canvas;
    canvas.set_document(&document);
    canvas.set_tool(CanvasTool::Gradient);
    canvas.set_gradient_tool_mode(GradientToolMode::FillLayer);
    EXPECT_FALSE(canvas.gradient_drag_makes_fill_layer());  // no hook
    // An empty function will do, since the canvas asks here just whether a callback is set.
    canvas.set_gradient_fill_drawn_callback([](QPoint, QPoint) {});
    EXPECT_TRUE(canvas.gradient_drag_makes_fill_layer());
    canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
    EXPECT_FALSE(canvas.gradient_drag_makes_fill_layer());
    canvas.set_layer_edit_target(LayerEditTarget::Content);
    canvas.set_gradient_tool_mode(GradientToolMode::Pixels);
    EXPECT_FALSE(canvas.gradient_drag_makes_fill_layer());
    canvas.set_gradient_tool_mode(GradientToolMode::FillLayer);
    CanvasWidgetTestAccess::begin_quick_mask(canvas);
    EXPECT_FALSE(canvas.gradient_drag_makes_fill_layer());
}

TEST(CanvasPaintSettings, AlignmentAndPatternChangesForgetTheEstablishedOrigin) {
    CanvasWidget canvas;
    canvas.set_clone_alignment_offset(QPoint(3, 4));
    canvas.set_clone_aligned(true);  // unchanged
    EXPECT_TRUE(canvas.clone_alignment_offset().has_value());
    canvas.set_clone_aligned(false);
    EXPECT_FALSE(canvas.clone_alignment_offset().has_value());

    PatternResource pattern{"p1", "One", PixelBuffer(2, 2, PixelFormat::rgba8()), 0};
    canvas.set_pattern_stamp_pattern(pattern);
    canvas.set_pattern_stamp_origin(QPoint(1, 1));
    pattern.name = "Renamed";
    canvas.set_pattern_stamp_pattern(pattern);  // the same id
    EXPECT_TRUE(canvas.pattern_stamp_origin().has_value());
    // A pattern in an unsupported format clears the stored one instead of leaving "p1" in place,
    // and the origin goes with it.
    canvas.set_pattern_stamp_pattern(PatternResource{"p2", "Gray", PixelBuffer(2, 2, PixelFormat::gray8()), 0});
    EXPECT_FALSE(canvas.pattern_stamp_pattern().has_value());  // not 8-bit RGBA
    EXPECT_FALSE(canvas.pattern_stamp_origin().has_value());
    // An origin can be set with no pattern stored, which lets the next step show that the
    // alignment change alone drops it.
    canvas.set_pattern_stamp_origin(QPoint(1, 1));
    canvas.set_pattern_stamp_aligned(false);
    EXPECT_FALSE(canvas.pattern_stamp_origin().has_value());
}

TEST(CanvasPaintSettings, AltInvertsTheEyedropperTarget) {
    CanvasWidget canvas;
    EXPECT_FALSE(canvas.eyedropper_target_is_background(Qt::NoModifier));
    EXPECT_TRUE(canvas.eyedropper_target_is_background(Qt::AltModifier));
    canvas.set_eyedropper_picks_background(true);
    EXPECT_TRUE(canvas.eyedropper_target_is_background(Qt::ShiftModifier));
    // Alt flips the stored choice, here from background to foreground; Shift has no say in either
    // direction.
    EXPECT_FALSE(canvas.eyedropper_target_is_background(Qt::AltModifier | Qt::ShiftModifier));
}

// Three layers: bottom red, active green (half covered by its mask), top blue over one column.
class RetouchSourceFixture : public ::testing::Test {
protected:
    // Adding a layer makes it active, so green has to be activated again after blue for "current"
    // to mean green. The mask is 255 everywhere except at (1, 0), where green is hidden and red
    // can show through.
    RetouchSourceFixture() : document(4, 2, PixelFormat::rgba8()) {
        add_layer(document, filled_rgba8(4, 2, {255, 0, 0, 255}));
        green = add_layer(document, filled_rgba8(2, 2, {0, 255, 0, 255}));
        blue = add_layer(document, filled_rgba8(1, 2, {0, 0, 255, 255}));
        LayerMask mask;
        mask.bounds = Rect{0, 0, 2, 2};
        mask.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
        mask.pixels.clear(255);
        *mask.pixels.pixel(1, 0) = 0;
        document.find_layer(green)->set_mask(mask);
        document.set_active_layer(green);
        canvas.set_document(&document);
    }
    // Reads through QColor, which gives unpremultiplied values that compare with qRgba whatever
    // format the image has.
    [[nodiscard]] static QRgb at(const QImage& image, int x, int y) { return image.pixelColor(x, y).rgba(); }

    // Declared before the canvas, which keeps a pointer to it, so that the canvas is destroyed
    // first.
    Document document;
    std::uint64_t green = 0;
    std::uint64_t blue = 0;
    CanvasWidget canvas;
};

TEST_F(RetouchSourceFixture, EightBitSourcesFollowTheSampleMode) {
    canvas.set_retouch_sample_layers(SampleLayers::current);
    // The snapshot covers the whole 4 by 2 document although the green layer is just 2 by 2; the
    // rest is transparent.
    QImage current = canvas.retouch_source_snapshot();
    ASSERT_EQ(current.size(), QSize(4, 2));
    EXPECT_EQ(at(current, 0, 0), qRgba(0, 255, 0, 255));
    EXPECT_EQ(qAlpha(at(current, 1, 0)), 0);  // masked out
    EXPECT_EQ(qAlpha(at(current, 3, 0)), 0);  // outside the layer

    canvas.set_retouch_sample_layers(SampleLayers::current_and_below);
    const QImage below = canvas.retouch_source_snapshot();
    EXPECT_EQ(at(below, 0, 0), qRgba(0, 255, 0, 255));  // the blue layer above is left out
    EXPECT_EQ(at(below, 1, 0), qRgba(255, 0, 0, 255));

    canvas.set_retouch_sample_layers(SampleLayers::all);
    // Brings the composite up to date first, so that the snapshot has a finished cache to hand
    // out.
    canvas.ensure_render_cache();
    const int reuses = canvas.render_cache_diagnostics().retouch_source_reuses;
    const QImage all = canvas.retouch_source_snapshot();
    // Equal cache keys mean that both images share the same data, which comparing pixels could not
    // prove.
    EXPECT_EQ(all.cacheKey(), canvas.current_composite().cacheKey());  // the cache itself
    EXPECT_EQ(canvas.render_cache_diagnostics().retouch_source_reuses, reuses + 1);
    EXPECT_EQ(at(all, 0, 0), qRgba(0, 0, 255, 255));

    canvas.set_document(nullptr);
    EXPECT_TRUE(canvas.retouch_source_snapshot().isNull());
}

TEST_F(RetouchSourceFixture, DeepSourcesKeepTheDocumentDepth) {
    Document deep(4, 2, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    PixelBuffer pixels(2, 2, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            // A 16-bit value widened from 8 bits is a multiple of 257. None of these three colours
            // is one, so a detour through 8 bits would change them: 3001 would come back as 2827
            // or 3084.
            const std::array<std::uint16_t, 4> value{1000, 2000, 3001, 65535};
            std::memcpy(pixels.pixel(x, y), value.data(), sizeof value);
        }
    }
    // Placed one pixel to the right, so document pixel (1, 0) is the layer's first and (0, 0) lies
    // outside it.
    const std::uint64_t layer = add_layer(deep, std::move(pixels), 1, 0);
    deep.find_layer(layer)->set_opacity(0.5f);
    canvas.set_document(&deep);
    canvas.set_retouch_sample_layers(SampleLayers::current);
    const PixelBuffer source = canvas.retouch_source_deep();
    ASSERT_EQ(source.width(), 4);
    ASSERT_EQ(source.format(), (PixelFormat{ColorMode::rgb, BitDepth::u16, 4}));
    std::array<std::uint16_t, 4> value{};
    std::memcpy(value.data(), source.pixel(1, 0), sizeof value);
    // The half opacity goes into alpha alone, 65535 * 0.5 being about 32768, and the colours are
    // not multiplied by it.
    EXPECT_EQ(value[0], 1000);
    EXPECT_EQ(value[2], 3001);  // exact, not through 8 bits
    EXPECT_NEAR(value[3], 32768, 1);
    std::memcpy(value.data(), source.pixel(0, 0), sizeof value);
    EXPECT_EQ(value[3], 0);

    canvas.set_retouch_sample_layers(SampleLayers::all);
    EXPECT_EQ(canvas.retouch_source_deep().format().depth, BitDepth::u16);
    // The deep document is a local that dies before the fixture's canvas, so this also takes away
    // the canvas's pointer to it.
    canvas.set_document(nullptr);
    EXPECT_TRUE(canvas.retouch_source_deep().empty());
}

}  // namespace
}  // namespace velmor::ui
