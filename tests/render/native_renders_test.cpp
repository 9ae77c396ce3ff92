// The native renders of imported CMYK, Lab and duotone documents: the ink
// formulas without a usable profile, what makes a document fall back to the
// RGB render tree, the caches, and the flatten that uses them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/adjustment_settings.h"
#include "core/model/document.h"
#include "render/compositor.h"
#include "render/native_renders.h"
#include "render/native_renders_p.h"

namespace velmor {
namespace {

using Inks = std::array<std::uint8_t, 4>;

// A profile the engine cannot open: every conversion falls to the formulas.
std::shared_ptr<PsdNativeColorSpace> formula_space(std::uint16_t mode, BitDepth depth) {
    // Each call returns a new object, even when the contents are equal. The transform cache test
    // depends on that, because it needs nine distinct colour spaces. The tests pass mode 4 for
    // CMYK, 8 for duotone and 9 for Lab documents.
    auto space = std::make_shared<PsdNativeColorSpace>();
    space->mode = mode;
    space->depth = depth;
    space->icc_profile.assign(300, 0x11);
    return space;
}

// A pixel layer whose pixels are the imported ones, with the given planes.
Layer imported_layer(std::uint64_t id, int w, int h, const std::shared_ptr<const PsdNativeColorSpace>& space,
                     const std::vector<Inks>& inks, std::vector<std::uint8_t> alpha, PixelFormat format) {
    PixelBuffer pixels(w, h, format);
    // Alpha is written only for four-channel formats, and callers with RGB layers pass an empty
    // list. The loop also puts i * 7 in the red byte, so the RGB pixels do not agree with the inks
    // and a render that read them by mistake would give other colours.
    for (std::size_t i = 0; i < alpha.size() && format.channel_count == 4; ++i) {
        pixels.data()[i * 4 + 3] = alpha[i];
        pixels.data()[i * 4] = static_cast<std::uint8_t>(i * 7);
    }
    Layer layer(id, "Layer", std::move(pixels));
    auto colors = std::make_shared<PsdNativeLayerColors>();
    colors->color_space = space;
    colors->width = w;
    colors->height = h;
    // The planes are separate, not interleaved: planes[p] receives ink p of the first pixel, then
    // of the second, and so on. Callers must supply w * h inks for the planes to match the stated
    // size.
    for (std::size_t p = 0; p < 4; ++p) {
        for (const Inks& ink : inks) {
            colors->planes[p].push_back(ink[p]);
        }
    }
    // The snapshot is taken before the colours are attached, so it describes the layer as imported
    // and does not carry the colours itself. Later edits to the layer's pixels then differ from
    // this snapshot.
    colors->source_layer = std::make_shared<const Layer>(layer);
    layer.set_psd_native_colors(colors);
    return layer;
}

// The canvas itself is plain RGBA8. Only the colour space in the metadata marks the document as
// native, and the tests hand the same pointer to its imported layers.
Document cmyk_document(int w, int h, const std::shared_ptr<const PsdNativeColorSpace>& space) {
    Document document(w, h, PixelFormat::rgba8());
    document.metadata().native_color_space = space;
    return document;
}

// The index counts pixels from the start of the buffer at four bytes each, so this suits RGBA8
// buffers only.
std::array<std::uint8_t, 4> pixel(const PixelBuffer& buffer, int i) {
    const std::uint8_t* p = buffer.data().data() + static_cast<std::size_t>(i) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(NativeCmykRender, InksBecomeRgbByTheFormulaWithoutAProfile) {
    const auto space = formula_space(4, BitDepth::u8);
    // Ink values are stored inverted: 255 is no ink and 0 is full ink. For the third case red is
    // (128 * 100 + 127) / 255 = 12927 / 255, which integer division cuts to 50. The last case
    // shows that alpha 128 is returned beside the full colour and not multiplied into it, while
    // alpha 0 clears the colour as well.
    struct Case {
        Inks inks;
        std::uint8_t alpha;
        std::array<std::uint8_t, 4> rgba;
    } cases[] = {
        {{255, 255, 255, 255}, 255, {255, 255, 255, 255}},  // paper
        {{255, 255, 255, 0}, 255, {0, 0, 0, 255}},          // full black ink
        {{100, 150, 200, 128}, 255, {50, 75, 100, 255}},    // (K·C + 127) / 255
        {{10, 20, 30, 40}, 0, {0, 0, 0, 0}},                // transparent
        {{200, 60, 0, 255}, 128, {200, 60, 0, 128}},
    };
    const int n = static_cast<int>(std::size(cases));
    std::vector<Inks> inks;
    std::vector<std::uint8_t> alpha;
    for (const Case& c : cases) {
        inks.push_back(c.inks);
        alpha.push_back(c.alpha);
    }
    Document document = cmyk_document(n, 1, space);
    document.add_layer(imported_layer(1, n, 1, space, inks, alpha, PixelFormat::rgba8()));
    const std::optional<PixelBuffer> out = render_native_cmyk8(document, {0, 0, n, 1}, nullptr);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->format(), PixelFormat::rgba8());
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(pixel(*out, i), cases[i].rgba) << i;
    }
    // The flatten uses the same render.
    std::vector<std::uint8_t> coverage;
    const PixelBuffer flat = Compositor().flatten_rgb8(document, &coverage);
    // Byte 6 is the red of the third pixel in the three-byte output, which the formula made 50.
    // Coverage entry 3 belongs to the transparent fourth pixel.
    EXPECT_EQ(flat.data()[6], 50);
    EXPECT_EQ(coverage[3], 0);
    // A rectangle outside the canvas is an engaged empty RGB8 buffer.
    const std::optional<PixelBuffer> outside = render_native_cmyk8(document, {100, 0, 5, 5}, nullptr);
    // An engaged result matters here, because an empty optional is how the render says that the
    // caller must fall back to the RGB tree.
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->width(), 0);
    EXPECT_EQ(outside->format(), PixelFormat::rgb8());
}

TEST(NativeCmykRender, EditedPixelsAreSeparatedOnceAndImportedOnesNot) {
    const auto space = formula_space(4, BitDepth::u8);
    Document document = cmyk_document(2, 1, space);
    document.add_layer(imported_layer(1, 2, 1, space, {{255, 255, 255, 255}, {255, 255, 255, 255}}, {255, 255},
                                      PixelFormat::rgba8()));
    Layer* top = document.add_layer(
        imported_layer(2, 2, 1, space, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {255, 255}, PixelFormat::rgba8()));
    // The counters run on across tests in the same process, so the tests compare differences and
    // not absolute values.
    const NativeCmykRenderStats before = native_cmyk_render_stats();
    ASSERT_TRUE(render_native_cmyk8(document, {0, 0, 2, 1}, nullptr));
    EXPECT_EQ(native_cmyk_render_stats().separated_pixels, before.separated_pixels) << "imported inks are used";
    // An edited pixel is separated naively: RGB (10, 20, 30) is C 10, M 20, Y 30, K 255.
    std::uint8_t* p = top->pixels().data().data();
    // Only the first pixel changes, and its alpha stays 255, so the edited layer still covers the
    // white one below it completely.
    p[0] = 10;
    p[1] = 20;
    p[2] = 30;
    // Counters are read again after the edit but before the render, so that the difference belongs
    // to this one render.
    const NativeCmykRenderStats edited = native_cmyk_render_stats();
    const std::optional<PixelBuffer> first = render_native_cmyk8(document, {0, 0, 2, 1}, nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(pixel(*first, 0), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
    // Both pixels of the top layer are separated although one was edited, so the work is done per
    // layer. The bottom layer is untouched and adds nothing.
    EXPECT_EQ(native_cmyk_render_stats().separated_pixels, edited.separated_pixels + 2);
    const NativeCmykRenderStats again = native_cmyk_render_stats();
    EXPECT_EQ(render_native_cmyk8(document, {0, 0, 2, 1}, nullptr)->data().size(), first->data().size());
    EXPECT_EQ(native_cmyk_render_stats().separated_pixels, again.separated_pixels) << "kept per revision";
    EXPECT_EQ(native_cmyk_render_stats().transform_builds, again.transform_builds) << "one pair per colour space";
}

TEST(NativeCmykRender, ALayerTooLargeToKeepLeavesTheCacheAsItWas) {
    // The limit of a machine with 1 GiB of memory.
    struct Limit {
        // The setter returns the limit that was in force. Keeping it in a member lets the
        // destructor restore it even when a failed ASSERT leaves the test early, so the small
        // limit cannot leak into later tests.
        std::size_t previous = render_detail::set_separated_layer_cache_limit_for_testing(128u << 20);
        ~Limit() { (void)render_detail::set_separated_layer_cache_limit_for_testing(previous); }
    } const limit;
    const auto space = formula_space(4, BitDepth::u8);
    // Separated pixels the cache keeps: an edited small layer.
    Document small = cmyk_document(2, 1, space);
    small.add_layer(imported_layer(1, 2, 1, space, {{255, 255, 255, 255}, {255, 255, 255, 255}}, {255, 255},
                                   PixelFormat::rgba8()));
    // This layer has no native colours attached, so its two pixels must be separated, and that
    // result is the cache entry the end of the test looks for.
    small.add_layer(Layer(2, "Edited", PixelBuffer(2, 1, PixelFormat::rgba8())));
    ASSERT_TRUE(render_native_cmyk8(small, {0, 0, 2, 1}, nullptr));
    // 4800 × 4800 RGB separates into two buffers of more than 128 MiB together.
    constexpr int big = 4800;
    Document large = cmyk_document(big, big, space);
    // One imported pixel keeps the document eligible for the native render without adding to the
    // count of separated pixels.
    large.add_layer(imported_layer(1, 1, 1, space, {{255, 255, 255, 255}}, {}, PixelFormat::rgb8()));
    large.add_layer(Layer(2, "Large", PixelBuffer(big, big, PixelFormat::rgb8())));
    const std::uint64_t area = static_cast<std::uint64_t>(big) * big;
    // Had the first pass stored the layer, the second would add nothing to the counter. Seeing the
    // full area of 23,040,000 pixels twice shows that the result was not kept.
    for (int pass = 0; pass < 2; ++pass) {
        const NativeCmykRenderStats before = native_cmyk_render_stats();
        ASSERT_TRUE(render_native_cmyk8(large, {0, 0, big, big}, nullptr));
        EXPECT_EQ(native_cmyk_render_stats().separated_pixels, before.separated_pixels + area)
            << "separated again, never kept (pass " << pass << ")";
    }
    // The small document is drawn last: a count that stays the same means the oversized layer did
    // not push its entry out.
    const NativeCmykRenderStats before = native_cmyk_render_stats();
    ASSERT_TRUE(render_native_cmyk8(small, {0, 0, 2, 1}, nullptr));
    EXPECT_EQ(native_cmyk_render_stats().separated_pixels, before.separated_pixels) << "the small layer stayed";
}

TEST(NativeCmykRender, TheSeparatedLayersOfALargeDocumentAreAllKept) {
    // Four edited 3000 × 3000 layers separate into 216 MB, more than the
    // 128 MiB that would make every render separate most of them again.
    const auto space = formula_space(4, BitDepth::u8);
    // One layer has 9,000,000 pixels and takes 54 MB of the 216 MB, so a limit of 128 MiB, about
    // 134 MB, would hold only two of the four. No test limit is set here, so the default one
    // applies.
    constexpr int side = 3000;
    Document document = cmyk_document(side, side, space);
    document.add_layer(imported_layer(1, 1, 1, space, {{255, 255, 255, 255}}, {}, PixelFormat::rgb8()));
    for (std::uint64_t id = 2; id < 6; ++id) {
        PixelBuffer pixels(side, side, PixelFormat::rgba8());
        // The fill covers the alpha byte too: ids 2 to 5 give 80, 120, 160 and 200. The layers are
        // therefore all translucent, and none hides the ones below it.
        std::fill(pixels.data().begin(), pixels.data().end(), static_cast<std::uint8_t>(40 * id));
        document.add_layer(Layer(id, "Edited", std::move(pixels)));
    }
    const std::uint64_t area = static_cast<std::uint64_t>(side) * side;
    const NativeCmykRenderStats before = native_cmyk_render_stats();
    const std::optional<PixelBuffer> first = render_native_cmyk8(document, {0, 0, side, side}, nullptr);
    ASSERT_TRUE(first);
    // The four edited layers account for the whole increase, since the imported single pixel uses
    // its own inks.
    EXPECT_EQ(native_cmyk_render_stats().separated_pixels, before.separated_pixels + 4 * area);
    const NativeCmykRenderStats again = native_cmyk_render_stats();
    const std::optional<PixelBuffer> second = render_native_cmyk8(document, {0, 0, side, side}, nullptr);
    ASSERT_TRUE(second);
    EXPECT_EQ(native_cmyk_render_stats().separated_pixels, again.separated_pixels) << "every layer was kept";
    // Equal bytes show that a render from kept layers gives the same picture as the one that
    // separated them.
    EXPECT_TRUE(std::ranges::equal(second->data(), first->data()));
}

TEST(NativeCmykRender, TransformPairsAreKeptForTheEightLatestColourSpaces) {
    std::vector<Document> documents;
    for (int i = 0; i < 9; ++i) {
        // A fresh space per document makes nine different cache keys, although the profiles hold
        // the same bytes.
        const auto space = formula_space(4, BitDepth::u8);
        Document document = cmyk_document(1, 1, space);
        document.add_layer(imported_layer(1, 1, 1, space, {{255, 255, 255, 255}}, {255}, PixelFormat::rgba8()));
        documents.push_back(std::move(document));
    }
    const std::uint64_t start = native_cmyk_render_stats().transform_builds;
    for (const Document& document : documents) {
        ASSERT_TRUE(render_native_cmyk8(document, {0, 0, 1, 1}, nullptr));
    }
    // Nine colour spaces at two transforms each make 18 builds.
    EXPECT_EQ(native_cmyk_render_stats().transform_builds, start + 18);
    ASSERT_TRUE(render_native_cmyk8(documents.back(), {0, 0, 1, 1}, nullptr));
    EXPECT_EQ(native_cmyk_render_stats().transform_builds, start + 18) << "the latest is kept";
    // The ninth pair took the place of the oldest of eight, so the first document needs its pair
    // built again: 18 + 2 = 20.
    ASSERT_TRUE(render_native_cmyk8(documents.front(), {0, 0, 1, 1}, nullptr));
    EXPECT_EQ(native_cmyk_render_stats().transform_builds, start + 20) << "the first was dropped";
}

TEST(NativeCmykRender, UnsupportedLayersFallBackToTheRgbTree) {
    const auto space = formula_space(4, BitDepth::u8);
    // A new document is built for each case, so an edit made for one case cannot affect another.
    const auto base = [&] {
        Document document = cmyk_document(2, 2, space);
        document.add_layer(imported_layer(1, 2, 2, space, std::vector<Inks>(4, Inks{255, 255, 255, 255}),
                                          {255, 255, 255, 255}, PixelFormat::rgba8()));
        return document;
    };
    // The edit runs on the layer after it has been added, through the pointer that add_layer
    // returns. That pointer is used only while the local document is still in place.
    const auto with_top = [&](auto edit) {
        Document document = base();
        Layer* top = document.add_layer(imported_layer(2, 2, 2, space, std::vector<Inks>(4, Inks{9, 9, 9, 9}),
                                                       {255, 255, 255, 255}, PixelFormat::rgba8()));
        edit(*top);
        return document;
    };
    const auto adjustment = [&](AdjustmentKind kind) {
        Document document = base();
        Layer layer(3, "Adjustment", LayerKind::adjustment);
        AdjustmentSettings settings;
        settings.kind = kind;
        configure_adjustment_layer(layer, settings);
        document.add_layer(std::move(layer));
        return document;
    };
    // The mode is captured by value because the returned lambda runs after this call has ended. It
    // becomes the first byte of a four-byte block.
    const auto knockout = [](std::uint8_t mode) {
        return [mode](Layer& layer) { layer.unknown_psd_blocks().push_back({"knko", {mode, 0, 0, 0}}); };
    };
    // The flag tells whether the native render accepts the document. A disabled satin is enough to
    // refuse it, so the presence of the effect counts and not its state. Knockout 0 is accepted
    // like a layer without the block, while 1 and 2 are refused.
    struct Case {
        const char* what;
        Document document;
        bool native;
    } cases[] = {
        {"two plain layers", with_top([](Layer&) {}), true},
        {"a clipped layer", with_top([](Layer& l) { l.set_clipped(true); }), false},
        {"a disabled satin", with_top([](Layer& l) { l.layer_style().satins.emplace_back().enabled = false; }), false},
        {"knockout 0", with_top(knockout(0)), true},
        {"knockout 1", with_top(knockout(1)), false},
        {"knockout 2", with_top(knockout(2)), false},
        {"a 16-bit layer", with_top([](Layer& l) { l.set_pixels(PixelBuffer(2, 2, PixelFormat{ColorMode::rgb, BitDepth::u16, 4})); }), false},
        {"a levels layer", adjustment(AdjustmentKind::levels), false},
        {"a threshold layer", adjustment(AdjustmentKind::threshold), true},
        {"a channel mixer without inks", adjustment(AdjustmentKind::channel_mixer), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render_native_cmyk8(c.document, {0, 0, 2, 2}, nullptr).has_value(), c.native) << c.what;
    }
    // One layer read from the flat composite image is the RGB tree's.
    Document merged = base();
    // The colours are copied, changed and attached again, so the object that the layer held before
    // is not altered.
    auto colors = std::make_shared<PsdNativeLayerColors>(*merged.layers().front().psd_native_colors());
    colors->from_merged_image = true;
    merged.layers().front().set_psd_native_colors(colors);
    EXPECT_FALSE(render_native_cmyk8(merged, {0, 0, 2, 2}, nullptr));
}

TEST(NativeCmykRender, ThresholdActsOnTheInks) {
    const auto space = formula_space(4, BitDepth::u8);
    Document document = cmyk_document(2, 1, space);
    // Light ink and heavy ink.
    document.add_layer(imported_layer(1, 2, 1, space, {{230, 230, 230, 255}, {40, 40, 40, 80}}, {255, 255},
                                      PixelFormat::rgba8()));
    Layer layer(2, "Threshold", LayerKind::adjustment);
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::threshold;
    settings.threshold.level = 128;
    configure_adjustment_layer(layer, settings);
    document.add_layer(std::move(layer));
    const std::optional<PixelBuffer> out = render_native_cmyk8(document, {0, 0, 2, 1}, nullptr);
    ASSERT_TRUE(out);
    // By the ink formula the light pixel is gray 230. The heavy one is (80 * 40 + 127) / 255 = 13,
    // so the two fall on either side of level 128.
    EXPECT_EQ(pixel(*out, 0), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(*out, 1), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
}

// A Lab document: background planes L, a, b and one adjustment above.
Document lab_document(BitDepth depth, const std::vector<std::array<std::uint16_t, 3>>& samples, AdjustmentSettings settings) {
    // The base layer keeps the blank RGB pixels it was created with, so the L, a and b values can
    // reach the output only through the planes.
    const auto space = formula_space(9, depth);
    const bool deep = depth == BitDepth::u16;
    const int n = static_cast<int>(samples.size());
    Document document(n, 1, PixelFormat{ColorMode::rgb, depth, 3});
    document.color_state().depth = depth;
    document.metadata().native_color_space = space;
    Layer base(1, "Background", PixelBuffer(n, 1, PixelFormat{ColorMode::rgb, depth, 3}));
    auto colors = std::make_shared<PsdNativeLayerColors>();
    colors->color_space = space;
    colors->width = n;
    colors->height = 1;
    for (const auto& s : samples) {
        for (std::size_t p = 0; p < 3; ++p) {
            if (deep) {
                // Deep samples are stored with the high byte first: 257 becomes the bytes 1 and 1,
                // and 256 becomes 1 and 0.
                colors->planes[p].push_back(static_cast<std::uint8_t>(s[p] >> 8));
            }
            colors->planes[p].push_back(static_cast<std::uint8_t>(s[p] & 0xFF));
        }
    }
    colors->source_layer = std::make_shared<const Layer>(base);
    base.set_psd_native_colors(colors);
    document.add_layer(std::move(base));
    Layer adjustment(2, "Adjustment", LayerKind::adjustment);
    configure_adjustment_layer(adjustment, settings);
    // The adjustment layer gets a colour record that names the same space but holds no planes,
    // since it has no pixels of its own.
    auto adjustment_colors = std::make_shared<PsdNativeLayerColors>();
    adjustment_colors->color_space = space;
    adjustment.set_psd_native_colors(adjustment_colors);
    document.add_layer(std::move(adjustment));
    return document;
}

TEST(NativeLabRender, ThresholdSendsLightnessToItsEnds) {
    AdjustmentSettings threshold;
    threshold.kind = AdjustmentKind::threshold;
    threshold.threshold.level = 128;
    // Lightness 127 is below the level and goes to 0, while 128 reaches it and goes to 255. The a
    // and b inputs are far from neutral, so the expected 128 shows that they are replaced and not
    // passed through.
    const Document eight = lab_document(BitDepth::u8, {{127, 40, 200}, {128, 40, 200}, {255, 0, 0}}, threshold);
    const std::optional<PixelBuffer> lab =
        render_native_lab_adjustments(eight, {0, 0, 3, 1}, BitDepth::u8, nullptr, LabRenderOutput::lab);
    ASSERT_TRUE(lab);
    ASSERT_EQ(lab->format(), (PixelFormat{ColorMode::lab, BitDepth::u8, 3}));
    EXPECT_EQ(std::vector<std::uint8_t>(lab->data().begin(), lab->data().end()),
              (std::vector<std::uint8_t>{0, 128, 128, 255, 128, 128, 255, 128, 128}));
    const std::optional<PixelBuffer> rgb =
        render_native_lab_adjustments(eight, {0, 0, 3, 1}, BitDepth::u8, nullptr, LabRenderOutput::rgb);
    ASSERT_TRUE(rgb);
    // Black and white through the colour engine, which rounds neutral a, b by a level.
    const std::array<std::uint8_t, 4> black = pixel(*rgb, 0);
    const std::array<std::uint8_t, 4> white = pixel(*rgb, 1);
    for (int c = 0; c < 3; ++c) {
        EXPECT_LE(black[c], 1) << c;
        EXPECT_GE(white[c], 254) << c;
    }
    EXPECT_EQ(black[3], 255);
    EXPECT_EQ(white[3], 255);

    // Level 1 at 16 bits is 257: L 256 goes to 0, L 257 to white.
    threshold.threshold.level = 1;
    const Document deep = lab_document(BitDepth::u16, {{256, 100, 100}, {257, 100, 100}}, threshold);
    const std::optional<PixelBuffer> deep_lab =
        render_native_lab_adjustments(deep, {0, 0, 2, 1}, BitDepth::u16, nullptr, LabRenderOutput::lab);
    ASSERT_TRUE(deep_lab);
    std::array<std::uint16_t, 6> words{};
    // Two pixels of three 16-bit samples make 12 bytes. Copying them into words avoids reading the
    // byte buffer through a differently typed pointer.
    std::memcpy(words.data(), deep_lab->data().data(), 12);
    EXPECT_EQ(words, (std::array<std::uint16_t, 6>{0, 32768, 32768, 65535, 32768, 32768}));
}

TEST(NativeLabRender, OtherShapesFallBack) {
    AdjustmentSettings hue;
    hue.kind = AdjustmentKind::hue_saturation;
    EXPECT_FALSE(render_native_lab_adjustments(lab_document(BitDepth::u8, {{1, 2, 3}}, hue), {0, 0, 1, 1},
                                               BitDepth::u8, nullptr, LabRenderOutput::rgb));
    AdjustmentSettings invert;
    invert.kind = AdjustmentKind::invert;
    Document edited = lab_document(BitDepth::u8, {{10, 20, 30}}, invert);
    // This is the control: with the background untouched, invert is rendered natively. The refusal
    // below can then come only from the replaced pixels.
    ASSERT_TRUE(render_native_lab_adjustments(edited, {0, 0, 1, 1}, BitDepth::u8, nullptr, LabRenderOutput::lab));
    // Equal bytes in new storage are no longer the imported background.
    PixelBuffer same = edited.layers().front().pixels();
    (void)same.data();
    // The bytes are the same as before, so a comparison by content would not notice this change.
    // The render must still refuse, because the stored snapshot no longer shares storage with the
    // layer.
    edited.layers().front().set_pixels(std::move(same));
    EXPECT_FALSE(render_native_lab_adjustments(edited, {0, 0, 1, 1}, BitDepth::u8, nullptr, LabRenderOutput::lab));
}

TEST(NativeCmyk16Render, WhiteInksGiveWhiteWithoutAProfile) {
    const auto space = formula_space(4, BitDepth::u16);
    Document document(1, 1, PixelFormat{ColorMode::rgb, BitDepth::u16, 3});
    document.color_state().depth = BitDepth::u16;
    document.metadata().native_color_space = space;
    Layer base(1, "Background", PixelBuffer(1, 1, PixelFormat{ColorMode::rgb, BitDepth::u16, 3}));
    auto colors = std::make_shared<PsdNativeLayerColors>();
    colors->color_space = space;
    colors->width = colors->height = 1;
    // Each plane holds a single 16-bit sample of 0xFFFF, which means no ink.
    for (auto& plane : colors->planes) {
        plane = {0xFF, 0xFF};
    }
    colors->source_layer = std::make_shared<const Layer>(base);
    base.set_psd_native_colors(colors);
    document.add_layer(std::move(base));
    // Without an adjustment above it the background gives no native result, which is why the mixer
    // is added before the real check.
    EXPECT_FALSE(render_native_cmyk16_adjustments(document, {0, 0, 1, 1}, nullptr)) << "the background alone";
    Layer mixer(2, "Mixer", LayerKind::adjustment);
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::channel_mixer;
    settings.channel_mixer.inks.emplace();
    configure_adjustment_layer(mixer, settings);
    document.add_layer(std::move(mixer));
    // The settings travel through the layer's metadata. If the inks were lost there, the render
    // would fall back for that reason, so this check reports the cause by name before the render
    // is tried.
    if (!adjustment_settings_from_layer(document.layers().back())->channel_mixer.inks) {
        GTEST_FAIL() << "the ink mixer does not keep its inks in metadata";
    }
    const std::optional<PixelBuffer> out = render_native_cmyk16_adjustments(document, {0, 0, 1, 1}, nullptr);
    ASSERT_TRUE(out);
    std::array<std::uint16_t, 4> words{};
    // Eight bytes are one pixel of four 16-bit samples, with alpha last.
    std::memcpy(words.data(), out->data().data(), 8);
    EXPECT_EQ(words, (std::array<std::uint16_t, 4>{65535, 65535, 65535, 65535}));
    render_detail::LayerBoundsOverrides one(1);
    // The override names the mixer layer, and its presence makes the 16-bit render decline.
    one[0].layer_id = 2;
    one[0].bounds = {0, 0, 1, 1};
    EXPECT_FALSE(render_native_cmyk16_adjustments(document, {0, 0, 1, 1}, &one));
    const std::optional<PixelBuffer> outside = render_native_cmyk16_adjustments(document, {5, 5, 1, 1}, nullptr);
    ASSERT_TRUE(outside);
    // The empty result outside the canvas is RGB8 even though the document is 16-bit, so callers
    // must not take the depth from it.
    EXPECT_EQ(outside->format(), PixelFormat::rgb8());
}

TEST(NativeDuotoneRender, DensitiesAndTheirDisplayColours) {
    auto space = formula_space(8, BitDepth::u8);
    auto table = std::make_shared<std::array<RgbColor, 256>>();
    // Red rises and blue falls with the index, so an entry identifies its own density: 40 maps to
    // (40, 0, 215).
    for (int i = 0; i < 256; ++i) {
        (*table)[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(255 - i)};
    }
    space->duotone_table = table;
    // The CMYK helper serves here as well, because the mode comes from the colour space that is
    // passed in.
    Document document = cmyk_document(2, 1, space);
    // Density 40 opaque, density 200 transparent.
    document.add_layer(imported_layer(1, 2, 1, space, {{40, 0, 0, 0}, {200, 0, 0, 0}}, {255, 0}, PixelFormat::rgba8()));
    // The last argument chooses the output: false repeats the density in the three colour
    // channels, true looks it up in the table.
    const std::optional<PixelBuffer> gray = render_native_duotone8(document, {0, 0, 2, 1}, nullptr, false);
    ASSERT_TRUE(gray);
    EXPECT_EQ(pixel(*gray, 0), (std::array<std::uint8_t, 4>{40, 40, 40, 255}));
    const std::optional<PixelBuffer> coloured = render_native_duotone8(document, {0, 0, 2, 1}, nullptr, true);
    ASSERT_TRUE(coloured);
    EXPECT_EQ(pixel(*coloured, 0), (std::array<std::uint8_t, 4>{40, 0, 215, 255}));
    EXPECT_EQ(pixel(*coloured, 1)[3], 0) << "alpha stays";
    // Changed pixels and adjustment layers fall back.
    Document edited = document;
    // Flipping one bit guarantees a different byte whatever was stored. The edit is made on a
    // copy, and the original document is copied again for the next case.
    edited.layers().front().pixels().data()[0] ^= 1;
    EXPECT_FALSE(render_native_duotone8(edited, {0, 0, 2, 1}, nullptr, true));
    Document adjusted = document;
    Layer layer(2, "Invert", LayerKind::adjustment);
    AdjustmentSettings invert;
    invert.kind = AdjustmentKind::invert;
    configure_adjustment_layer(layer, invert);
    adjusted.add_layer(std::move(layer));
    EXPECT_FALSE(render_native_duotone8(adjusted, {0, 0, 2, 1}, nullptr, true));
}

}  // namespace
}  // namespace velmor
