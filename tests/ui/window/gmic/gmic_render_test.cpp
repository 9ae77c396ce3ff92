/*
 * Drives G'MIC runs on layers built in memory and checks what comes back: rewritten layers, added
 * layers, refusals and error texts. Most tests go the same way: solid fills a buffer, snapshot
 * wraps it as a layer, run_input makes the request with the first layer active, render_gmic_filter
 * runs it and at reads single pixels of the result. A layer that the run leaves unchanged is
 * expected to be missing from the result's layers, so an empty list there can still mean success.
 * The last tests also cover the two ends of the path, from a Document to snapshots and a run
 * input, and from new layers back into a Document. The memory limit and the threading are steered
 * through environment variables, which belong to the whole process and are therefore set inside
 * narrow scopes.
 */
#include "ui/window/gmic/gmic_render.h"

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_command_line.h"
#include "ui/gmic/gmic_library.h"
#include "ui/window/gmic/gmic_apply.h"
#include "ui/window/gmic/gmic_run_input.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace velmor::ui {
namespace {

// G'MIC's negate inverts alpha too; this inverts the colour only.
constexpr const char* kInvert = "f \"c<3?255-i:i\"";

// Makes an 8-bit RGB buffer with the same colour in each pixel. The channel count picks how many
// of the four values are written, so 3 drops the alpha value, and more than 4 would read past the
// array.
PixelBuffer solid(int width, int height, std::array<std::uint8_t, 4> color, std::uint16_t channels = 4) {
    PixelBuffer pixels(width, height, {ColorMode::rgb, BitDepth::u8, channels});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            for (int c = 0; c < channels; ++c) {
                p[c] = color[static_cast<std::size_t>(c)];
            }
        }
    }
    return pixels;
}

// The buffer is taken by value and moved behind a shared pointer to const, so copies of the
// snapshot share one set of pixels that a run can't write to. Visibility is left at its default.
GmicLayerSnapshot snapshot(std::uint64_t id, const std::string& name, PixelBuffer pixels, Rect bounds,
                           bool editable = true) {
    GmicLayerSnapshot s;
    s.id = id;
    s.name = name;
    s.pixels = std::make_shared<const PixelBuffer>(std::move(pixels));
    s.bounds = bounds;
    s.editable = editable;
    return s;
}

// Builds a request in which the first layer is the active one. Scale, selection and output format
// keep their defaults, and tests that need others set them on the returned value.
GmicRunInput run_input(std::vector<GmicLayerSnapshot> layers, const std::string& command, bool combine = false,
                       int width = 16, int height = 12) {
    GmicRunInput input;
    input.layers = std::move(layers);
    input.command = command;
    input.combine = combine;
    input.canvas_width = width;
    input.canvas_height = height;
    input.filter_name = "Test Filter";
    // The argument was moved from above, so the id has to be read from input.layers. With no
    // layers the id is 0 and active_index stays unset.
    input.active_layer_id = input.layers.empty() ? 0 : input.layers.front().id;
    if (!input.layers.empty()) {
        input.active_index = 0;
    }
    return input;
}

// Starts from opaque black and overwrites the channels the buffer has, so a three-channel pixel
// reads with alpha 255 and compares directly with a four-value colour. It reads one byte per
// channel, which fits 8-bit buffers.
std::array<std::uint8_t, 4> at(const PixelBuffer& pixels, int x, int y) {
    std::array<std::uint8_t, 4> out{0, 0, 0, 255};
    for (int c = 0; c < pixels.format().channel_count && c < 4; ++c) {
        out[static_cast<std::size_t>(c)] = pixels.pixel(x, y)[c];
    }
    return out;
}

using ScopedVariable = test::ScopedEnv;

// Layer names are free text, but G'MIC image names carry items such as pos(x,y) that place the
// output. Brackets and commas in a layer name must therefore be replaced, or a layer called
// "a),pos(5000,5000" would move its own result. An empty name becomes "Layer".
TEST(GmicRender, TheInputNameNeverSpellsAnOutputItem) {
    EXPECT_EQ(gmic_input_name(""), "name(Layer)");
    EXPECT_EQ(gmic_input_name("Sky"), "name(Sky)");
    const gmic::OutputLayerInfo info = gmic::parse_output_layer_name(gmic_input_name("a),pos(5000,5000"));
    EXPECT_FALSE(info.position.has_value());
    EXPECT_EQ(info.name, "a__pos_5000_5000");
}

// Pins the estimate for one 4000 x 3000 layer and then the reading of the limit variable. The
// exact figures mean that a change to the estimate's formula has to be matched here.
TEST(GmicRender, TheMemoryEstimateAndItsLimit) {
    GmicRunInput input =
        run_input({snapshot(1, "A", PixelBuffer(4000, 3000, PixelFormat::rgba8()), {0, 0, 4000, 3000})}, "negate",
                  false, 4000, 3000);
    EXPECT_EQ(gmic_memory_estimate_mb(input), 2415);
    input.scale = 0.25;
    // A quarter scale leaves a sixteenth of the pixels, and 2415 / 16 would be about 151. The
    // higher 538 shows that part of the estimate does not shrink with the scale.
    EXPECT_EQ(gmic_memory_estimate_mb(input), 538);
    input.scale = 1.0;
    input.layers.front().editable = false;
    // A per-layer run has nothing to do for a locked layer, so it needs no memory. A combined run
    // still takes the locked layer as input, which is why the next figure is not 0.
    EXPECT_EQ(gmic_memory_estimate_mb(input), 0);
    input.combine = true;
    EXPECT_EQ(gmic_memory_estimate_mb(input), 2324);
    // A 4096 x 4096 anisotropic smoothing run was seen to peak at 1,788 MB in all.
    const GmicRunInput large = run_input(
        {snapshot(1, "A", PixelBuffer(4096, 4096, PixelFormat::rgba8()), {0, 0, 4096, 4096})}, "negate", false, 4096,
        4096);
    EXPECT_GT(gmic_memory_estimate_mb(large), 1788);

    struct Case {
        const char* value;
        bool own;  // the variable's number is the limit
    };
    // Leading spaces, a plus sign and trailing letters are accepted around a positive number.
    // Zero, a negative number, plain text and an unset variable fall back to a limit found some
    // other way.
    const Case cases[] = {{"100", true}, {"  +100mb", true}, {"0", false}, {"-5", false}, {"text", false},
                          {nullptr, false}};
    for (const Case& c : cases) {
        const ScopedVariable variable("VELMOR_GMIC_MEMORY_LIMIT_MB", c.value);
        if (c.own) {
            EXPECT_EQ(gmic_memory_limit_mb(), 100) << c.value;
        } else {
            // The fallback figure is not fixed by the test, so it is just required to differ from
            // the variable's 100 and not to be negative.
            EXPECT_NE(gmic_memory_limit_mb(), 100) << (c.value != nullptr ? c.value : "unset");
            EXPECT_GE(gmic_memory_limit_mb(), 0);
        }
    }
}

// Each kind of failure sets its own field: no_matching_layers for an empty input, memory_needed_mb
// for a run over the limit, no_editable_layers when the single layer is locked, and error for a
// command that G'MIC doesn't know. Callers rely on these to choose the message.
TEST(GmicRender, RefusalsComeBeforeAnyImageIsMade) {
    const ScopedVariable variable("VELMOR_GMIC_MEMORY_LIMIT_MB", "100");
    const GmicRenderResult none = render_gmic_filter(run_input({}, "negate"), nullptr);
    EXPECT_TRUE(none.no_matching_layers);
    EXPECT_FALSE(none.ok);
    GmicRunInput big = run_input({snapshot(1, "A", PixelBuffer(4000, 3000, PixelFormat::rgba8()), {0, 0, 4000, 3000})},
                                 "negate", false, 4000, 3000);
    const GmicRenderResult refused = render_gmic_filter(big, nullptr);
    // The limit is 100 MB here and the estimate for this layer is 2415 MB, the figure pinned in
    // the test above, so the run is turned down and reports what it would have needed.
    EXPECT_EQ(refused.memory_needed_mb, 2415);
    EXPECT_FALSE(refused.ok);
    // The name in the message is the one passed in, not the input's filter_name, which is "Test
    // Filter" here.
    EXPECT_EQ(gmic_failure_text(refused, "Blur"),
              "Blur needs about 2415 MB of memory for these layers, more than this computer can spare. Use fewer "
              "input layers or a smaller image.");
    const GmicRenderResult locked =
        render_gmic_filter(run_input({snapshot(1, "A", solid(4, 4, {1, 2, 3, 255}), {0, 0, 4, 4}, false)}, "negate"),
                           nullptr);
    EXPECT_TRUE(locked.no_editable_layers);
    EXPECT_FALSE(locked.ok);
    const GmicRenderResult failed =
        render_gmic_filter(run_input({snapshot(1, "A", solid(4, 4, {1, 2, 3, 255}), {0, 0, 4, 4})}, "no_such_cmd"),
                           nullptr);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.empty());
}

// The command appends an inverted copy and reverses the list, so two images come back for one
// layer: the inverted one first, the original last. Which of them goes into the layer depends on
// whether the layer is a background.
TEST(GmicRender, APerLayerRunWritesTheLayerAndAddsTheOtherImages) {
    struct Case {
        const char* name;
        const char* written;  // the colour of the layer's first pixel afterwards ("" when unchanged)
        const char* new_layer;
    };
    // A normal layer takes the first image: 100,120,140 inverts to 155,135,115, and the original
    // becomes the new layer. A layer named like a background, whatever the letter case, takes the
    // last image, so the inverted one becomes the new layer and is named after the filter.
    const Case cases[] = {{"Sky", "155,135,115", "Sky"}, {"bACKGROUND", "", "Test Filter"}};
    for (const Case& c : cases) {
        const GmicRunInput input =
            run_input({snapshot(7, c.name, solid(4, 3, {100, 120, 140, 255}), {5, 6, 4, 3})}, "+f \"c<3?255-i:i\" rv");
        GmicRenderResult result = render_gmic_filter(input, nullptr);
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(result.new_layers.size(), 1u);
        EXPECT_EQ(result.new_layers[0].name, c.new_layer);
        EXPECT_EQ(result.new_layers[0].anchor_id, 7u);
        // The extra image has the layer's own size, so it keeps the layer's corner at 5,6 instead
        // of starting at the canvas origin.
        EXPECT_EQ(result.new_layers[0].bounds.x, 5);
        EXPECT_EQ(result.new_layers[0].bounds.y, 6);
        if (std::string(c.written).empty()) {
            // The last image (the unchanged input) went into the background layer.
            EXPECT_TRUE(result.layers.empty());
            EXPECT_EQ(at(result.new_layers[0].pixels, 0, 0), (std::array<std::uint8_t, 4>{155, 135, 115, 255}));
        } else {
            ASSERT_EQ(result.layers.size(), 1u);
            const auto p = at(result.layers[0].pixels, 0, 0);
            EXPECT_EQ(std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]), c.written);
        }
    }
}

// The first image is left as it was, so no layer is rewritten. The two appended copies become new
// layers whose mode, opacity and place come from the names given with nm.
TEST(GmicRender, OutputNamesGiveModeOpacityAndPlacement) {
    const GmicRunInput input = run_input({snapshot(3, "L", solid(4, 4, {10, 20, 30, 255}), {2, 2, 4, 4})},
                                         "+negate nm. \"name(Glow),mode(SCREEN),opacity(40),pos(-1,3)\" "
                                         "+r[0] 6,2 nm. \"name(Wide)\"");
    GmicRenderResult result = render_gmic_filter(input, nullptr);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.layers.empty());
    ASSERT_EQ(result.new_layers.size(), 2u);
    const GmicNewLayer& glow = result.new_layers[0];
    EXPECT_EQ(glow.name, "Glow");
    EXPECT_EQ(glow.blend_mode, BlendMode::screen);
    EXPECT_FLOAT_EQ(glow.opacity, 0.4f);
    // A pos item counts from the layer's corner, not from the canvas: the layer sits at 2,2, so
    // pos(-1,3) gives 2 - 1 = 1 and 2 + 3 = 5.
    EXPECT_EQ(glow.bounds.x, 1);
    EXPECT_EQ(glow.bounds.y, 5);
    // Without a position, another size is centred on the layer; the odd pixel goes right and down.
    const GmicNewLayer& wide = result.new_layers[1];
    EXPECT_EQ(wide.blend_mode, BlendMode::normal);
    // The image is 6 x 2 on a 4 x 4 layer at 2,2, so x is 2 - 1 = 1 and y is 2 + 1 = 3. An offset
    // can be negative when the output is larger than the layer.
    EXPECT_EQ(wide.bounds.x, 2 + (4 - 6) / 2);
    EXPECT_EQ(wide.bounds.y, 2 + (4 - 2) / 2);
    EXPECT_EQ(wide.bounds.width, 6);

    // The lookup expects lower case and gives normal for names it has no match for, including an
    // empty one. "Screen" fails here, so the upper-case mode(SCREEN) above has to be lowered
    // before it reaches this lookup.
    EXPECT_EQ(blend_mode_from_gmic("value"), BlendMode::luminosity);
    EXPECT_EQ(blend_mode_from_gmic("hardmix"), BlendMode::hard_mix);
    EXPECT_EQ(blend_mode_from_gmic("dissolve"), BlendMode::dissolve);
    EXPECT_EQ(blend_mode_from_gmic("grainmerge"), BlendMode::normal);
    EXPECT_EQ(blend_mode_from_gmic("Screen"), BlendMode::normal);
    EXPECT_EQ(blend_mode_from_gmic(""), BlendMode::normal);
}

TEST(GmicRender, CombinedRunsMapImagesToLayersInOrder) {
    // Three images for two layers: the third becomes a layer under the lower input layer.
    GmicRunInput three = run_input({snapshot(1, "Top", solid(4, 4, {200, 0, 0, 255}), {0, 0, 4, 4}),
                                    snapshot(2, "Low", solid(16, 12, {0, 0, 200, 255}), {0, 0, 16, 12})},
                                   "+negate[0]", true);
    // The images after the run are Top, Low and the negated copy of Top. The first two match their
    // layers and are dropped as unchanged, which leaves the third, anchored to the last input
    // layer.
    GmicRenderResult result = render_gmic_filter(three, nullptr);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.layers.empty());
    ASSERT_EQ(result.new_layers.size(), 1u);
    EXPECT_EQ(result.new_layers[0].anchor_id, 2u);
    // Trimmed to its content: the negated top layer is opaque only where it was.
    EXPECT_EQ(result.new_layers[0].bounds.width, 16);
    // One image for two layers goes into the active one; with it locked it becomes a new layer.
    GmicRunInput one = three;
    one.command = "blend add";
    result = render_gmic_filter(one, nullptr);
    ASSERT_TRUE(result.ok) << result.error;
    // Blending leaves one image for two layers, so matching by order would be meaningless. The
    // flag tells the caller that the result stands for the whole stack and was put into the active
    // layer.
    EXPECT_TRUE(result.combined_into_active);
    ASSERT_EQ(result.layers.size(), 1u);
    EXPECT_EQ(result.layers[0].layer_id, 1u);
    // Locking the active layer must not lose the combined image: it comes back as a new layer
    // anchored to that same layer, and the flag stays false.
    one.layers[0].editable = false;
    result = render_gmic_filter(one, nullptr);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(result.combined_into_active);
    EXPECT_TRUE(result.layers.empty());
    ASSERT_EQ(result.new_layers.size(), 1u);
    EXPECT_EQ(result.new_layers[0].anchor_id, 1u);
}

// The selection covers the left four of the layer's eight columns. The pixel at 0,0 is inverted to
// 155, while the one at 7,3 lies outside and keeps its 100.
TEST(GmicRender, ASelectionKeepsThePixelsOutsideItAndFitsTheOutput) {
    GmicRunInput input = run_input({snapshot(1, "A", solid(8, 4, {100, 100, 100, 255}), {0, 0, 8, 4})}, kInvert);
    input.selection.region = QRegion(0, 0, 4, 4);
    GmicRenderResult result = render_gmic_filter(input, nullptr);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.layers.size(), 1u);
    EXPECT_EQ(at(result.layers[0].pixels, 0, 0), (std::array<std::uint8_t, 4>{155, 155, 155, 255}));
    EXPECT_EQ(at(result.layers[0].pixels, 7, 3), (std::array<std::uint8_t, 4>{100, 100, 100, 255}));
    // An enlarging filter keeps the layer's rectangle under a selection, and takes its size without one.
    input.command = std::string(kInvert) + " r 200%,200%";
    result = render_gmic_filter(input, nullptr);
    ASSERT_EQ(result.layers.size(), 1u);
    EXPECT_EQ(result.layers[0].bounds.width, 8);
    // The layer's rectangle stays 8 wide under the selection, so output_bounds is what still
    // records that the filter produced 16.
    EXPECT_EQ(result.layers[0].output_bounds.width, 16);
    input.selection = {};
    result = render_gmic_filter(input, nullptr);
    ASSERT_EQ(result.layers.size(), 1u);
    EXPECT_EQ(result.layers[0].bounds.width, 16);
    // The doubled image is centred on the old rectangle: 0 + (8 - 16) / 2 = -4. The layer now has
    // the output's size itself, so output_bounds is left empty.
    EXPECT_EQ(result.layers[0].bounds.x, -4);
    EXPECT_TRUE(result.layers[0].output_bounds.empty());
}

// Adding an opaque alpha channel to a three-channel layer changes nothing that can be seen, so the
// layer is dropped although the run succeeds. Once the alpha is 100 the result has to be stored
// with four channels.
TEST(GmicRender, UnchangedLayersAreDroppedAndTransparencyAddsAlpha) {
    const GmicRunInput same = run_input({snapshot(1, "A", solid(5, 3, {9, 8, 7, 255}, 3), {0, 0, 5, 3})}, "to_rgba");
    GmicRenderResult result = render_gmic_filter(same, nullptr);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.layers.empty());
    EXPECT_TRUE(result.new_layers.empty());
    GmicRunInput clear = same;
    clear.command = "to_rgba f \"c==3?100:i\"";
    result = render_gmic_filter(clear, nullptr);
    ASSERT_EQ(result.layers.size(), 1u) << result.error;
    EXPECT_EQ(result.layers[0].pixels.format().channel_count, 4);
    EXPECT_EQ(at(result.layers[0].pixels, 4, 2), (std::array<std::uint8_t, 4>{9, 8, 7, 100}));
}

// At a quarter scale the filter sees a smaller image, but the layer must come back at its full 40
// x 30. The second image, which would be a new layer in a full run, is left out of a draft.
TEST(GmicRender, ADraftRunsReducedAndComesBackAtFullSizeWithoutNewLayers) {
    GmicRunInput input = run_input({snapshot(1, "A", solid(40, 30, {100, 50, 200, 255}), {3, 4, 40, 30})},
                                   "+f \"c<3?255-i:i\" rv");
    input.scale = 0.25;
    GmicRenderResult result = render_gmic_filter(input, nullptr);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.new_layers.empty());
    ASSERT_EQ(result.layers.size(), 1u);
    EXPECT_EQ(result.layers[0].bounds.width, 40);
    EXPECT_EQ(result.layers[0].bounds.height, 30);
    // One flat colour survives reducing and enlarging unchanged, so the values are exact: 255 -
    // 100, 255 - 50 and 255 - 200. The last pixel is read because the enlarging has to reach the
    // far corner.
    EXPECT_EQ(at(result.layers[0].pixels, 39, 29), (std::array<std::uint8_t, 4>{155, 205, 55, 255}));
}

TEST(GmicRender, ReducingWeighsColourByAlphaAndEnlargingIsBilinear) {
    // Image values lie channel after channel, not pixel after pixel: two reds, two greens, two
    // blues, then two alphas.
    gmic::Image image = gmic::make_image(2, 1, 4, 0.0f);
    // Red opaque, green transparent: the average is red at half alpha.
    image.pixels = {255, 0, 0, 255, 0, 0, 255, 0};
    const gmic::Image reduced = reduced_image(image, 1, 1);
    ASSERT_EQ(reduced.pixels.size(), 4u);
    // Weighted by alpha, red is (255 * 255 + 0 * 0) / 255 = 255. A plain average would give 127.5
    // for both red and green and let the hidden colour bleed in. Alpha itself is averaged plainly.
    EXPECT_FLOAT_EQ(reduced.pixels[0], 255.0f);
    EXPECT_FLOAT_EQ(reduced.pixels[1], 0.0f);
    EXPECT_FLOAT_EQ(reduced.pixels[3], 127.5f);
    gmic::Image ramp = gmic::make_image(2, 1, 1, 0.0f);
    ramp.pixels = {0, 100};
    const gmic::Image enlarged = enlarged_image(ramp, 4, 1);
    // Samples are taken at pixel centres: the four outputs fall at -0.25, 0.25, 0.75 and 1.25 in
    // the source. The outer two are clamped to the edge values, and the inner two mix to 25 and
    // 75.
    EXPECT_EQ(enlarged.pixels, (std::vector<float>{0, 25, 75, 100}));

    PixelBuffer pixels(6, 5, PixelFormat::rgba8());
    pixels.clear(0);
    // An alpha of 1 already counts as content. The two marked pixels span columns 2 to 4 and rows
    // 1 to 3, so the buffer's rectangle shrinks to 3 x 3 and its corner moves from 10,20 to 12,21.
    pixels.pixel(2, 1)[3] = 1;
    pixels.pixel(4, 3)[3] = 255;
    Rect bounds{10, 20, 6, 5};
    trim_to_content(pixels, bounds);
    EXPECT_EQ(bounds.x, 12);
    EXPECT_EQ(bounds.y, 21);
    EXPECT_EQ(bounds.width, 3);
    EXPECT_EQ(bounds.height, 3);
}

// Covers which layers of a document become snapshots, and then which snapshots each input mode
// picks. The document is built bottom first, while the snapshots run from the top down.
TEST(GmicRender, SnapshotsAndInputModes) {
    Document document(8, 8, PixelFormat::rgba8());
    Layer group(document.allocate_layer_id(), "Group", LayerKind::group);
    group.set_visible(false);
    Layer inside(document.allocate_layer_id(), "Inside", solid(8, 8, {1, 1, 1, 255}));
    group.children().push_back(inside);
    const std::uint64_t inside_id = inside.id();
    Layer gray(document.allocate_layer_id(), "Gray", PixelBuffer(8, 8, PixelFormat::gray8()));
    Layer bottom(document.allocate_layer_id(), "Bottom", solid(8, 8, {2, 2, 2, 255}));
    const std::uint64_t bottom_id = bottom.id();
    Layer locked(document.allocate_layer_id(), "Locked", solid(8, 8, {3, 3, 3, 255}));
    locked.set_lock_flags(kLayerLockImagePixels);
    document.add_layer(bottom);
    document.add_layer(gray);
    document.add_layer(group);
    document.add_layer(locked);
    const std::vector<GmicLayerSnapshot> snapshots = gmic_layer_snapshots(document);
    // Four pixel layers and a group are involved, but the gray layer is skipped and the group
    // gives no entry of its own, just its child.
    ASSERT_EQ(snapshots.size(), 3u);
    EXPECT_EQ(snapshots[0].name, "Locked");
    EXPECT_FALSE(snapshots[0].editable);
    EXPECT_EQ(snapshots[1].name, "Inside");
    // The layer itself was not hidden; it counts as invisible because its group is. Being hidden
    // does not make it locked.
    EXPECT_FALSE(snapshots[1].visible);
    EXPECT_TRUE(snapshots[1].editable);
    EXPECT_EQ(snapshots[2].name, "Bottom");

    const gmic::Filter* single = gmic_library().catalog.find("fx_sepia");
    const gmic::Filter* several = nullptr;
    // Any filter that takes several layers will do, so the first one found is used instead of
    // tying the test to a name in the catalog.
    for (const gmic::Filter& filter : gmic_library().catalog.filters) {
        if (filter.input_mode == '*') {
            several = &filter;
            break;
        }
    }
    ASSERT_NE(single, nullptr);
    ASSERT_NE(several, nullptr);
    struct Case {
        std::uint64_t active;
        char mode;
        std::vector<std::string> chosen;
        // Position in the chosen list, not among the snapshots: Bottom is third in the document
        // but has index 1 when it follows Inside. It is unset when the mode leaves the active
        // layer out.
        std::optional<std::size_t> active_index;
    };
    // Neighbours are counted among the snapshots, so the skipped gray layer does not stand between
    // Inside and Bottom. An unknown mode such as 'x' falls back to the active layer, and an active
    // id that matches no layer chooses nothing.
    const std::vector<Case> cases = {
        {inside_id, '+', {"Inside", "Bottom"}, 0},  // the layer under the group is the one below
        {bottom_id, '+', {"Bottom"}, 0},
        {bottom_id, '-', {"Inside", "Bottom"}, 1},
        {bottom_id, 'v', {"Locked", "Bottom"}, 1},
        {bottom_id, 'i', {"Inside"}, std::nullopt},
        {bottom_id, 'x', {"Bottom"}, 0},
        {99, '.', {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const GmicRunInput input = make_gmic_run_input(snapshots, c.active, document, *several, {}, c.mode, {});
        std::vector<std::string> names;
        for (const GmicLayerSnapshot& s : input.layers) {
            names.push_back(s.name);
        }
        EXPECT_EQ(names, c.chosen) << c.mode;
        EXPECT_EQ(input.active_index, c.active_index) << c.mode;
        EXPECT_EQ(input.combine, c.chosen.size() >= 2) << c.mode;
        // A filter made for a single layer is run on each layer separately, however many the mode
        // picks.
        EXPECT_FALSE(make_gmic_run_input(snapshots, c.active, document, *single, {}, c.mode, {}).combine);
    }
    const GmicRunInput input = make_gmic_run_input(snapshots, bottom_id, document, *single, {"5"}, '.', {});
    EXPECT_EQ(input.command, gmic::command_line(*single, {"5"}, false));
    EXPECT_EQ(input.filter_name, "Sepia");
    EXPECT_EQ(input.output_format, PixelFormat::rgba8());
}

// Within one anchor the first new layer ends up highest: t1 is above t2 and both are below Top, b1
// is above b2 and both are above the background. A layer placed under a background would be hidden
// by it.
TEST(GmicRender, NewLayersGoBelowANormalAnchorAndAboveABackground) {
    Document document(8, 8, PixelFormat::rgba8());
    Layer background(document.allocate_layer_id(), "BACKground", solid(8, 8, {0, 0, 0, 255}));
    Layer top(document.allocate_layer_id(), "Top", solid(8, 8, {0, 0, 0, 255}));
    const std::uint64_t background_id = background.id();
    const std::uint64_t top_id = top.id();
    document.add_layer(background);
    document.add_layer(top);
    std::vector<GmicNewLayer> layers(4);
    const char* names[] = {"t1", "t2", "b1", "b2"};
    for (std::size_t i = 0; i < layers.size(); ++i) {
        layers[i].pixels = solid(2, 2, {1, 2, 3, 255});
        layers[i].bounds = {1, 1, 2, 2};
        layers[i].name = names[i];
        layers[i].anchor_id = i < 2 ? top_id : background_id;
    }
    EXPECT_EQ(insert_gmic_new_layers(document, layers).size(), 4u);
    std::vector<std::string> order;  // bottom first
    for (const Layer& layer : document.layers()) {
        order.push_back(layer.name());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"BACKground", "b2", "b1", "t2", "t1", "Top"}));
}

// The conversions run in row bands; one band gives the same bytes.
TEST(GmicRender, RowBandsGiveTheBytesOfOneBand) {
    // The heights go from a single row to 301, so the split into bands is tried with very few rows
    // as well as many.
    for (const int height : {1, 17, 301}) {
        PixelBuffer pixels(301, height, PixelFormat::rgba8());
        std::uint32_t state = 7;
        for (std::uint8_t& byte : pixels.mutable_bytes()) {
            // The unsigned arithmetic wraps around, and the state starts at 7 for each height, so
            // the noise is the same in each run of the test.
            state = state * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        const GmicRunInput input = run_input({snapshot(1, "A", pixels, {2, 3, 301, height})}, kInvert, false, 400, 400);
        GmicRenderResult banded = render_gmic_filter(input, nullptr);
        GmicRenderResult single;
        {
            // Set after the first render and dropped at the end of this block, so that the banded
            // run above and the next height are not forced into one band.
            const ScopedVariable one_band("VELMOR_RENDER_SINGLE_THREADED", "1");
            single = render_gmic_filter(input, nullptr);
        }
        ASSERT_EQ(banded.layers.size(), 1u) << banded.error;
        ASSERT_EQ(single.layers.size(), 1u) << single.error;
        EXPECT_EQ(banded.layers[0].pixels.const_bytes(), single.layers[0].pixels.const_bytes()) << height;
        // Two equal results could both be wrong, so the last pixel of the last row is also checked
        // against the source: its red must be inverted.
        EXPECT_EQ(at(banded.layers[0].pixels, 300, height - 1)[0], 255 - at(pixels, 300, height - 1)[0]);
    }
}

}  // namespace
}  // namespace velmor::ui
