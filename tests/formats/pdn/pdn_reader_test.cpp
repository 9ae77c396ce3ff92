/*
 * Opens built .pdn files with DocumentIo::read and checks the resulting layers, print settings and
 * messages. A refusal arrives as a thrown sentence, while a file that opens with losses adds
 * sentences to the notices vector, and both are compared word for word. The PdnBlocks tests go
 * below that level: scan lays out memory blocks with a hand-made deferred section and runs
 * scan_blocks, and decoded then runs decode_block on one entry with the same payload bytes. The
 * last tests cut and corrupt whole files to show that reading ends in a document or a known
 * sentence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/layer_locks.h"
#include "formats/pdn/pdn_document.h"
#include "formats/pdn/pdn_document_p.h"
#include "formats/pdn/pdn_file_builder.h"

namespace velmor::pdn {
namespace {

using namespace test;
using velmor::test::magick_rgba;
using velmor::test::made_by_command;
using velmor::test::Rgba;
using velmor::test::rgba_of;
using velmor::test::ScratchFolder;

// This sentence and the next are thrown; the longer ones after them arrive as notices. Two of the
// thrown sentences are spelled out again in the test of corrupted bytes, so a change of wording
// has to be made there too.
constexpr const char* kDamaged = "This Paint.NET file is damaged and could not be opened.";
constexpr const char* kNotPdn = "Not a Paint.NET document";
constexpr const char* kPixelsDamaged =
    "Some layer pixels in this Paint.NET file are damaged or missing; those areas opened transparent.";
constexpr const char* kChecksum = "Some layer pixels in this Paint.NET file failed their checksum and may be damaged.";
constexpr const char* kUnmapped =
    "A layer in this Paint.NET file uses a blend mode Velmor does not have; it opened as Normal.";
constexpr const char* kPreviewTooLarge =
    "This Paint.NET image is too large for Velmor to open its layers, so it opened as its small embedded preview image.";
constexpr const char* kPreviewUnreadable =
    "The layers in this Paint.NET file could not be read, so it opened as its small embedded preview image.";

// Gives the sentence of a refusal, or "opened". Notices are not asked for, so a file that falls
// back to its preview also counts as opened.
std::string read_error(const Bytes& bytes) {
    try {
        (void)DocumentIo::read(bytes);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "opened";
}

Bytes solid_bgra(int width, int height, std::array<std::uint8_t, 4> bgra) {
    Bytes out;
    for (int i = 0; i < width * height; ++i) {
        out.insert(out.end(), bgra.begin(), bgra.end());
    }
    return out;
}

LayerSpec solid_layer(int width, int height, std::array<std::uint8_t, 4> bgra = {1, 2, 3, 255}) {
    LayerSpec layer;
    layer.width = width;
    layer.height = height;
    layer.bgra = solid_bgra(width, height, bgra);
    return layer;
}

class PdnReader : public ::testing::Test {
protected:
    // A PNG ImageMagick draws, as ImageMagick decodes it.
    Rgba picture(const std::string& name, const std::string& draw) {
        return magick_rgba(made_by_command(folder_, name + ".png", "/usr/bin/convert " + draw + " PNG32:%o"));
    }
    // The Base64 text of a small PNG thumbnail.
    std::string thumbnail() {
        // The picture is 3 × 2 pixels, a size the test documents with a thumbnail do not have, so
        // a result 3 pixels wide must come from the preview. Its red value is 0x20.
        const auto path = made_by_command(folder_, "thumb.png", "/usr/bin/convert -size 3x2 xc:'#204060' PNG32:%o");
        return base64(velmor::test::read_bytes(path));
    }

    ScratchFolder folder_{"pdn-reader"};
};

TEST_F(PdnReader, LayersOpenWithTheirPixelsNamesAndProperties) {
    const Rgba back = picture("back", "-size 7x5 gradient:'#ff8000'-'#0040ff'");
    const Rgba soft = picture("soft", "-size 7x5 gradient:'#ff000020'-'#00ff00f0'");
    const Rgba plasma = picture("plasma", "-size 7x5 -seed 5 plasma:fractal -alpha set -channel A -evaluate set 60% +channel");
    DocSpec doc;
    doc.width = 7;
    doc.height = 5;
    LayerSpec bottom{.name = "Background", .background = true, .width = 7, .height = 5, .bgra = bgra_of(back)};
    // A row has 28 bytes of pixels and 8 of padding, so 5 rows make 180 bytes. In chunks of 13
    // that gives 14 chunks whose borders cut through pixels and rows, stored from the last to the
    // first; a reader that converts chunk by chunk would lose those pixels.
    LayerSpec middle{.name = "Soft", .visible = false, .opacity = 128, .blend_value = 1, .width = 7, .height = 5,
                     .stride = 36, .bgra = bgra_of(soft, 36)};
    middle.deferred = Deferred{0, 13, true};
    LayerSpec top{.name = "Top", .blend_op = "PaintDotNet.UserBlendOps+ScreenBlendOp", .width = 7, .height = 5,
                  .bgra = bgra_of(plasma)};
    // Stored chunks of 16 bytes: the 140 bytes of this layer make 9 chunks, the last of 12 bytes.
    top.deferred = Deferred{1, 16, false};
    doc.layers = {bottom, middle, top};
    // The entry made beforehand has to survive: read appends to the vector and does not clear it.
    std::vector<std::string> notices = {"earlier"};
    const Document document = DocumentIo::read(pdn_of(doc), &notices);
    EXPECT_EQ(notices, std::vector<std::string>{"earlier"});
    ASSERT_EQ(document.width(), 7);
    ASSERT_EQ(document.height(), 5);
    ASSERT_EQ(document.layers().size(), 3u);

    const Layer& background = document.layers()[0];
    EXPECT_EQ(background.name(), "Background");
    // An opaque background loses its alpha channel and gets two lock flags, while the other layers
    // keep four channels and stay unlocked. The exact conditions have a test of their own below.
    EXPECT_EQ(background.pixels().format().channel_count, 3);
    EXPECT_EQ(layer_lock_flags(background), 1u | 4u);
    EXPECT_EQ(rgba_of(background.pixels()), back);

    const Layer& soft_layer = document.layers()[1];
    EXPECT_EQ(soft_layer.name(), "Soft");
    EXPECT_FALSE(soft_layer.visible());
    EXPECT_FLOAT_EQ(soft_layer.opacity(), 128.0f / 255.0f);
    EXPECT_EQ(soft_layer.blend_mode(), BlendMode::multiply);
    EXPECT_EQ(layer_lock_flags(soft_layer), 0u);
    EXPECT_EQ(rgba_of(soft_layer.pixels()), soft);

    const Layer& top_layer = document.layers()[2];
    EXPECT_EQ(top_layer.blend_mode(), BlendMode::screen);
    EXPECT_TRUE(top_layer.visible());
    EXPECT_EQ(rgba_of(top_layer.pixels()), plasma);
    // The layer listed last is the topmost one, and it becomes the active layer.
    EXPECT_EQ(document.active_layer_id(), top_layer.id());

    EXPECT_EQ(document.print_settings().horizontal_resolution, 96.0);
    EXPECT_EQ(document.print_settings().vertical_resolution, 96.0);
    EXPECT_EQ(document.print_settings().horizontal_resolution_unit, 1);
}

TEST_F(PdnReader, RefusesOrFallsBackWithThePartsSentences) {
    const std::string thumb = thumbnail();
    DocSpec good;
    good.width = 2;
    good.height = 2;
    good.layers = {solid_layer(2, 2)};
    const Bytes graph = graph_of(good);
    Bytes broken_graph = graph;
    broken_graph.resize(graph.size() / 2);
    // With the right magic but a cut length the file is a damaged .pdn; with a wrong magic or no
    // bytes it is not a .pdn at all. The two cases give different sentences.
    EXPECT_EQ(read_error({'P', 'D', 'N', '3', 0}), kDamaged);
    EXPECT_EQ(read_error({'P', 'D', 'N', '4', 0, 0, 0, 0}), kNotPdn);
    EXPECT_EQ(read_error({}), kNotPdn);
    EXPECT_EQ(read_error(pdn_file(header_text(2, 2, 1), {})), kDamaged);  // no layers and no preview
    EXPECT_EQ(read_error(gzip_member(broken_graph)), kDamaged);
    Bytes truncated_header = pdn_file(header_text(2, 2, 1), {});
    // Twenty bytes leave 13 of the header text, less than its stored length promises.
    truncated_header.resize(20);
    EXPECT_EQ(read_error(truncated_header), kDamaged);
    EXPECT_EQ(read_error(gzip_member(graph)), "opened");  // a header-less payload

    std::vector<std::string> notices;
    const Document preview = DocumentIo::read(pdn_file(header_text(2, 2, 1, thumb), {}), &notices);
    ASSERT_EQ(preview.layers().size(), 1u);
    EXPECT_EQ(preview.layers()[0].name(), "Paint.NET preview");
    // The preview document takes the thumbnail's size, 3, and not the 2 that the header text
    // states.
    EXPECT_EQ(preview.width(), 3);
    EXPECT_EQ(preview.print_settings().horizontal_resolution, 96.0);
    EXPECT_EQ(preview.print_settings().vertical_resolution, 96.0);
    EXPECT_EQ(rgba_of(preview.layers()[0].pixels()).pixels[0], 0x20);
    EXPECT_EQ(notices, std::vector<std::string>{kPreviewUnreadable});

    // Files whose layers cannot be read open as the preview, with one notice and no other.
    const auto preview_notices = [&](DocSpec doc) {
        std::vector<std::string> got;
        (void)DocumentIo::read(pdn_of(doc, thumb), &got);
        return got;
    };
    DocSpec wide;
    // 16385 × 16384 is 2^28 + 16384 pixels, one column more than the limit allows. The layer
    // itself is tiny, so it is the canvas size that decides.
    wide.width = 16385;
    wide.height = 16384;
    wide.layers = {solid_layer(1, 1, {0, 0, 0, 1})};  // also an unmapped blend would add nothing
    // Mode 99 would normally add a notice about blend modes. In a file that ends as its preview
    // that notice must not appear, since no such layer was opened.
    wide.layers[0].blend_value = 99;
    EXPECT_EQ(preview_notices(wide), std::vector<std::string>{kPreviewTooLarge});
    DocSpec edge = wide;
    edge.width = 16384;  // 2^28 pixels pass the size test; the pixel data is then too small
    EXPECT_EQ(preview_notices(edge), std::vector<std::string>{kPreviewUnreadable});
    DocSpec none = good;
    // A layer of another class is not read, which leaves the document without any layer.
    none.layers[0].layer_class = "PaintDotNet.TextLayer";
    EXPECT_EQ(preview_notices(none), std::vector<std::string>{kPreviewUnreadable});
    DocSpec listed_more = good;
    listed_more.list_size = 2;
    // Without spare slots the array has one slot while the list claims two. With the two default
    // null slots the claim would still fit into the array, and another case would be tested.
    listed_more.extra_list_slots = 0;
    EXPECT_EQ(preview_notices(listed_more), std::vector<std::string>{kPreviewUnreadable});
    DocSpec zero = good;
    zero.width = 0;
    EXPECT_EQ(preview_notices(zero), std::vector<std::string>{kPreviewUnreadable});

    // Without a header no preview is possible.
    EXPECT_EQ(read_error(gzip_member(graph_of(wide))), "This Paint.NET image is too large for Velmor to open.");
    EXPECT_EQ(read_error(gzip_member(graph_of(none))), kDamaged);
    EXPECT_NO_THROW((void)DocumentIo::read(gzip_member(graph), nullptr));
}

TEST_F(PdnReader, BlendModesMapAndUnknownOnesOpenAsNormalWithOneNotice) {
    struct Case {
        std::optional<int> value;
        std::optional<std::string> op;
        BlendMode mode;
    };
    // The class name of an older file counts by its operation name, with or without the namespace
    // in front, as "Xor" shows. The values 14 and -7 and the Bogus class are unknown, while the
    // last row has no blend information at all and is simply Normal.
    const std::vector<Case> cases = {
        {0, {}, BlendMode::normal},
        {2, {}, BlendMode::linear_dodge},
        {3, {}, BlendMode::color_burn},
        {4, {}, BlendMode::color_dodge},
        {5, {}, BlendMode::reflect},
        {6, {}, BlendMode::glow},
        {7, {}, BlendMode::overlay},
        {8, {}, BlendMode::difference},
        {9, {}, BlendMode::negation},
        {10, {}, BlendMode::lighten},
        {11, {}, BlendMode::darken},
        {12, {}, BlendMode::screen},
        {13, {}, BlendMode::xor_},
        {14, {}, BlendMode::normal},
        {-7, {}, BlendMode::normal},
        {{}, "PaintDotNet.UserBlendOps+MultiplyBlendOp", BlendMode::multiply},
        {{}, "Xor", BlendMode::xor_},
        {{}, "PaintDotNet.UserBlendOps+BogusBlendOp", BlendMode::normal},
        {{}, {}, BlendMode::normal},
    };
    DocSpec doc;
    for (const Case& c : cases) {
        LayerSpec layer = solid_layer(1, 1);
        layer.blend_value = c.value;
        layer.blend_op = c.op;
        doc.layers.push_back(layer);
    }
    std::vector<std::string> notices;
    const Document document = DocumentIo::read(pdn_of(doc), &notices);
    ASSERT_EQ(document.layers().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(document.layers()[i].blend_mode(), cases[i].mode) << i;
    }
    // Three layers have unknown modes, yet the notice appears once for the whole document.
    EXPECT_EQ(notices, std::vector<std::string>{kUnmapped});
}

TEST_F(PdnReader, PrintResolutionComesFromTheExifTags) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> metadata;
        double horizontal;
        double vertical;
        std::uint16_t unit;
        std::uint16_t width_unit;
    };
    // Tag 282 holds the horizontal and 283 the vertical resolution; when 283 is missing the
    // horizontal value serves for both. Tag 296 gives the unit, 2 for inches and 3 for
    // centimetres, and values per centimetre are converted: 118 × 2.54 = 299.72 and 59 × 2.54 =
    // 149.86. A resolution of 0 or of 200000 is refused, and the default of 96 stays.
    const std::vector<Case> cases = {
        {"none", {}, 96, 96, 1, 1},
        {"300 per inch", {exif_pair(0, 296, 3, short_value(2)), exif_pair(1, 282, 5, rational(300, 1))}, 300, 300, 1, 1},
        {"118 per centimetre",
         {exif_pair(0, 296, 3, short_value(3)), exif_pair(1, 282, 5, rational(118, 1)),
          exif_pair(2, 283, 5, rational(59, 1))},
         299.72,
         149.86,
         2,
         2},
        {"zero", {exif_pair(0, 282, 5, rational(0, 1))}, 96, 96, 1, 1},
        {"too fine", {exif_pair(0, 282, 5, rational(200000, 1))}, 96, 96, 1, 1},
        {"other tags only", {exif_pair(0, 271, 2, Bytes{'A', 0})}, 96, 96, 1, 1},
    };
    for (const Case& c : cases) {
        DocSpec doc;
        doc.layers = {solid_layer(1, 1)};
        doc.metadata = c.metadata;
        const Document document = DocumentIo::read(pdn_of(doc));
        const DocumentPrintSettings& print = document.print_settings();
        EXPECT_NEAR(print.horizontal_resolution, c.horizontal, 1e-9) << c.what;
        EXPECT_NEAR(print.vertical_resolution, c.vertical, 1e-9) << c.what;
        EXPECT_EQ(print.horizontal_resolution_unit, c.unit) << c.what;
        EXPECT_EQ(print.vertical_resolution_unit, c.unit) << c.what;
        EXPECT_EQ(print.width_unit, c.width_unit) << c.what;
    }
}

TEST_F(PdnReader, OnlyAFullyOpaqueNormalBackgroundBecomesLockedRgb) {
    struct Case {
        const char* what;
        int opacity;
        std::optional<int> blend;
        int width;
        std::uint8_t corner_alpha;
        bool rgb;
    };
    // Each row after the first two breaks one condition and leaves the others true, so a failure
    // names the condition that was lost. Blend index 0 is Normal written out and counts the same
    // as no blend member.
    const std::vector<Case> cases = {
        {"opaque normal", 255, {}, 3, 255, true},
        {"index 0", 255, 0, 3, 255, true},
        {"opacity 254", 254, {}, 3, 255, false},
        {"one pixel of alpha 254", 255, {}, 3, 254, false},
        {"multiply", 255, 1, 3, 255, false},
        {"smaller than the canvas", 255, {}, 2, 255, false},
    };
    for (const Case& c : cases) {
        DocSpec doc;
        doc.width = 3;
        doc.height = 2;
        // Rows of three pixels; a narrower surface reads the first pixels of each.
        LayerSpec layer = solid_layer(3, 2, {9, 8, 7, 255});
        layer.width = c.width;
        // The stride stays at the 12 bytes of three pixels when the surface is 2 wide, so the last
        // pixel of each row becomes padding.
        layer.stride = 12;
        // Byte 3 is the alpha of the first pixel. A single pixel of 254 among six must be enough
        // to keep the alpha channel.
        layer.bgra[3] = c.corner_alpha;
        layer.background = true;
        layer.opacity = c.opacity;
        layer.blend_value = c.blend;
        doc.layers = {layer};
        const Document document = DocumentIo::read(pdn_of(doc));
        const Layer& read = document.layers().at(0);
        EXPECT_EQ(read.pixels().format().channel_count, c.rgb ? 3 : 4) << c.what;
        EXPECT_EQ(layer_lock_flags(read), c.rgb ? 5u : 0u) << c.what;
        // The bytes are blue 9, green 8 and red 7, so 7 in front shows the exchange of channels in
        // both the RGB and the RGBA result.
        EXPECT_EQ(rgba_of(read.pixels()).pixels[0], 7) << c.what;
    }
}

TEST_F(PdnReader, SharedBlocksDecodeOnceAndEveryLayerBufferFitsItsSurface) {
    // 4096 layers: one 1024 × 1024 surface and 4095 surfaces of one pixel, each of its own block. A reader
    // that gave every layer a canvas-sized buffer would need 16 GiB; this one needs a few megabytes.
    DocSpec doc;
    doc.width = 1024;
    doc.height = 1024;
    LayerSpec big;
    big.name = "Big";
    big.width = 1024;
    big.height = 1024;
    big.bgra = Bytes(std::size_t{1024} * 1024 * 4, 0);
    // The chunk size of 2^22 is exactly 1024 × 1024 × 4, so the block is one gzip chunk. Its zeros
    // compress well, which keeps a file that asks for 4 MiB of pixels below 1 MiB.
    big.deferred = Deferred{0, 1u << 22, false};
    doc.layers.push_back(big);
    for (int i = 1; i < 4096; ++i) {
        doc.layers.push_back(solid_layer(1, 1, {static_cast<std::uint8_t>(i), 0, 0, 255}));
        if (i >= 4000) {
            // The layers from 4000 on use the block of layer 1. The bytes passed to solid_layer
            // for them are not written.
            doc.layers.back().share_block_of = 1;
        }
    }
    const Bytes file = pdn_of(doc);
    EXPECT_LT(file.size(), std::size_t{1} << 20);
    std::vector<std::string> notices;
    // An allowance of 16 MiB covers the 4 MiB block and the small ones, but it could not pay for
    // canvas-sized buffers for the other layers.
    const Document document = DocumentIo::read(file, &notices, std::uint64_t{16} << 20);
    EXPECT_TRUE(notices.empty());
    ASSERT_EQ(document.layers().size(), 4096u);
    EXPECT_EQ(document.layers()[0].pixels().width(), 1024);
    const Layer& small = document.layers()[1];
    EXPECT_EQ(small.pixels().width(), 1);
    EXPECT_EQ(small.bounds().x, 0);
    EXPECT_EQ(small.bounds().width, 1);
    EXPECT_EQ(small.pixels().data()[2], 1);
    // The same address proves that layers sharing a block share one decoded buffer and not equal
    // copies. Layer 3999 below is the last with its own block, and its blue value is 3999 modulo
    // 256, that is 159.
    EXPECT_EQ(document.layers()[4000].pixels().data().data(), small.pixels().data().data());
    EXPECT_EQ(document.layers()[3999].pixels().data()[2], static_cast<std::uint8_t>(3999));

    // Eight canvas-sized layers of their own blocks exceed the same allowance and open as the preview.
    DocSpec claims = doc;
    // Eight blocks of 4 MiB make 32 MiB, twice the allowance. The blocks are equal in content but
    // not shared, so each one is charged.
    claims.layers.assign(8, big);
    std::vector<std::string> too_large;
    const Document preview =
        DocumentIo::read(pdn_of(claims, thumbnail()), &too_large, std::uint64_t{16} << 20);
    EXPECT_EQ(too_large, std::vector<std::string>{kPreviewTooLarge});
    EXPECT_EQ(preview.layers().at(0).name(), "Paint.NET preview");

    // 4097 layers make an invalid list.
    DocSpec over;
    over.layers.assign(4097, solid_layer(1, 1));
    for (std::size_t i = 1; i < over.layers.size(); ++i) {
        // Sharing one block leaves the number of layers as the reason for the refusal: 4096 were
        // accepted above, and one more is not.
        over.layers[i].share_block_of = 0;
    }
    std::vector<std::string> invalid;
    (void)DocumentIo::read(pdn_of(over, thumbnail()), &invalid);
    EXPECT_EQ(invalid, std::vector<std::string>{kPreviewUnreadable});
}

TEST_F(PdnReader, DamagedPixelsOpenTransparentWithTheirNotice) {
    const Bytes pixels = solid_bgra(2, 2, {10, 20, 30, 255});
    // The header text claims one layer while the graphs here hold two, and both are opened: the
    // graph decides, not the header.
    const auto open = [](const DocSpec& doc, const Bytes& tail = {}) {
        Bytes graph = graph_of(doc);
        graph.insert(graph.end(), tail.begin(), tail.end());
        std::vector<std::string> notices;
        Document document = DocumentIo::read(pdn_file(header_text(doc.width, doc.height, 1), gzip_member(graph)), &notices);
        return std::make_pair(std::move(document), notices);
    };
    DocSpec doc;
    doc.width = 2;
    doc.height = 2;
    LayerSpec deferred{.width = 2, .height = 2, .bgra = pixels};
    // Each block has 16 bytes in two gzip chunks of 8. Both layers write their own block, so the
    // deferred section holds two parts, that of layer 0 first.
    deferred.deferred = Deferred{0, 8, false};
    doc.layers = {deferred, deferred};

    {
        // A checksum that does not match keeps the pixels.
        Bytes graph = graph_of(doc);
        // Compressing the same 8 bytes again gives the same member as in the graph, so it can be
        // found by its bytes. The search stops at the first match, the first chunk of layer 0. The
        // byte changed after that is the first of the trailer's 8, part of the CRC-32, so the
        // compressed data itself stays intact.
        const Bytes member = gzip_member(Bytes(pixels.begin(), pixels.begin() + 8));
        const auto found = std::search(graph.begin(), graph.end(), member.begin(), member.end());
        ASSERT_NE(found, graph.end());
        *(found + static_cast<std::ptrdiff_t>(member.size()) - 8) ^= 0x5A;
        std::vector<std::string> notices;
        const Document document = DocumentIo::read(pdn_file(header_text(2, 2, 2), gzip_member(graph)), &notices);
        EXPECT_EQ(notices, std::vector<std::string>{kChecksum});
        EXPECT_EQ(rgba_of(document.layers()[0].pixels()).pixels[0], 30);
    }
    {
        // A cut deferred section: the first block keeps what it read, the second opens transparent.
        Bytes graph = graph_of(doc);
        // A chunk takes at least 8 bytes of record header and 18 of gzip framing, so the second
        // block is longer than 57 bytes. Forty bytes off the end therefore stay inside it and
        // leave the first block whole.
        graph.resize(graph.size() - 40);
        std::vector<std::string> notices;
        const Document document = DocumentIo::read(pdn_file(header_text(2, 2, 2), gzip_member(graph)), &notices);
        EXPECT_EQ(notices, std::vector<std::string>{kPixelsDamaged});
        EXPECT_EQ(rgba_of(document.layers()[0].pixels()).pixels[0], 30);
        EXPECT_EQ(rgba_of(document.layers()[1].pixels()).pixels[3], 0);
    }
    {
        // A surface that does not fit its block opens blank, beside a good layer.
        DocSpec bad = doc;
        bad.layers[1].deferred.reset();
        // Two pixels need 8 bytes a row. The surface is refused as a whole, and the layer gets a
        // buffer one pixel wide, which costs almost nothing whatever size the surface claims.
        bad.layers[1].stride = 4;  // below four times the width
        const auto [document, notices] = open(bad);
        EXPECT_EQ(notices, std::vector<std::string>{kPixelsDamaged});
        EXPECT_EQ(document.layers()[1].pixels().width(), 1);
        EXPECT_EQ(document.layers()[1].pixels().data()[3], 0);
    }
    {
        // Strides past the block, also those whose products overflow 64 bits, are invalid layouts, not wrapped sizes.
        for (const std::int64_t stride : {std::int64_t{1} << 40, std::int64_t{1} << 62, std::numeric_limits<std::int64_t>::max()}) {
            DocSpec bad = doc;
            bad.layers[1].deferred.reset();
            bad.layers[1].stride = stride;
            // As a 32-bit number the stride 2^40 would be written as 0, and the large values would
            // never reach the reader.
            bad.layers[1].wide_stride = true;
            const auto [document, notices] = open(bad);
            EXPECT_EQ(notices, std::vector<std::string>{kPixelsDamaged}) << stride;
            EXPECT_EQ(document.layers()[1].pixels().data()[3], 0) << stride;
        }
    }
    {
        // A damaged block and an unmapped blend mode: two notices, the damage first.
        DocSpec both = doc;
        // A block that says it has a parent is treated as damaged, even though its bytes are
        // present.
        both.layers[0].has_parent = true;
        both.layers[1].blend_value = 50;
        const auto [document, notices] = open(both);
        EXPECT_EQ(notices, (std::vector<std::string>{kPixelsDamaged, kUnmapped}));
    }
}

// The block table of a graph with the deferred section `tail` after it.
struct Scanned {
    detail::BlockTable table;
    detail::ImportStats stats;
    // Kept beside the table because decode_block reads the chunk bytes from it.
    Bytes payload;
};

// Builds a graph whose root holds an array of memory blocks, given as pairs of length and deferred
// flag, and puts `tail` behind it as the deferred section. The blocks get the ids 10, 11 and so
// on. They have no byte array, so the content of a deferred block can come just from the tail.
Scanned scan(const std::vector<std::pair<std::int64_t, bool>>& blocks, const Bytes& tail) {
    nrbf::test::Writer w;
    w.header(1).typed_class(1, "Holder", {nrbf::test::obj("blocks")}, 0).object_array(2, static_cast<int>(blocks.size()));
    int id = 10;
    for (const auto& [length, deferred] : blocks) {
        w.typed_class(id++, "PaintDotNet.MemoryBlock",
                      {nrbf::test::prim("length64", nrbf::test::kInt64), nrbf::test::prim("deferred", nrbf::test::kBoolean)},
                      0);
        w.i64(length).u8(deferred ? 1 : 0);
    }
    w.end().raw(tail);
    Scanned out;
    out.payload = w.out;
    const nrbf::Graph graph = nrbf::parse(out.payload, 0, detail::parse_limits());
    detail::Allowance allowance{kDefaultDecodeAllowance};
    out.table = detail::scan_blocks(graph, out.payload, out.stats, allowance);
    return out;
}

// The table must have an entry for the id, or at() throws. `damaged` is set anew by each call,
// while `checksum` is handed on to decode_block, so a test that wants to see it raised clears it
// first.
Bytes decoded(const Scanned& s, std::int32_t id, bool& damaged, bool& checksum) {
    Bytes out;
    damaged = detail::decode_block(s.table.at(id), s.payload, out, checksum);
    return out;
}

TEST(PdnBlocks, DeferredChunksDecodeInAnyOrderAndDamageStaysLocal) {
    const Bytes ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes forward = deferred_record(ten, Deferred{1, 4, false});
    const Bytes backward = deferred_record(ten, Deferred{0, 4, true});
    Bytes both = forward;
    both.insert(both.end(), backward.begin(), backward.end());
    // The first part of the section belongs to block 10 and the second to block 11. That the
    // second one decodes shows that the scan stepped over exactly the bytes of the first, across a
    // change of format and order.
    const Scanned s = scan({{10, true}, {10, true}}, both);
    EXPECT_EQ(s.stats.damaged_blocks, 0u);
    ASSERT_EQ(s.table.at(10).chunks.size(), 3u);
    bool damaged = false;
    bool checksum = false;
    EXPECT_EQ(decoded(s, 10, damaged, checksum), ten);
    EXPECT_EQ(decoded(s, 11, damaged, checksum), ten);
    EXPECT_FALSE(damaged);
    EXPECT_FALSE(checksum);

    // Length 0 with chunk size 0: complete and empty.
    const Scanned empty = scan({{0, true}}, Bytes{1, 0, 0, 0, 0});
    EXPECT_TRUE(empty.table.at(10).complete);
    EXPECT_EQ(decoded(empty, 10, damaged, checksum), Bytes{});
    EXPECT_FALSE(damaged);

    // A repeated index leaves chunk 2 unseen: damaged, its bytes zero.
    Bytes repeated = {0, 0, 0, 0, 4};
    for (const std::uint32_t index : {0u, 1u, 1u}) {
        const Bytes member = gzip_member(Bytes(ten.begin() + 4 * index, ten.begin() + 4 * index + 4));
        // Index and length are big-endian 32-bit numbers of which just the last byte is set, so a
        // member must stay below 256 bytes.
        repeated.insert(repeated.end(), {0, 0, 0, static_cast<std::uint8_t>(index), 0, 0, 0,
                                         static_cast<std::uint8_t>(member.size())});
        repeated.insert(repeated.end(), member.begin(), member.end());
    }
    const Scanned rep = scan({{10, true}}, repeated);
    EXPECT_EQ(rep.stats.damaged_blocks, 1u);
    EXPECT_EQ(decoded(rep, 10, damaged, checksum), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 0, 0}));
    EXPECT_TRUE(damaged);

    // Stored chunks of other sizes than expected copy what fits; chunks that cannot hold the length give nothing.
    const auto stored = [](const std::vector<Bytes>& chunks) {
        Bytes out = {1, 0, 0, 0, 4};
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            out.insert(out.end(), {0, 0, 0, static_cast<std::uint8_t>(i), 0, 0, 0,
                                   static_cast<std::uint8_t>(chunks[i].size())});
            out.insert(out.end(), chunks[i].begin(), chunks[i].end());
        }
        return out;
    };
    // The stored sizes 5 + 4 + 1 add up to the block's length of 10, so the block is kept. The
    // fifth byte of chunk 0 has no room and is dropped, and chunk 2 supplies one of its two bytes.
    // One byte less, as in the next case, gives a sum of 9, and the block loses its length and its
    // chunks.
    const Scanned uneven = scan({{10, true}}, stored({{0, 1, 2, 3, 99}, {4, 5, 6, 7}, {8}}));
    EXPECT_EQ(decoded(uneven, 10, damaged, checksum), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 0}));
    EXPECT_TRUE(damaged);
    const Scanned one_short = scan({{10, true}}, stored({{0, 1, 2, 3}, {4, 5, 6, 7}, {8}}));
    EXPECT_EQ(one_short.table.at(10).length, 0u);
    EXPECT_EQ(one_short.stats.damaged_blocks, 1u);

    // A compressed chunk that inflates short is zeroed; one without its trailer keeps its bytes.
    Bytes gz_short = {0, 0, 0, 0, 10, 0, 0, 0, 0};
    // The member is intact but inflates to 9 bytes where 10 are expected. Unlike a short stored
    // chunk, it does not keep the part that fits: the whole chunk becomes zero.
    Bytes member = gzip_member(Bytes(ten.begin(), ten.begin() + 9));
    gz_short.insert(gz_short.end(), {0, 0, 0, static_cast<std::uint8_t>(member.size())});
    gz_short.insert(gz_short.end(), member.begin(), member.end());
    const Scanned inflated_short = scan({{10, true}}, gz_short);
    EXPECT_EQ(decoded(inflated_short, 10, damaged, checksum), Bytes(10, 0));
    EXPECT_TRUE(damaged);
    Bytes gz_bare = {0, 0, 0, 0, 10, 0, 0, 0, 0};
    member = gzip_member(ten);
    // Removes the trailer with checksum and size. The data still inflates to the full 10 bytes, so
    // the block is not damaged, but nothing confirms its content and the checksum flag is raised.
    member.resize(member.size() - 8);
    gz_bare.insert(gz_bare.end(), {0, 0, 0, static_cast<std::uint8_t>(member.size())});
    gz_bare.insert(gz_bare.end(), member.begin(), member.end());
    checksum = false;
    const Scanned bare = scan({{10, true}}, gz_bare);
    EXPECT_EQ(decoded(bare, 10, damaged, checksum), ten);
    EXPECT_FALSE(damaged);
    EXPECT_TRUE(checksum);

    // Hostile headers stop the section: every later deferred block is damaged, with no entry.
    struct Stop {
        const char* what;
        Bytes tail;
    };
    // Each tail fails at the first block: too short for the 5 header bytes, an unknown format, a
    // chunk size that cannot divide a length of 10, and 10 chunks of one byte each whose record
    // headers alone would need 80 bytes where 4 are left.
    const std::vector<Stop> stops = {
        {"no header", {1, 0, 0}},
        {"format 2", {2, 0, 0, 0, 4}},
        {"chunk size 0", {1, 0, 0, 0, 0}},
        {"more chunks than bytes", {1, 0, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Stop& stop : stops) {
        // Once the first header is refused, the start of the next part is unknown, so the second
        // block counts as damaged too.
        const Scanned stopped = scan({{10, true}, {4, true}}, stop.tail);
        EXPECT_TRUE(stopped.table.empty()) << stop.what;
        EXPECT_EQ(stopped.stats.damaged_blocks, 2u) << stop.what;
    }
    // Chunks that cannot hold the length: the block keeps no chunks and no length.
    const Scanned claims = scan({{10000, true}}, Bytes{1, 0, 0, 0x27, 0x10, 0, 0, 0, 0, 0, 0, 0, 1, 7});
    EXPECT_EQ(claims.table.at(10).length, 0u);
    EXPECT_EQ(claims.stats.damaged_blocks, 1u);
}

TEST(PdnBlocks, BlockListsAreHeldToTheTotalLimit) {
    // Two blocks of 4 GiB reach the total of 8 GiB exactly and pass; one byte more throws. The sum
    // is taken from the claimed lengths, since there are no bytes behind them, and missing chunks
    // count as damage, not as an error.
    const std::int64_t four = std::int64_t{4} << 30;
    EXPECT_NO_THROW((void)scan({{four, true}, {four, true}}, {}));
    EXPECT_THROW((void)scan({{four, true}, {four, true}, {1, true}}, {}), detail::SizeLimitError);
    // A negative length is damage of that one block and does not enter the table.
    const Scanned negative = scan({{-1, false}}, {});
    EXPECT_TRUE(negative.table.empty());
    EXPECT_EQ(negative.stats.damaged_blocks, 1u);
}

TEST(PdnBlocks, DirectBlocksTakeTheFirstByteArrayLongEnough) {
    nrbf::test::Writer w;
    w.header(1).typed_class(1, "PaintDotNet.MemoryBlock",
                            {nrbf::test::prim("length64", nrbf::test::kInt64), nrbf::test::obj("a"),
                             nrbf::test::obj("b"), nrbf::test::obj("c")},
                            0);
    // The first array has 2 bytes and is too short for a length of 3. The second has 4, is taken
    // and is cut to 3, although the third would fit exactly: the order of the members decides, not
    // the best fit. The allowance is charged for the 3 bytes used.
    w.i64(3).byte_array(2, Bytes{1, 2}).byte_array(3, Bytes{4, 5, 6, 7}).byte_array(4, Bytes{8, 9, 10});
    w.end();
    const nrbf::Graph graph = nrbf::parse(w.out, 0, detail::parse_limits());
    detail::ImportStats stats;
    detail::Allowance allowance{kDefaultDecodeAllowance};
    const detail::BlockTable table = detail::scan_blocks(graph, w.out, stats, allowance);
    EXPECT_EQ(table.at(1).data, (Bytes{4, 5, 6}));
    EXPECT_EQ(stats.damaged_blocks, 0u);
    EXPECT_EQ(allowance.remaining, kDefaultDecodeAllowance - 3);
}

TEST(PdnBlocks, SurfacesConvertFromBgraWithinTheCanvas) {
    // Two rows of three pixels, stride 16 (4 bytes of padding), the second row cut short.
    const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE, 0xEE, 0xEE, 21, 22, 23, 24, 25, 26, 27, 28};
    struct Case {
        int canvas_width;
        int canvas_height;
        Bytes rgba;
        int width;
    };
    // The canvas can crop a surface but not enlarge it: on 2 × 1 the third column and the second
    // row fall away, while on 9 × 9 the result stays 3 wide. The pixel missing from the cut row
    // becomes four zero bytes.
    const std::vector<Case> cases = {
        {3, 2, {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 23, 22, 21, 24, 27, 26, 25, 28, 0, 0, 0, 0}, 3},
        {2, 1, {3, 2, 1, 4, 7, 6, 5, 8}, 2},
        {9, 9, {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 23, 22, 21, 24, 27, 26, 25, 28, 0, 0, 0, 0}, 3},
    };
    for (const Case& c : cases) {
        const PixelBuffer out = detail::convert_surface(bytes, 3, 2, 16, c.canvas_width, c.canvas_height);
        EXPECT_EQ(out.width(), c.width);
        EXPECT_EQ(Bytes(out.data().begin(), out.data().end()), c.rgba) << c.canvas_width;
    }
    // Rows past the end of the bytes stay transparent; many bands give the same pixels as one.
    const PixelBuffer past = detail::convert_surface(Bytes(8, 9), 2, 300, 8, 2, 300);
    EXPECT_EQ(past.data()[3], 9);
    EXPECT_EQ(past.data()[8 * 299 + 3], 0);
}

}  // namespace
}  // namespace velmor::pdn

namespace velmor::pdn {
namespace {

using namespace test;

// Every cut and every corrupted byte of a small uncompressed file (so the damage reaches the graph, the blocks and
// the chunks) ends in a document or in one of the reader's sentences.
TEST(PdnHostileBytes, EveryCutAndCorruptedByteOpensOrIsRefused) {
    DocSpec doc;
    doc.width = 3;
    doc.height = 2;
    LayerSpec direct{.name = "Direct", .width = 3, .height = 2, .bgra = Bytes(24, 0x40)};
    LayerSpec stored{.name = "Stored", .blend_value = 3, .width = 3, .height = 2, .bgra = Bytes(24, 0x80)};
    // The 24 bytes of the stored layer lie in chunks of 10, 10 and 4, from the last to the first.
    // The other layer keeps its bytes inline, so the damage below strikes both ways of holding
    // pixels.
    stored.deferred = Deferred{1, 10, true};
    doc.layers = {direct, stored};
    doc.metadata = {exif_pair(0, 282, 5, rational(72, 1))};
    const Bytes file = pdn_file(header_text(3, 2, 2), graph_of(doc));
    // True when the file opens with a width and at least one layer, or is refused with one of the
    // three sentences. Another message gives false, and an exception not derived from
    // std::runtime_error ends the test. The header has no thumbnail, so a preview cannot hide a
    // failure.
    const auto survives = [](const Bytes& bytes) {
        try {
            std::vector<std::string> notices;
            const Document document = DocumentIo::read(bytes, &notices);
            return document.width() > 0 && !document.layers().empty();
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            return message == "This Paint.NET file is damaged and could not be opened." ||
                   message == "This Paint.NET image is too large for Velmor to open." ||
                   message == "Not a Paint.NET document";
        }
    };
    // The undamaged file has to pass first, or the loops would say nothing about the damage.
    ASSERT_TRUE(survives(file));
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
        EXPECT_TRUE(survives(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)))) << cut;
    }
    // Starts behind the magic and the three length bytes, at the header text. Three values are
    // tried at each position, so counts, ids and record types become zero, large or all ones.
    for (std::size_t at = 7; at < file.size(); ++at) {
        for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
            Bytes damaged = file;
            damaged[at] = value;
            EXPECT_TRUE(survives(damaged)) << at << " " << int{value};
        }
    }
}

// A direct block that claims gigabytes but holds no byte array decodes to nothing: the layer opens transparent
// under a small allowance instead of zeroing the claimed length.
TEST(PdnHostileBytes, AnEmptyBlockClaimingGigabytesIsNotMade) {
    DocSpec doc;
    doc.width = 3;
    doc.height = 2;
    LayerSpec good{.name = "Good", .width = 3, .height = 2, .bgra = Bytes(24, 0x40)};
    LayerSpec claims{.name = "Claims", .width = 3, .height = 2, .bgra = Bytes(24, 0x80)};
    // 3 GiB stays below the total limit for blocks, so the scan does not stop there. The inline
    // array has 24 bytes and is too short for that claim, so it is not used.
    claims.length = std::int64_t{3} << 30;
    doc.layers = {good, claims};
    std::vector<std::string> notices;
    const Document document = DocumentIo::read(pdn_of(doc), &notices, std::uint64_t{16} << 20);
    // Making the claimed length would go far beyond the 16 MiB allowance and end in a refusal. One
    // notice and an intact first layer show that nothing of that size was charged.
    EXPECT_EQ(notices, std::vector<std::string>{kPixelsDamaged});
    ASSERT_EQ(document.layers().size(), 2u);
    EXPECT_EQ(document.layers()[0].pixels().data()[0], 0x40);
    EXPECT_EQ(document.layers()[1].pixels().data()[3], 0);
}

}  // namespace
}  // namespace velmor::pdn
