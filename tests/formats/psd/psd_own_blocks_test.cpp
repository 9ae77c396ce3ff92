// The program's own layer blocks read from older files: the "vlFX" style
// block and the "vlAD" adjustment block, from payloads built by their
// layouts, and inside small PSD files whose layers carry them.

#include "core/adjust/adjustment_metadata.h"
#include "formats/psd/adjustment_blocks.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/layer_effects.h"
#include "psd_descriptor_builder.h"
#include "psd_external_tools.h"
#include "psd_layer_file_builder.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace testing;

// The float is stored as its bit pattern, so the tests can compare what is read for exact
// equality. The buffer is returned so that calls can nest, and the inner call writes first:
// f32(f32(out, 0.5f), 20.0f) stores 0.5 and then 20.
Out& f32(Out& out, float v) { return out.u32(std::bit_cast<std::uint32_t>(v)); }

// The header and the counts of the five sections that always stand.
Out vlfx_header(std::uint16_t version = 1, std::uint8_t visible = 1) {
    // Seven bytes: the key, two for the version and one for the visibility flag. The callers
    // append the section counts themselves, in the order drop shadow, outer glow, gradient
    // overlay, stroke, bevel and, where wanted, colour overlay.
    Out out;
    out.key("VLFX").u16(version).u8(visible);
    return out;
}

// Appends one 36-byte gradient: the type, two floats of which the second is the scale, the reverse
// flag, two colour stops and one alpha stop. Only the type varies between callers. The layout
// holds neither a name nor midpoints, so the "Custom" and 0.5 that the tests expect for these come
// from the parser.
Out& compact_gradient(Out& out, std::uint8_t type) {
    out.u8(type);
    f32(out, 30.0f);
    f32(out, 1.5f);
    out.u8(1).u16(2);
    f32(out, 0.0f).u8(10).u8(20).u8(30);
    f32(out, 1.0f).u8(200).u8(210).u8(220);
    out.u16(1);
    f32(f32(out, 0.25f), 0.5f);
    return out;
}

// A block may end after five counts, here at 17 bytes, and still be whole. One byte more begins
// the sixth count without finishing it, and the block is then refused instead of being read as if
// that section were absent.
TEST(PsdOwnStyleBlock, EmptySectionsGiveAnEmptyStyleAndACutSixthCountGivesNone) {
    Out out = vlfx_header(1, 0);
    out.u16(0).u16(0).u16(0).u16(0).u16(0);
    const std::optional<LayerStyle> empty = parse_velmor_layer_style(out.b);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->effects_visible);
    EXPECT_EQ(empty->effect_count(), 0u);
    out.u8(0);
    EXPECT_FALSE(parse_velmor_layer_style(out.b)) << "the colour overlay count is cut";
    // The same five empty sections as above, so the version number is what makes the difference.
    Out wrong = vlfx_header(2);
    wrong.u16(0).u16(0).u16(0).u16(0).u16(0);
    EXPECT_FALSE(parse_velmor_layer_style(wrong.b));
    EXPECT_FALSE(parse_velmor_layer_style(Bytes{'V', 'L', 'A', 'D', 0, 1, 1, 0, 0}));
}

// Nothing in the bytes names a section: each is a two-byte count followed by its entries, so the
// order of the appends below is part of the layout. The floats within the shadow, glow and bevel
// entries differ from one another, so a field read from the wrong place shows up in the checks.
TEST(PsdOwnStyleBlock, EveryKindReadsItsFieldsAsStored) {
    Out out = vlfx_header();
    out.u16(1).u8(1).key("mul ").u8(1).u8(2).u8(3);  // drop shadow
    // In stored order the first is the opacity, the second the angle and the fourth the spread.
    for (const float v : {1.5f, 45.0f, 7.0f, 10.0f, 4.0f}) {
        f32(out, v);
    }
    out.u16(1).u8(1).key("scrn").u8(9).u8(8).u8(7);  // outer glow
    f32(f32(f32(out, 0.5f), 20.0f), 6.0f);
    out.u16(3);  // gradient overlays, types 0, 7 and 4
    // Type 7 has no meaning to the parser and reads as linear, like type 0, while 4 is diamond. An
    // unknown type costs neither the entry nor the block.
    for (const std::uint8_t type : {0, 7, 4}) {
        out.u8(1).key("norm");
        compact_gradient(f32(out, 0.8f), type);
    }
    out.u16(1).u8(1).key("norm").u8(0).u8(0).u8(255);  // stroke
    // Position byte 2 reads as centre, and the 0 after it says that the stroke uses no gradient. A
    // gradient follows all the same, and the parser has to consume it: otherwise its bytes would
    // be taken for the bevel count.
    f32(f32(out, 1.0f), 3.0f).u8(2).u8(0);
    compact_gradient(out, 1);
    out.u16(1).u8(1).key("scrn").u8(255).u8(255).u8(250);  // bevel
    // The second blend mode, colour and opacity belong to the shadow side of the bevel.
    f32(out, 0.6f).key("mul ").u8(1).u8(1).u8(1);
    for (const float v : {0.7f, 100.0f, 40.0f, 2.0f, 9.0f}) {
        f32(out, v);
    }
    out.u8(0);
    out.u16(1).u8(0).key("norm").u8(0).u8(255).u8(0);  // colour overlay
    f32(out, 0.25f);
    const std::optional<LayerStyle> style = parse_velmor_layer_style(out.b);
    ASSERT_TRUE(style);

    const LayerDropShadow& shadow = style->drop_shadows.at(0);
    EXPECT_EQ(shadow.blend_mode, BlendMode::multiply);
    EXPECT_EQ(shadow.color, (RgbColor{1, 2, 3}));
    EXPECT_EQ(shadow.opacity, 1.5f) << "stored values are not clamped";
    EXPECT_EQ(shadow.angle_degrees, 45.0f);
    EXPECT_EQ(shadow.spread, 10.0f);
    // The stored shadow has no field for the global light, so it must come out using its own
    // angle.
    EXPECT_FALSE(shadow.use_global_light);
    const LayerOuterGlow& glow = style->outer_glows.at(0);
    EXPECT_EQ(glow.size, 6.0f);
    // The payload holds only 0.5, 20 and 6 for this glow; the range of 50 is filled in by the
    // parser.
    EXPECT_EQ(glow.range, 50.0f);
    ASSERT_EQ(style->gradient_fills.size(), 3u);
    EXPECT_EQ(style->gradient_fills[0].gradient.type, LayerStyleGradientType::linear);
    EXPECT_EQ(style->gradient_fills[1].gradient.type, LayerStyleGradientType::linear);
    EXPECT_EQ(style->gradient_fills[2].gradient.type, LayerStyleGradientType::diamond);
    const LayerStyleGradient& gradient = style->gradient_fills[0].gradient;
    EXPECT_EQ(gradient.scale, 1.5f);
    EXPECT_TRUE(gradient.reverse);
    ASSERT_EQ(gradient.definition.color_stops.size(), 2u);
    EXPECT_EQ(gradient.definition.color_stops[1].color, (RgbColor{200, 210, 220}));
    EXPECT_EQ(gradient.definition.color_stops[1].midpoint, 0.5f);
    EXPECT_EQ(gradient.definition.alpha_stops.at(0).opacity, 0.5f);
    EXPECT_EQ(gradient.definition.name, "Custom");
    const LayerStroke& stroke = style->strokes.at(0);
    EXPECT_EQ(stroke.position, LayerStrokePosition::center);
    EXPECT_FALSE(stroke.uses_gradient);
    EXPECT_EQ(stroke.gradient.type, LayerStyleGradientType::radial) << "read though unused";
    const LayerBevelEmboss& bevel = style->bevels.at(0);
    EXPECT_EQ(bevel.shadow_blend_mode, BlendMode::multiply);
    EXPECT_EQ(bevel.altitude_degrees, 40.0f);
    EXPECT_EQ(bevel.size, 9.0f);
    EXPECT_FALSE(bevel.direction_up);
    EXPECT_EQ(style->color_overlays.at(0).color, (RgbColor{0, 255, 0}));
    EXPECT_FALSE(style->color_overlays[0].enabled);
}

TEST(PsdOwnStyleBlock, TooManyEntriesAnywhereRefuseTheWholeBlock) {
    // A sound shadow stands before the bad count and must be lost with it: the parser returns no
    // style at all, not the part it had read so far.
    Out bevels = vlfx_header();
    bevels.u16(1).u8(1).key("mul ").u8(1).u8(2).u8(3);
    for (int i = 0; i < 5; ++i) {
        f32(bevels, 1.0f);
    }
    bevels.u16(0).u16(0).u16(0).u16(513);
    // A bevel entry takes 40 bytes, so 46 for each of the 513 make sure that the payload does not
    // simply end too early.
    bevels.bytes(Bytes(46 * 513, 0));
    EXPECT_FALSE(parse_velmor_layer_style(bevels.b));

    // Here the excessive count sits deeper, in the colour stops of a single gradient overlay.
    Out stops = vlfx_header();
    stops.u16(0).u16(0).u16(1).u8(1).key("norm");
    f32(stops, 1.0f).u8(0);
    f32(f32(stops, 0.0f), 1.0f).u8(0).u16(600);
    EXPECT_FALSE(parse_velmor_layer_style(stops.b));
}

// A PSD whose one layer carries the given blocks.
Bytes one_layer_file(std::vector<BlockDraft> blocks) {
    // The layer is 4 by 4 pixels, hence 16 samples in each channel; the two must change together.
    // Channel -1 is the transparency, so the layer is opaque red.
    RecordDraft record;
    record.bottom = 4;
    record.right = 4;
    record.channels = {raw_channel(-1, 16, 255), raw_channel(0, 16, 255), raw_channel(1, 16, 0), raw_channel(2, 16, 0)};
    record.name = "Own";
    record.blocks = std::move(blocks);
    FileDraft file;
    file.section = layer_section(layer_info_body({record}, false), false);
    return file_bytes(file);
}

// Lets psd-tools, an independent reader, list what was saved. The first line printed holds the
// layer's block keys without the Unicode name, the second the effects in "lfx2" without the
// entries that describe the list itself.
constexpr const char* kEffectKeys = R"(
import sys
from psd_tools import PSDImage
layer = PSDImage.open(sys.argv[1])[0]
blocks = layer._record.tagged_blocks
print(','.join(k.value.decode() for k in blocks.keys() if k.value != b'luni'))
fx = blocks.get_data(b'lfx2')
print(','.join(k.decode() for k in fx.keys() if k not in (b'Scl ', b'masterFXSwitch', b'numModifyingFX')))
)";

TEST(PsdOwnStyleBlock, ALayersOwnStyleReplacesTheDescriptorStyleAndSavesAsDescriptors) {
    // The descriptor block holds a drop shadow and the own block only a stroke, so the result
    // shows whether the two were merged or one replaced the other.
    const Bytes shadow_only = d_payload({0, 16}, d_object_of("null", {{"DrSh", d_object("DrSh", {})}}));
    Out own = vlfx_header();
    own.u16(0).u16(0).u16(0).u16(1).u8(1).key("norm").u8(0).u8(0).u8(255);
    f32(f32(own, 1.0f), 2.0f).u8(1).u8(0);
    compact_gradient(own, 0);
    // This is the bevel count. The colour overlay count is left out, which the layout allows.
    own.u16(0);
    const Document document = DocumentIo::read(one_layer_file({{"lfx2", shadow_only}, {"vlFX", own.b}}), {});
    const Layer& layer = document.layers().at(0);
    EXPECT_TRUE(layer.layer_style().drop_shadows.empty()) << "the own block replaces what came before";
    ASSERT_EQ(layer.layer_style().strokes.size(), 1u);
    EXPECT_EQ(layer.layer_style().strokes[0].position, LayerStrokePosition::inside);

    // The own block never goes to a file; the style does, as descriptors.
    const ToolOutput read = run_python("own_fx.py", kEffectKeys,
                                       shell_quoted(written(DocumentIo::write_layered_rgb8(document, {}), "own.psd")));
    // Neither "vlFX" nor the replaced "DrSh" may appear: the only block is "lfx2", and the stroke,
    // "FrFX", is its only effect.
    EXPECT_EQ(read.text, "lfx2\nFrFX\n") << read.text;
}

// A version 4 "vlAD" payload: kind, four levels records, the channel, the
// curves outputs, hue/saturation and colour balance; then what follows.
Out vlad(std::uint8_t kind, std::int32_t channel = 0, std::uint16_t version = 4) {
    // Key and version take 6 bytes and the rest 121: the kind, four records of 20 bytes, the
    // channel word and three groups of 12. The whole is 127 bytes, and the optional sections are
    // appended behind it.
    Out out;
    out.key("VLAD").u16(version).u8(kind);
    out.i32(10).i32(240).i32(150).i32(5).i32(250);  // master
    for (int i = 0; i < 3; ++i) {
        out.i32(0).i32(255).i32(100).i32(0).i32(255);
    }
    out.i32(channel);
    out.i32(20).i32(140).i32(300);  // curves outputs (300 clamps to 255)
    out.i32(500).i32(-20).i32(7);   // hue/saturation, unclamped
    out.i32(1).i32(2).i32(3);       // colour balance midtones
    return out;
}

// The optional 16-byte section: the flag, then hue, saturation and lightness. The last two lie
// outside the range on purpose, so that 150 and -150 must read as 100 and -100.
Out& colorize(Out& out, std::int32_t hue) { return out.i32(1).i32(hue).i32(150).i32(-150); }

// The body is built first because its length is written ahead of it. Four curves of two points
// each give 4 + 4 * (4 + 8) = 52 bytes.
Out& curves_extension(Out& out, const std::vector<std::pair<std::uint8_t, std::vector<CurveControlPoint>>>& curves) {
    Out body;
    body.u16(1).u16(static_cast<std::uint16_t>(curves.size()));
    for (const auto& [channel, points] : curves) {
        body.u8(channel).u8(0).u16(static_cast<std::uint16_t>(points.size()));
        for (const CurveControlPoint& p : points) {
            body.u16(static_cast<std::uint16_t>(p.input)).u16(static_cast<std::uint16_t>(p.output));
        }
    }
    return out.key("CRV2").u32(static_cast<std::uint32_t>(body.b.size())).bytes(body.b);
}

// At input 0 the identity gives 0, the lift 30 and the legacy curve of vlad() 20, so one look at a
// result tells which curve was used.
const std::vector<CurveControlPoint> kIdentity{{0, 0}, {255, 255}};
const std::vector<CurveControlPoint> kLift{{0, 30}, {255, 255}};

TEST(PsdOwnAdjustmentBlock, TheFixedRecordReadsEveryKindsSettings) {
    EXPECT_FALSE(parse_velmor_adjustment(vlad(0, 0, 3).b));
    Bytes short_payload = vlad(0).b;
    // One byte short of the 121 that must follow the key and version.
    short_payload.resize(6 + 120);
    EXPECT_FALSE(parse_velmor_adjustment(short_payload));

    // Kind bytes above 3 read as levels and do not refuse the block.
    for (const auto& [byte, kind] :
         std::vector<std::pair<std::uint8_t, AdjustmentKind>>{{0, AdjustmentKind::levels},
                                                              {4, AdjustmentKind::levels},
                                                              {255, AdjustmentKind::levels},
                                                              {1, AdjustmentKind::curves},
                                                              {2, AdjustmentKind::hue_saturation},
                                                              {3, AdjustmentKind::color_balance}}) {
        EXPECT_EQ(parse_velmor_adjustment(vlad(byte).b)->kind, kind) << int(byte);
    }
    // A hue/saturation block still carries the other kinds' settings, and they are all read
    // whatever the kind byte says.
    const AdjustmentSettings read = *parse_velmor_adjustment(vlad(2, 4).b);
    EXPECT_EQ(read.levels.master.black_input, 10);
    EXPECT_EQ(read.levels.master.gamma_percent, 150);
    EXPECT_EQ(read.levels.channel, LevelsChannel::composite) << "a channel word of 4";
    EXPECT_EQ(parse_velmor_adjustment(vlad(0, 2).b)->levels.channel, LevelsChannel::green);
    EXPECT_EQ(read.curves.rgb, (std::vector<CurveControlPoint>{{0, 20}, {128, 140}, {255, 255}}));
    EXPECT_EQ(read.hue_saturation.hue_shift, 500);
    EXPECT_EQ(read.hue_saturation.saturation_delta, -20);
    EXPECT_FALSE(read.hue_saturation.colorize) << "121 bytes: no colorize section";
    EXPECT_EQ(read.color_balance.midtones.yellow_blue, 3);

    // A hue outside 0 to 359 becomes 0. It is not wrapped, which would turn -1 into 359, nor
    // clamped, which would turn 360 into 359.
    for (const auto& [hue, expected] :
         std::vector<std::pair<std::int32_t, std::int32_t>>{{359, 359}, {360, 0}, {-1, 0}}) {
        Out out = vlad(2);
        const AdjustmentSettings colorized = *parse_velmor_adjustment(colorize(out, hue).b);
        EXPECT_TRUE(colorized.hue_saturation.colorize);
        EXPECT_EQ(colorized.hue_saturation.colorize_hue, expected) << hue;
        EXPECT_EQ(colorized.hue_saturation.colorize_saturation, 100);
        EXPECT_EQ(colorized.hue_saturation.colorize_lightness, -100);
    }
}

// The extension is taken whole or not at all: one bad entry and the curve falls back to the three
// outputs of the fixed record.
TEST(PsdOwnAdjustmentBlock, OnlyAWellFormedCurvesExtensionReplacesTheLegacyCurves) {
    const std::vector<CurveControlPoint> legacy{{0, 20}, {128, 140}, {255, 255}};
    const auto curves_of = [](std::uint8_t kind,
                              const std::vector<std::pair<std::uint8_t, std::vector<CurveControlPoint>>>& c) {
        Out out = vlad(kind);
        // The colorize section stands between the fixed record and the extension, so it has to be
        // appended first.
        colorize(out, 0);
        return parse_velmor_adjustment(curves_extension(out, c).b)->curves;
    };
    const CurvesAdjustment good = curves_of(1, {{0, kLift}, {1, kIdentity}, {2, kLift}, {3, kIdentity}});
    EXPECT_EQ(good.rgb, kLift);
    EXPECT_EQ(good.green, kLift);
    EXPECT_EQ(good.red, kIdentity);

    // The inputs run 0, 200, 100, and they have to rise.
    EXPECT_EQ(curves_of(1, {{0, {{0, 0}, {200, 10}, {100, 50}}}, {1, kIdentity}, {2, kIdentity}, {3, kIdentity}}).rgb,
              legacy)
        << "points out of order";
    // There are still four entries, but channel 0 stands in the place of channel 1.
    EXPECT_EQ(curves_of(1, {{0, kLift}, {0, kIdentity}, {2, kIdentity}, {3, kIdentity}}).rgb, legacy)
        << "a channel twice";
    EXPECT_EQ(curves_of(1, {{0, kLift}, {1, kIdentity}, {2, kIdentity}}).rgb, legacy) << "three entries";
    EXPECT_EQ(curves_of(0, {{0, kLift}, {1, kIdentity}, {2, kIdentity}, {3, kIdentity}}).rgb, legacy)
        << "a levels block does not read the extension";
}

// With no other adjustment block in the layer, the settings can only have come from the own block,
// through the whole document reader.
TEST(PsdOwnAdjustmentBlock, ALayerWithOnlyTheOwnBlockOpensAsThatAdjustment) {
    const Document document = DocumentIo::read(one_layer_file({{"vlAD", vlad(2).b}}), {});
    const std::optional<AdjustmentSettings> settings = adjustment_settings_from_layer(document.layers().at(0));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->kind, AdjustmentKind::hue_saturation);
    EXPECT_EQ(settings->hue_saturation.saturation_delta, -20);
}

}  // namespace
}  // namespace velmor::psd
