/*
 * Checks the palette lookup table and the functions built on it with small hand-worked palettes
 * and pixels. Building a table keeps a capped copy of the palette, a nearest index for each of
 * 32768 colour cells, and bucket chains that find exact colours; snapping tries the exact chain
 * first and falls back on the cell's nearest entry. A brute-force search over the palette serves
 * as the reference for the grid. The remaining tests replace one exact colour in a buffer, then in
 * a whole layer tree, and look at which bytes change and which shared copies must stay as they
 * were.
 */
#include "core/retouch/palette_lut.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor {
namespace {

PixelBuffer buffer_of(int width, int height, PixelFormat format, const std::vector<std::uint8_t>& bytes) {
    PixelBuffer buffer(width, height, format);
    // std::copy does no bounds check against the destination, so the byte list must not be longer
    // than width x height x bytes per pixel.
    std::copy(bytes.begin(), bytes.end(), buffer.data().begin());
    return buffer;
}

std::vector<std::uint8_t> bytes_of(const PixelBuffer& buffer) {
    const auto span = buffer.data();
    return {span.begin(), span.end()};
}

TEST(PaletteLutTest, ColorKeys) {
    EXPECT_EQ(palette_color_key({0x12, 0x34, 0x56}), 0x123456u);
    EXPECT_EQ(palette_color_key({255, 0, 1}), 0xFF0001u);
    // The key uses only the low 24 bits, so the 0xAB in the top byte is dropped when a key is
    // turned back into a colour.
    EXPECT_EQ(palette_color_from_key(0xAB123456u), (RgbColor{0x12, 0x34, 0x56}));
    EXPECT_EQ(palette_color_from_key(palette_color_key({7, 8, 9})), (RgbColor{7, 8, 9}));
}

TEST(PaletteLutTest, NearestPaletteIndexByBruteForce) {
    const std::vector<RgbColor> palette{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {10, 0, 0}};
    struct Case {
        RgbColor color;
        std::uint16_t index;
    };
    // Green and blue are 0 throughout the palette, so red alone decides. For (6, 0, 0) the gaps
    // are 6 to entry 0 and 4 to entry 1. For white the red gaps are 255, 245 and 235, which picks
    // entry 2.
    const Case cases[] = {
        {{0, 0, 0}, 0},
        {{4, 0, 0}, 0},
        {{5, 0, 0}, 0},  // equally far from 0 and 1: the lower index
        {{6, 0, 0}, 1},
        {{10, 0, 0}, 1},  // duplicate at 3 loses to 1
        {{255, 255, 255}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nearest_palette_index(c.color, palette), c.index) << int{c.color.r};
    }
    // An empty palette also answers 0, so callers cannot tell it from a real match on entry 0 by
    // the result alone.
    EXPECT_EQ(nearest_palette_index({9, 9, 9}, {}), 0);

    // Entries past 256 are not considered.
    std::vector<RgbColor> long_palette(300, RgbColor{0, 0, 0});
    // Entry 280 would be a perfect match, yet the search stops after 256 entries. Those are all
    // black and equally far, so the lowest index, 0, wins.
    long_palette[280] = {200, 200, 200};
    EXPECT_EQ(nearest_palette_index({200, 200, 200}, long_palette), 0);
}

TEST(PaletteLutTest, EmptyTableAnswersNoPalette) {
    PaletteLut lut;
    lut.build({});
    EXPECT_TRUE(lut.colors.empty());
    EXPECT_TRUE(lut.nearest_index.empty());
    EXPECT_TRUE(lut.bucket_head.empty());
    EXPECT_TRUE(lut.bucket_next.empty());
    // With nothing built, the nearest index falls back to 0, the exact look-up reports -1 for not
    // found, and snapping returns the colour it was given.
    EXPECT_EQ(lut.index_for(1, 2, 3), 0);
    EXPECT_EQ(lut.exact_index(1, 2, 3), -1);
    EXPECT_FALSE(lut.contains({1, 2, 3}));
    EXPECT_EQ(lut.snap(1, 2, 3), (RgbColor{1, 2, 3}));
}

TEST(PaletteLutTest, BuildKeepsFirst256Colours) {
    std::vector<RgbColor> palette;
    for (int i = 0; i < 300; ++i) {
        // Red wraps at 256 and green counts the wraps, so all 300 colours differ: entry 10 is (10,
        // 0, 7) and entry 266 is (10, 1, 7). A look-up of the second therefore shows whether
        // entries past the limit were stored.
        palette.push_back({static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 256), 7});
    }
    PaletteLut lut;
    lut.build(palette);
    ASSERT_EQ(lut.colors.size(), 256u);
    // 32768 is 32 x 32 x 32, five bits per channel. The cell arrays keep this size whatever the
    // palette, while bucket_next has one link per stored colour.
    EXPECT_EQ(lut.nearest_index.size(), 32768u);
    EXPECT_EQ(lut.bucket_head.size(), 32768u);
    EXPECT_EQ(lut.bucket_next.size(), 256u);
    EXPECT_EQ(lut.exact_index(10, 0, 7), 10);
    EXPECT_EQ(lut.exact_index(10, 1, 7), -1);  // entry 266

    // Rebuilding replaces everything.
    lut.build(std::vector<RgbColor>{{1, 1, 1}});
    EXPECT_EQ(lut.colors.size(), 1u);
    EXPECT_EQ(lut.bucket_next.size(), 1u);
    // A bucket left over from the first build would still answer 10 here, an index past the end of
    // the one-colour palette.
    EXPECT_EQ(lut.exact_index(10, 0, 7), -1);
}

TEST(PaletteLutTest, DuplicateColoursChainInIndexOrder) {
    std::vector<RgbColor> palette(8, RgbColor{255, 255, 255});
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // For i = 7 the product 280 wraps to 24 in the cast, which does not matter because entry 7
        // is overwritten below.
        palette[i] = {static_cast<std::uint8_t>(40 * i), 0, 0};
    }
    palette[3] = palette[7] = {90, 91, 92};
    PaletteLut lut;
    lut.build(palette);
    EXPECT_EQ(lut.exact_index(90, 91, 92), 3);
    // The other entries have green 0 and so lie in other cells, leaving 3 and 7 alone in this
    // bucket. The head is the lowest index, each link leads to a higher one and -1 ends the chain,
    // which is why an exact look-up of a duplicated colour finds the first copy.
    EXPECT_EQ(lut.bucket_head[palette_lut_cell(90, 91, 92)], 3);
    EXPECT_EQ(lut.bucket_next[3], 7);
    EXPECT_EQ(lut.bucket_next[7], -1);
}

TEST(PaletteLutTest, ExactLookUpBeatsTheCellsNearestEntry) {
    PaletteLut lut;
    lut.build(std::vector<RgbColor>{{0, 0, 0}, {2, 2, 2}});
    // Both share cell 0, whose centre (4, 4, 4) is nearer to (2, 2, 2).
    EXPECT_EQ(lut.index_for(0, 0, 0), 1);
    // From the centre the squared distances are 48 to (0, 0, 0) and 12 to (2, 2, 2), so the grid
    // alone would turn palette colour 0 into colour 1. The exact look-up keeps a colour that is
    // already in the palette unchanged.
    EXPECT_EQ(lut.exact_index(0, 0, 0), 0);
    EXPECT_TRUE(lut.contains({0, 0, 0}));
    EXPECT_EQ(lut.snap(0, 0, 0), (RgbColor{0, 0, 0}));
    // (1, 0, 0) is not in the palette, so the cell's answer is used, although the colour itself is
    // nearer to black: 1 against 9.
    EXPECT_EQ(lut.snap(1, 0, 0), (RgbColor{2, 2, 2}));
}

TEST(PaletteLutTest, EqualDistancesFromTheCentreKeepTheLowerIndex) {
    // (0, 4, 4) and (8, 4, 4) are both 16 away from the centre (4, 4, 4) of cell 0.
    for (const auto& pair : {std::array<RgbColor, 2>{{{0, 4, 4}, {8, 4, 4}}},
                             std::array<RgbColor, 2>{{{8, 4, 4}, {0, 4, 4}}}}) {
        PaletteLut lut;
        lut.build(pair);
        // Running both orders shows that the position in the palette breaks the tie, not the
        // colour value.
        EXPECT_EQ(lut.index_for(4, 4, 4), 0);
        EXPECT_EQ(lut.snap(4, 4, 4), pair[0]);
    }
}

TEST(PaletteLutTest, GridMatchesBruteForceAtEveryCellCentre) {
    // The fixed seed makes runs repeatable. The checks hold for whatever palette is drawn, so they
    // do not depend on the exact numbers.
    std::mt19937 random(51);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const std::size_t size : {1u, 7u, 16u, 100u}) {
        std::vector<RgbColor> palette;
        for (std::size_t i = 0; i < size; ++i) {
            palette.push_back({static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                               static_cast<std::uint8_t>(byte(random))});
        }
        PaletteLut lut;
        lut.build(palette);
        for (std::uint32_t cell = 0; cell < 32768; ++cell) {
            // Undoes the cell numbering: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4,
            // each step 8 wide with its centre at +4. Cell 33 gives (4, 12, 12), and the last cell
            // gives 252 in each channel. Grid and brute force need only agree at centres;
            // elsewhere in a cell they may differ.
            const RgbColor centre{static_cast<std::uint8_t>((cell >> 10 & 31) * 8 + 4),
                                  static_cast<std::uint8_t>((cell >> 5 & 31) * 8 + 4),
                                  static_cast<std::uint8_t>((cell & 31) * 8 + 4)};
            ASSERT_EQ(lut.index_for(centre.r, centre.g, centre.b), nearest_palette_index(centre, palette))
                << size << " colours, cell " << cell;
        }
        for (std::size_t i = 0; i < size; ++i) {
            const RgbColor c = palette[i];
            // Compares colours rather than indices, since a random palette may hold a colour twice
            // and the look-up then returns the lower index.
            EXPECT_EQ(palette[static_cast<std::size_t>(lut.exact_index(c.r, c.g, c.b))], c);
        }
    }
}

TEST(PaletteLutTest, SnapPixelToPalette) {
    PaletteLut lut;
    lut.build(std::vector<RgbColor>{{0, 0, 0}, {200, 100, 50}});
    PaletteLut empty;
    const PaletteSnapContext context{&lut, 128, 0.5f};
    struct Case {
        const char* what;
        PaletteSnapContext context;
        std::uint16_t channels;
        std::array<std::uint8_t, 5> in;
        std::array<std::uint8_t, 5> out;
    };
    // Alpha is hardened as well as colour: at or above the threshold it becomes 255, below it 0.
    // With threshold 0 even alpha 0 becomes opaque. The trailing 9 lies outside a four-channel
    // pixel and shows any write beyond it.
    const Case cases[] = {
        {"no table", {nullptr, 128, 0.5f}, 4, {190, 90, 40, 100, 9}, {190, 90, 40, 100, 9}},
        {"empty table", {&empty, 128, 0.5f}, 4, {190, 90, 40, 100, 9}, {190, 90, 40, 100, 9}},
        {"two channels", context, 2, {190, 90, 40, 100, 9}, {190, 90, 40, 100, 9}},
        {"three channels leave the fourth byte", context, 3, {190, 90, 40, 100, 9}, {200, 100, 50, 100, 9}},
        {"in palette, alpha below", context, 4, {200, 100, 50, 100, 9}, {200, 100, 50, 0, 9}},
        {"alpha at the threshold", context, 4, {190, 90, 40, 128, 9}, {200, 100, 50, 255, 9}},
        {"transparent still snaps", context, 4, {10, 5, 5, 0, 9}, {0, 0, 0, 0, 9}},
        {"fifth byte left alone", context, 5, {1, 1, 1, 255, 9}, {0, 0, 0, 255, 9}},
        {"threshold 0", {&lut, 0, 0.5f}, 4, {0, 0, 0, 0, 9}, {0, 0, 0, 255, 9}},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 5> pixel = c.in;
        snap_pixel_to_palette(pixel.data(), c.channels, c.context);
        EXPECT_EQ(pixel, c.out) << c.what;
    }
}

// A default context has no table, which the "no table" case above shows to leave pixels unchanged.
TEST(PaletteLutTest, SnapContextDefaults) {
    const PaletteSnapContext context;
    EXPECT_EQ(context.lut, nullptr);
    EXPECT_EQ(context.alpha_threshold, 128);
    EXPECT_EQ(context.min_coverage, 0.5f);
}

TEST(PaletteLutTest, RemapExactColorRewritesMatchesAndReportsTheirBounds) {
    const RgbColor from{10, 20, 30};
    const RgbColor to{1, 2, 3};
    // A 4 x 3 RGBA picture: matches at (1, 0) (transparent), (2, 2); near miss at (3, 1).
    PixelBuffer buffer = buffer_of(4, 3, PixelFormat::rgba8(),
                                   {0, 0, 0, 255, 10, 20, 30, 0,   0, 0, 0, 255, 0, 0, 0, 255,    //
                                    0, 0, 0, 255, 0, 0, 0, 255,    0, 0, 0, 255, 10, 20, 31, 255,  //
                                    0, 0, 0, 255, 0, 0, 0, 255,    10, 20, 30, 77, 0, 0, 0, 255});
    const PixelBuffer before = buffer;
    // The rectangle is x, y, width, height and encloses both matches: columns 1 to 2 and rows 0 to
    // 2. Alpha plays no part in matching, so the fully transparent pixel counts too.
    EXPECT_EQ(remap_exact_color(buffer, from, to), (Rect{1, 0, 2, 3}));
    std::vector<std::uint8_t> expected = bytes_of(before);
    // Four bytes per pixel put (1, 0) at byte 4 and (2, 2) at (2 x 4 + 2) x 4 = 40.
    expected[4] = 1, expected[5] = 2, expected[6] = 3;
    expected[40] = 1, expected[41] = 2, expected[42] = 3;  // alpha 77 stays
    EXPECT_EQ(bytes_of(buffer), expected);
    EXPECT_NE(bytes_of(before), expected) << "the copy taken before must not change";
}

TEST(PaletteLutTest, RemapExactColorRefusals) {
    PixelBuffer rgb = buffer_of(2, 1, PixelFormat::rgb8(), {10, 20, 30, 10, 20, 30});
    const PixelBuffer shared = rgb;
    // Both pixels match, but replacing a colour with itself changes nothing, so the reported area
    // is empty.
    EXPECT_EQ(remap_exact_color(rgb, {10, 20, 30}, {10, 20, 30}), Rect{});
    EXPECT_EQ(remap_exact_color(rgb, {9, 9, 9}, {1, 1, 1}), Rect{});
    // Must run before the successful remap below, which writes to the buffer. as_const selects the
    // const accessor, so reading the address is not itself a mutable access.
    EXPECT_EQ(std::as_const(rgb).data().data(), shared.data().data()) << "no match must not copy shared storage";
    EXPECT_EQ(remap_exact_color(rgb, {10, 20, 30}, {0, 0, 0}), (Rect{0, 0, 2, 1}));

    // The bytes 10, 20, 30 do occur in a row here, but across two gray-alpha pixels, so a matcher
    // that ignored the channel count would corrupt them.
    PixelBuffer gray_alpha = buffer_of(2, 1, {ColorMode::gray, BitDepth::u8, 2}, {10, 20, 30, 10});
    EXPECT_EQ(remap_exact_color(gray_alpha, {10, 20, 30}, {0, 0, 0}), Rect{});
    EXPECT_EQ(bytes_of(gray_alpha), (std::vector<std::uint8_t>{10, 20, 30, 10}));

    // Sixteen-bit samples are not colour bytes.
    PixelBuffer deep(1, 1, PixelFormat::rgb16());
    // The new buffer is all zero bytes, so asking for black would match if the samples were read
    // as bytes.
    EXPECT_EQ(remap_exact_color(deep, {0, 0, 0}, {1, 1, 1}), Rect{});
    EXPECT_EQ(bytes_of(deep), std::vector<std::uint8_t>(6, 0));
}

TEST(PaletteLutTest, RemapDocumentSkipsAdjustmentsAndSmartObjects) {
    const RgbColor from{10, 20, 30};
    const RgbColor to{1, 2, 3};
    const PixelBuffer source = buffer_of(1, 1, PixelFormat::rgba8(), {10, 20, 30, 255});
    const auto layer_of = [&](std::uint64_t id, LayerKind kind) {
        Layer layer(id, "layer", kind);
        layer.pixels() = source;
        return layer;
    };
    Document document(1, 1, PixelFormat::rgba8());
    document.layers().push_back(layer_of(1, LayerKind::pixel));
    document.layers().push_back(layer_of(2, LayerKind::text));
    document.layers().push_back(layer_of(3, LayerKind::vector));
    document.layers().push_back(layer_of(4, LayerKind::adjustment));
    Layer placed = layer_of(5, LayerKind::pixel);
    // This metadata entry alone makes the layer count as a smart object; its kind is still pixel.
    placed.metadata()["velmor.smart_object"] = "uuid";
    document.layers().push_back(placed);
    Layer group(6, "group", LayerKind::group);
    // The group checks that the walk descends into children and applies the same skipping rules
    // there.
    group.add_child(layer_of(7, LayerKind::pixel));
    group.add_child(layer_of(8, LayerKind::smart_object));
    document.layers().push_back(group);

    remap_document_exact_color(document, from, to);
    const std::vector<std::uint8_t> remapped{1, 2, 3, 255};
    const std::vector<std::uint8_t> kept{10, 20, 30, 255};
    const auto& layers = document.layers();
    EXPECT_EQ(bytes_of(layers[0].pixels()), remapped);
    EXPECT_EQ(bytes_of(layers[1].pixels()), remapped);
    EXPECT_EQ(bytes_of(layers[2].pixels()), remapped);
    EXPECT_EQ(bytes_of(layers[3].pixels()), kept);
    EXPECT_EQ(bytes_of(layers[4].pixels()), kept);
    EXPECT_EQ(bytes_of(layers[5].children()[0].pixels()), remapped);
    EXPECT_EQ(bytes_of(layers[5].children()[1].pixels()), kept);
    // The layers were filled from this buffer, so a remap writing through shared storage would
    // show up here.
    EXPECT_EQ(bytes_of(source), kept);
}

}  // namespace
}  // namespace velmor
