/*
 * Builds small Aseprite files in memory, reads them and compares the resulting pixels or the
 * refusal message, for image cels of every depth, linked cels and tilemaps. file_of wraps a list
 * of chunks into a one-frame file, and tilemap_file uses it to combine a tileset, a tilemap layer
 * and its cel. The bytes then go to DocumentIo::read, whose layers pixels_of flattens, or to
 * read_error where a message is expected. In the chunk lists a palette or tileset precedes the
 * layer, and the layer precedes the cel that names it by index.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "formats/aseprite/aseprite_document.h"
#include "formats/aseprite/aseprite_file_builder.h"
#include "formats/aseprite/aseprite_read_error.h"

namespace velmor::aseprite {
namespace {

using namespace test;

// Reads four bytes per pixel, so the layer must hold 8-bit RGBA. The values become int so that
// they compare directly with the expected lists and a failed test prints numbers instead of
// characters.
std::vector<int> pixels_of(const Layer& layer) {
    const PixelBuffer& buffer = layer.pixels();
    std::vector<int> out;
    for (int y = 0; y < buffer.height(); ++y) {
        for (int x = 0; x < buffer.width(); ++x) {
            const std::uint8_t* p = buffer.pixel(x, y);
            out.insert(out.end(), {p[0], p[1], p[2], p[3]});
        }
    }
    return out;
}


// `transparent` is the palette index the header declares transparent; it matters at depth 8 alone.
std::vector<std::uint8_t> file_of(std::uint16_t depth, std::vector<Chunk> chunks, std::uint16_t w = 2,
                                  std::uint16_t h = 2, std::uint8_t transparent = 0) {
    FileParts parts;
    parts.width = w;
    parts.height = h;
    parts.depth = depth;
    parts.transparent = transparent;
    parts.frames = {FrameParts{100, std::move(chunks)}};
    return build_file(parts);
}

TEST(AsepriteCelDecoding, EveryDepthBecomesStraightRgba) {
    const std::vector<std::array<std::uint8_t, 4>> palette{{10, 20, 30, 255}, {40, 50, 60, 128}, {70, 80, 90, 255}};
    struct Case {
        const char* what;
        std::uint16_t depth;
        std::uint16_t layer_flags;
        // The 2 × 1 cel as its depth stores it: four bytes a pixel at 32 bits, gray and alpha at
        // 16, one palette index at 8.
        std::vector<std::uint8_t> stored;
        std::vector<int> expected;
    };
    // Layer flags 3 are visible and editable; 11 adds 8, the background. The header names index 2
    // transparent, so the normal layer shows it as 0, 0, 0, 0 while the background layer keeps its
    // colour 70, 80, 90, 255. Gray 200 with alpha 128 spreads to 200, 200, 200, 128.
    const Case cases[] = {
        {"rgba", 32, 3, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"gray", 16, 3, {200, 128, 7, 255}, {200, 200, 200, 128, 7, 7, 7, 255}},
        // Index 2 is transparent on a normal layer; 9 lies beyond the palette and takes its last entry.
        {"indexed", 8, 3, {2, 9}, {0, 0, 0, 0, 70, 80, 90, 255}},
        {"indexed background", 8, 11, {2, 1}, {70, 80, 90, 255, 40, 50, 60, 128}},
    };
    for (const Case& c : cases) {
        for (const bool compressed : {true, false}) {
            const std::vector<std::uint8_t> bytes =
                file_of(c.depth, {palette_chunk(3, 0, palette), layer_chunk({"L", c.layer_flags}),
                                  image_cel(0, 0, 0, 2, 1, c.stored, compressed)},
                        2, 1, 2);
            const Document document = DocumentIo::read(bytes);
            ASSERT_EQ(document.layers().size(), 1u) << c.what;
            EXPECT_EQ(pixels_of(document.layers()[0]), c.expected) << c.what << " compressed " << compressed;
        }
    }
}

TEST(AsepriteCelDecoding, CompressedCelsMustInflateToExactlyTheirSize) {
    // 2 × 2 RGBA pixels take 16 bytes; the variants below inflate to 17 and 15.
    const std::vector<std::uint8_t> right = solid(2, 2, {1, 2, 3, 4});
    std::vector<std::uint8_t> longer = right;
    longer.push_back(0);
    const std::vector<std::uint8_t> shorter(right.begin(), right.end() - 1);
    Bytes garbage = cel_head(0, 0, 0, 255, 2, 0);
    // 0x78 0x9C is a valid zlib header, so the failure comes from the data behind it: the low bits
    // of 0xFF announce block type 3, which deflate reserves.
    garbage.u16(2).u16(2).u8(0x78).u8(0x9C).u8(0xFF).u8(0x00);
    struct Case {
        const char* what;
        Chunk cel;
        const char* message;
    };
    // The short raw cel gets another message than the short compressed one, because its missing
    // byte shows in the chunk's length before anything is inflated.
    const Case cases[] = {
        {"one byte more", image_cel(0, 0, 0, 2, 2, longer), "Aseprite cel data failed to decompress"},
        {"one byte less", image_cel(0, 0, 0, 2, 2, shorter), "Aseprite cel data failed to decompress"},
        {"not deflate", Chunk{0x2005, garbage.data}, "Aseprite cel data failed to decompress"},
        {"raw cut short", image_cel(0, 0, 0, 2, 2, shorter, false), "Aseprite cel chunk is truncated"},
        {"exact", image_cel(0, 0, 0, 2, 2, right), "(no error)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_error(file_of(32, {layer_chunk({}), c.cel})), c.message) << c.what;
    }
}

TEST(AsepriteCelDecoding, SizesTheDataCannotHoldAreRefusedBeforeDecoding) {
    // 60000 × 60000 RGBA from a few bytes: more than deflate can expand them to.
    Bytes huge = cel_head(0, 0, 0, 255, 2, 0);
    // The claimed size is 14.4 billion bytes, while deflate expands at most about 1032 times. The
    // stream itself is valid, so only the size can be the reason for refusal.
    huge.u16(60000).u16(60000).append(zlib_of({0, 0, 0, 0}));
    EXPECT_EQ(read_error(file_of(32, {layer_chunk({}), Chunk{0x2005, huge.data}})),
              "There is not enough memory available to open this file.");
}

TEST(AsepriteCelDecoding, TheAllowanceIsChargedOncePerDecodedImage) {
    const std::vector<std::uint8_t> pixels = solid(2, 2, {9, 9, 9, 255});
    FileParts linked;
    linked.frames = {FrameParts{100, {layer_chunk({}), image_cel(0, 0, 0, 2, 2, pixels)}},
                     FrameParts{100, {linked_cel(0, 0)}}};
    // Same picture in both frames, but stored twice instead of linked, so the two files differ
    // only in how often an image must be decoded.
    FileParts separate = linked;
    separate.frames[1] = FrameParts{100, {image_cel(0, 0, 0, 2, 2, pixels)}};
    // 16 bytes, exactly one decoded image. The linked file fits because its second cel reuses the
    // first; the separate one needs 32.
    constexpr std::uint64_t kOneImage = 2 * 2 * 4;
    EXPECT_EQ(read_error(build_file(linked), kOneImage), "(no error)");
    EXPECT_EQ(read_error(build_file(separate), kOneImage), "There is not enough memory available to open this file.");
    EXPECT_EQ(read_error(build_file(separate), 2 * kOneImage), "(no error)");
    // An amount of 0 gives the default allowance, a small amount is taken as it is, and a large
    // one is capped at the default.
    EXPECT_EQ(decode_allowance_for_memory(0), kDefaultDecodeAllowance);
    EXPECT_EQ(decode_allowance_for_memory(1000), 1000u);
    EXPECT_EQ(decode_allowance_for_memory(std::uint64_t{1} << 40), kDefaultDecodeAllowance);

    const Document document = DocumentIo::read(build_file(linked));
    // Equal addresses, not just equal pixels: the linked cel shares the storage of the cel it
    // points to.
    EXPECT_EQ(document.layers()[0].children()[0].pixels().data().data(),
              document.layers()[1].children()[0].pixels().data().data());
}

// A tileset of four 2 × 1 tiles, tile t holding pixels (t, 0) and (t, 1) in red and green.
std::vector<std::uint8_t> tile_pictures(int count, int tw, int th) {
    // Tiles follow one another from top to bottom, as in a picture tw wide and count × th high.
    // Every pixel records its tile, column and row, so a rendered pixel tells where it came from.
    std::vector<std::uint8_t> out;
    for (int t = 0; t < count; ++t) {
        for (int y = 0; y < th; ++y) {
            for (int x = 0; x < tw; ++x) {
                out.insert(out.end(), {static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(x),
                                       static_cast<std::uint8_t>(y), 255});
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> tilemap_file(std::uint32_t tileset_flags, std::uint16_t bits, int tw, int th,
                                       std::uint16_t across, std::uint16_t down, const std::vector<std::uint32_t>& tiles,
                                       TileMasks masks = {}) {
    // Layer type 2 makes layer_chunk append the tileset index, which has to match the id 0 given
    // to tileset_chunk below.
    LayerParts map{"Map", 3, 2};
    map.tileset = 0;
    return file_of(32,
                   {tileset_chunk(0, tileset_flags, 4, static_cast<std::uint16_t>(tw), static_cast<std::uint16_t>(th),
                                  tile_pictures(4, tw, th)),
                    layer_chunk(map), tilemap_cel(0, 0, 0, across, down, bits, tiles, masks)},
                   16, 16);
}

TEST(AsepriteCelDecoding, TilemapsDrawTheirTilesWithFlipsAndEmptyTiles) {
    // 2 × 1 tiles: pixel (x, 0) of tile t is (t, x, 0, 255).
    struct Case {
        const char* what;
        std::uint32_t flags;
        std::uint16_t bits;
        std::vector<std::uint32_t> tiles;
        std::vector<int> expected;  // the rendered 4 × 1 row
    };
    const std::uint32_t all = 0xFFFFFFFF;
    // 0x80000002 is tile 2 with the x flip bit, so its pixels come out as column 1, then column 0.
    // Tileset flags 2 embed the tiles, and tile 0 is then drawn like any other; flags 6 add 4,
    // which makes it empty.
    const Case cases[] = {
        {"plain", 2, 32, {1, 3}, {1, 0, 0, 255, 1, 1, 0, 255, 3, 0, 0, 255, 3, 1, 0, 255}},
        {"x flip", 2, 32, {0x80000002, 0}, {2, 1, 0, 255, 2, 0, 0, 255, 0, 0, 0, 255, 0, 1, 0, 255}},
        {"all bits set is empty", 2, 32, {all, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 255, 1, 1, 0, 255}},
        {"0xFF is empty at 8 bits", 2, 8, {0xFF, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 255, 2, 1, 0, 255}},
        {"tile 0 is empty with flag 4", 6, 32, {0, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 255, 2, 1, 0, 255}},
    };
    for (const Case& c : cases) {
        // The default flip masks use bits 29 to 31, which an 8-bit value does not have; here the
        // whole byte is the tile index.
        const TileMasks masks = c.bits == 8 ? TileMasks{0xFF, 0, 0, 0} : TileMasks{};
        std::vector<std::string> notices;
        const Document document =
            DocumentIo::read(tilemap_file(c.flags, c.bits, 2, 1, 2, 1, c.tiles, masks), &notices);
        ASSERT_EQ(document.layers().size(), 1u) << c.what;
        EXPECT_EQ(pixels_of(document.layers()[0]), c.expected) << c.what;
    }
    // The tileset holds four tiles, so 3 is the last valid index and 4 is refused.
    EXPECT_EQ(read_error(tilemap_file(2, 32, 2, 1, 1, 1, {4})), "Aseprite frame header is damaged");
}

TEST(AsepriteCelDecoding, ADiagonalFlipOfAWideTileKeepsWhatFitsItsOwnSize) {
    // 4 × 2 tiles; diagonal flip transposes: output (px, py) takes source (py, px) when it lies inside 4 × 2.
    const Document document = DocumentIo::read(tilemap_file(2, 32, 4, 2, 1, 1, {0x20000001}));
    const PixelBuffer& out = document.layers()[0].pixels();
    ASSERT_EQ(out.width(), 4);
    ASSERT_EQ(out.height(), 2);
    for (int py = 0; py < 2; ++py) {
        for (int px = 0; px < 4; ++px) {
            // Output (1, 0) takes source column 0, row 1 of tile 1 and reads 1, 0, 1, 255. From px
            // = 2 on the source row would lie below the two-row tile, so those pixels stay
            // transparent.
            const std::uint8_t* p = out.pixel(px, py);
            const bool inside = px < 2;  // the source column py < 4 always, the source row px < 2
            EXPECT_EQ(p[3], inside ? 255 : 0) << px << "," << py;
            if (inside) {
                EXPECT_EQ(p[0], 1);
                EXPECT_EQ(p[1], py);  // the source column
                EXPECT_EQ(p[2], px);  // the source row
            }
        }
    }
}

}  // namespace
}  // namespace velmor::aseprite
