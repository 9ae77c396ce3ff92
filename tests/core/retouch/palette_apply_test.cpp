/*
 * Checks how pixels are mapped onto a palette, with or without dithering, and how a document's
 * palette state is kept in step and searched for names. Small helpers build buffers from literal
 * bytes and a PaletteLut from a list of colours. apply_palette_to_pixels then changes the buffer
 * in place and returns the rectangle of what changed, so tests compare both the rectangle and the
 * bytes, and use a fresh buffer for each run. The palettes of black and white and of all grays are
 * shared by the tests and built once. The last tests leave pixels aside and work on a Document's
 * editing and indexed palettes.
 */
#include "core/retouch/palette_apply.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/model/document.h"

namespace velmor {

// Lets GoogleTest print a Rect in failure messages. It finds this function by argument-dependent
// lookup, so it has to stand in velmor itself and not in the unnamed namespace below.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

namespace {

// The bytes run row by row with the channels of a pixel side by side. std::copy does not check the
// target's size, so the list must not be longer than the buffer.
PixelBuffer buffer_of(int width, int height, PixelFormat format, const std::vector<std::uint8_t>& bytes) {
    PixelBuffer buffer(width, height, format);
    std::copy(bytes.begin(), bytes.end(), buffer.data().begin());
    return buffer;
}

// Every channel of every pixel set to its value.
PixelBuffer gray_rgb(int width, int height, const std::vector<std::uint8_t>& values) {
    PixelBuffer buffer(width, height, PixelFormat::rgb8());
    auto bytes = buffer.data();
    // Takes one value per pixel and writes it three times; pixel i starts at byte i * 3. There
    // must be no more values than pixels.
    for (std::size_t i = 0; i < values.size(); ++i) {
        bytes[i * 3] = bytes[i * 3 + 1] = bytes[i * 3 + 2] = values[i];
    }
    return buffer;
}

// Steps by the channel count to pick the first byte of every pixel. It suits 8-bit formats, where
// a channel is one byte. With a gray palette the red value stands for the whole pixel.
std::vector<std::uint8_t> reds_of(const PixelBuffer& buffer) {
    std::vector<std::uint8_t> reds;
    const auto bytes = buffer.data();
    for (std::size_t i = 0; i < bytes.size(); i += buffer.format().channel_count) {
        reds.push_back(bytes[i]);
    }
    return reds;
}

// Returns a copy, so a snapshot taken before an in-place change keeps the old values.
std::vector<std::uint8_t> bytes_of(const PixelBuffer& buffer) {
    const auto span = buffer.data();
    return {span.begin(), span.end()};
}

PaletteLut lut_of(const std::vector<RgbColor>& colors) {
    PaletteLut lut;
    lut.build(colors);
    return lut;
}

const PaletteLut& black_and_white() {
    static const PaletteLut lut = lut_of({{0, 0, 0}, {255, 255, 255}});
    return lut;
}

const PaletteLut& all_grays() {
    // The lambda lets a loop fill the palette while the static stays const. v is an int because a
    // std::uint8_t would wrap to 0 and never reach 256.
    static const PaletteLut lut = [] {
        std::vector<RgbColor> grays;
        for (int v = 0; v < 256; ++v) {
            grays.push_back({static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)});
        }
        return lut_of(grays);
    }();
    return lut;
}

TEST(PaletteApplyTest, BayerMatrices) {
    EXPECT_EQ(std::vector<int>(kBayer8.begin(), kBayer8.begin() + 8), (std::vector<int>{0, 32, 8, 40, 2, 34, 10, 42}));
    EXPECT_EQ(std::vector<int>(kBayer8.begin() + 56, kBayer8.end()), (std::vector<int>{63, 31, 55, 23, 61, 29, 53, 21}));
    std::vector<bool> seen(64, false);
    for (const std::uint8_t m : kBayer8) {
        // The entries serve as indices, so they must lie below 64. If 64 entries mark 64 different
        // places, each value from 0 to 63 occurs exactly once.
        seen[m] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 64);
}

TEST(PaletteApplyTest, OrderedOffsetsOverEveryGrayPaletteEntry) {
    // Against a palette of all 256 grays a target snaps to itself, so each
    // pixel shows the offset of its matrix entry.
    const int offsets4[16] = {-22, -19, -16, -13, -10, -7, -4, -1, 1, 4, 7, 10, 13, 16, 19, 22};
    // One pixel wider and higher than the matrix, so that column 4 and row 4 show the pattern
    // starting again.
    PixelBuffer four = gray_rgb(5, 5, std::vector<std::uint8_t>(25, 100));
    EXPECT_EQ(apply_palette_to_pixels(four, all_grays(), PaletteDither::ordered_4x4, 128, 0), (Rect{0, 0, 5, 5}));
    const std::vector<std::uint8_t> reds = reds_of(four);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const int m = kBayer4[static_cast<std::size_t>((y % 4) * 4 + x % 4)];
            EXPECT_EQ(reds[static_cast<std::size_t>(y * 5 + x)], 100 + offsets4[m]) << x << ", " << y;
        }
    }

    PixelBuffer eight = gray_rgb(8, 8, std::vector<std::uint8_t>(64, 100));
    apply_palette_to_pixels(eight, all_grays(), PaletteDither::ordered_8x8, 128, 100);
    const std::vector<std::uint8_t> eight_reds = reds_of(eight);
    for (std::size_t i = 0; i < 64; ++i) {
        // Integer division cuts toward zero, so m = 0 gives -3024 / 128 = -23, not -24. The matrix
        // entry is promoted to int, which keeps the difference signed.
        EXPECT_EQ(eight_reds[i], 100 + (96 * kBayer8[i] - 3024) / 128) << i;
    }
    EXPECT_EQ(eight_reds[0], 100 - 23);   // m = 0
    EXPECT_EQ(eight_reds[56], 100 + 23);  // m = 63

    // Offsets clamp at the ends of the range.
    PixelBuffer dark = gray_rgb(4, 4, std::vector<std::uint8_t>(16, 3));
    apply_palette_to_pixels(dark, all_grays(), PaletteDither::ordered_4x4, 128, 100);
    EXPECT_EQ(reds_of(dark)[0], 0);    // m = 0 at (0, 0): 3 − 22
    EXPECT_EQ(reds_of(dark)[12], 25);  // m = 15 at (0, 3): 3 + 22
}

TEST(PaletteApplyTest, SemiTransparentPixelKeepsItsColourWhenItsAlphaDrops) {
    // Alpha 127 is just below the threshold of 128, so the pixel becomes fully transparent. Its
    // colour is not in the palette, yet it must stay, and the alpha change alone is enough to
    // report the pixel as changed.
    PixelBuffer pixel = buffer_of(1, 1, PixelFormat::rgba8(), {10, 20, 30, 127});
    for (const PaletteDither dither : {PaletteDither::none, PaletteDither::floyd_steinberg, PaletteDither::ordered_8x8}) {
        PixelBuffer copy = pixel;
        EXPECT_EQ(apply_palette_to_pixels(copy, black_and_white(), dither, 128, 100), (Rect{0, 0, 1, 1}));
        EXPECT_EQ(bytes_of(copy), (std::vector<std::uint8_t>{10, 20, 30, 0}));
    }
}

TEST(PaletteApplyTest, AlphaAndColourChanges) {
    const PaletteLut lut = lut_of({{0, 0, 0}, {200, 100, 50}});
    // (0, 0) opaque in palette, (1, 0) alpha rises, (0, 1) colour snaps, (1, 1) untouched alpha 0.
    PixelBuffer buffer =
        buffer_of(2, 2, PixelFormat::rgba8(), {0, 0, 0, 255, 200, 100, 50, 200, 190, 90, 40, 255, 9, 9, 9, 0});
    // The rectangle is the bounding box of the changes. Only (1, 0) and (0, 1) differ, but their
    // box also covers the two untouched corners.
    EXPECT_EQ(apply_palette_to_pixels(buffer, lut, PaletteDither::none, 128, 100), (Rect{0, 0, 2, 2}));
    EXPECT_EQ(bytes_of(buffer),
              (std::vector<std::uint8_t>{0, 0, 0, 255, 200, 100, 50, 255, 200, 100, 50, 255, 9, 9, 9, 0}));

    // A second run changes nothing.
    EXPECT_EQ(apply_palette_to_pixels(buffer, lut, PaletteDither::none, 128, 100), Rect{});

    // Threshold 0 makes every pixel opaque and mapped.
    PixelBuffer clear = buffer_of(2, 1, PixelFormat::rgba8(), {0, 0, 0, 255, 190, 90, 40, 0});
    // Even alpha 0 reaches a threshold of 0, so the second pixel turns opaque and snaps to the
    // palette. The first already fits, so the rectangle starts at x = 1.
    EXPECT_EQ(apply_palette_to_pixels(clear, lut, PaletteDither::none, 0, 100), (Rect{1, 0, 1, 1}));
    EXPECT_EQ(bytes_of(clear), (std::vector<std::uint8_t>{0, 0, 0, 255, 200, 100, 50, 255}));
}

TEST(PaletteApplyTest, NothingToDo) {
    PixelBuffer pixels = gray_rgb(2, 1, {10, 250});
    const std::vector<std::uint8_t> before = bytes_of(pixels);
    // An empty palette offers no colour to map to, so the call returns an empty rectangle; the
    // bytes are compared at the end of the test.
    EXPECT_EQ(apply_palette_to_pixels(pixels, PaletteLut{}, PaletteDither::floyd_steinberg, 128, 100), Rect{});
    PixelBuffer gray_alpha = buffer_of(1, 1, {ColorMode::gray, BitDepth::u8, 2}, {10, 20});
    // Two-channel pixels are left alone altogether: the second byte, 20, is not treated as an
    // alpha below the threshold.
    EXPECT_EQ(apply_palette_to_pixels(gray_alpha, black_and_white(), PaletteDither::none, 128, 100), Rect{});
    EXPECT_EQ(bytes_of(gray_alpha), (std::vector<std::uint8_t>{10, 20}));
    PixelBuffer deep(1, 1, PixelFormat::rgb16());
    // A non-zero byte, so that clearing or mapping the 16-bit pixel would be noticed.
    deep.data()[0] = 77;
    EXPECT_EQ(apply_palette_to_pixels(deep, black_and_white(), PaletteDither::none, 128, 100), Rect{});
    EXPECT_EQ(deep.data()[0], 77);
    PixelBuffer empty;
    EXPECT_EQ(apply_palette_to_pixels(empty, black_and_white(), PaletteDither::none, 128, 100), Rect{});
    EXPECT_EQ(bytes_of(pixels), before);
}

TEST(PaletteApplyTest, PaletteCleanRgbStaysUnchangedWithoutOrderedDither) {
    // Just 0 and 255, both in the palette. Every pixel matches exactly, so Floyd-Steinberg has no
    // error to pass on. The dither value 9 behaves like no dithering.
    const std::vector<std::uint8_t> values{0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 255};
    for (const PaletteDither dither : {PaletteDither::none, PaletteDither::floyd_steinberg, static_cast<PaletteDither>(9)}) {
        PixelBuffer pixels = gray_rgb(4, 3, values);
        const PixelBuffer before = pixels;
        EXPECT_EQ(apply_palette_to_pixels(pixels, black_and_white(), dither, 128, 100), Rect{});
        EXPECT_EQ(bytes_of(pixels), bytes_of(before));
    }
}

TEST(PaletteApplyTest, FloydSteinbergAmount) {
    std::vector<std::uint8_t> ramp;
    for (int i = 0; i < 7 * 5; ++i) {
        // Runs from 0 to 34 * 7 = 238, so the ramp has many values between black and white whose
        // rounding error is large enough to spread.
        ramp.push_back(static_cast<std::uint8_t>(i * 7));
    }
    // Starts from the unmapped ramp each time, since mapping an already mapped buffer would change
    // nothing and hide differences between the amounts.
    const auto mapped = [&](PaletteDither dither, int amount) {
        PixelBuffer pixels = gray_rgb(7, 5, ramp);
        apply_palette_to_pixels(pixels, black_and_white(), dither, 128, amount);
        return bytes_of(pixels);
    };
    const auto plain = mapped(PaletteDither::none, 100);
    const auto full = mapped(PaletteDither::floyd_steinberg, 100);
    EXPECT_NE(full, plain);
    // An amount of 0 spreads no error, which equals plain snapping. The next lines show that
    // values outside 0 to 100 are clamped to the nearer end.
    EXPECT_EQ(mapped(PaletteDither::floyd_steinberg, 0), plain);
    EXPECT_EQ(mapped(PaletteDither::floyd_steinberg, -20), plain);
    EXPECT_EQ(mapped(PaletteDither::floyd_steinberg, 150), full);
    EXPECT_NE(mapped(PaletteDither::floyd_steinberg, 50), full);
    // The amount does nothing to ordered dithering.
    EXPECT_EQ(mapped(PaletteDither::ordered_4x4, 0), mapped(PaletteDither::ordered_4x4, 100));
}

TEST(PaletteApplyTest, FloydSteinbergSharesAndSerpentine) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<std::uint8_t> in, out;
    };
    const Case cases[] = {
        // Only the 5/16 share goes straight down: 100, 131, 62, 119, 137 before snapping.
        {"one column", 1, 5, {100, 100, 100, 100, 100}, {0, 255, 0, 0, 255}},
        // The odd row runs right to left, so 7/16 of the error at x = 2 reaches x = 1.
        {"serpentine", 3, 2, {0, 0, 0, 0, 90, 100}, {0, 0, 0, 0, 255, 0}},
        // Left to right on the even row the same pixels give a different result.
        {"even row", 3, 1, {0, 90, 100}, {0, 0, 255}},
    };
    // In the one-column case, 100 snaps to 0 and passes 100 * 5 / 16 = 31 down, so the next pixel
    // is 131 and snaps to 255. Its error of -124 passes -38 on, giving 62, and so on. In the
    // serpentine case the first row is black and passes nothing down; 100 at the right end snaps
    // to 0 and gives 43 to its left neighbour, which becomes 133 and turns white.
    for (const Case& c : cases) {
        PixelBuffer pixels = gray_rgb(c.width, c.height, c.in);
        apply_palette_to_pixels(pixels, black_and_white(), PaletteDither::floyd_steinberg, 128, 100);
        EXPECT_EQ(reds_of(pixels), c.out) << c.what;
    }
}

TEST(PaletteApplyTest, TransparentPixelsNeitherTakeNorPassError) {
    // Were the middle pixel mapped, its colour 200 + 43 would pass −12 · 7/16
    // on and turn the last pixel black.
    PixelBuffer pixels =
        buffer_of(3, 1, PixelFormat::rgba8(), {100, 100, 100, 255, 200, 200, 200, 0, 128, 128, 128, 255});
    // The first pixel snaps to 0 with an error of 100, but the transparent pixel beside it takes
    // none of it. The last pixel is therefore judged on its own value: 128 is nearer to 255 than
    // to 0 and turns white.
    EXPECT_EQ(apply_palette_to_pixels(pixels, black_and_white(), PaletteDither::floyd_steinberg, 128, 100),
              (Rect{0, 0, 3, 1}));
    EXPECT_EQ(bytes_of(pixels),
              (std::vector<std::uint8_t>{0, 0, 0, 255, 200, 200, 200, 0, 255, 255, 255, 255}));
}

TEST(PaletteApplyTest, PixelsArePaletteClean) {
    const PaletteLut lut = lut_of({{0, 0, 0}, {200, 100, 50}});
    struct Case {
        const char* what;
        const PaletteLut* lut;
        PixelBuffer pixels;
        bool clean;
    };
    // Two-channel and empty buffers count as clean because they hold no pixel to map, whereas
    // 16-bit samples count as not clean. Alpha must be exactly 0 or 255: 128 fails even over a
    // palette colour, and a colour under alpha 0 is not looked at. With an empty palette even
    // black fails.
    const Case cases[] = {
        {"empty palette", nullptr, buffer_of(1, 1, PixelFormat::rgb8(), {0, 0, 0}), false},
        {"two channels", &lut, buffer_of(1, 1, {ColorMode::gray, BitDepth::u8, 2}, {5, 5}), true},
        {"no rows", &lut, PixelBuffer(3, 0, PixelFormat::rgba8()), true},
        {"rgb in palette", &lut, buffer_of(2, 1, PixelFormat::rgb8(), {0, 0, 0, 200, 100, 50}), true},
        {"rgb miss", &lut, buffer_of(2, 1, PixelFormat::rgb8(), {0, 0, 0, 200, 100, 51}), false},
        {"partial alpha", &lut, buffer_of(1, 1, PixelFormat::rgba8(), {0, 0, 0, 128}), false},
        {"alpha 0 ignores colour", &lut, buffer_of(2, 1, PixelFormat::rgba8(), {1, 2, 3, 0, 4, 5, 6, 0}), true},
        {"opaque miss", &lut, buffer_of(2, 1, PixelFormat::rgba8(), {1, 2, 3, 0, 4, 5, 6, 255}), false},
        {"opaque in palette", &lut, buffer_of(1, 1, PixelFormat::rgba8(), {200, 100, 50, 255}), true},
        {"deep samples", &lut, PixelBuffer(1, 1, PixelFormat::rgb16()), false},
    };
    const PaletteLut empty;
    for (const Case& c : cases) {
        // A null entry in the table stands for the empty palette.
        EXPECT_EQ(pixels_are_palette_clean(c.pixels, c.lut ? *c.lut : empty), c.clean) << c.what;
    }
}


// The index is stored in red, so the colours differ from each other for up to 256 entries; beyond
// that the cast would repeat them. The list of names may be shorter or longer than the list of
// colours.
DocumentPaletteEditing editing_of(std::size_t colors, std::vector<std::string> names) {
    DocumentPaletteEditing editing;
    for (std::size_t i = 0; i < colors; ++i) {
        editing.colors.push_back({static_cast<std::uint8_t>(i), 0, 0});
    }
    editing.names = std::move(names);
    return editing;
}

TEST(PaletteApplyTest, SyncDocumentIndexedPalette) {
    struct Case {
        std::size_t colors;
        std::uint16_t bits;
    };
    // The counts sit on both sides of each step: up to 4 colours take 2 bits, up to 16 take 4 and
    // up to 256 take 8. A single colour still takes 2 bits.
    for (const Case c : {Case{1, 2}, Case{4, 2}, Case{5, 4}, Case{16, 4}, Case{17, 8}, Case{256, 8}}) {
        Document document(1, 1, PixelFormat::rgb8());
        document.palette_editing() = editing_of(c.colors, {"a", "b"});
        sync_document_indexed_palette(document);
        // An assertion that ends the test, because the lines after it dereference the optional.
        ASSERT_TRUE(document.indexed_palette().has_value());
        EXPECT_EQ(document.indexed_palette()->index_bits, c.bits) << c.colors;
        EXPECT_EQ(document.indexed_palette()->colors, document.palette_editing()->colors);
        // The names are carried over as they are, even when there are more names than colours, as
        // in the one-colour case.
        EXPECT_EQ(document.indexed_palette()->names, (std::vector<std::string>{"a", "b"}));
    }

    Document untouched(1, 1, PixelFormat::rgb8());
    // Without an editing state no indexed palette is created.
    sync_document_indexed_palette(untouched);
    EXPECT_FALSE(untouched.indexed_palette().has_value());
    DocumentIndexedPalette kept;
    kept.colors = {{1, 2, 3}};
    kept.index_bits = 4;
    untouched.indexed_palette() = kept;
    // An editing state without colours must not overwrite an indexed palette that is already
    // there.
    untouched.palette_editing() = DocumentPaletteEditing{};
    sync_document_indexed_palette(untouched);
    EXPECT_EQ(untouched.indexed_palette()->colors, kept.colors);
    EXPECT_EQ(untouched.indexed_palette()->index_bits, 4);
}

TEST(PaletteApplyTest, PaletteColorName) {
    Document document(1, 1, PixelFormat::rgb8());
    EXPECT_EQ(palette_color_name(document, {0, 0, 0}), "");

    DocumentIndexedPalette indexed;
    indexed.colors = {{9, 9, 9}, {1, 1, 1}};
    indexed.names = {"nine", "one"};
    document.indexed_palette() = indexed;
    // Names are matched to colours by position, so the second colour takes the second name.
    EXPECT_EQ(palette_color_name(document, {1, 1, 1}), "one");

    // With an editing state only the editing state is asked.
    DocumentPaletteEditing editing = editing_of(8, {"zero", "", "two"});
    // Red 2 now occurs at entries 2 and 5. Entry 5 lies past the three names, so finding "two"
    // shows that the search stops at the first match.
    editing.colors[5] = editing.colors[2];
    document.palette_editing() = editing;
    // The indexed palette still calls this colour "nine", but it is not used as a fallback once an
    // editing state exists.
    EXPECT_EQ(palette_color_name(document, {9, 9, 9}), "");
    EXPECT_EQ(palette_color_name(document, {0, 0, 0}), "zero");
    // Entry 1 is found, but its name is empty, so the result looks the same as for an unknown
    // colour.
    EXPECT_EQ(palette_color_name(document, {1, 0, 0}), "");
    EXPECT_EQ(palette_color_name(document, {2, 0, 0}), "two");  // first of two entries
    EXPECT_EQ(palette_color_name(document, {6, 0, 0}), "");     // past the names
}


}  // namespace
}  // namespace velmor
