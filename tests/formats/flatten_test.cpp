/*
 * Checks that flattening turns a document into one RGBA8 picture and that such a picture can be
 * reduced to palette indices. Small documents and hand-made pictures come from the helpers at the
 * top, and results are compared as plain byte vectors or single entries. Whole-canvas flattening
 * is tested first and then serves as the reference for rectangles, for the single-threaded run and
 * for deeper bit depths. The palette tests cover mapping to a given palette, quantising to a new
 * one, and the document variants that flatten before they map. The last test covers a layer whose
 * mask supplies the document's alpha.
 */
#include "formats/flatten.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_mask.h"
#include "render/compositor.h"
#include "support/layer_fixtures.h"
#include "support/scoped_env.h"

namespace velmor {
namespace {

// Runs f and compares the text of the Exception it throws. An exception of an unrelated type is
// not caught here and escapes to the calling test, so the template argument checks the type as
// well: std::invalid_argument does not derive from std::runtime_error, which keeps the two kinds
// of refusal below apart.
template <typename Exception, typename F>
void expect_throw_message(F&& f, const std::string& message) {
    try {
        f();
        // Reached only when f returned normally. The failure is recorded without leaving the
        // calling test.
        ADD_FAILURE() << "expected an exception with \"" << message << "\"";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// Returns an owned copy rather than the span, so it can be called on a temporary: in
// bytes_of(flatten_document_rgba8(d)) the buffer is gone after the statement but the vector stays
// valid. Vectors also compare by value in EXPECT_EQ.
std::vector<std::uint8_t> bytes_of(const PixelBuffer& buffer) {
    const auto span = buffer.data();
    return {span.begin(), span.end()};
}

// A 5 x 4 RGBA picture: a colour ramp with a transparent top-left pixel.
PixelBuffer sample_layer() {
    PixelBuffer pixels(5, 4, PixelFormat::rgba8());
    auto bytes = pixels.data();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Rows follow each other without padding, four bytes to a pixel: pixel (2, 1) starts
            // at byte (1 * 5 + 2) * 4 = 28.
            std::uint8_t* p = &bytes[static_cast<std::size_t>(y * 5 + x) * 4];
            // The largest values are 40 * 4 = 160 and 60 * 3 = 180, so neither cast wraps and the
            // 20 pixels have distinct colours. Tests below rely on that when they look up single
            // pixels.
            p[0] = static_cast<std::uint8_t>(40 * x);
            p[1] = static_cast<std::uint8_t>(60 * y);
            p[2] = 200;
            // The transparent pixel still carries colour (0, 0, 200), which lets a test see
            // whether flattening keeps or clears the colour under zero alpha.
            p[3] = (x == 0 && y == 0) ? 0 : 255;
        }
    }
    return pixels;
}

// Only the document's format follows depth. The layer picture handed in is 8-bit in each case, so
// results at different depths can be compared with one another.
Document sample_document(BitDepth depth) {
    Document document(5, 4, {ColorMode::rgb, depth, 4});
    document.add_pixel_layer("Background", sample_layer());
    return document;
}

// RGBA8 picture from pixels given as {r, g, b, a} quadruples.
PixelBuffer picture_of(int width, int height, const std::vector<std::array<std::uint8_t, 4>>& pixels) {
    PixelBuffer picture(width, height, PixelFormat::rgba8());
    auto bytes = picture.data();
    // Pixel i goes to byte i * 4, in row order. There is no bounds check: the list must not hold
    // more than width * height pixels.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::copy(pixels[i].begin(), pixels[i].end(), bytes.begin() + static_cast<std::ptrdiff_t>(i * 4));
    }
    return picture;
}

// Entry i is (i, 255 - i, 7), for example entry 3 is (3, 252, 7). Entries are distinct up to n =
// 256; beyond that the casts wrap and colours repeat.
std::vector<RgbColor> ramp_palette(std::size_t n) {
    std::vector<RgbColor> palette;
    for (std::size_t i = 0; i < n; ++i) {
        palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7});
    }
    return palette;
}

// The layer covers the canvas exactly, so opaque pixels must come through unchanged. The one
// difference is the transparent pixel, whose (0, 0, 200, 0) becomes four zero bytes.
TEST(FlattenTest, WholeCanvas) {
    const PixelBuffer flat = flatten_document_rgba8(sample_document(BitDepth::u8));
    ASSERT_EQ(flat.width(), 5);
    ASSERT_EQ(flat.height(), 4);
    ASSERT_EQ(flat.format(), PixelFormat::rgba8());
    std::vector<std::uint8_t> expected = bytes_of(sample_layer());
    std::fill(expected.begin(), expected.begin() + 4, 0);  // nothing covers the transparent pixel
    EXPECT_EQ(bytes_of(flat), expected);

    // A document without layers is transparent black.
    const PixelBuffer blank = flatten_document_rgba8(Document(3, 2, PixelFormat::rgba8()));
    EXPECT_EQ(bytes_of(blank), std::vector<std::uint8_t>(3 * 2 * 4, 0));
}

// An empty canvas is an error for the whole-document call but not for the rectangle call, which
// returns an empty buffer because clipping leaves nothing. One zero dimension is enough to count
// as empty, as 0 x 7 shows.
TEST(FlattenTest, EmptyDocument) {
    const Document empty;
    expect_throw_message<std::runtime_error>([&] { (void)flatten_document_rgba8(empty); },
                                             "Cannot flatten an empty document");
    expect_throw_message<std::runtime_error>([&] { (void)flatten_document_rgba8(Document(0, 7, PixelFormat::rgba8())); },
                                             "Cannot flatten an empty document");
    EXPECT_TRUE(flatten_document_rgba8_rect(empty, {0, 0, 10, 10}).empty());
    EXPECT_TRUE(flatten_document_rgba8_rect(empty, {0, 0, 10, 10}).width() == 0);
}

// A rectangle may reach past the canvas on any side; the result has the size of the overlap, not
// of the request. Both an 8-bit and a 16-bit document are tried, and the output is RGBA8 for both.
TEST(FlattenTest, RectanglesClipToTheCanvas) {
    for (const BitDepth depth : {BitDepth::u8, BitDepth::u16}) {
        const Document document = sample_document(depth);
        const PixelBuffer whole = flatten_document_rgba8(document);
        EXPECT_EQ(bytes_of(flatten_document_rgba8_rect(document, {-3, -3, 20, 20})), bytes_of(whole));
        // Three ways to have no overlap: starting at the right edge (x = 5 on a width of 5),
        // ending exactly at the left edge (-4 + 4 = 0), and having zero width inside the canvas.
        // Right and bottom edges are exclusive.
        EXPECT_TRUE(flatten_document_rgba8_rect(document, {5, 0, 3, 3}).empty());
        EXPECT_TRUE(flatten_document_rgba8_rect(document, {-4, -4, 4, 9}).empty());
        EXPECT_TRUE(flatten_document_rgba8_rect(document, {1, 1, 0, 2}).empty());

        struct Case {
            Rect rect;
            Rect clipped;
        };
        // In the second case x runs from 3 to 12 and is cut at 5, leaving 2 columns; y runs from
        // -2 to 2 and is cut at 0, leaving 2 rows. The result is {3, 0, 2, 2}. The other two lie
        // inside the canvas and stay as they are.
        for (const Case& c : {Case{{1, 1, 3, 2}, {1, 1, 3, 2}}, Case{{3, -2, 9, 4}, {3, 0, 2, 2}},
                              Case{{0, 3, 5, 1}, {0, 3, 5, 1}}}) {
            const PixelBuffer part = flatten_document_rgba8_rect(document, c.rect);
            ASSERT_EQ(part.width(), c.clipped.width);
            ASSERT_EQ(part.height(), c.clipped.height);
            ASSERT_EQ(part.format(), PixelFormat::rgba8());
            for (int y = 0; y < c.clipped.height; ++y) {
                for (int x = 0; x < c.clipped.width; ++x) {
                    for (int ch = 0; ch < 4; ++ch) {
                        // Pixel (0, 0) of the part is the clipped corner, not the requested one,
                        // so the offset into the whole picture uses c.clipped.
                        EXPECT_EQ(part.pixel(x, y)[ch], whole.pixel(c.clipped.x + x, c.clipped.y + y)[ch])
                            << static_cast<int>(depth) << " bits at " << x << ", " << y;
                    }
                }
            }
        }
    }
}

using test::ScopedEnv;

// Large enough for strips: partial layers in several modes, a masked one, a
// group and a clipping run, over transparency.
Document large_document() {
    const int w = 1100;
    const int h = 1000;
    Document document(w, h, PixelFormat::rgba8());
    document.add_layer(test::placed_layer(1, test::noise_rgba8(900, 800, 1), 50, 30, BlendMode::normal));
    document.add_layer(test::placed_layer(2, test::noise_rgba8(600, 700, 2), 300, 200, BlendMode::multiply, 0.8f));
    Layer masked = test::placed_layer(3, test::noise_rgba8(700, 500, 3), 100, 400, BlendMode::screen);
    LayerMask mask;
    // The mask spans the full width but only rows 350 to 649, so its top and bottom edges fall
    // inside the canvas.
    mask.bounds = {0, 350, 1100, 300};
    mask.pixels = PixelBuffer(1100, 300, PixelFormat::gray8());
    for (int i = 0; i < 1100 * 300; ++i) {
        // The modulo comes first, giving the column, and the division then makes a horizontal ramp
        // from 0 at the left to 1099 / 5 = 219 at the right, the same in each row.
        mask.pixels.data()[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 1100 / 5);
    }
    masked.set_mask(std::move(mask));
    document.add_layer(std::move(masked));
    Layer group(4, "group", LayerKind::group);
    group.set_blend_mode(BlendMode::overlay);
    group.add_child(test::placed_layer(5, test::noise_rgba8(400, 900, 5), 650, 50, BlendMode::normal));
    group.add_child(test::placed_layer(6, test::noise_rgba8(300, 300, 6), 700, 600, BlendMode::difference, 0.7f));
    document.add_layer(std::move(group));
    Layer clipped = test::placed_layer(7, test::noise_rgba8(1100, 200, 7), 0, 700, BlendMode::soft_light);
    // Order matters here: a clipped layer depends on what lies beneath it, and the group is the
    // layer added just before.
    clipped.set_clipped(true);
    document.add_layer(std::move(clipped));
    return document;
}

// Flattens one document with and without the single-thread switch, whole and in part, and demands
// identical bytes. Blending near a strip border must therefore not depend on where the border
// falls.
TEST(FlattenTest, StripsGiveTheBytesOfTheSingleThreadFlatten) {
    const Document document = large_document();
    const PixelBuffer strips = flatten_document_rgba8(document);
    // Columns 37 to 847 and rows 123 to 762, wholly inside the 1100 x 1000 canvas, so no clipping
    // takes place and part.x and part.y can be used directly as offsets below.
    const Rect part{37, 123, 811, 640};
    const PixelBuffer strip_part = flatten_document_rgba8_rect(document, part);
    PixelBuffer single;
    PixelBuffer single_part;
    {
        // The variable has to be set while both calls run, and env lives until the end of this
        // block. The two pictures are declared outside so that they outlive it.
        const ScopedEnv env("VELMOR_RENDER_SINGLE_THREADED", "1");
        single = flatten_document_rgba8(document);
        single_part = flatten_document_rgba8_rect(document, part);
    }
    ASSERT_EQ(bytes_of(strips), bytes_of(single));
    ASSERT_EQ(bytes_of(strip_part), bytes_of(single_part));
    for (int y = 0; y < part.height; ++y) {
        const auto row = strip_part.row(y);
        const std::uint8_t* whole = strips.pixel(part.x, part.y + y);
        // One row of the part is 811 * 4 = 3244 bytes, compared with the same number of bytes in
        // the whole picture starting at column 37 of row 123 + y.
        ASSERT_TRUE(std::equal(row.begin(), row.end(), whole)) << "row " << y;
    }
    // The colours and coverage of the RGB8 flatten.
    std::vector<std::uint8_t> coverage;
    // The second reference keeps colour and alpha apart: three bytes a pixel in rgb and one byte a
    // pixel in coverage, hence the strides 4, 3 and 1 below.
    const PixelBuffer rgb = Compositor{}.flatten_rgb8(document, &coverage);
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        const std::uint8_t* p = strips.data().data() + i * 4;
        const std::uint8_t* q = rgb.data().data() + i * 3;
        ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2] && p[3] == coverage[i]) << "pixel " << i;
    }
}

TEST(FlattenTest, DeepDocumentsComeOutAsEightBitRgba) {
    const PixelBuffer eight = flatten_document_rgba8(sample_document(BitDepth::u8));
    for (const BitDepth depth : {BitDepth::u16, BitDepth::f32}) {
        const PixelBuffer deep = flatten_document_rgba8(sample_document(depth));
        ASSERT_EQ(deep.format(), PixelFormat::rgba8());
        ASSERT_EQ(deep.width(), 5);
        const auto a = bytes_of(eight);
        const auto b = bytes_of(deep);
        for (std::size_t i = 0; i < a.size(); ++i) {
            // 16-bit documents must reproduce the 8-bit result exactly, while 32-bit float ones
            // may be off by one step in a channel through rounding.
            EXPECT_LE(std::abs(int{a[i]} - int{b[i]}), depth == BitDepth::u16 ? 0 : 1) << i;
        }
    }
    // The deep path on an 8-bit document agrees too.
    const PixelBuffer display = deep_flatten_display_rgba8(sample_document(BitDepth::u8));
    EXPECT_EQ(bytes_of(display), bytes_of(eight));
}

// Mapping leaves the given colours at their indices and adds a transparent entry at the end only
// if some pixel falls below the alpha threshold and the palette has fewer than 256 entries.
TEST(FlattenTest, MappingToAGivenPalette) {
    // Alpha 10 is below the threshold of 128 but above 0, so this pixel counts as transparent in
    // the first two calls and as opaque in the last.
    const std::array<std::uint8_t, 4> clear{9, 9, 9, 10};
    const PixelBuffer picture = picture_of(3, 1, {{{3, 252, 7, 255}}, clear, {{250, 0, 0, 255}}});

    // 255 colours and a transparent pixel: black is appended as entry 255.
    const IndexedFlattenResult with_room = indexed_rgba8_with_palette(picture, ramp_palette(255), 128);
    EXPECT_EQ(with_room.width, 3);
    EXPECT_EQ(with_room.height, 1);
    ASSERT_EQ(with_room.palette.size(), 256u);
    EXPECT_EQ(with_room.palette.back(), (RgbColor{0, 0, 0}));
    EXPECT_EQ(with_room.transparent_index, 255);
    ASSERT_EQ(with_room.indices.size(), 3u);
    // (3, 252, 7) is exactly entry 3 of the ramp.
    EXPECT_EQ(with_room.indices[0], 3);
    EXPECT_EQ(with_room.indices[1], 255);
    // By squared distance (250, 0, 0) is equally far from entries 252 and 253, at 62 each. The
    // check asks only that an opaque pixel does not land on the transparent entry.
    EXPECT_LT(with_room.indices[2], 255);

    // 256 colours: no transparent entry; the transparent pixel takes its colour's index.
    std::vector<RgbColor> full = ramp_palette(256);
    // Gives the transparent pixel an exact match, so its index is predictable once it has to be
    // mapped by colour.
    full[200] = {9, 9, 9};
    const IndexedFlattenResult no_room = indexed_rgba8_with_palette(picture, full, 128);
    EXPECT_EQ(no_room.palette, full);
    EXPECT_EQ(no_room.transparent_index, -1);
    EXPECT_EQ(no_room.indices[0], 3);
    EXPECT_EQ(no_room.indices[1], 200);

    // Threshold 0: nothing is transparent.
    const IndexedFlattenResult opaque = indexed_rgba8_with_palette(picture, ramp_palette(10), 0);
    EXPECT_EQ(opaque.transparent_index, -1);
    // The palette had plenty of room, yet no entry is added, because no alpha value is below 0.
    EXPECT_EQ(opaque.palette.size(), 10u);
}

TEST(FlattenTest, RepeatedAndMissingPaletteColours) {
    // Entry 7 repeats entry 3, and there is no exact match for two of the pixels below.
    std::vector<RgbColor> palette{{0, 0, 0}, {255, 255, 255}, {10, 10, 10}, {90, 91, 92}, {200, 0, 0},
                                  {0, 200, 0},  {0, 0, 200},  {90, 91, 92}};
    const PixelBuffer picture =
        picture_of(4, 1, {{{90, 91, 92, 255}}, {{250, 250, 250, 255}}, {{190, 10, 10, 255}}, {{0, 0, 200, 0}}});
    const IndexedFlattenResult result = indexed_rgba8_with_palette(picture, palette, 128);
    EXPECT_EQ(result.palette.size(), 9u);
    EXPECT_EQ(result.transparent_index, 8);
    // The repeated colour resolves to its first index, 3. Near-white goes to 1, and (190, 10, 10)
    // goes to 4, at a squared distance of 300. The last pixel equals entry 6 but has alpha 0, so
    // it takes the appended entry 8. That entry is black like entry 0 and still separate from it.
    EXPECT_EQ(result.indices, (std::vector<std::uint8_t>{3, 1, 4, 8}));

    // An RGB picture is opaque throughout.
    PixelBuffer rgb(1, 1, PixelFormat::rgb8());
    rgb.data()[2] = 200;
    // Even the highest threshold, 255, makes nothing transparent, since a picture without an alpha
    // channel counts as fully opaque. Only blue was set, so the pixel is (0, 0, 200), entry 6.
    const IndexedFlattenResult from_rgb = indexed_rgba8_with_palette(rgb, palette, 255);
    EXPECT_EQ(from_rgb.transparent_index, -1);
    EXPECT_EQ(from_rgb.indices, (std::vector<std::uint8_t>{6}));
}

// A missing palette is a runtime_error, whereas a picture of the wrong format is an
// invalid_argument. The format is refused for its colour mode (gray) or its depth (16-bit), with
// the same text from mapping and quantising.
TEST(FlattenTest, MappingRefusals) {
    const PixelBuffer picture = picture_of(1, 1, {{{0, 0, 0, 255}}});
    expect_throw_message<std::runtime_error>([&] { (void)indexed_rgba8_with_palette(picture, {}, 128); },
                                             "Indexed mapping needs a palette");
    const std::vector<RgbColor> palette{{0, 0, 0}};
    const QuantizeOptions options;
    for (const PixelFormat format : {PixelFormat::gray8(), PixelFormat{ColorMode::rgb, BitDepth::u16, 4}}) {
        const PixelBuffer wrong(1, 1, format);
        expect_throw_message<std::invalid_argument>([&] { (void)indexed_rgba8_with_palette(wrong, palette, 128); },
                                                    "Indexed mapping needs an 8-bit RGB or RGBA picture");
        expect_throw_message<std::invalid_argument>([&] { (void)indexed_rgba8_quantized(wrong, 128, options); },
                                                    "Indexed mapping needs an 8-bit RGB or RGBA picture");
    }
}

TEST(FlattenTest, QuantisedPaletteLeavesRoomForTransparency) {
    // 40 distinct opaque colours and one transparent pixel.
    std::vector<std::array<std::uint8_t, 4>> pixels;
    for (int i = 0; i < 40; ++i) {
        // i * 6 reaches at most 234, so the casts do not wrap and the 40 colours stay distinct.
        pixels.push_back({static_cast<std::uint8_t>(i * 6), static_cast<std::uint8_t>(255 - i * 6), 50, 255});
    }
    pixels.push_back({1, 2, 3, 0});
    const PixelBuffer picture = picture_of(41, 1, pixels);

    struct Case {
        std::size_t max_colors;
        std::size_t colours;  // before the transparent entry
    };
    // The transparent entry counts towards the limit: 16 gives 15 colours plus one. At least one
    // colour is kept, so limits of 0 and 1 still give two entries. With 256 or 1000 the picture's
    // 40 distinct colours are the bound, and the transparent pixel's own colour is not among them.
    for (const Case c : {Case{16, 15}, Case{1, 1}, Case{2, 1}, Case{256, 40}, Case{0, 1}, Case{1000, 40}}) {
        const IndexedFlattenResult result = indexed_rgba8_quantized(picture, c.max_colors, 128);
        ASSERT_EQ(result.palette.size(), c.colours + 1) << c.max_colors;
        EXPECT_EQ(result.transparent_index, static_cast<int>(c.colours));
        EXPECT_EQ(result.palette.back(), (RgbColor{0, 0, 0}));
        ASSERT_EQ(result.indices.size(), 41u);
        // The transparent pixel is the last of the 41 and gets the last entry, whose index equals
        // the number of colours before it.
        EXPECT_EQ(result.indices.back(), c.colours);
        for (std::size_t i = 0; i < 40; ++i) {
            EXPECT_LT(result.indices[i], c.colours);
        }
    }

    // Threshold 0: every pixel counts and no entry is transparent.
    const IndexedFlattenResult all = indexed_rgba8_quantized(picture, 256, 0);
    EXPECT_EQ(all.transparent_index, -1);
    EXPECT_EQ(all.palette.size(), 41u);
    // With the threshold at 0 the last pixel's colour joins the others, making 41, and is found
    // unchanged through its index.
    EXPECT_EQ(all.palette[all.indices.back()], (RgbColor{1, 2, 3}));
}

// With no opaque pixel to take colours from, the palette still gets one black colour ahead of the
// transparent entry. The colour (200, 100, 0) is dropped, and index 0 goes unused.
TEST(FlattenTest, AllTransparentPictureQuantisesToBlackPlusTransparent) {
    const PixelBuffer picture = picture_of(3, 2, std::vector<std::array<std::uint8_t, 4>>(6, {{200, 100, 0, 5}}));
    const IndexedFlattenResult result = indexed_rgba8_quantized(picture, 16, 128);
    EXPECT_EQ(result.palette, (std::vector<RgbColor>{{0, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(result.transparent_index, 1);
    EXPECT_EQ(result.indices, std::vector<std::uint8_t>(6, 1));
}

TEST(FlattenTest, QuantisedDithering) {
    // A gray ramp against two colours: dithering spreads the error.
    std::vector<std::array<std::uint8_t, 4>> pixels;
    for (int i = 0; i < 64; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 4);
        pixels.push_back({v, v, v, 255});
    }
    const PixelBuffer picture = picture_of(16, 4, pixels);
    const std::vector<std::uint8_t> before = bytes_of(picture);

    const QuantizeOptions plain{2, false, 100};
    const QuantizeOptions dithered{2, true, 100};
    const QuantizeOptions no_strength{2, true, 0};
    // This overload takes the threshold before the options, while the one used at the end of this
    // test takes the colour limit before the threshold.
    const IndexedFlattenResult a = indexed_rgba8_quantized(picture, 128, plain);
    const IndexedFlattenResult b = indexed_rgba8_quantized(picture, 128, dithered);
    const IndexedFlattenResult c = indexed_rgba8_quantized(picture, 128, no_strength);
    // Dithering changes which entry a pixel gets, not how the palette is chosen. At strength 0 it
    // must give the same indices as no dithering.
    EXPECT_EQ(a.palette, b.palette);
    EXPECT_NE(a.indices, b.indices);
    EXPECT_EQ(a.indices, c.indices);
    EXPECT_EQ(bytes_of(picture), before) << "dithering works on a copy";
    EXPECT_EQ(indexed_rgba8_quantized(picture, 2, 128).indices, a.indices);
}

TEST(FlattenTest, DocumentVariantsFlattenFirst) {
    const Document document = sample_document(BitDepth::u8);
    const PixelBuffer flat = flatten_document_rgba8(document);
    const QuantizeOptions options{8, true, 75};
    const IndexedFlattenResult from_document = indexed_flatten_quantized(document, 128, options);
    const IndexedFlattenResult from_picture = indexed_rgba8_quantized(flat, 128, options);
    EXPECT_EQ(from_document.palette, from_picture.palette);
    EXPECT_EQ(from_document.indices, from_picture.indices);
    // A limit of 8 leaves 7 colours, and the 19 distinct opaque colours of the sample fill them,
    // so the transparent entry is number 7.
    EXPECT_EQ(from_document.transparent_index, 7);
    EXPECT_EQ(indexed_flatten_quantized(document, 8, 128).indices, indexed_rgba8_quantized(flat, 8, 128).indices);
}


TEST(FlattenTest, PaletteMode) {
    Document document = sample_document(BitDepth::u8);
    expect_throw_message<std::runtime_error>([&] { (void)indexed_flatten_for_palette_mode(document); },
                                             "Document is not in palette mode");
    // A default-constructed editing state is refused just like none at all; the call succeeds once
    // colours have been filled in below.
    document.palette_editing() = DocumentPaletteEditing{};
    expect_throw_message<std::runtime_error>([&] { (void)indexed_flatten_for_palette_mode(document); },
                                             "Document is not in palette mode");

    DocumentPaletteEditing editing;
    editing.colors = {{0, 0, 200}, {160, 180, 200}};
    // With a threshold of 1 only alpha 0 counts as transparent, which holds for the top-left pixel
    // alone.
    editing.alpha_threshold = 1;
    document.palette_editing() = editing;
    const IndexedFlattenResult result = indexed_flatten_for_palette_mode(document);
    // The document's two colours keep their places and black is appended for transparency. Index
    // 19 is pixel (4, 3), an exact match for entry 1, while (40, 0, 200) is much nearer to entry
    // 0.
    EXPECT_EQ(result.palette, (std::vector<RgbColor>{{0, 0, 200}, {160, 180, 200}, {0, 0, 0}}));
    EXPECT_EQ(result.transparent_index, 2);
    EXPECT_EQ(result.indices.front(), 2);
    EXPECT_EQ(result.indices[1], 0);   // (40, 0, 200)
    EXPECT_EQ(result.indices[19], 1);  // (160, 180, 200)
}


}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// A single full-canvas layer whose mask carries the document's transparency
// flattens by copying: colour from the layer, alpha from the mask, so fully
// transparent pixels keep their colour.
TEST(FlattenFastPath, DocumentAlphaLayerIsCopied) {
    // Document and layer are both RGB without alpha, so the alpha bytes expected below can come
    // only from the mask.
    Document document(3, 1, PixelFormat::rgb8());
    PixelBuffer pixels(3, 1, PixelFormat::rgb8());
    const std::uint8_t colours[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    std::copy(std::begin(colours), std::end(colours), pixels.data().begin());
    // Held by reference because the mask and its flag are set after the layer was added and must
    // reach the document's own layer.
    Layer& layer = *document.add_pixel_layer("Background", pixels);
    LayerMask mask;
    mask.bounds = Rect{0, 0, 3, 1};
    mask.pixels = PixelBuffer(3, 1, PixelFormat::gray8());
    mask.pixels.data()[0] = 0;
    mask.pixels.data()[1] = 128;
    mask.pixels.data()[2] = 255;
    layer.set_mask(mask);
    set_layer_mask_is_document_alpha(layer, true);

    const PixelBuffer flat = flatten_document_rgba8(document);
    // The first pixel keeps 10, 20, 30 under alpha 0, unlike the WholeCanvas test, where colour
    // under zero alpha is cleared. The middle one keeps its colour unscaled at alpha 128.
    const std::vector<std::uint8_t> expected = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255};
    EXPECT_EQ(std::vector<std::uint8_t>(flat.data().begin(), flat.data().end()), expected);
}

}  // namespace
}  // namespace velmor
