/*
 * Tests the reader from raw bytes to document: which files it refuses and with what sentence, how
 * frames, palettes, profiles and tilemaps are turned into the document, and what it reports on the
 * side. Files come from the chunk builders through frame and one_frame, or from a valid file with
 * a few bytes changed by with_u16. DocumentIo::read then hands back the document and, through
 * optional pointers, a list of notices and a flag that says whether the structure was changed.
 * Several expectations rest on file order, because layers, cels and palette entries are numbered
 * by it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/layer_locks.h"
#include "formats/aseprite/aseprite_document.h"
#include "formats/aseprite/aseprite_file_builder.h"
#include "formats/aseprite/aseprite_read_error.h"

namespace velmor::aseprite {
namespace {

using namespace test;


// The duration is in milliseconds; 0 is a valid argument and makes the reader fall back on the
// speed in the file header.
FrameParts frame(std::vector<Chunk> chunks, std::uint16_t duration = 100) { return FrameParts{duration, std::move(chunks)}; }

// Sets the size, depth and single frame; the other header fields keep the defaults of FileParts.
// Tests that need header flags, a transparent index or a speed fill in FileParts themselves.
std::vector<std::uint8_t> one_frame(std::vector<Chunk> chunks, std::uint16_t depth = 32, std::uint16_t w = 2,
                                    std::uint16_t h = 2) {
    FileParts parts;
    parts.width = w;
    parts.height = h;
    parts.depth = depth;
    parts.frames = {frame(std::move(chunks))};
    return build_file(parts);
}

// Writes the value low byte first, as the format stores it. The bytes are taken by value, so the
// caller's file stays intact and calls can be nested to change two fields. The index is not
// checked: at + 1 must lie inside the bytes.
std::vector<std::uint8_t> with_u16(std::vector<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    return bytes;
}

const std::vector<std::uint8_t> kPixels = solid(2, 2, {10, 20, 30, 255});

// Each case breaks one thing, so that the expected sentence can come from one check. The order of
// checks in the reader matters here: a file with two faults would report whichever is found first.
TEST(AsepriteReader, RefusesEveryMalformedFileWithItsSentence) {
    const std::vector<std::uint8_t> good = one_frame({layer_chunk({}), image_cel(0, 0, 0, 2, 2, kPixels)});
    std::vector<Chunk> deep_groups;
    // Levels 0 to 64 open 65 groups inside each other, and the layer after them sits at level 65.
    // The refusal speaks of memory, not damage, since the nesting itself is well formed.
    for (std::uint16_t level = 0; level < 65; ++level) {
        deep_groups.push_back(layer_chunk({"G", 3, 1, level}));
    }
    deep_groups.push_back(layer_chunk({"too deep", 3, 0, 65}));
    FileParts many_frames;
    std::vector<Chunk> many_layers;
    for (int i = 0; i < 700; ++i) {
        many_layers.push_back(layer_chunk({}));
    }
    // The frames carry no cels, so the file stays small, but every frame gets its own copy of the
    // layer tree: 700 layers times 1000 frames is 700,000 layers. The real first frame has to be
    // set after assign, which would overwrite it.
    many_frames.frames.assign(1000, frame({}));
    many_frames.frames[0] = frame(many_layers);
    FileParts second_frame_layer;
    second_frame_layer.frames = {frame({layer_chunk({})}), frame({layer_chunk({})})};
    FileParts claims_more;
    claims_more.frames = {frame({layer_chunk({})})};
    // The header announces five frames while the file holds the bytes of one.
    claims_more.frame_count = 5;
    std::vector<std::uint8_t> short_chunk = good;
    // The first chunk follows the 128-byte file header and the 16-byte frame header. A chunk's
    // size counts its own 6 header bytes, so 5 is impossible, and a reader that accepted it would
    // lose its place.
    short_chunk[128 + 16] = 5;  // the first chunk's size
    std::vector<std::uint8_t> past_end = good;
    // One byte less makes the size stated in the frame header reach past the end of the data.
    past_end.resize(past_end.size() - 1);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    // Some cases sit right at a limit. A side of 16385 fits its 16-bit field, so the canvas of
    // 268,468,225 pixels fails on memory, not on dimensions. The palette of size 2 gets entries 0
    // to 2, one too many. The old palette skips 2 entries and adds 255, which ends at 257 and
    // passes 256. The cel without size has a width but no height, and the layer name claims 9
    // bytes where 1 follows.
    const Case cases[] = {
        {"three bytes", {0xE0, 0xA5, 0}, "File is not an Aseprite image"},
        {"swatch", {'A', 'S', 'E', 'F', 0},
         "This is an Adobe swatch palette (.ase), not an Aseprite image. Load it from the Palette panel's Load "
         "Palette File instead."},
        {"wrong magic", with_u16(good, 4, 0xA5E1), "File is not an Aseprite image"},
        {"short header", std::vector<std::uint8_t>(good.begin(), good.begin() + 100), "Aseprite data ended unexpectedly"},
        {"zero width", with_u16(good, 8, 0), "Aseprite image has invalid dimensions"},
        {"huge canvas", with_u16(with_u16(good, 8, 16385), 10, 16385),
         "There is not enough memory available to open this file."},
        {"depth 24", with_u16(good, 12, 24), "Aseprite color depth is not supported"},
        {"no frames", with_u16(good, 6, 0), "Aseprite file contains no frames"},
        {"more frames than bytes", build_file(claims_more), "Aseprite frame header is damaged"},
        {"frame past the end", past_end, "Aseprite frame header is damaged"},
        {"frame magic", with_u16(good, 128 + 4, 0xF1FB), "Aseprite frame header is damaged"},
        {"chunk below 6 bytes", short_chunk, "Aseprite frame header is damaged"},
        {"layer in frame 2", build_file(second_frame_layer), "Aseprite frame header is damaged"},
        {"no layers", one_frame({}), "Aseprite file contains no layers"},
        {"short layer", one_frame({Chunk{0x2004, {3, 0, 0}}}), "Aseprite data ended unexpectedly"},
        {"layer name past chunk", one_frame({Chunk{0x2004, Bytes().zeros(16).u16(9).u8('x').data}}),
         "Aseprite frame header is damaged"},
        {"short cel", one_frame({layer_chunk({}), Chunk{0x2005, Bytes().zeros(15).data}}),
         "Aseprite cel chunk is truncated"},
        {"cel without size", one_frame({layer_chunk({}), Chunk{0x2005, cel_head(0, 0, 0, 255, 2, 0).u16(2).data}}),
         "Aseprite cel chunk is truncated"},
        {"cel width 0", one_frame({layer_chunk({}), image_cel(0, 0, 0, 0, 2, {})}),
         "Aseprite image has invalid dimensions"},
        {"two cels for a layer", one_frame({layer_chunk({}), image_cel(0, 0, 0, 2, 2, kPixels),
                                            image_cel(0, 0, 0, 2, 2, kPixels)}),
         "Aseprite frame header is damaged"},
        {"12 bits per tile", one_frame({layer_chunk({}), tilemap_cel(0, 0, 0, 1, 1, 12, {})}),
         "Aseprite frame header is damaged"},
        {"tile id mask 0", one_frame({layer_chunk({}), tilemap_cel(0, 0, 0, 1, 1, 32, {0}, TileMasks{0, 0, 0, 0})}),
         "Aseprite frame header is damaged"},
        {"duplicate tileset", one_frame({tileset_chunk(1, 2, 1, 1, 1, {1, 2, 3, 4}),
                                         tileset_chunk(1, 2, 1, 1, 1, {1, 2, 3, 4}), layer_chunk({})}),
         "Aseprite frame header is damaged"},
        {"tileset of zero-high tiles", one_frame({tileset_chunk(1, 2, 1, 1, 0, {}), layer_chunk({})}),
         "Aseprite frame header is damaged"},
        {"palette last beyond size", one_frame({palette_chunk(2, 0, {{1, 2, 3, 255}, {1, 2, 3, 255}, {0, 0, 0, 255}}),
                                                layer_chunk({})}, 8),
         "Aseprite frame header is damaged"},
        {"old palette past 256", one_frame({old_palette_chunk(4, {OldPacket{2, std::vector<std::array<std::uint8_t, 3>>(255)}}),
                                            layer_chunk({})}, 8),
         "Aseprite frame header is damaged"},
        {"indexed without palette", one_frame({layer_chunk({})}, 8), "Indexed Aseprite file is missing its palette"},
        {"65 open groups", one_frame(deep_groups), "There is not enough memory available to open this file."},
        {"layer tree copied per frame", build_file(many_frames),
         "There is not enough memory available to open this file."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_error(c.bytes), c.message) << c.what;
    }
}

// Six bytes are enough, because the magic sits at offsets 4 and 5 and nothing after it is looked
// at. With five bytes it is incomplete, and a swatch file has other bytes there.
TEST(AsepriteReader, SniffsTheFileMagicOnly) {
    const std::vector<std::uint8_t> magic{0, 0, 0, 0, 0xE0, 0xA5};
    EXPECT_TRUE(sniff(magic));
    EXPECT_TRUE(DocumentIo::can_read(magic));
    EXPECT_FALSE(sniff(std::vector<std::uint8_t>{0, 0, 0, 0, 0xE0}));
    EXPECT_FALSE(sniff(std::vector<std::uint8_t>{'A', 'S', 'E', 'F', 0, 1, 0, 0}));
}

// Frame 2 has duration 0 and takes the header speed of 100 ms, so both groups are named 0.1s. The
// first frame is the last entry of layers(), which puts it on top, and it becomes the active
// layer.
TEST(AsepriteReader, AnAnimationOpensAsCollapsedFrameGroupsFrameOneOnTop) {
    FileParts parts;
    parts.speed = 100;
    parts.frames = {frame({layer_chunk({"L"}), image_cel(0, 0, 0, 2, 2, kPixels)}, 100),
                   frame({linked_cel(0, 0)}, 0)};
    const std::vector<std::uint8_t> bytes = build_file(parts);
    bool restructured = false;
    const Document document = DocumentIo::read(bytes, nullptr, &restructured);
    EXPECT_TRUE(restructured);
    ASSERT_EQ(document.layers().size(), 2u);
    const Layer& top = document.layers()[1];
    EXPECT_EQ(top.name(), "Frame 1 0.1s");
    EXPECT_EQ(document.layers()[0].name(), "Frame 2 0.1s");
    EXPECT_EQ(document.active_layer_id(), top.id());
    for (const Layer& group : document.layers()) {
        EXPECT_EQ(group.kind(), LayerKind::group);
        EXPECT_FALSE(layer_group_expanded(group));
        ASSERT_EQ(group.children().size(), 1u);
        EXPECT_EQ(group.children()[0].name(), "L");
    }

    std::vector<std::pair<int, unsigned>> asked;
    const Document named = DocumentIo::read(bytes, nullptr, nullptr, [&asked](int frame, unsigned duration) {
        asked.emplace_back(frame, duration);
        return "F" + std::to_string(frame);
    });
    // The naming callback gets frame numbers that start at 1 and the duration after the fallback,
    // so 0 arrives as 100. It is called from the last frame to the first, in the order the groups
    // are stacked.
    EXPECT_EQ(asked, (std::vector<std::pair<int, unsigned>>{{2, 100}, {1, 100}}));
    EXPECT_EQ(named.layers()[1].name(), "F1");
}

TEST(AsepriteReader, OneFrameKeepsItsLayerTreeAtTheTopLevel) {
    // File order: group A, its child a1, group B (level 0), b1 (level 1), c at a level beyond the open groups.
    const std::vector<std::uint8_t> bytes =
        one_frame({layer_chunk({"A", 3, 1, 0}), layer_chunk({"a1", 3, 0, 1}), layer_chunk({"B", 3, 1, 0}),
                   layer_chunk({"b1", 3, 0, 1}), layer_chunk({"c", 3, 0, 3})});
    // Starts as true so that the check below proves the reader writes the flag even when it has
    // nothing to report.
    bool restructured = true;
    const Document document = DocumentIo::read(bytes, nullptr, &restructured);
    EXPECT_FALSE(restructured);
    ASSERT_EQ(document.layers().size(), 3u);
    EXPECT_EQ(document.layers()[0].name(), "A");
    ASSERT_EQ(document.layers()[0].children().size(), 1u);
    EXPECT_EQ(document.layers()[0].children()[0].name(), "a1");
    EXPECT_EQ(document.layers()[1].name(), "B");
    ASSERT_EQ(document.layers()[1].children().size(), 1u);
    // Level 3 has no open group to belong to, as only B at level 0 is open. The layer goes to the
    // top level instead of into B, and the file is not refused.
    EXPECT_EQ(document.layers()[2].name(), "c");
    EXPECT_EQ(document.layers()[2].kind(), LayerKind::pixel);
    EXPECT_EQ(document.color_state().depth, BitDepth::u8);
}

// Code 19 is on both the group and its child. With header flags 1 the group's blend code is
// ignored, so it is not named; with flags 3 it counts and both names appear in one notice, in file
// order.
TEST(AsepriteReader, UnknownBlendCodesOpenNormalAndAreNamed) {
    struct Case {
        std::uint32_t header_flags;
        const char* notice;
    };
    const Case cases[] = {
        {1, "Unsupported blend modes were replaced with Normal on: L"},
        {3, "Unsupported blend modes were replaced with Normal on: G, L"},
    };
    for (const Case& c : cases) {
        FileParts parts;
        parts.flags = c.header_flags;
        parts.frames = {frame({layer_chunk({"G", 3, 1, 0, 19}), layer_chunk({"L", 3, 0, 1, 19}),
                              image_cel(1, 0, 0, 2, 2, kPixels)})};
        std::vector<std::string> notices;
        const Document document = DocumentIo::read(build_file(parts), &notices);
        EXPECT_EQ(notices, std::vector<std::string>{c.notice});
        EXPECT_EQ(document.layers()[0].children()[0].blend_mode(), BlendMode::normal);
    }
}

TEST(AsepriteReader, IndexedPalettesBecomeTheDocumentPaletteOnlyWhenEveryFrameSharesOne) {
    // The file has 300 colours but the document palette holds 256. Giving entry 255 its own colour
    // shows that the cut keeps the first 256 entries, up to and including that one.
    std::vector<std::array<std::uint8_t, 4>> many(300, {7, 8, 9, 255});
    many[255] = {1, 2, 3, 255};
    const std::vector<std::uint8_t> index_pixels{0, 255, 0, 0};
    FileParts shared;
    shared.depth = 8;
    shared.frames = {frame({palette_chunk(300, 0, many), layer_chunk({}), image_cel(0, 0, 0, 2, 2, index_pixels)}),
                     frame({palette_chunk(300, 0, many)})};  // the same entries again
    const Document one = DocumentIo::read(build_file(shared));
    ASSERT_TRUE(one.indexed_palette().has_value());
    ASSERT_EQ(one.indexed_palette()->colors.size(), 256u);
    EXPECT_EQ(one.indexed_palette()->colors[255], (RgbColor{1, 2, 3}));

    FileParts changing = shared;
    // One changed entry in frame 2 is enough: the frames no longer agree, so the document gets no
    // palette, while the file still opens.
    changing.frames[1] = frame({palette_chunk(300, 0, {{200, 0, 0, 255}})});
    EXPECT_FALSE(DocumentIo::read(build_file(changing)).indexed_palette().has_value());
}

// This chunk type stores components from 0 to 63, widened by repeating the high bits: 63 becomes
// 255, and 32 becomes 32 * 4 + 2 = 130. The packet skips one entry before its colour, so the
// colour lands at index 1 and index 0 is filled with black.
TEST(AsepriteReader, OldPalettesScaleSixBitComponentsAndGrowFromTheRunningIndex) {
    FileParts parts;
    parts.depth = 8;
    // Index 9 is not used by the image, so index 0 comes out as opaque black and not as
    // transparent.
    parts.transparent = 9;
    parts.frames = {frame({old_palette_chunk(0x11, {OldPacket{1, {{63, 32, 0}}}}), layer_chunk({}),
                          image_cel(0, 0, 0, 2, 1, {1, 0})})};
    parts.height = 1;
    const Document document = DocumentIo::read(build_file(parts));
    ASSERT_TRUE(document.indexed_palette().has_value());
    ASSERT_EQ(document.indexed_palette()->colors.size(), 2u);
    EXPECT_EQ(document.indexed_palette()->colors[0], (RgbColor{0, 0, 0}));
    EXPECT_EQ(document.indexed_palette()->colors[1], (RgbColor{255, 130, 0}));
    const std::uint8_t* p = document.layers()[0].pixels().pixel(0, 0);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]}),
              (std::vector<int>{255, 130, 0, 255, 0, 0, 0, 255}));
}

// A grey profile and a profile chunk without embedded data both leave the document's profile
// empty. Neither counts as a loss worth a notice.
TEST(AsepriteReader, KeepsOnlyEmbeddedRgbProfiles) {
    const std::vector<std::uint8_t> rgb = icc_header("RGB ");
    struct Case {
        Chunk chunk;
        std::vector<std::uint8_t> kept;
    };
    const Case cases[] = {
        {profile_chunk(2, rgb), rgb},
        {profile_chunk(2, icc_header("GRAY")), {}},
        {profile_chunk(1), {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> notices;
        const Document document = DocumentIo::read(one_frame({c.chunk, layer_chunk({})}), &notices);
        EXPECT_EQ(document.color_state().icc_profile, c.kept);
        EXPECT_TRUE(notices.empty());
    }
}

// With tileset flags 2 the tiles can be used and the map becomes a second pixel layer; with flags
// 1 they cannot, and the map layer is left out. Both change the structure, so the flag is true
// either way, and the notice tells them apart.
TEST(AsepriteReader, TilemapsRenderOrAreSkippedAndMarkTheDocumentRestructured) {
    struct Case {
        std::uint32_t tileset_flags;
        std::size_t layers;
        const char* notice;
    };
    const Case cases[] = {
        {2, 2, "Aseprite tilemaps were rendered as pixel layers."},
        {1, 1, "Aseprite tilemaps with unavailable tilesets were skipped."},
    };
    for (const Case& c : cases) {
        LayerParts map{"Map", 3, 2};
        // Has to match the id of the tileset chunk, which the layer refers to.
        map.tileset = 4;
        const std::vector<std::uint8_t> bytes =
            one_frame({tileset_chunk(4, c.tileset_flags, 1, 2, 2, kPixels), layer_chunk({"Plain"}), layer_chunk(map),
                       tilemap_cel(1, 0, 0, 1, 1, 32, {0})});
        std::vector<std::string> notices;
        bool restructured = false;
        const Document document = DocumentIo::read(bytes, &notices, &restructured);
        EXPECT_TRUE(restructured);
        EXPECT_EQ(notices, std::vector<std::string>{c.notice});
        EXPECT_EQ(document.layers().size(), c.layers);
    }
}

// Several of these payloads are empty or a few bytes long, so they must be stepped over by chunk
// size without being parsed. Three stand between the layer and its cel; the cel's x of 1 shows
// that the reader was still in step after them.
TEST(AsepriteReader, SkipsChunksItDoesNotKeep) {
    const std::vector<std::uint8_t> bytes =
        one_frame({Chunk{0x2018, {1, 2, 3}}, layer_chunk({"L"}), Chunk{0x2020, {}}, Chunk{0x2006, {9}},
                   image_cel(0, 1, 0, 1, 1, {5, 6, 7, 8}), Chunk{0x2022, {0}}, Chunk{0x7777, {}}});
    const Document document = DocumentIo::read(bytes);
    ASSERT_EQ(document.layers().size(), 1u);
    EXPECT_EQ(document.layers()[0].bounds().x, 1);
}

}  // namespace
}  // namespace velmor::aseprite
