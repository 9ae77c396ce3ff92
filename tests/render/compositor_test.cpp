/*
 * Checks that flattening a layered document gives the same result whichever way the canvas is
 * divided among threads, and that small cases match hand-computed values. Helper functions build
 * layers and whole documents, which the tests pass either to Compositor or directly to the
 * render_detail functions beneath it. The banding tests compare bytes and floats exactly, taking
 * as reference a one-piece render, a single-threaded render or a pixel-by-pixel render. Other
 * tests pin the rule that picks band height and worker count, the 16-bit and float output, and the
 * exception raised for gray layers. The single-thread switch is an environment variable, so tests
 * that set it do so through a scoped object.
 */
#include "render/compositor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_mask.h"
#include "core/process/worker_threads.h"
#include "render/compositor_p.h"
#include "render/render_tree.h"
#include "support/layer_fixtures.h"
#include "support/scoped_env.h"

namespace velmor {
namespace {

PixelBuffer solid(int w, int h, RgbColor c, std::uint8_t a) {
    PixelBuffer p(w, h, PixelFormat::rgba8());
    std::uint8_t* d = p.data().data();
    // One running index covers the whole picture, which relies on four bytes per pixel and rows
    // packed without padding.
    for (int i = 0; i < w * h; ++i) {
        d[i * 4] = c.r;
        d[i * 4 + 1] = c.g;
        d[i * 4 + 2] = c.b;
        d[i * 4 + 3] = a;
    }
    return p;
}

using test::ScopedEnv;

PixelBuffer noise(int w, int h, std::uint32_t seed) { return test::noise_rgba8(w, h, seed); }

Layer pixel_layer(std::uint64_t id, PixelBuffer pixels, int x = 0, int y = 0, BlendMode mode = BlendMode::normal,
                  float opacity = 1.0f) {
    return test::placed_layer(id, std::move(pixels), x, y, mode, opacity);
}

// Copies just the first three bytes, so it serves RGB8 and RGBA8 buffers alike and leaves alpha
// out of the comparison. The buffer must hold 8-bit channels.
std::array<std::uint8_t, 3> pixel_at(const PixelBuffer& p, int x, int y) {
    const std::uint8_t* q = p.pixel(x, y);
    return {q[0], q[1], q[2]};
}

TEST(CompositorTest, EmptyEightBitDocumentIsBlackWithZeroCoverage) {
    const Document document(5, 3, PixelFormat::rgb8());
    // Starts with the wrong size and nonzero values, so the test also shows that flattening
    // resizes the caller's vector and overwrites what was in it.
    std::vector<std::uint8_t> coverage(7, 9);
    const PixelBuffer flat = Compositor{}.flatten_rgb8(document, &coverage);
    EXPECT_EQ(flat.format(), PixelFormat::rgb8());
    EXPECT_EQ(flat.width(), 5);
    EXPECT_EQ(flat.height(), 3);
    // 5 × 3 pixels at 3 bytes each, which leaves no room for row padding.
    EXPECT_EQ(flat.data().size(), 45u);
    for (std::uint8_t b : flat.data()) {
        EXPECT_EQ(b, 0);
    }
    EXPECT_EQ(coverage, std::vector<std::uint8_t>(15, 0));
}

// Renders one-pixel documents whose results are worked out by hand, so a wrong formula shows up
// here even if the banded and scalar renders agree with each other. Layers are listed from bottom
// to top.
TEST(CompositorTest, SmallDocumentsFlattenToHandComputedPixels) {
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        std::array<std::uint8_t, 3> color;
        std::uint8_t coverage;
    };
    const RgbColor red{255, 0, 0};
    const RgbColor blue{0, 0, 255};
    const RgbColor lower{200, 100, 50};
    const RgbColor upper{100, 200, 250};
    std::vector<Case> cases;
    cases.push_back({"opaque red", {pixel_layer(1, solid(1, 1, red, 255))}, {255, 0, 0}, 255});
    // Over nothing the straight colour stays and only the coverage is partial.
    cases.push_back({"half blue alone", {pixel_layer(1, solid(1, 1, blue, 128))}, {0, 0, 255}, 128});
    // 255 × 0.5 = 127.5 rounds away from zero.
    cases.push_back({"blue at opacity 0.5 over red",
                     {pixel_layer(1, solid(1, 1, red, 255)),
                      pixel_layer(2, solid(1, 1, blue, 255), 0, 0, BlendMode::normal, 0.5f)},
                     {128, 0, 128},
                     255});
    // As = Ab = 128/255: ar = 0.75196, red 255·Ab(1−As)/ar = 84.78, blue 255·As/ar = 170.22.
    cases.push_back({"half blue over half red",
                     {pixel_layer(1, solid(1, 1, red, 128)), pixel_layer(2, solid(1, 1, blue, 128))},
                     {85, 0, 170},
                     192});
    // Both layers are opaque, so coverage stays 255 and the colour depends on the blend formula
    // and the upper layer's opacity alone.
    auto pair = [&](BlendMode mode, float opacity = 1.0f) {
        return std::vector<Layer>{pixel_layer(1, solid(1, 1, lower, 255)),
                                  pixel_layer(2, solid(1, 1, upper, 255), 0, 0, mode, opacity)};
    };
    // s·b/255: 78.43, 78.43, 49.02.
    cases.push_back({"multiply", pair(BlendMode::multiply), {78, 78, 49}, 255});
    // 255 − (255−s)(255−b)/255: 221.57, 221.57, 250.98.
    cases.push_back({"screen", pair(BlendMode::screen), {222, 222, 251}, 255});
    // Absolute differences per channel: |200−100|, |100−200| and |50−250|.
    cases.push_back({"difference", pair(BlendMode::difference), {100, 100, 200}, 255});
    // Darken keeps the smaller value of each channel and lighten the larger, so neither needs
    // rounding.
    cases.push_back({"darken", pair(BlendMode::darken), {100, 100, 50}, 255});
    cases.push_back({"lighten", pair(BlendMode::lighten), {200, 200, 250}, 255});
    // Half way between the multiply result and the backdrop: 139, 89, 49.5.
    cases.push_back({"multiply at 0.5", pair(BlendMode::multiply, 0.5f), {139, 89, 50}, 255});

    // The loop variable is a mutable reference because the layers are moved out of the case into
    // the document. A case can therefore be rendered from its list just once.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document(1, 1, PixelFormat::rgb8());
        for (Layer& layer : c.layers) {
            document.add_layer(std::move(layer));
        }
        std::vector<std::uint8_t> coverage;
        const PixelBuffer flat = Compositor{}.flatten_rgb8(document, &coverage);
        EXPECT_EQ(pixel_at(flat, 0, 0), c.color);
        // Stops the test on a wrong size, since the next line indexes the vector.
        ASSERT_EQ(coverage.size(), 1u);
        EXPECT_EQ(coverage[0], c.coverage);
        // Without coverage the colour is the same.
        EXPECT_EQ(pixel_at(Compositor{}.flatten_rgb8(document, nullptr), 0, 0), c.color);
    }
}

TEST(CompositorTest, BandLayoutFollowsTheThreadAndSizeRule) {
    using render_detail::flatten_band_layout;
    using render_detail::FlattenBands;
    // Reduces a layout to rows per band and worker count. The first case, 999 × 1001, is 999,999
    // pixels and falls one short of the limit, while the 1000 × 1000 case further down meets it
    // exactly and gets several workers.
    const auto layout = [](const FlattenBands& f) { return std::pair{f.band_rows, f.workers}; };
    // Below a million pixels, or without two workers, one band on the calling thread.
    EXPECT_EQ(layout(flatten_band_layout(999, 1001, 8, false, -1)), (std::pair{1001, 1}));
    // Sixteen million pixels are well above the limit, so in these three cases another argument
    // forces the single band: one worker available, the single-thread flag, then a budget of 0. A
    // budget of −1 does not narrow the count.
    EXPECT_EQ(layout(flatten_band_layout(4000, 4000, 1, false, -1)), (std::pair{4000, 1}));
    EXPECT_EQ(layout(flatten_band_layout(4000, 4000, 8, true, -1)), (std::pair{4000, 1}));
    EXPECT_EQ(layout(flatten_band_layout(4000, 4000, 8, false, 0)), (std::pair{4000, 1}));
    // Ten million pixels, but 100 rows at 64 per worker allow just one worker, so the picture
    // stays in one piece.
    EXPECT_EQ(layout(flatten_band_layout(100000, 100, 64, false, -1)), (std::pair{100, 1}));
    // Bands of 65,536 pixels: 16 rows at 4096 wide, 8 at 8192.
    EXPECT_EQ(layout(flatten_band_layout(4096, 4096, 15, false, -1)), (std::pair{16, 15}));
    EXPECT_EQ(layout(flatten_band_layout(8192, 8192, 15, false, -1)), (std::pair{8, 15}));
    // No cap of 16 workers; at most one per 64 rows; the budget narrows them.
    EXPECT_EQ(layout(flatten_band_layout(4096, 4096, 256, false, -1)), (std::pair{16, 64}));
    // 65,536 / 10,000 gives 6 whole rows per band, and 250 / 64 gives 3 whole workers out of the
    // 64 offered.
    EXPECT_EQ(layout(flatten_band_layout(10000, 250, 64, false, -1)), (std::pair{6, 3}));
    // 65,536 / 4000 gives 16 whole rows. The budget of 3 is what limits the workers here, as 8 are
    // available and the row rule would allow 62.
    EXPECT_EQ(layout(flatten_band_layout(4000, 4000, 8, false, 3)), (std::pair{16, 3}));
    // A canvas wider than a band's pixels still has rows of at least one.
    EXPECT_EQ(layout(flatten_band_layout(100000, 1000, 8, false, -1)), (std::pair{1, 8}));
    // At least four bands a worker when the size alone would give fewer.
    EXPECT_EQ(layout(flatten_band_layout(1000, 1000, 8, false, -1)), (std::pair{32, 8}));
    // The three trailing arguments override the default limits, which would leave a picture of
    // 3,233 pixels with one worker. Six workers at four bands each ask for 24 bands, and 53 / 24 =
    // 2.2 is rounded up to 3 rows.
    EXPECT_EQ(layout(flatten_band_layout(61, 53, 6, false, -1, 0, 1, 1000000)), (std::pair{3, 6}));
    // Bands are full-width rows from the top, the last one shorter.
    const std::vector<Rect> bands = FlattenBands{334, 3}.bands({0, 0, 5000, 1000});
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(bands[0], (Rect{0, 0, 5000, 334}));
    EXPECT_EQ(bands[1], (Rect{0, 334, 5000, 334}));
    EXPECT_EQ(bands[2], (Rect{0, 668, 5000, 332}));
    // Bands keep the origin of the area they divide, here 3, 4, and a band height of 30 is cut to
    // the 20 rows the area has.
    const std::vector<Rect> one = FlattenBands{30, 1}.bands({3, 4, 30, 20});
    EXPECT_EQ(one, (std::vector<Rect>{{3, 4, 30, 20}}));
}

TEST(CompositorTest, SingleThreadSwitchHoldsWithAnEmptyValue) {
    const ScopedEnv env("VELMOR_RENDER_SINGLE_THREADED", "");
    // By size alone this canvas allows 64 workers, so on a machine with several threads the single
    // worker comes from the switch. The two-argument form looks up the thread settings itself,
    // which is why the variable has to be set before the call.
    EXPECT_EQ(render_detail::flatten_band_layout(4096, 4096).workers, 1);
}

// A document that exercises most of the render tree: several blend modes,
// partial alphas, an isolated group with fill, a masked pass-through group
// at partial opacity, a clipping run and a dissolve layer, placed so that
// content crosses every strip boundary.
Document varied_document(int w, int h, PixelFormat format = PixelFormat::rgb8()) {
    Document document(w, h, format);
    std::uint64_t id = 1;
    document.add_layer(pixel_layer(id++, noise(w, h, 1)));
    document.add_layer(pixel_layer(id++, noise(w / 2, h / 2, 2), w / 5, h / 7, BlendMode::multiply));
    document.add_layer(pixel_layer(id++, noise(w / 2, h / 3, 3), w / 3, h / 3, BlendMode::screen, 0.7f));

    // The group takes its id before its children do. Its fill opacity is set apart from its layer
    // opacity, and its children blend among themselves before the group meets the backdrop in
    // overlay mode.
    Layer isolated(id++, "isolated", LayerKind::group);
    isolated.set_blend_mode(BlendMode::overlay);
    isolated.set_fill_opacity(0.6f);
    isolated.add_child(pixel_layer(id++, noise(w / 3, h / 2, 4), w / 4, h / 5, BlendMode::normal));
    isolated.add_child(pixel_layer(id++, noise(w / 3, h / 3, 5), w / 3, h / 4, BlendMode::color_burn));
    document.add_layer(std::move(isolated));

    Layer pass(id++, "pass", LayerKind::group);
    pass.set_blend_mode(BlendMode::pass_through);
    pass.set_opacity(0.8f);
    LayerMask mask;
    // The mask is smaller than the canvas and does not start at its corner, so bands have to
    // translate canvas rows into mask rows. The default colour of 0 hides the group outside these
    // bounds.
    mask.bounds = {w / 8, h / 8, w / 2, h / 2};
    mask.pixels = PixelBuffer(w / 2, h / 2, PixelFormat::gray8());
    std::uint8_t* m = mask.pixels.data().data();
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            // The & 255 wraps the ramp, so neighbouring rows get different mask values and a row
            // shifted by one would be noticed.
            m[y * (w / 2) + x] = static_cast<std::uint8_t>((x * 7 + y * 3) & 255);
        }
    }
    mask.default_color = 0;
    pass.set_mask(std::move(mask));
    pass.add_child(pixel_layer(id++, noise(w / 2, h / 2, 6), w / 6, h / 6, BlendMode::hard_light));
    pass.add_child(pixel_layer(id++, noise(w / 3, h / 3, 7), w / 5, h / 4, BlendMode::difference, 0.5f));
    document.add_layer(std::move(pass));

    // Base of the clipping run: the soft-light layer added next is clipped to it. Inserting
    // another layer between the two would change what that layer is clipped to.
    document.add_layer(pixel_layer(id++, solid(w / 2, h / 2, {30, 160, 90}, 200), w / 4, h / 2));
    Layer clipped = pixel_layer(id++, noise(w, h / 2, 8), 0, h / 3, BlendMode::soft_light);
    clipped.set_clipped(true);
    document.add_layer(std::move(clipped));
    // Dissolve keeps or drops whole pixels by a pattern. That pattern has to follow canvas
    // position, not position within a band, or the banded renders would differ from the whole one.
    document.add_layer(pixel_layer(id++, noise(w / 3, h / 3, 9), w / 2, h / 2, BlendMode::dissolve, 0.6f));
    return document;
}

// Calls composite_layers directly and on one thread, so a mismatch points to the banding itself
// and not to the scheduling of workers.
TEST(CompositorTest, AnyBandLayoutGivesTheSameBytesAsOnePiece) {
    const int w = 203;
    const int h = 157;
    const Document document = varied_document(w, h);

    PixelBuffer whole(w, h, PixelFormat::rgb8());
    Rgb8PixelBufferTarget whole_target(whole, 0.0f, 0, 0);
    render_detail::composite_layers(whole_target, document.layers(), {0, 0, w, h}, nullptr, true, nullptr,
                                    &document.metadata().pattern_store, nullptr);

    // The heights cover single rows, uneven remainders and a near-whole band: 7 leaves a last band
    // of 3 rows out of 157, and 156 leaves one of a single row.
    for (const int rows : {1, 7, 16, 17, 50, 156}) {
        SCOPED_TRACE(rows);
        PixelBuffer joined(w, h, PixelFormat::rgb8());
        std::vector<float> coverage;
        for (const Rect& band : render_detail::FlattenBands{rows, 1}.bands({0, 0, w, h})) {
            // Colours go into the shared picture, but this target's coverage spans just its own
            // band's rows, as the last two arguments tell it.
            Rgb8PixelBufferTarget target(joined, 0.0f, 0, 0, band.y, band.height);
            render_detail::composite_layers(target, document.layers(), band, nullptr, true, nullptr,
                                            &document.metadata().pattern_store, nullptr);
            // Appending works because the bands come from top to bottom. In another order the
            // joined floats would no longer line up with the one-piece coverage.
            coverage.insert(coverage.end(), target.coverage.begin(), target.coverage.end());
        }
        EXPECT_TRUE(std::equal(joined.data().begin(), joined.data().end(), whole.data().begin()));
        // Floats are compared without tolerance: the bands must run the same arithmetic on each
        // pixel, not merely come close.
        EXPECT_EQ(coverage, whole_target.coverage);
    }
}

TEST(CompositorTest, BandRenderEqualsSingleThreadRender) {
    // 2048 × 2048 is above the band threshold; with one worker both renders
    // run on the calling thread and still must agree.
    const Document document = varied_document(2048, 2048);
    std::vector<std::uint8_t> strip_coverage;
    const PixelBuffer strips = Compositor{}.flatten_rgb8(document, &strip_coverage);
    std::vector<std::uint8_t> single_coverage;
    PixelBuffer single;
    {
        // The inner block ends the override right after this render. The layout check at the end
        // of the test needs the variable restored, or it would see one worker.
        const ScopedEnv env("VELMOR_RENDER_SINGLE_THREADED", "1");
        single = Compositor{}.flatten_rgb8(document, &single_coverage);
    }
    // The three-iterator std::equal below reads as many bytes from the second buffer as the first
    // one holds, so a size mismatch has to stop the test here.
    ASSERT_EQ(strips.data().size(), single.data().size());
    EXPECT_TRUE(std::equal(strips.data().begin(), strips.data().end(), single.data().begin()));
    EXPECT_EQ(strip_coverage, single_coverage);
    if (hardware_worker_threads() >= 2) {
        // Guards against a test that passes by comparing two single-threaded renders. It is
        // conditional because a machine with one worker cannot split the canvas.
        EXPECT_GT(render_detail::flatten_band_layout(2048, 2048).workers, 1);
    }
}

// A mask over `bounds` whose values ramp across it.
LayerMask ramp_mask(Rect bounds) {
    LayerMask mask;
    mask.bounds = bounds;
    mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
    std::uint8_t* m = mask.pixels.data().data();
    for (int y = 0; y < bounds.height; ++y) {
        for (int x = 0; x < bounds.width; ++x) {
            // x and y count from the mask's own corner, not the canvas. Values wrap at 256: x = 24
            // in the top row gives 264, stored as 8.
            m[y * bounds.width + x] = static_cast<std::uint8_t>((x * 11 + y * 5) & 255);
        }
    }
    mask.default_color = 0;
    return mask;
}

// Takes the children by value and moves them in, so callers hand over their vector. List order
// becomes stacking order, the first child at the bottom.
Layer group_of(std::uint64_t id, BlendMode mode, std::vector<Layer> children, float opacity = 1.0f) {
    Layer group(id, "group", LayerKind::group);
    group.set_blend_mode(mode);
    group.set_opacity(opacity);
    for (Layer& child : children) {
        group.add_child(std::move(child));
    }
    return group;
}

// Every structure of the 8-bit render tree in one blend mode, over partial
// transparency and opaque normal layers: a layer at partial opacity, a masked one, one at fill
// opacity 0.55 (the special-fill road of some modes), an isolated group and
// a masked pass-through group of the mode, a clipping run, and knockout
// layers at the top level and inside a group.
Document mode_document(BlendMode mode, int w, int h) {
    Document document(w, h, PixelFormat::rgba8());
    std::uint64_t id = 1;
    // Covers just part of the canvas, so later layers meet partly transparent backdrop in some
    // places and none at all in others.
    document.add_layer(pixel_layer(id++, noise(w * 3 / 4, h * 2 / 3, 1), 2, 1));
    // Opaque normal pixels over partial ones take the rows' opaque road.
    document.add_layer(pixel_layer(id++, solid(w / 3, h / 4, {200, 40, 90}, 255), w / 2, 2));
    document.add_layer(pixel_layer(id++, noise(w / 2, h / 2, 2), w / 5, h / 6, mode, 0.8f));
    Layer masked = pixel_layer(id++, noise(w / 2, h / 2, 3), w / 3, h / 4, mode);
    masked.set_mask(ramp_mask({w / 4, h / 5, w / 2, h / 2}));
    document.add_layer(std::move(masked));
    Layer filled = pixel_layer(id++, noise(w / 3, h / 2, 4), w / 2, h / 3, mode);
    filled.set_fill_opacity(0.55f);
    document.add_layer(std::move(filled));

    std::vector<Layer> isolated;
    isolated.push_back(pixel_layer(id++, noise(w / 3, h / 3, 5), w / 6, h / 2));
    isolated.push_back(pixel_layer(id++, solid(w / 4, h / 4, {10, 220, 130}, 255), w / 5, h / 2 + 1));
    isolated.push_back(pixel_layer(id++, noise(w / 3, h / 3, 6), w / 4, h / 2 + 3, mode, 0.9f));
    // The children have already drawn their ids, so this group's id is higher than theirs. Ids
    // just have to differ within the document.
    document.add_layer(group_of(id++, mode, std::move(isolated), 0.85f));
    std::vector<Layer> pass;
    pass.push_back(pixel_layer(id++, noise(w / 2, h / 3, 7), 1, h / 2, mode));
    Layer pass_group = group_of(id++, BlendMode::pass_through, std::move(pass), 0.7f);
    pass_group.set_mask(ramp_mask({0, h / 3, w, h / 2}));
    document.add_layer(std::move(pass_group));

    // Serves as the base of the clipping run, so the clipped layer that follows must be added
    // directly after it.
    document.add_layer(pixel_layer(id++, noise(w / 2, h / 2, 8), w / 2, h / 2, mode, 0.75f));
    Layer clipped = pixel_layer(id++, noise(w / 2, h / 3, 9), w / 3, h / 2 + 2, mode);
    clipped.set_clipped(true);
    document.add_layer(std::move(clipped));

    std::vector<Layer> knocked;
    knocked.push_back(pixel_layer(id++, noise(w / 2, h / 2, 10), 0, 0));
    Layer inner_knockout = pixel_layer(id++, noise(w / 3, h / 3, 11), w / 8, h / 8, mode);
    // The knockout is set before the layer is moved into the list, as the local variable must not
    // be relied on afterwards.
    set_layer_knockout(inner_knockout, 1);
    knocked.push_back(std::move(inner_knockout));
    document.add_layer(group_of(id++, BlendMode::normal, std::move(knocked)));
    Layer top_knockout = pixel_layer(id++, noise(w / 4, h / 4, 12), w * 2 / 3, h / 3, mode, 0.6f);
    set_layer_knockout(top_knockout, 2);
    document.add_layer(std::move(top_knockout));
    return document;
}

// The scalar reference: one-pixel writes only, on the calling thread.
struct ScalarRender {
    PixelBuffer colors;
    // One value per pixel, row by row, as a fraction from 0 to 1. Comparisons scale it by 255
    // first.
    std::vector<float> coverage;
};

// Passes the same arguments to composite_layers as the banded tests do and changes just the target
// type, so a difference in output comes from how rows are written and not from what is rendered.
ScalarRender scalar_render(const Document& document) {
    ScalarRender out{PixelBuffer(document.width(), document.height(), PixelFormat::rgb8()), {}};
    Rgb8PerPixelTarget target(out.colors, 0.0f);
    render_detail::composite_layers(target, document.layers(), {0, 0, document.width(), document.height()}, nullptr,
                                    true, nullptr, &document.metadata().pattern_store, nullptr);
    out.coverage = target.coverage;
    return out;
}

// Whether an RGBA8 picture of `area` holds the reference's colours and its
// coverage as bytes; reports the first pixel that differs.
testing::AssertionResult rgba_matches(const PixelBuffer& rgba, const ScalarRender& reference, Rect area) {
    // Format and size are checked before any pixel is read, as the loops below trust `area` for
    // their limits.
    if (rgba.format() != PixelFormat::rgba8() || rgba.width() != area.width || rgba.height() != area.height) {
        return testing::AssertionFailure() << "not an RGBA8 picture of the area";
    }
    const int w = reference.colors.width();
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const std::uint8_t* p = rgba.pixel(x, y);
            const std::uint8_t* q = reference.colors.pixel(area.x + x, area.y + y);
            // The picture counts from the area's corner while the reference covers the full
            // canvas, so both offsets are added. For an area at 13, 9 on a canvas 97 wide, the
            // first pixel reads index 9 × 97 + 13 = 886.
            const float c = reference.coverage[static_cast<std::size_t>(area.y + y) * w + area.x + x];
            const auto alpha = static_cast<std::uint8_t>(clamp_byte(c * 255.0f));
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2] || p[3] != alpha) {
                // The int casts make the stream print numbers, since a std::uint8_t would come out
                // as a character.
                return testing::AssertionFailure()
                       << "pixel " << area.x + x << ", " << area.y + y << ": " << int(p[0]) << " " << int(p[1]) << " "
                       << int(p[2]) << " " << int(p[3]) << " instead of " << int(q[0]) << " " << int(q[1]) << " "
                       << int(q[2]) << " " << int(alpha);
            }
        }
    }
    return testing::AssertionSuccess();
}

TEST(CompositorTest, RgbaCompositeInAnyStripsEqualsTheScalarRender) {
    const int w = 61;
    const int h = 53;
    const Rect canvas{0, 0, w, h};
    // One piece, then 9-row bands (five full ones and a last of 8 rows), then 53 bands of a single
    // row.
    const std::vector<std::vector<Rect>> layouts{
        {canvas},
        render_detail::FlattenBands{9, 6}.bands(canvas),
        render_detail::FlattenBands{1, 6}.bands(canvas),
    };
    for (int value = 0; value < kBlendModeCount; ++value) {
        const auto mode = static_cast<BlendMode>(value);
        SCOPED_TRACE(testing::Message() << "mode " << value);
        const Document document = mode_document(mode, w, h);
        const ScalarRender reference = scalar_render(document);
        for (const std::vector<Rect>& strips : layouts) {
            SCOPED_TRACE(testing::Message() << strips.size() << " bands");
            // Passing strips and a worker count bypasses the size rule, which would keep a canvas
            // this small on one thread. ASSERT ends the test at the first failing mode, so one
            // fault does not fill the log.
            ASSERT_TRUE(rgba_matches(render_detail::composite_document_rgba8(document, canvas, strips, 6), reference,
                                     canvas));
        }
        // The RGB8 flatten keeps the same colours and coverage.
        std::vector<std::uint8_t> coverage;
        const PixelBuffer rgb = Compositor{}.flatten_rgb8(document, &coverage);
        ASSERT_TRUE(std::equal(rgb.data().begin(), rgb.data().end(), reference.colors.data().begin()));
        for (std::size_t i = 0; i < coverage.size(); ++i) {
            ASSERT_EQ(coverage[i], clamp_byte(reference.coverage[i] * 255.0f)) << i;
        }
    }
}

TEST(CompositorTest, RgbaCompositeOfARectangleIsThatPartOfTheCanvas) {
    const Document document = varied_document(97, 83, PixelFormat::rgba8());
    const ScalarRender reference = scalar_render(document);
    // The full canvas, an inner rectangle, the last column and the last row. The thin ones catch
    // errors at the edges and in one-pixel runs.
    for (const Rect area : {Rect{0, 0, 97, 83}, Rect{13, 9, 41, 57}, Rect{96, 0, 1, 83}, Rect{5, 82, 90, 1}}) {
        SCOPED_TRACE(testing::Message() << area.x << " " << area.y << " " << area.width << " " << area.height);
        // The lower limit of 1 is needed for the one-row area, where 1 / 5 is 0 and a band would
        // have no rows. For 57 rows the result is 11 per band, with 2 rows left for a sixth band.
        const std::vector<Rect> bands = render_detail::FlattenBands{std::max(area.height / 5, 1), 5}.bands(area);
        EXPECT_TRUE(rgba_matches(render_detail::composite_document_rgba8(document, area, bands, 5), reference, area));
        // Without explicit bands the function picks its own layout, and the picture must come out
        // the same.
        EXPECT_TRUE(rgba_matches(render_detail::composite_document_rgba8(document, area), reference, area));
    }
}

TEST(CompositorTest, FailedBandOfTheRgbaCompositeReachesTheCaller) {
    Document document(40, 40, PixelFormat::rgb8());
    document.add_layer(pixel_layer(1, noise(40, 40, 1)));
    // Only the lower bands meet the layer the strict render tree rejects.
    Layer gray(2, "gray", PixelBuffer(40, 10, PixelFormat::gray8()));
    // Puts the gray layer on rows 30 to 39, which are the last two of the eight 5-row bands. The
    // first six bands can finish normally, so the error must travel from a later band to the
    // caller.
    gray.set_bounds({0, 30, 40, 10});
    document.add_layer(std::move(gray));
    const std::vector<Rect> bands = render_detail::FlattenBands{5, 8}.bands({0, 0, 40, 40});
    ASSERT_EQ(bands.size(), 8u);
    try {
        (void)render_detail::composite_document_rgba8(document, {0, 0, 40, 40}, bands, 8);
        // Reached just when the call returns normally, which would mean the band's error was lost.
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
        // The text is compared in full, so rewording the message in the compositor means changing
        // this test and the strict-mode test below.
        EXPECT_STREQ(error.what(), "The starter compositor currently supports RGB/RGBA 8-bit layers only");
    }
}

TEST(CompositorTest, DeepBandRenderEqualsSingleThreadRender) {
    for (const BitDepth depth : {BitDepth::u16, BitDepth::f32}) {
        SCOPED_TRACE(static_cast<int>(depth));
        // The depth applies to the document. The helper still builds its layers from 8-bit pixels,
        // so this render also covers 8-bit layers in a deep document.
        const Document document = varied_document(2048, 2000, PixelFormat{ColorMode::rgb, depth, 3});
        const PixelBuffer strips = Compositor{}.flatten_rgba_deep(document);
        PixelBuffer single;
        {
            const ScopedEnv env("VELMOR_RENDER_SINGLE_THREADED", "1");
            single = Compositor{}.flatten_rgba_deep(document);
        }
        EXPECT_EQ(strips.format(), (PixelFormat{ColorMode::rgb, depth, 4}));
        ASSERT_EQ(strips.format(), single.format());
        ASSERT_EQ(strips.data().size(), single.data().size());
        // A byte comparison makes the f32 case bit-exact as well, with no rounding allowance
        // between the two renders.
        EXPECT_TRUE(std::equal(strips.data().begin(), strips.data().end(), single.data().begin()));
    }
}

TEST(CompositorTest, DeepDocumentsConvertForTheEightBitFlatten) {
    Document document(2, 1, PixelFormat{ColorMode::rgb, BitDepth::u16, 3});
    document.add_layer(pixel_layer(1, solid(2, 1, {255, 0, 0}, 255)));
    document.add_layer(pixel_layer(2, solid(1, 1, {0, 0, 255}, 128), 1, 0));

    const PixelBuffer deep = Compositor{}.flatten_rgba_deep(document);
    EXPECT_EQ(deep.format(), (PixelFormat{ColorMode::rgb, BitDepth::u16, 4}));
    const auto* d = reinterpret_cast<const std::uint16_t*>(deep.pixel(0, 0));
    // Full 8-bit red must become the full 16-bit value, 65535 and not 255 × 256 = 65280. Index 3
    // is alpha.
    EXPECT_EQ(d[0], 65535);
    EXPECT_EQ(d[3], 65535);

    std::vector<std::uint8_t> coverage;
    const PixelBuffer flat = Compositor{}.flatten_rgb8(document, &coverage);
    // The 8-bit flatten of a deep document must equal the deep flatten reduced to 8 bits, with the
    // converted alpha as coverage. The second pixel, half blue over red, tests this on mixed
    // colours.
    const PixelBuffer converted = convert_pixel_buffer_depth(deep, BitDepth::u8, SampleKind::color);
    for (int x = 0; x < 2; ++x) {
        const std::uint8_t* c = converted.pixel(x, 0);
        EXPECT_EQ(pixel_at(flat, x, 0), (std::array<std::uint8_t, 3>{c[0], c[1], c[2]}));
        EXPECT_EQ(coverage[static_cast<std::size_t>(x)], c[3]);
    }
    // Pins an absolute value, because the loop above would also pass if both paths were wrong in
    // the same way.
    EXPECT_EQ(pixel_at(flat, 0, 0), (std::array<std::uint8_t, 3>{255, 0, 0}));

    Document linear(1, 1, PixelFormat{ColorMode::rgb, BitDepth::f32, 3});
    linear.add_layer(pixel_layer(1, solid(1, 1, {255, 255, 255}, 255)));
    const PixelBuffer f32 = Compositor{}.flatten_rgba_deep(linear);
    EXPECT_EQ(f32.format(), (PixelFormat{ColorMode::rgb, BitDepth::f32, 4}));
    const auto* f = reinterpret_cast<const float*>(f32.pixel(0, 0));
    // White is 1.0 in linear light and under the sRGB curve alike, so this checks the scaling to
    // the 0 to 1 range without depending on a transfer curve.
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_FLOAT_EQ(f[3], 1.0f);
}

TEST(CompositorTest, StrictModeRejectsGrayLayersInEitherMode) {
    // 8 × 8 stays on the calling thread, while 2048 × 2048 is large enough to be split when
    // several workers are available. Both must raise the same exception with the same text.
    for (const int size : {8, 2048}) {
        SCOPED_TRACE(size);
        Document document(size, size, PixelFormat::rgb8());
        document.add_layer(Layer(1, "gray", PixelBuffer(size, size, PixelFormat::gray8())));
        try {
            (void)Compositor{}.flatten_rgb8(document, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "The starter compositor currently supports RGB/RGBA 8-bit layers only");
        }
    }
}

}  // namespace
}  // namespace velmor
