/*
 * Tests the writer from two sides: the bytes are checked at fixed offsets with u16_at, u32_at and
 * chunks_of, and the same bytes are parsed by an independent reader through peer_lines. Documents
 * are built with add_pixels or by hand, then passed to DocumentIo::write, which yields a file of
 * one frame. Offsets into the whole file count from its start, while offsets into a payload count
 * from after the chunk's 6-byte header. The last test sends a document through the writer and back
 * through the reader.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/layer_locks.h"
#include "formats/aseprite/aseprite_blend_modes.h"
#include "formats/aseprite/aseprite_document.h"
#include "formats/aseprite/aseprite_file_builder.h"
#include "formats/aseprite/aseprite_peer.h"

namespace velmor::aseprite {
namespace {

using test::ase_parser_report;
using test::lines_of_kind;
using test::chunks_of;
using test::chunks_of_type;
using test::u16_at;
using test::u32_at;
using test::WrittenChunk;

// The bytes must be exactly w * h * 4. The copy goes by the size of the vector, so a longer one
// would write past the buffer and a shorter one would leave the rest unset by this call.
PixelBuffer rgba(int w, int h, std::vector<std::uint8_t> bytes) {
    PixelBuffer buffer(w, h, PixelFormat::rgba8());
    std::memcpy(buffer.data().data(), bytes.data(), bytes.size());
    return buffer;
}

// The bounds take their size from the layer's own pixels, because the argument has been moved from
// by then. Callers finish with the returned layer before they add the next one; keep to that, as a
// growing list of layers may move its elements.
Layer& add_pixels(Document& document, const std::string& name, PixelBuffer pixels, int x = 0, int y = 0) {
    Layer layer(document.allocate_layer_id(), name, std::move(pixels));
    layer.set_bounds(Rect{x, y, layer.pixels().width(), layer.pixels().height()});
    return *document.add_layer(std::move(layer));
}

// Lower case without separators, to match the pixel bytes in the peer's cel lines.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The folder object has to live until the parser has run, since the file lies inside it. The
// returned lines are copies and do not need the file. The tests pass different names, so their
// folders do not collide.
std::vector<std::string> peer_lines(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    const velmor::test::own_codec::ScratchFolder folder("velmor-aseprite-" + name);
    const std::filesystem::path file = folder / (name + ".aseprite");
    velmor::test::write_bytes(file, bytes);
    return ase_parser_report(file);
}

// Four different alpha values. The third pixel is fully transparent but has a colour, which shows
// that colour under alpha 0 is written as it is.
const std::vector<std::uint8_t> kFour{1, 2, 3, 255, 4, 5, 6, 200, 7, 8, 9, 0, 10, 11, 12, 128};

TEST(AsepriteWriter, AOneLayerDocumentWritesThePublishedHeaderFrameAndChunks) {
    Document document(2, 2, PixelFormat::rgba8());
    add_pixels(document, "L", rgba(2, 2, kFour), -5, 1).set_opacity(0.5f);
    const std::vector<std::uint8_t> bytes = DocumentIo::write(document);
    const std::vector<WrittenChunk> chunks = chunks_of(bytes);
    ASSERT_EQ(chunks.size(), 2u);
    // The file header takes 128 bytes and the frame header 16, so what remains after 144 is
    // chunks. The file size at offset 0 covers everything, the frame size at offset 128 leaves out
    // the file header.
    const std::size_t chunk_bytes = bytes.size() - 144;
    EXPECT_EQ(u32_at(bytes, 0), chunk_bytes + 144);
    EXPECT_EQ(bytes[4], 0xE0);
    EXPECT_EQ(bytes[5], 0xA5);
    // Offset in the file to expected value: frames, width, height, bits per pixel, speed and
    // number of colours, which is 0 without a palette.
    const std::map<std::size_t, std::uint32_t> header{{6, 1}, {8, 2}, {10, 2}, {12, 32}, {18, 100}, {32, 0}};
    for (const auto& [at, value] : header) {
        EXPECT_EQ(u16_at(bytes, at), value) << "offset " << at;
    }
    EXPECT_EQ(u32_at(bytes, 14), 3u);
    EXPECT_EQ(bytes[34], 1);
    EXPECT_EQ(bytes[35], 1);
    EXPECT_EQ(u32_at(bytes, 128), chunk_bytes + 16);
    EXPECT_EQ(u16_at(bytes, 132), 0xF1FAu);
    // The chunk count is stored twice, as 16 bits here and as 32 bits at offset 140, and both must
    // agree.
    EXPECT_EQ(u16_at(bytes, 134), 2u);
    EXPECT_EQ(u16_at(bytes, 136), 100u);
    EXPECT_EQ(u32_at(bytes, 140), 2u);

    ASSERT_EQ(chunks[0].type, 0x2004);
    // 0.5 * 255 = 127.5 is rounded up.
    EXPECT_EQ(chunks[0].payload[12], 128);  // opacity
    ASSERT_EQ(chunks[1].type, 0x2005);
    // The x of -5 as a signed 16-bit number is 0xFFFB, stored low byte first.
    EXPECT_EQ(chunks[1].payload[2], 0xFB);
    EXPECT_EQ(chunks[1].payload[3], 0xFF);
    EXPECT_EQ(u16_at(chunks[1].payload, 7), 2u);  // compressed image

    const std::vector<std::string> peer = peer_lines(bytes, "one-layer");
    EXPECT_EQ(lines_of_kind(peer, "header"),
              std::vector<std::string>{"header " + std::to_string(bytes.size()) + " 1 2 2 32 0 0"});
    EXPECT_EQ(lines_of_kind(peer, "frame"),
              std::vector<std::string>{"frame " + std::to_string(bytes.size() - 128) + " 100 1"});
    EXPECT_EQ(lines_of_kind(peer, "layer"), std::vector<std::string>{"layer 1 1 0 0 0 0 128 L"});
    // The cel's opacity is 255 although the layer's is 128: the writer puts opacity in the layer
    // chunk alone, otherwise it would be multiplied in twice.
    EXPECT_EQ(lines_of_kind(peer, "cel"), std::vector<std::string>{"cel 0 -5 1 255 2 2 2 " + hex(kFour)});
}

TEST(AsepriteWriter, LayerFlagsKindsAndBlendCodesFollowTheLayers) {
    Document document(2, 2, PixelFormat::rgba8());
    Layer& hidden = add_pixels(document, "hidden locked", rgba(1, 1, {1, 1, 1, 255}));
    hidden.set_visible(false);
    set_layer_locks_all(hidden, true);
    Layer& moving = add_pixels(document, "position", rgba(1, 1, {1, 1, 1, 255}));
    set_layer_locks_position(moving, true);
    moving.set_blend_mode(BlendMode::luminosity);
    add_pixels(document, "burn", rgba(1, 1, {1, 1, 1, 255})).set_blend_mode(BlendMode::linear_burn);
    Layer group(document.allocate_layer_id(), "closed", LayerKind::group);
    set_layer_group_expanded(group, false);
    group.add_child(Layer(document.allocate_layer_id(), "words", LayerKind::text));
    document.add_layer(std::move(group));
    Layer open(document.allocate_layer_id(), "open", LayerKind::group);
    set_layer_group_expanded(open, true);
    document.add_layer(std::move(open));
    document.add_layer(Layer(document.allocate_layer_id(), "curves", LayerKind::adjustment));

    const std::vector<std::uint8_t> bytes = DocumentIo::write(document);
    struct Expected {
        std::uint32_t flags, type, level, blend;
        std::string name;
    };
    // Seven layers go in and six come out: the adjustment layer has no counterpart and is left
    // out. Linear burn has no code and is written as 0, normal. The text layer is written as an
    // image layer at level 1, inside its group, and 0x23 is the usual 3 plus the bit for a
    // collapsed group.
    const std::vector<Expected> expected{
        {0, 0, 0, 0, "hidden locked"}, {7, 0, 0, 15, "position"}, {3, 0, 0, 0, "burn"},
        {0x23, 1, 0, 0, "closed"},     {3, 0, 1, 0, "words"},     {3, 1, 0, 0, "open"},
    };
    const std::vector<WrittenChunk> layers = chunks_of_type(bytes, 0x2004);
    ASSERT_EQ(layers.size(), expected.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const std::vector<std::uint8_t>& p = layers[i].payload;
        EXPECT_EQ(u16_at(p, 0), expected[i].flags) << expected[i].name;
        EXPECT_EQ(u16_at(p, 2), expected[i].type) << expected[i].name;
        EXPECT_EQ(u16_at(p, 4), expected[i].level) << expected[i].name;
        EXPECT_EQ(u16_at(p, 10), expected[i].blend) << expected[i].name;
        EXPECT_EQ(std::string(p.begin() + 18, p.end()), expected[i].name);
    }
    // Cels only for the three pixel layers.
    EXPECT_EQ(chunks_of_type(bytes, 0x2005).size(), 3u);
    EXPECT_TRUE(stores_blend_mode(BlendMode::luminosity));
    EXPECT_FALSE(stores_blend_mode(BlendMode::linear_burn));
    EXPECT_FALSE(stores_blend_mode(BlendMode::pass_through));
    EXPECT_EQ(lines_of_kind(peer_lines(bytes, "flags"), "layer"),
              (std::vector<std::string>{"layer 0 0 0 0 0 0 255 hidden locked", "layer 1 1 1 0 0 0 255 position",
                                        "layer 1 1 0 0 0 0 255 burn", "layer 1 1 0 1 1 0 255 closed",
                                        "layer 1 1 0 0 0 1 255 words", "layer 1 1 0 0 1 0 255 open"}));
}

// Without header bit 2 a reader lets groups pass through, so the bit has to be set as soon as a
// group has a blend mode of its own. A file without groups sets it too, giving 3.
TEST(AsepriteWriter, HeaderFlagTwoIsClearOnlyWhenEveryGroupPassesThrough) {
    const auto flags_of = [](std::optional<BlendMode> group_mode) {
        Document document(2, 2, PixelFormat::rgba8());
        add_pixels(document, "L", rgba(1, 1, {1, 1, 1, 255}));
        if (group_mode) {
            Layer group(document.allocate_layer_id(), "G", LayerKind::group);
            group.set_blend_mode(*group_mode);
            document.add_layer(std::move(group));
        }
        return u32_at(DocumentIo::write(document), 14);
    };
    EXPECT_EQ(flags_of(std::nullopt), 3u);
    EXPECT_EQ(flags_of(BlendMode::pass_through), 1u);
    EXPECT_EQ(flags_of(BlendMode::normal), 3u);
}

TEST(AsepriteWriter, PaletteEditingWithAtMost255ColoursWritesAnIndexedFile) {
    std::vector<RgbColor> colors;
    for (int i = 0; i < 255; ++i) {
        colors.push_back(RgbColor{static_cast<std::uint8_t>(i), 0, 0});
    }
    colors[7] = RgbColor{3, 0, 0};  // listed twice: index 3 wins
    // The four pixels become indices 255, 9, 3 and 252, which is ff0903fc in the peer's cel line.
    Document document(4, 1, PixelFormat::rgba8());
    // alpha 127 → transparent; alpha 128 → its colour; a duplicate; a colour off the palette takes the entry
    // nearest to its look-up cell's centre (252).
    add_pixels(document, "L", rgba(4, 1, {9, 0, 0, 127, 9, 0, 0, 128, 3, 0, 0, 255, 250, 1, 1, 255}));
    document.palette_editing() = DocumentPaletteEditing{colors, {}, 128, 1};
    const std::vector<std::uint8_t> bytes = DocumentIo::write(document);
    EXPECT_EQ(u16_at(bytes, 12), 8u);
    // The 255 colours fill indices 0 to 254, which leaves 255 for transparent pixels. The palette
    // is therefore written with 256 entries, the last one black.
    EXPECT_EQ(bytes[28], 255);
    EXPECT_EQ(u16_at(bytes, 32), 256u);
    const std::vector<WrittenChunk> palette = chunks_of_type(bytes, 0x2019);
    ASSERT_EQ(palette.size(), 1u);
    EXPECT_EQ(u32_at(palette[0].payload, 0), 256u);
    EXPECT_EQ(u32_at(palette[0].payload, 8), 255u);

    const std::vector<std::string> peer = peer_lines(bytes, "indexed");
    EXPECT_EQ(lines_of_kind(peer, "header"),
              std::vector<std::string>{"header " + std::to_string(bytes.size()) + " 1 4 1 8 255 256"});
    ASSERT_EQ(lines_of_kind(peer, "cel").size(), 1u);
    EXPECT_EQ(lines_of_kind(peer, "cel")[0], "cel 0 0 0 255 2 4 1 ff0903fc");
    const std::vector<std::string> palette_line = lines_of_kind(peer, "palette");
    ASSERT_EQ(palette_line.size(), 1u);
    EXPECT_EQ(palette_line[0].rfind("palette 256 0 255 0,0,0,255;1,0,0,255;", 0), 0u) << palette_line[0];
    EXPECT_TRUE(palette_line[0].ends_with(";254,0,0,255;0,0,0,255")) << palette_line[0];

    // With 256 colours no index is left for transparency, so the file stays at 32 bits per pixel.
    // The palette is still written along with it.
    colors.push_back(RgbColor{255, 255, 255});
    document.palette_editing() = DocumentPaletteEditing{colors, {}, 128, 2};
    const std::vector<std::uint8_t> full = DocumentIo::write(document);
    EXPECT_EQ(u16_at(full, 12), 32u);
    EXPECT_EQ(u16_at(full, 32), 256u);
    EXPECT_EQ(chunks_of_type(full, 0x2019).size(), 1u);
}

// An adjustment layer is not written, so a document with nothing else has no layers left. The wide
// document has a group so that it fails on its width and not on missing layers. The profile is one
// byte longer than 2^26.
TEST(AsepriteWriter, RefusesWhatTheFormatCannotHold) {
    Document adjustments(2, 2, PixelFormat::rgba8());
    adjustments.add_layer(Layer(adjustments.allocate_layer_id(), "curves", LayerKind::adjustment));
    Document wide(70000, 1, PixelFormat::rgba8());
    wide.add_layer(Layer(wide.allocate_layer_id(), "G", LayerKind::group));
    Document big_profile(2, 2, PixelFormat::rgba8());
    add_pixels(big_profile, "L", rgba(1, 1, {1, 1, 1, 255}));
    big_profile.color_state().icc_profile = test::icc_header("RGB ", (std::size_t{1} << 26) + 1);
    struct Case {
        const char* what;
        const Document* document;
        const char* message;
    };
    const Case cases[] = {
        {"only adjustments", &adjustments, "Cannot write an Aseprite file without layers"},
        {"too wide", &wide, "Aseprite dimensions must be between 1 and 65535"},
        {"huge profile", &big_profile, "There is not enough memory available to save this file."},
    };
    for (const Case& c : cases) {
        try {
            (void)DocumentIo::write(*c.document);
            // Reached when write returned without throwing; the failure names the case and the
            // loop goes on.
            ADD_FAILURE() << c.what;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
}

TEST(AsepriteWriter, DeepLayersAreWrittenAsEightBitSamples) {
    const PixelFormat rgba16 = with_bit_depth(PixelFormat::rgba8(), BitDepth::u16);
    Document document(2, 1, rgba16);
    PixelBuffer deep(2, 1, rgba16);
    // Multiplying by 257 spreads 0 to 255 over the 16-bit range, so each sample has an exact 8-bit
    // value: 10 * 257 gives 0a, 65535 gives ff and 128 * 257 gives 80.
    const std::vector<std::uint16_t> samples{10 * 257, 20 * 257, 30 * 257, 65535, 200 * 257, 0, 0, 128 * 257};
    std::memcpy(deep.data().data(), samples.data(), samples.size() * 2);
    add_pixels(document, "deep", deep);
    const std::vector<std::uint8_t> bytes = DocumentIo::write(document);
    EXPECT_EQ(lines_of_kind(peer_lines(bytes, "deep"), "cel"),
              std::vector<std::string>{"cel 0 0 0 255 2 2 1 0a141effc8000080"});
}

TEST(AsepriteWriter, CelsAndNamesBeyondTheirFieldsAreCutToFit) {
    Document document(2, 2, PixelFormat::rgba8());
    // 40000 does not fit the signed 16-bit position, whose highest value is 32767. The layer lies
    // outside the canvas anyway, so its cel is dropped while the layer chunk stays, which keeps
    // the next layer at index 1.
    add_pixels(document, "far away", rgba(1, 1, {1, 1, 1, 255}), 40000, 0);
    std::vector<std::uint8_t> wide_pixels(40002 * 4, 0);
    // Just the last two pixels are set. With the layer at x = -40000 they are the ones on the
    // canvas, so after the cut the cel starts at 0, is 2 wide and holds eight bytes of 77, or 4d.
    for (std::size_t i = 40000 * 4; i < wide_pixels.size(); ++i) {
        wide_pixels[i] = 77;
    }
    std::string long_name;
    for (int i = 0; i < 40000; ++i) {
        long_name += "\xC3\xA9";  // é, two bytes
    }
    add_pixels(document, long_name, rgba(40002, 1, wide_pixels), -40000, 1);
    const std::vector<std::uint8_t> bytes = DocumentIo::write(document);
    const std::vector<WrittenChunk> layers = chunks_of_type(bytes, 0x2004);
    ASSERT_EQ(layers.size(), 2u);
    // The name has 80,000 bytes and its length field ends at 65535. That limit would split a
    // two-byte character, so the cut falls one byte earlier, after 32,767 whole characters.
    EXPECT_EQ(u16_at(layers[1].payload, 16), 65534u);
    EXPECT_EQ(std::string(layers[1].payload.begin() + 18, layers[1].payload.end()), long_name.substr(0, 65534));
    const std::vector<std::string> cels = lines_of_kind(peer_lines(bytes, "cut"), "cel");
    EXPECT_EQ(cels, std::vector<std::string>{"cel 1 0 1 255 2 2 1 4d4d4d4d4d4d4d4d"});
}

// The group's screen mode and opacity survive because the writer sets the header bit that makes
// the reader honour them. With one frame the reader adds no frame group, so the layers come back
// at the same places.
TEST(AsepriteWriter, WhatIsWrittenReadsBackTheSame) {
    Document document(3, 2, PixelFormat::rgba8());
    document.color_state().icc_profile = test::icc_header("RGB ");
    Layer group(document.allocate_layer_id(), "Group", LayerKind::group);
    group.set_blend_mode(BlendMode::screen);
    group.set_opacity(0.6f);
    Layer inner(document.allocate_layer_id(), "Inner", rgba(2, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
    inner.set_bounds(Rect{1, 1, 2, 1});
    inner.set_blend_mode(BlendMode::multiply);
    group.add_child(std::move(inner));
    document.add_layer(std::move(group));
    add_pixels(document, "Top", rgba(1, 1, {9, 9, 9, 255}), 2, 0).set_visible(false);

    const std::vector<std::uint8_t> bytes = DocumentIo::write(document);
    const Document back = DocumentIo::read(bytes);
    EXPECT_EQ(back.color_state().icc_profile, document.color_state().icc_profile);
    ASSERT_EQ(back.layers().size(), 2u);
    const Layer& g = back.layers()[0];
    EXPECT_EQ(g.name(), "Group");
    EXPECT_EQ(g.blend_mode(), BlendMode::screen);
    // Opacity is stored in steps of 1 / 255, and 0.6 * 255 = 153 falls on such a step; other
    // values would come back rounded.
    EXPECT_NEAR(g.opacity(), 153 / 255.0, 1e-6);
    ASSERT_EQ(g.children().size(), 1u);
    const Layer& i = g.children()[0];
    EXPECT_EQ(i.bounds(), (Rect{1, 1, 2, 1}));
    EXPECT_EQ(i.blend_mode(), BlendMode::multiply);
    EXPECT_EQ(std::vector<std::uint8_t>(i.pixels().data().begin(), i.pixels().data().end()),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(back.layers()[1].visible());
    EXPECT_EQ(lines_of_kind(peer_lines(bytes, "profile"), "profile"), std::vector<std::string>{"profile ICC 0 0"});
}

}  // namespace
}  // namespace velmor::aseprite
