// The legacy "lrFX" block: its drop shadows fill a style that has no
// descriptor effects, record by record from the binary layout, and a file
// whose layer carries only that block (made by psd-tools) opens with its
// shadow and saves it back unchanged.

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/layer_effects.h"
#include "psd_external_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// Source values for one shadow record. The tests override a field or two by designated
// initialiser, so the defaults double as expected results: blur 4, angle 120 and distance 3 must
// come back unchanged while another field varies.
struct Shadow {
    double blur = 4.0;
    double angle = 120.0;
    double distance = 3.0;
    std::array<std::uint16_t, 5> color{0, 0, 0, 0, 0};  // space, four components
    // Four bytes are written from this pointer whatever its length, so the key keeps its trailing
    // space.
    const char* blend = "mul ";
    std::uint8_t enabled = 1;
    std::uint8_t global = 0;
    // Read back as a fraction of 255: 191 becomes about 0.749.
    std::uint8_t opacity = 191;
};

// Writes 16.16 fixed point: 20.0 goes out as 1310720 (0x00140000). The cast wraps a negative value
// to its two's complement bits, so -3.0 becomes 0xFFFD0000 and the tests can feed values below
// zero.
void fixed(BigEndianWriter& w, double v) { w.write_u32(static_cast<std::uint32_t>(std::lround(v * 65536.0))); }

// Lays out the body of one shadow record, 42 bytes: five four-byte values, ten bytes of colour,
// two four-character codes and four single bytes. The record's own signature, key and length are
// added by lrfx().
Bytes dsdw(const Shadow& s) {
    BigEndianWriter w;
    w.write_u32(2);
    fixed(w, s.blur);
    w.write_u32(0);
    fixed(w, s.angle);
    fixed(w, s.distance);
    for (const std::uint16_t c : s.color) {
        w.write_u16(c);
    }
    w.write_bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("8BIM"), 4));
    w.write_bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.blend), 4));
    w.write_u8(s.enabled);
    w.write_u8(s.global);
    w.write_u8(s.opacity);
    w.write_u8(1);
    return w.bytes();
}

// Signature and key can be replaced to make a record that ends the list or is skipped. The length
// field has no member here because lrfx() takes it from `data`.
struct Record {
    const char* signature = "8BIM";
    const char* key = "dsdw";
    Bytes data;
};

// `count` is written as given and not derived from `records`, so a test can announce more records
// than follow. Each record takes 12 bytes of header plus its data, with no padding in between.
Bytes lrfx(std::uint16_t count, const std::vector<Record>& records) {
    BigEndianWriter w;
    w.write_u16(0);
    w.write_u16(count);
    for (const Record& r : records) {
        w.write_bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(r.signature), 4));
        w.write_bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(r.key), 4));
        w.write_u32(static_cast<std::uint32_t>(r.data.size()));
        w.write_bytes(r.data);
    }
    return w.bytes();
}

LayerStyle parse(const Bytes& payload) { return parse_lrfx_layer_style(payload, CmykColorConverter{}); }

TEST(PsdLegacyEffects, DropShadowFieldsAreReadAndClamped) {
    struct Case {
        Shadow shadow;
        float size, angle, distance;
    };
    // Each row moves one field out of its default. Blur is held between 0 and 250, so 256 gives
    // 250 and -3 gives 0. An angle of -200 stops at -180 and is not wrapped round to 160. A
    // distance of -1 becomes 0.
    for (const Case& c : std::vector<Case>{{{.blur = 20.0}, 20.0f, 120.0f, 3.0f},
                                           {{.blur = -3.0}, 0.0f, 120.0f, 3.0f},
                                           {{.blur = 256.0}, 250.0f, 120.0f, 3.0f},
                                           {{.angle = -200.0}, 4.0f, -180.0f, 3.0f},
                                           {{.distance = -1.0}, 4.0f, 120.0f, 0.0f}}) {
        const LayerStyle style = parse(lrfx(1, {{.data = dsdw(c.shadow)}}));
        ASSERT_EQ(style.drop_shadows.size(), 1u);
        EXPECT_EQ(style.drop_shadows[0].size, c.size);
        EXPECT_EQ(style.drop_shadows[0].angle_degrees, c.angle);
        EXPECT_EQ(style.drop_shadows[0].distance, c.distance);
    }
    const LayerDropShadow shadow = parse(lrfx(1, {{.data = dsdw({.global = 1})}})).drop_shadows.at(0);
    EXPECT_TRUE(shadow.enabled);
    EXPECT_TRUE(shadow.use_global_light);
    EXPECT_NEAR(shadow.opacity, 191.0f / 255.0f, 1e-6);
    EXPECT_EQ(shadow.blend_mode, BlendMode::multiply);
    // Shadow has no member for the conceal flag or the contour, so these checks pin what the
    // parser gives for them when the test sets nothing.
    EXPECT_TRUE(shadow.layer_conceals);
    EXPECT_EQ(shadow.spread, 0.0f);
    EXPECT_EQ(shadow.contour.name, "Linear");
}

TEST(PsdLegacyEffects, LegacyColours) {
    struct Case {
        std::array<std::uint16_t, 5> color;
        RgbColor expected;
    };
    // The first number selects the colour space and decides the scale of the rest. Space 8 is grey
    // up to 10000, so 5000 is 127.5 and rounds to 128. Spaces 0 and 7 divide 16-bit components by
    // 257: 32896 gives 128 and 514 gives 2. In space 1 the first component is a hue over the full
    // 16-bit range, so 21845, a third of it, is green. Space 2 is CMYK with inverted ink, where
    // 65535 in all four components means white.
    for (const Case& c : std::vector<Case>{{{8, 10000, 0, 0, 0}, {255, 255, 255}},
                                           {{8, 5000, 0, 0, 0}, {128, 128, 128}},
                                           {{0, 65535, 32896, 0, 0}, {255, 128, 0}},
                                           {{7, 257, 514, 771, 0}, {1, 2, 3}},
                                           {{1, 0, 65535, 65535, 0}, {255, 0, 0}},
                                           {{1, 21845, 65535, 65535, 0}, {0, 255, 0}},
                                           {{2, 65535, 65535, 65535, 65535}, {255, 255, 255}}}) {
        const LayerStyle style = parse(lrfx(1, {{.data = dsdw({.color = c.color})}}));
        ASSERT_EQ(style.drop_shadows.size(), 1u) << c.color[0];
        EXPECT_EQ(style.drop_shadows[0].color, c.expected) << c.color[0] << " " << c.color[1];
    }
}

TEST(PsdLegacyEffects, RecordListsStopEarlyAndDamagedRecordsGiveNothing) {
    const Bytes shadow = dsdw({});
    // The second record's signature ends the list: only the first counts.
    EXPECT_EQ(
        parse(lrfx(3, {{.data = shadow}, {.signature = "XXXX", .data = shadow}, {.data = shadow}})).drop_shadows.size(),
        1u);
    // Other keys are skipped; a disabled shadow adds nothing.
    EXPECT_TRUE(
        parse(lrfx(2, {{.key = "oglw", .data = Bytes(42)}, {.key = "cmnS", .data = Bytes(7)}})).drop_shadows.empty());
    EXPECT_TRUE(parse(lrfx(1, {{.data = dsdw({.enabled = 0})}})).drop_shadows.empty());
    // The seven-byte record is passed by its exact length. Rounding that up to an even or
    // four-byte boundary would miss the signature of the shadow behind it.
    EXPECT_EQ(parse(lrfx(2, {{.key = "cmnS", .data = Bytes(7)}, {.data = shadow}})).drop_shadows.size(), 1u);
    // A count larger than the records, or a length past the end, keeps what was read.
    EXPECT_EQ(parse(lrfx(5, {{.data = shadow}})).drop_shadows.size(), 1u);
    // Both records announce 42 bytes, but after the cut the second has 39 left, so its length runs
    // past the end and only the first shadow stays. The 30-byte record below differs: its length
    // is honest and its body too short, which empties the result.
    Bytes overlong = lrfx(2, {{.data = shadow}, {.data = shadow}});
    overlong.resize(overlong.size() - 3);
    EXPECT_EQ(parse(overlong).drop_shadows.size(), 1u);
    // A 30-byte shadow makes the whole block give nothing.
    EXPECT_TRUE(
        parse(lrfx(2, {{.data = shadow}, {.data = Bytes(shadow.begin(), shadow.begin() + 30)}})).drop_shadows.empty());
    // Too short for the two u16 fields that open the block, which gives an empty style.
    EXPECT_TRUE(parse(Bytes{0, 0, 0}).drop_shadows.empty());
}

// Deletes the descriptor effects from the first layer only; the second keeps both kinds, which the
// test relies on later. It goes through the private `_record` member of psd_tools, so a change
// inside that library can break it.
constexpr const char* kDropDescriptorEffects = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
del psd[0]._record.tagged_blocks[Tag.OBJECT_BASED_EFFECTS_LAYER_INFO]
psd.save(sys.argv[2])
)";

// Lists the first layer's block keys, leaving out the Unicode name block `luni`, which has nothing
// to do with effects. print() ends the line, hence the "\n" in the expected strings.
constexpr const char* kBlocksOfFirstLayer = R"(
import sys
from psd_tools import PSDImage
layer = PSDImage.open(sys.argv[1])[0]
print(','.join(k.value.decode() for k in layer._record.tagged_blocks.keys() if k.value != b'luni'))
)";

TEST(PsdLegacyEffects, ALayerWithOnlyLegacyEffectsOpensWithItsShadowAndKeepsTheBlock) {
    const std::filesystem::path made = scratch() / "legacy-only.psd";
    const ToolOutput making =
        run_python("drop_descriptor.py", kDropDescriptorEffects,
                   shell_quoted(std::string(VELMOR_TEST_DATA_DIR) + "/psd/effects.psd") + " " + shell_quoted(made));
    ASSERT_EQ(making.status, 0) << making.text;
    Document document = DocumentIo::read_file(made, ReadOptions{});
    Layer& layer = document.layers().at(0);
    // Makes sure that the first layer here is the one the script stripped.
    ASSERT_EQ(layer.name(), "Drop Shadow");
    ASSERT_EQ(layer.layer_style().drop_shadows.size(), 1u);
    const LayerDropShadow& shadow = layer.layer_style().drop_shadows[0];
    EXPECT_EQ(shadow.size, 4.0f);
    EXPECT_EQ(shadow.angle_degrees, 120.0f);
    EXPECT_EQ(shadow.distance, 3.0f);
    EXPECT_EQ(shadow.color, (RgbColor{0, 0, 0}));
    EXPECT_NEAR(shadow.opacity, 191.0f / 255.0f, 1e-6);
    // The second layer keeps its descriptor effects: its legacy block adds nothing.
    EXPECT_EQ(document.layers().at(1).layer_style().drop_shadows.size(), 0u);

    const auto blocks = [](const Document& d, const char* name) {
        return run_python("blocks.py", kBlocksOfFirstLayer,
                          shell_quoted(written(DocumentIo::write_layered_rgb8(d, {}), name)))
            .text;
    };
    EXPECT_EQ(blocks(document, "legacy-kept.psd"), "lrFX\n") << "unchanged, the legacy block goes back alone";
    // Any edit to the style makes the stored legacy bytes out of date, so the writer must drop
    // them and put out descriptor effects instead.
    layer.layer_style().drop_shadows[0].distance = 8.0f;
    EXPECT_EQ(blocks(document, "legacy-edited.psd"), "lfx2\n");
}

}  // namespace
}  // namespace velmor::psd
