/*
 * Checks how Krita's tile streams become one interleaved image, along with the LZF decoder, the
 * half-float conversion, the color space ids and the growing of an image to the canvas. The stream
 * tests build their bytes with the kra_files helpers and pass them through read(), which gathers
 * the image, the error text and the remaining budget in one TileResult. A failure has to give both
 * no image and an exact reason, so the error strings are part of what is tested. The decoder is
 * tested twice, inside tiles and on bare buffers.
 */
#include "formats/kra/kra_tiles.h"

#include "formats/kra/kra_test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace velmor::kra::detail {
namespace {

namespace kf = test::kra_files;
using Bytes = std::vector<std::uint8_t>;

// Everything read_tiles() gives back. The budget is what remains after the call, so a test can see
// what was charged.
struct TileResult {
    std::optional<RawImage> image;
    std::string error;
    std::uint64_t budget = 0;
};

// The budget counts pixels, and the default of 2^31 lies above the limit of 2^28 pixels for one
// result, so it does not get in the way of tests about other limits. The empty default pixel has
// the wrong length for any real pixel size and therefore counts as zeros.
TileResult read(const Bytes& data, int pixel_size, Bytes default_pixel = {}, int x = 0, int y = 0,
                std::uint64_t budget = std::uint64_t{1} << 31) {
    TileResult result;
    result.budget = budget;
    result.image = read_tiles(data, pixel_size, std::move(default_pixel), x, y, TileReadLimits{}, result.budget,
                              result.error);
    return result;
}

// The position is text, so a test can write numbers that no integer type holds.
kf::Tile solid_tile(const std::string& x, const std::string& y, const Bytes& pixel, int side = 64) {
    return kf::Tile{x, y, "LZF", kf::solid_payload(pixel, side, side), std::nullopt};
}

// Each case spoils one thing in an otherwise valid stream, so the reason it gets can come from
// that thing alone.
TEST(KritaTiles, EveryFailureHasItsReason) {
    const Bytes red{0, 0, 255, 255};
    const kf::Tile good = solid_tile("0", "0", red);
    struct Case {
        const char* what;
        Bytes data;
        const char* error;
    };
    // size_text replaces only the size written in the tile's line; the payload itself stays whole.
    kf::Tile zero_size = good;
    zero_size.size_text = "000";
    kf::Tile lower_case = good;
    lower_case.compression = "lzf";
    kf::Tile padded_compression = good;
    padded_compression.compression = " LZF";
    // The line states the shortened length, 16384 in place of 16385, so the tile list is still
    // consistent and the fault shows only when the tile is unpacked.
    kf::Tile short_raw = good;
    short_raw.payload.pop_back();
    // The first payload byte is the flag: 0 for stored planes, 1 for LZF, and nothing else is
    // known.
    kf::Tile bad_flag = good;
    bad_flag.payload[0] = 2;
    kf::Tile bad_lzf = good;
    bad_lzf.payload = {1, 0x40, 0x00};  // a reference before any output
    // States 16386 bytes where 16385 are left, so the list fails before any tile is unpacked.
    kf::Tile too_long = good;
    too_long.size_text = std::to_string(good.payload.size() + 1);
    // Sixteen unknown lines and then DATA. Unknown keys are passed over, so it is the number of
    // lines that fails here.
    std::vector<std::string> seventeen(16, "COMMENT x");
    seventeen.push_back("DATA 0");
    // Several rows sit just past a limit: 4097 follows the 4096 accepted in the next test, and the
    // long comment line has 8 + 250 = 258 bytes. A position beyond 64 bits cannot be read as a
    // number and so damages the list, while 300001 is read and then found too far out. In the last
    // row two small tiles span 16384 + 64 = 16448 pixels each way, or 270536704 in all, against
    // 2^28 = 268435456.
    const std::vector<Case> cases = {
        {"version 3", kf::tile_stream({"VERSION 3", "DATA 0"}, {}), "an unknown tile format version"},
        {"version with text after it", kf::tile_stream({"VERSION 2x", "DATA 0"}, {}),
         "an unknown tile format version"},
        {"tile width 4097", kf::tile_stream(kf::header(4, 0, 4097), {}), "an unexpected tile layout"},
        {"tile height 0", kf::tile_stream(kf::header(4, 0, 64, 0), {}), "an unexpected tile layout"},
        {"other pixel size", kf::tile_stream(kf::header(8, 0), {}), "an unexpected tile layout"},
        {"too many tiles", kf::tile_stream(kf::header(4, 50000001), {}), "an unexpected tile layout"},
        {"no DATA line", kf::tile_stream({"VERSION 2", "TILEWIDTH 64"}, {}), "a damaged tile header"},
        {"negative DATA only", kf::tile_stream({"VERSION 2", "DATA -1"}, {}), "a damaged tile header"},
        {"seventeen header lines", kf::tile_stream(seventeen, {}), "a damaged tile header"},
        {"unreadable width", kf::tile_stream({"TILEWIDTH sixty", "DATA 0"}, {}), "a damaged tile header"},
        {"header line past 256 bytes", kf::tile_stream({"COMMENT " + std::string(250, 'x'), "DATA 0"}, {}),
         "a damaged tile header"},
        {"size of zeros", kf::tile_stream(kf::header(4, 1), {zero_size}), "a damaged tile list"},
        {"payload past the data", kf::tile_stream(kf::header(4, 1), {too_long}), "a damaged tile list"},
        {"fewer tiles than DATA", kf::tile_stream(kf::header(4, 2), {good}), "a damaged tile list"},
        {"lower-case lzf", kf::tile_stream(kf::header(4, 1), {lower_case}), "an unknown tile compression"},
        {"padded compression", kf::tile_stream(kf::header(4, 1), {padded_compression}),
         "an unknown tile compression"},
        {"far outside", kf::tile_stream(kf::header(4, 1), {solid_tile("300001", "0", red)}),
         "a tile far outside the canvas"},
        {"beyond 64 bits", kf::tile_stream(kf::header(4, 1), {solid_tile("99999999999999999999", "0", red)}),
         "a damaged tile list"},
        {"raw tile one byte short", kf::tile_stream(kf::header(4, 1), {short_raw}), "a damaged tile"},
        {"unknown flag", kf::tile_stream(kf::header(4, 1), {bad_flag}), "a damaged tile"},
        {"broken LZF", kf::tile_stream(kf::header(4, 1), {bad_lzf}), "a damaged tile"},
        {"result beyond 2^28 pixels",
         kf::tile_stream(kf::header(4, 2), {solid_tile("0", "0", red), solid_tile("16384", "16384", red)}),
         "too large"},
    };
    for (const Case& c : cases) {
        // The caller expects 4 bytes per pixel in every row, which is why a header that says 8 is
        // refused.
        const TileResult result = read(c.data, 4);
        EXPECT_FALSE(result.image) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
    }
    // tile_stream() writes four fields for a tile, so the line without a size is added by hand
    // after a header that promises one tile.
    Bytes three_fields = kf::tile_stream(kf::header(4, 1), {});
    const std::string line = "0,0,LZF\n";
    three_fields.insert(three_fields.end(), line.begin(), line.end());
    EXPECT_EQ(read(three_fields, 4).error, "a damaged tile list");
}

TEST(KritaTiles, StreamsWithoutTilesAndOptionalHeaderLines) {
    // With no tiles there is no area to place: the offset 7, 9 is dropped, the image stays at 0,
    // 0, and nothing is charged.
    const TileResult empty = read(kf::tile_stream(kf::header(4, 0), {}), 4, {}, 7, 9, 1000);
    ASSERT_TRUE(empty.image);
    EXPECT_EQ(empty.image->width, 0);
    EXPECT_EQ(empty.image->height, 0);
    EXPECT_EQ(empty.image->x, 0);
    EXPECT_EQ(empty.image->y, 0);
    EXPECT_TRUE(empty.image->pixels.empty());
    EXPECT_EQ(empty.budget, 1000u);

    // No VERSION, keys Krita does not write, CR LF endings, a negative DATA
    // that does not end the header, and a 4096-wide tile are all fine.
    const TileResult loose =
        read(kf::tile_stream({"TILEWIDTH 4096\r", "TILEHEIGHT  1 ", "X 1", "LONGERKEYWORD 5", "DATA -3", "DATA 0"}, {}),
             4);
    // The carriage return is part of the header text, as tile_stream() adds only the line feed.
    // PIXELSIZE is absent as well, so the caller's pixel size is enough.
    ASSERT_TRUE(loose.image) << loose.error;
}

TEST(KritaTiles, TilesLandAtTheirOffsetAndTheLaterTileWins) {
    const Bytes first{1, 2, 3, 4};
    const Bytes second{9, 8, 7, 6};
    const Bytes default_pixel{0, 0, 0, 0};
    // Makes a stored tile of 4 x 2 equal pixels, the tile size that the headers below announce.
    const auto tile = [](const std::string& x, const std::string& y, const Bytes& pixel) {
        return kf::Tile{x, y, "LZF", kf::raw_payload([&] {
                            Bytes all;
                            // Eight pixels fill the 4 x 2 tile exactly; fewer would make it a
                            // damaged tile.
                            for (int i = 0; i < 8; ++i) {
                                all.insert(all.end(), pixel.begin(), pixel.end());
                            }
                            return all;
                        }(), 4),
                        std::nullopt};
    };
    // The tiles at 0 and 4 cover 8 x 2 pixels, and the third takes the place of the first. Spaces
    // around a position are accepted, unlike those before the compression name.
    const TileResult placed = read(
        kf::tile_stream(kf::header(4, 3, 4, 2), {tile("0", "0", first), tile(" 4 ", "0", first), tile("0", "0", second)}),
        4, default_pixel, 100, 50, 100);
    ASSERT_TRUE(placed.image) << placed.error;
    EXPECT_EQ(placed.image->x, 100);
    EXPECT_EQ(placed.image->y, 50);
    EXPECT_EQ(placed.image->width, 8);
    EXPECT_EQ(placed.image->height, 2);
    // The charge is the 8 x 2 area of the result in pixels. It is neither its 64 bytes nor the 24
    // pixels of the three tiles, so an overlap costs nothing extra.
    EXPECT_EQ(placed.budget, 100u - 16u);
    const auto pixel_at = [&](int x, int y) {
        // 8 is the width of the result and 4 the pixel size: pixel 7, 1 begins at byte (8 + 7) * 4
        // = 60.
        const auto at = (static_cast<std::size_t>(y) * 8 + static_cast<std::size_t>(x)) * 4;
        return Bytes(placed.image->pixels.begin() + static_cast<std::ptrdiff_t>(at),
                     placed.image->pixels.begin() + static_cast<std::ptrdiff_t>(at + 4));
    };
    EXPECT_EQ(pixel_at(0, 0), second);
    EXPECT_EQ(pixel_at(3, 1), second);
    EXPECT_EQ(pixel_at(4, 0), first);
    EXPECT_EQ(pixel_at(7, 1), first);

    // The budget is charged before decoding and refuses a result it cannot hold.
    const TileResult refused = read(kf::tile_stream(kf::header(4, 1, 4, 2), {tile("0", "0", first)}), 4, {}, 0, 0, 7);
    EXPECT_FALSE(refused.image);
    EXPECT_EQ(refused.error, "too large");
    EXPECT_EQ(refused.budget, 7u);
}

TEST(KritaTiles, PlanesInterleaveIntoPixelsAndGapsKeepTheDefaultPixel) {
    // Two 2 x 1 tiles with a gap between them: planes hold byte 0 of both
    // pixels first.
    const kf::Tile left{"0", "0", "LZF", {0, 10, 11, 20, 21}, std::nullopt};
    // Its pixels are 30, 40 and 31, 41. Placed at 4, 1, it stretches the result to 6 x 2 and
    // leaves four pixels uncovered in each row.
    const kf::Tile right{"4", "1", "LZF", {0, 30, 31, 40, 41}, std::nullopt};
    const TileResult result = read(kf::tile_stream(kf::header(2, 2, 2, 1), {left, right}), 2, {5, 6});
    ASSERT_TRUE(result.image) << result.error;
    EXPECT_FALSE(result.image->default_is_zero);
    EXPECT_EQ(result.image->width, 6);
    EXPECT_EQ(result.image->height, 2);
    // Row 0 is the left tile and four default pixels; row 1 is four default pixels and the right
    // tile.
    EXPECT_EQ(result.image->pixels,
              (Bytes{10, 20, 11, 21, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 30, 40, 31, 41}));

    // A default pixel of the wrong length counts as zeros.
    const TileResult zeroed = read(kf::tile_stream(kf::header(2, 1, 2, 1), {left}), 2, {5});
    ASSERT_TRUE(zeroed.image);
    EXPECT_TRUE(zeroed.image->default_is_zero);
    EXPECT_EQ(zeroed.image->default_pixel, (Bytes{0, 0}));
}

TEST(KritaTiles, LzfTilesDecodeAndBackReferencesRepeat) {
    // A 4 x 1 one-byte tile: literal 7, then a reference of length 1 + 2 at distance 0.
    const kf::Tile tile{"0", "0", "LZF", {1, 0x00, 7, 0x20, 0x00}, std::nullopt};
    const TileResult result = read(kf::tile_stream(kf::header(1, 1, 4, 1), {tile}), 1);
    ASSERT_TRUE(result.image) << result.error;
    EXPECT_EQ(result.image->pixels, (Bytes{7, 7, 7, 7}));
    // An LZF stream one byte short of the tile does not fill it.
    const kf::Tile short_tile{"0", "0", "LZF", {1, 0x00, 7, 0x00, 0x00}, std::nullopt};
    // Both control bytes here are 0x00, so the stream yields just the two literals 7 and 0, while
    // the tile needs four bytes.
    EXPECT_EQ(read(kf::tile_stream(kf::header(1, 1, 4, 1), {short_tile}), 1).error, "a damaged tile");
}

// A control byte below 32 announces that many literals plus one. Otherwise its top three bits plus
// 2 give a copy length, with an extra length byte when they are 7, and its low five bits with the
// next byte give the distance, where 0 means one byte back. So 0x40, 0x00 copies 4 bytes from one
// back, and after the literal 9 the output is five nines.
TEST(KritaLzf, DecodesLiteralsReferencesAndRefusesOverruns) {
    struct Case {
        const char* what;
        Bytes input;
        std::size_t output_size;
        std::optional<Bytes> expected;
    };
    // With the literal before it, the 49 copies make the 50 bytes expected below.
    Bytes long_input{0x00, 'a', 0xE0, 40, 0x00};  // a run of 7 + 40 + 2 copies
    // Control byte 31 is the longest literal run, 32 bytes.
    Bytes far_input{31};
    for (int i = 0; i < 32; ++i) {
        far_input.push_back(static_cast<std::uint8_t>(i));
    }
    // The length is 7 + 57 + 2 = 66 and the stored distance 31 means 32 back. The copy is longer
    // than its distance, so it goes on to read bytes it has just written, and the 32 values
    // repeat.
    far_input.insert(far_input.end(), {0xE0, 57, 31});  // 66 bytes from 32 back
    Bytes far_expected;
    for (int i = 0; i < 32 + 66; ++i) {
        far_expected.push_back(static_cast<std::uint8_t>(i % 32));
    }
    // The refused rows cover both ends of both buffers. In "reference before the start" the
    // distance is two back with one byte written. An output that is not filled to its end counts
    // as a failure too, so the caller must know the exact size beforehand.
    const std::vector<Case> cases = {
        {"one literal", {0x00, 42}, 1, Bytes{42}},
        {"empty for empty", {}, 0, Bytes{}},
        {"empty input, output expected", {}, 1, std::nullopt},
        {"repeat one byte", {0x00, 9, 0x40, 0x00}, 5, Bytes{9, 9, 9, 9, 9}},
        {"extended length", long_input, 50, Bytes(50, 'a')},
        {"blocks from far back", far_input, far_expected.size(), far_expected},
        {"literal past the input", {0x03, 1, 2}, 4, std::nullopt},
        {"literal past the output", {0x01, 1, 2}, 1, std::nullopt},
        {"missing distance byte", {0x00, 1, 0x20}, 4, std::nullopt},
        {"missing extension byte", {0x00, 1, 0xE0}, 20, std::nullopt},
        {"reference before the start", {0x00, 1, 0x20, 0x01}, 4, std::nullopt},
        {"reference past the output", {0x00, 1, 0x20, 0x00}, 3, std::nullopt},
        {"output left unfilled", {0x00, 1}, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        // The filler 0xEE does not occur in the expected outputs, so a byte the decoder reports as
        // done but never wrote shows up in the comparison.
        Bytes output(c.output_size, 0xEE);
        const bool ok = lzf_decompress(c.input, output);
        EXPECT_EQ(ok, c.expected.has_value()) << c.what;
        // After a failure only the return value is checked; what the output then holds is left
        // open.
        if (ok && c.expected) {
            EXPECT_EQ(output, *c.expected) << c.what;
        }
    }
}

// Every half value fits a float exactly, so plain equality is right here. The rows take the edges:
// 0x0001 and 0x03FF are the smallest and largest subnormals, 0x0400 the smallest normal number and
// 0x7BFF the largest finite one.
TEST(KritaHalfFloats, ConvertExactly) {
    struct Case {
        std::uint16_t half;
        float value;
    };
    const std::vector<Case> cases = {
        {0x3C00, 1.0f},      {0xC000, -2.0f},         {0x7BFF, 65504.0f}, {0x0001, std::ldexp(1.0f, -24)},
        {0x03FF, 1023.0f * std::ldexp(1.0f, -24)},    {0x0400, std::ldexp(1.0f, -14)},
        {0x3555, 0.333251953125f}, {0x7C00, std::numeric_limits<float>::infinity()},
        {0xFC00, -std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(half_to_float(c.half), c.value) << std::hex << c.half;
    }
    // Negative zero compares equal to zero, so the sign has to be checked by itself.
    const float negative_zero = half_to_float(0x8000);
    EXPECT_EQ(negative_zero, 0.0f);
    EXPECT_TRUE(std::signbit(negative_zero));
    // A NaN is not equal even to itself, so its bits are compared. The ten fraction bits move up
    // by 13: 0x200 becomes 0x400000, and the 1 of 0x7C01 becomes 0x2000.
    const float nan = half_to_float(0x7E00);
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(nan), 0x7FC00000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(half_to_float(0x7C01)), 0x7F802000u) << "payload kept";
}

TEST(KritaColorSpaces, IdsGiveModelSampleAndSize) {
    struct Case {
        const char* id;
        ColorModel model;
        SampleType sample;
        int pixel_size;
    };
    // The size is channels times bytes per sample, alpha included, so CMYK has 5 channels and
    // takes 5, 10 or 20 bytes. Ids match exactly and by case: "rgba" and "GRAY" are unknown and
    // give the model other with size 0. The bare LABA means 16-bit samples, while the bare RGBA,
    // GRAYA and CMYK mean 8-bit ones.
    const std::vector<Case> cases = {
        {"RGBA", ColorModel::rgba, SampleType::u8, 4},        {"RGBA16", ColorModel::rgba, SampleType::u16, 8},
        {"RGBAU16", ColorModel::rgba, SampleType::u16, 8},    {"RGBAF16", ColorModel::rgba, SampleType::f16, 8},
        {"RGBAF32", ColorModel::rgba, SampleType::f32, 16},   {"GRAYA", ColorModel::gray, SampleType::u8, 2},
        {"GRAYAU16", ColorModel::gray, SampleType::u16, 4},   {"GRAYAF32", ColorModel::gray, SampleType::f32, 8},
        {"CMYK", ColorModel::cmyk, SampleType::u8, 5},        {"CMYKA16", ColorModel::cmyk, SampleType::u16, 10},
        {"CMYKAF32", ColorModel::cmyk, SampleType::f32, 20},  {"LABA", ColorModel::lab, SampleType::u16, 8},
        {"LABAU8", ColorModel::lab, SampleType::u8, 4},       {"LABAF32", ColorModel::lab, SampleType::f32, 16},
        {"ALPHA", ColorModel::alpha, SampleType::u8, 1},      {"GRAY", ColorModel::other, SampleType::u8, 0},
        {"RGBA32", ColorModel::other, SampleType::u8, 0},     {"rgba", ColorModel::other, SampleType::u8, 0},
        {"ALPHAU16", ColorModel::other, SampleType::u8, 0},   {"", ColorModel::other, SampleType::u8, 0},
    };
    for (const Case& c : cases) {
        const ColorSpace space = parse_color_space(c.id);
        EXPECT_EQ(space.model, c.model) << c.id;
        EXPECT_EQ(space.sample, c.sample) << c.id;
        EXPECT_EQ(space.channels() * space.sample_bytes(), c.pixel_size) << c.id;
        // The id is kept even when it is unknown.
        EXPECT_EQ(space.id, c.id);
    }
}

// The result covers the image and the canvas together. The image spans x -10 to 10 and y 5 to 25
// and the canvas starts at 0, 0, so the result runs from -10, 0 to 100, 50 and measures 110 x 50;
// the part left of the canvas is not cut off.
TEST(KritaTiles, GrowingToTheCanvasKeepsThePictureInPlace) {
    RawImage image;
    image.x = -10;
    image.y = 5;
    image.width = 20;
    image.height = 20;
    image.pixel_size = 1;
    image.pixels.assign(400, 200);
    image.default_pixel = {7};
    image.default_is_zero = false;
    const auto grown = grow_to_canvas(image, 100, 50, std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->x, -10);
    EXPECT_EQ(grown->y, 0);
    EXPECT_EQ(grown->width, 110);
    EXPECT_EQ(grown->height, 50);
    EXPECT_FALSE(grown->default_is_zero);
    EXPECT_EQ(grown->pixels[0], 7);
    // Column 0 is x = -10 and row 0 is y = 0, so the image's first pixel lies in row 5. Its last
    // lies in row 24, column 19, and the two checks after that look one column and one row
    // further.
    EXPECT_EQ(grown->pixels[5 * 110 + 0], 200);
    EXPECT_EQ(grown->pixels[24 * 110 + 19], 200);
    EXPECT_EQ(grown->pixels[24 * 110 + 20], 7);
    EXPECT_EQ(grown->pixels[25 * 110 + 0], 7);

    // An image without any area grows to a canvas filled with the default pixel.
    RawImage empty;
    empty.pixel_size = 2;
    empty.default_pixel = {1, 2};
    const auto canvas = grow_to_canvas(empty, 3, 2, 1000);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->pixels, (Bytes{1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}));
    // The canvas needs 3 * 2 * 2 = 12 bytes, one more than allowed. This limit is in bytes, unlike
    // the budget of read_tiles().
    EXPECT_FALSE(grow_to_canvas(empty, 3, 2, 11)) << "beyond max_bytes";
    // read_tiles() turns a default pixel of the wrong length into zeros, but here it is refused.
    empty.default_pixel = {1};
    EXPECT_FALSE(grow_to_canvas(empty, 3, 2, 1000)) << "default pixel of the wrong size";
}

}  // namespace
}  // namespace velmor::kra::detail
