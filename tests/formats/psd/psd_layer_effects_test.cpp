// Layer styles in "lfx2" payloads: what the reader takes from each effect
// object, and the canonical payload the writer builds, which reads back to
// the same style.

#include "formats/psd/layer_effects.h"

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/file_bytes.h"
#include "formats/psd/document_reader.h"

#include "psd_descriptor_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace velmor::psd::testing;

// Gives the direct parse calls in these tests a default-constructed converter, so their results
// differ only through the payload passed in.
CmykColorConverter plain() {
    return CmykColorConverter{};
}

// Wraps the items as the entries of one "null" class object behind the two leading numbers 0 and
// 16. These take 8 bytes, which is why d_read starts at offset 8 elsewhere and why changing byte 7
// alters the second number.
LayerStyle read(const Items& items) {
    return parse_lfx2_layer_style(d_payload({0, 16}, d_object_of("null", items)), plain());
}

// Builds its values afresh on each call, so a round-trip test can compare a parsed gradient with a
// new call instead of keeping a copy. The two colours differ, which lets a glow's colour be traced
// to one particular stop.
LayerStyleGradient two_stop_gradient() {
    LayerStyleGradient g;
    g.definition.color_stops = {GradientColorStop{0.0f, RgbColor{10, 20, 30}, 0.5f},
                                GradientColorStop{1.0f, RgbColor{200, 100, 0}, 0.25f}};
    g.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 0.5f, 0.5f}};
    g.type = LayerStyleGradientType::radial;
    g.angle_degrees = 30.0f;
    g.scale = 0.5f;
    g.reverse = true;
    g.interpolation = GradientInterpolationMethod::perceptual;
    g.offset_x_percent = 12.0f;
    return g;
}

// One record of every kind with values away from the defaults, and a
// second drop shadow and stroke so that both lists are written.
LayerStyle every_kind() {
    LayerStyle style;
    style.effects_visible = false;
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.blend_mode = BlendMode::color_burn;
    shadow.color = RgbColor{1, 2, 3};
    shadow.opacity = 0.5f;
    shadow.angle_degrees = 45.0f;
    shadow.distance = 9.0f;
    shadow.spread = 12.0f;
    shadow.size = 7.0f;
    shadow.layer_conceals = false;
    shadow.noise = 3.0f;
    // The third member of a point marks a corner. Only the middle point sets it, so the round trip
    // carries both states of the flag.
    shadow.contour = StyleContour{"Bump", {{0, 0, false}, {128, 200, true}, {255, 255, false}}};
    style.drop_shadows = {shadow, LayerDropShadow{}};
    LayerInnerShadow inner;
    inner.choke = 20.0f;
    inner.color = RgbColor{0, 0, 64};
    style.inner_shadows = {inner};
    LayerOuterGlow outer;
    outer.enabled = true;
    outer.gradient = two_stop_gradient();
    // For a glow with a gradient the reader takes the colour from the first stop by location.
    // Setting the same colour here makes the record match what parsing gives back, {10, 20, 30}.
    outer.color = outer.gradient->definition.color_stops.front().color;
    outer.range = 40.0f;
    outer.jitter = 5.0f;
    outer.blend_mode = BlendMode::screen;
    style.outer_glows = {outer};
    LayerInnerGlow glow;
    glow.source = LayerInnerGlowSource::center;
    glow.technique = LayerGlowTechnique::precise;
    glow.range = 100.0f;
    style.inner_glows = {glow};
    LayerSatin satin;
    satin.invert = false;
    satin.color = RgbColor{9, 8, 7};
    style.satins = {satin};
    LayerBevelEmboss bevel;
    bevel.style = BevelEmbossStyleKind::stroke_emboss;
    bevel.technique = BevelTechnique::chisel_soft;
    bevel.direction_up = false;
    bevel.depth = 2.5f;
    bevel.soften = 4.0f;
    bevel.contour.enabled = true;
    bevel.contour.range = 0.25f;
    bevel.texture.enabled = true;
    bevel.texture.pattern_name = "Dots";
    bevel.texture.pattern_id = "id-1";
    bevel.texture.depth = -3.0f;
    bevel.texture.phase_x = 4.0f;
    style.bevels = {bevel};
    LayerColorOverlay overlay;
    overlay.color = RgbColor{0, 255, 0};
    style.color_overlays = {overlay};
    LayerGradientFill fill;
    fill.gradient = two_stop_gradient();
    fill.gradient.definition.form = GradientForm::noise;
    // A signed 32-bit reading of this seed would give 3000000000 - 4294967296 = -1294967296, so
    // the value shows whether the seed stays unsigned through writing and reading.
    fill.gradient.definition.noise.seed = 3000000000u;  // beyond 2^31
    style.gradient_fills = {fill};
    LayerPatternOverlay pattern;
    pattern.pattern_name = "Grid";
    pattern.pattern_id = "id-2";
    pattern.scale = 2.0f;
    pattern.angle_degrees = 15.0f;
    style.pattern_overlays = {pattern};
    LayerStroke stroke;
    stroke.enabled = false;
    stroke.size = 6.0f;
    stroke.position = LayerStrokePosition::center;
    LayerStroke gradient_stroke;
    gradient_stroke.uses_gradient = true;
    gradient_stroke.gradient = two_stop_gradient();
    style.strokes = {stroke, gradient_stroke};
    return style;
}

// The size follows from the descriptor layout: 8 bytes for the leading numbers, 6 for an empty
// name (a count and one zero unit), 8 for the class id, 4 for the entry count, 24 for "Scl " as a
// unit value and 23 for "masterFXSwitch", which makes 73. An extra entry or a longer name would
// change it.
TEST(LayerEffectsWriter, AStyleWithoutEffectsIsTheShortDescriptor) {
    const std::vector<std::uint8_t> payload = photoshop_lfx2_layer_style_payload(LayerStyle{});
    EXPECT_EQ(payload.size(), 73u);
    const DescriptorObject descriptor = d_read(payload, 8);
    EXPECT_EQ(descriptor.class_id, "null");
    ASSERT_EQ(descriptor.entries.size(), 2u);
    EXPECT_EQ(descriptor.entries[0].key, "Scl ");
    // The fallback is false, the opposite of the expected value, so a missing switch fails here
    // instead of passing by default.
    EXPECT_TRUE(descriptor_bool(descriptor, "masterFXSwitch", false));
}

// Writes the style, parses the bytes and writes the result again. Equal payloads prove that the
// second write loses nothing more, but a field that the writer leaves out would go unnoticed that
// way. The field checks that follow compare the parsed style with the values set in every_kind().
TEST(LayerEffectsWriter, EveryKindReadsBackToTheSamePayload) {
    const LayerStyle style = every_kind();
    const std::vector<std::uint8_t> payload = photoshop_lfx2_layer_style_payload(style);
    const LayerStyle back = parse_lfx2_layer_style(payload, plain());
    EXPECT_EQ(photoshop_lfx2_layer_style_payload(back), payload);

    EXPECT_FALSE(back.effects_visible);
    ASSERT_EQ(back.drop_shadows.size(), 2u);
    EXPECT_EQ(back.drop_shadows[0].blend_mode, BlendMode::color_burn);
    EXPECT_EQ(back.drop_shadows[0].distance, 9.0f);
    EXPECT_EQ(back.drop_shadows[0].contour.points.size(), 3u);
    EXPECT_FALSE(back.drop_shadows[0].layer_conceals);
    ASSERT_EQ(back.outer_glows.size(), 1u);
    ASSERT_TRUE(back.outer_glows[0].gradient);
    EXPECT_EQ(back.outer_glows[0].color, (RgbColor{10, 20, 30}));
    EXPECT_EQ(back.inner_glows[0].source, LayerInnerGlowSource::center);
    EXPECT_EQ(back.bevels[0].style, BevelEmbossStyleKind::stroke_emboss);
    EXPECT_EQ(back.bevels[0].texture.pattern_id, "id-1");
    // The file holds this depth as a percentage, so -3 passes through a scaling by 100 in each
    // direction. The comparison therefore allows for float rounding.
    EXPECT_FLOAT_EQ(back.bevels[0].texture.depth, -3.0f);
    EXPECT_EQ(back.gradient_fills[0].gradient.definition.noise.seed, 3000000000u);
    EXPECT_EQ(back.pattern_overlays[0].pattern_name, "Grid");
    ASSERT_EQ(back.strokes.size(), 2u);
    EXPECT_FALSE(back.strokes[0].enabled);  // written with "enab" false
    EXPECT_EQ(back.strokes[0].position, LayerStrokePosition::center);
    EXPECT_TRUE(back.strokes[1].uses_gradient);
    EXPECT_EQ(back.strokes[1].gradient.definition.color_stops, two_stop_gradient().definition.color_stops);
}

// Changes fade and continuous in one copy and expects identical bytes, so neither field survives a
// save through this payload. The later change of distance from 9 to 10 must alter the bytes, which
// proves that the first shadow really is written and that the equality is not trivial.
TEST(LayerEffectsWriter, EqualStylesGiveEqualBytesAndFadeIsNotWritten) {
    LayerStyle a = every_kind();
    LayerStyle b = every_kind();
    b.drop_shadows[0].fade = 40.0f;
    b.drop_shadows[0].continuous = true;
    EXPECT_EQ(photoshop_lfx2_layer_style_payload(a), photoshop_lfx2_layer_style_payload(b));
    b.drop_shadows[0].distance = 10.0f;
    EXPECT_NE(photoshop_lfx2_layer_style_payload(a), photoshop_lfx2_layer_style_payload(b));
}

TEST(LayerEffectsWriter, OneRecordUsesTheSingleKeyAndTwoTheList) {
    LayerStyle style;
    style.drop_shadows = {LayerDropShadow{}};
    DescriptorObject one = d_read(photoshop_lfx2_layer_style_payload(style), 8);
    EXPECT_NE(descriptor_object(one, "DrSh"), nullptr);
    style.drop_shadows.push_back(LayerDropShadow{});
    style.drop_shadows[1].distance = 20.0f;
    DescriptorObject two = d_read(photoshop_lfx2_layer_style_payload(style), 8);
    const DescriptorValue* list = descriptor_value(two, "dropShadowMulti");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items.size(), 2u);
    // The second record alone was moved to distance 20, so finding that value at index 1 shows
    // that the list keeps the order of the style's vector.
    EXPECT_EQ(descriptor_number(*list->items[1].object, "Dstn", 0), 20.0);
    // The single key must be absent once the list is written. The reader adds up both forms, so
    // two shadows stored under both keys would come back as three or more.
    EXPECT_EQ(descriptor_value(two, "DrSh"), nullptr);
}

// Covers the values that the writer fills in or converts: a default contour gets the linear name
// and two points, a contour with an empty name becomes "Custom", and a gradient without stops gets
// two colour and two alpha stops.
TEST(LayerEffectsWriter, ContoursAndGradientStopsTakeTheirForms) {
    LayerStyle style;
    LayerSatin satin;  // a linear contour is still written
    style.satins = {satin};
    LayerGradientFill fill;  // no stops: black to white, two opaque alpha stops
    style.gradient_fills = {fill};
    LayerDropShadow shadow;
    shadow.contour = StyleContour{"", {{0, 0, false}, {128, 200, true}, {255, 255, false}}};
    style.drop_shadows = {shadow};
    const DescriptorObject d = d_read(photoshop_lfx2_layer_style_payload(style), 8);

    const DescriptorObject* mapping = descriptor_object(*descriptor_object(d, "ChFX"), "MpgS");
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(descriptor_value(*mapping, "Nm  ")->text, "$$$/Contours/Defaults/Linear=Linear");
    EXPECT_EQ(descriptor_value(*mapping, "Crv ")->items.size(), 2u);

    const DescriptorObject* drop = descriptor_object(d, "DrSh");
    // Pins the number of keys in a drop shadow object. Adding or dropping a key in the writer
    // changes the payload bytes and must be reflected here.
    EXPECT_EQ(drop->entries.size(), 13u);
    const DescriptorObject* contour = descriptor_object(*drop, "TrnS");
    EXPECT_EQ(descriptor_value(*contour, "Nm  ")->text, "Custom");
    const std::vector<DescriptorValue>& points = descriptor_value(*contour, "Crv ")->items;
    ASSERT_EQ(points.size(), 3u);
    // "Cnty" is the inverse of the corner flag in the style: false in the point is stored as true.
    // The fallbacks passed here and in the next check are the opposite of the expected values, so
    // a missing key fails.
    EXPECT_TRUE(descriptor_bool(*points[0].object, "Cnty", false));
    EXPECT_FALSE(descriptor_bool(*points[1].object, "Cnty", true));  // a corner

    const DescriptorObject* grad = descriptor_object(*descriptor_object(d, "GrFl"), "Grad");
    const std::vector<DescriptorValue>& colors = descriptor_value(*grad, "Clrs")->items;
    ASSERT_EQ(colors.size(), 2u);
    // Locations are stored on a scale of 0 to 4096, so the last stop at 1.0 becomes 4096.
    // Midpoints and opacities are percentages: 0.5 becomes 50 and 1.0 becomes 100.
    EXPECT_EQ(descriptor_number(*colors[1].object, "Lctn", 0), 4096.0);
    EXPECT_EQ(descriptor_number(*colors[1].object, "Mdpn", 0), 50.0);
    const std::vector<DescriptorValue>& alphas = descriptor_value(*grad, "Trns")->items;
    ASSERT_EQ(alphas.size(), 2u);
    EXPECT_EQ(descriptor_number(*alphas[0].object, "Opct", 0), 100.0);
}

TEST(LayerEffectsReader, ValuesAreClampedAsStored) {
    struct Case {
        const char* what;
        Items shadow;
        float opacity;
        float distance;
        float spread;
    };
    // Each row sets one value out of range and expects the others at the reader's defaults:
    // opacity 0.75, distance 5 and spread 0. For example, an opacity of 150 percent is 1.5 and is
    // cut to 1.0, while a distance of 1e12 stops at 30000. Most rows leave out "enab", since
    // values are read for disabled effects too.
    const std::vector<Case> cases{
        {"opacity above 100", {{"enab", d_bool(true)}, {"Opct", d_unit("#Prc", 150)}}, 1.0f, 5.0f, 0.0f},
        {"opacity below 0", {{"Opct", d_unit("#Prc", -20)}}, 0.0f, 5.0f, 0.0f},
        {"spread above 100", {{"Ckmt", d_unit("#Pxl", 250)}}, 0.75f, 5.0f, 100.0f},
        {"negative distance", {{"Dstn", d_unit("#Pxl", -3)}}, 0.75f, 0.0f, 0.0f},
        {"huge distance", {{"Dstn", d_unit("#Pxl", 1e12)}}, 0.75f, 30000.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LayerStyle style = read({{"DrSh", d_object("DrSh", c.shadow)}});
        ASSERT_EQ(style.drop_shadows.size(), 1u);
        EXPECT_FLOAT_EQ(style.drop_shadows[0].opacity, c.opacity);
        EXPECT_FLOAT_EQ(style.drop_shadows[0].distance, c.distance);
        EXPECT_FLOAT_EQ(style.drop_shadows[0].spread, c.spread);
    }
}

// Bounds apply at both ends. The pixel sizes stop at 30000, but a bevel size of 0.3 rises to 1 and
// a depth of 0 percent rises to 0.01. The texture depth is signed: -2000 percent is -20, which is
// limited to -10.
TEST(LayerEffectsReader, SizesThatFeedKernelsAreCapped) {
    const LayerStyle style = read({{"DrSh", d_object("DrSh", {{"blur", d_unit("#Pxl", 9e9)}})},
                                   {"FrFX", d_object("FrFX", {{"Sz  ", d_unit("#Pxl", 1e7)}})},
                                   {"ebbl", d_object("ebbl", {{"Sftn", d_unit("#Pxl", 1e6)},
                                                              {"blur", d_unit("#Pxl", 0.3)},
                                                              {"srgR", d_unit("#Prc", 0)},
                                                              {"textureDepth", d_unit("#Prc", -2000)}})}});
    EXPECT_FLOAT_EQ(style.drop_shadows.at(0).size, 30000.0f);
    EXPECT_FLOAT_EQ(style.strokes.at(0).size, 30000.0f);
    EXPECT_FLOAT_EQ(style.bevels.at(0).soften, 30000.0f);
    EXPECT_FLOAT_EQ(style.bevels.at(0).size, 1.0f);
    EXPECT_FLOAT_EQ(style.bevels.at(0).depth, 0.01f);
    EXPECT_FLOAT_EQ(style.bevels.at(0).texture.depth, -10.0f);
}

TEST(LayerEffectsReader, WhichObjectsAreRead) {
    struct Case {
        const char* what;
        Items object;
        int count;
        bool enabled;
    };
    // An object is skipped only when "present" and "enab" are both false. With neither key it
    // still gives a record, but a disabled one, and "present" alone does not enable it. Treating a
    // missing "present" as false would lose effects from files that omit the key.
    const std::vector<Case> cases{
        {"neither enab nor present", {}, 1, false},
        {"present false, enab false", {{"present", d_bool(false)}, {"enab", d_bool(false)}}, 0, false},
        {"present false, enab true", {{"present", d_bool(false)}, {"enab", d_bool(true)}}, 1, true},
        {"present true", {{"present", d_bool(true)}}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LayerStyle style = read({{"SoFi", d_object("SoFi", c.object)}});
        ASSERT_EQ(style.color_overlays.size(), static_cast<std::size_t>(c.count));
        if (c.count == 1) {
            EXPECT_EQ(style.color_overlays[0].enabled, c.enabled);
            // No row supplies a colour, so this is the overlay's default red.
            EXPECT_EQ(style.color_overlays[0].color, (RgbColor{255, 0, 0}));
        }
    }
}

TEST(LayerEffectsReader, BlendModesFallBackByTheirLength) {
    struct Case {
        const char* what;
        Items shadow;
        BlendMode mode;
    };
    // The fallback depends on the length of the stored name. An unknown four-character code gives
    // normal, while an unknown longer name gives the same result as a missing key, which for a
    // drop shadow is multiply. A recognised long name such as "linearBurn" is read as its mode.
    const std::vector<Case> cases{
        {"missing", {}, BlendMode::multiply},
        {"unknown four characters", {{"Md  ", d_enum("BlnM", "Zzzz")}}, BlendMode::normal},
        {"unknown long name", {{"Md  ", d_enum("BlnM", "notAMode")}}, BlendMode::multiply},
        {"long name", {{"Md  ", d_enum("BlnM", "linearBurn")}}, BlendMode::linear_burn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read({{"DrSh", d_object("DrSh", c.shadow)}}).drop_shadows.at(0).blend_mode, c.mode);
    }
}

TEST(LayerEffectsReader, SingleKeysAndListsAddUp) {
    // The shadows count as follows: "IrSh" and "innerShadow" give two inner shadows in that order,
    // and "DrSh" plus the two objects in the list give three drop shadows, because the integer
    // between them is skipped. The glow's gradient lists its stops in reverse, blue at 4096 before
    // green at 0, so taking the first stored stop, or the glow's own red, would give the wrong
    // colour.
    const LayerStyle style =
        read({{"IrSh", d_object("IrSh", {{"Dstn", d_unit("#Pxl", 1)}})},
              {"innerShadow", d_object("IrSh", {{"Dstn", d_unit("#Pxl", 2)}})},
              {"DrSh", d_object("DrSh", {})},
              {"dropShadowMulti", d_list({d_object("DrSh", {}), d_long(3), d_object("DrSh", {})})},
              {"OrGl", d_object("OrGl", {{"Clr ", d_rgb(255, 0, 0)},
                                          {"Grad", d_object("Grdn", {{"Clrs", d_list({
                                              d_object("Clrt", {{"Clr ", d_rgb(0, 0, 255)}, {"Lctn", d_long(4096)}}),
                                              d_object("Clrt", {{"Clr ", d_rgb(0, 255, 0)}, {"Lctn", d_long(0)}})})}})}})},
              {"FrFX", d_object("FrFX", {{"PntT", d_enum("FrFl", "Ptrn")}})},
              {"masterFXSwitch", d_bool(false)}});
    ASSERT_EQ(style.inner_shadows.size(), 2u);
    EXPECT_EQ(style.inner_shadows[0].distance, 1.0f);
    EXPECT_EQ(style.inner_shadows[1].distance, 2.0f);
    EXPECT_EQ(style.drop_shadows.size(), 3u);
    ASSERT_EQ(style.outer_glows.size(), 1u);
    EXPECT_EQ(style.outer_glows[0].color, (RgbColor{0, 255, 0}));  // the first stop by location
    EXPECT_TRUE(style.outer_glows[0].gradient);
    EXPECT_EQ(style.outer_glows[0].blend_mode, BlendMode::screen);
    // A stroke painted with a pattern is not dropped. It is kept as a record that does not use a
    // gradient.
    EXPECT_FALSE(style.strokes.at(0).uses_gradient);
    EXPECT_FALSE(style.effects_visible);
}

TEST(LayerEffectsReader, MalformedPayloadsGiveTheDefaultStyle) {
    const std::vector<std::uint8_t> good = d_payload({0, 16}, d_object_of("null", {{"DrSh", d_object("DrSh", {})}}));
    std::vector<std::uint8_t> version15 = good;
    // Byte 7 is the low byte of the second leading number, so this turns 16 into 15 and leaves the
    // descriptor intact.
    version15[7] = 15;
    // The inputs are an empty payload, one a byte shorter than the two leading numbers, one with
    // the wrong version, and one that ends inside its descriptor. Failure must leave no partial
    // result: the effect list stays empty and the flags keep their true defaults.
    const std::vector<std::vector<std::uint8_t>> payloads{
        {}, {0, 0, 0, 0, 0, 0, 0}, version15, std::vector<std::uint8_t>(good.begin(), good.end() - 12)};
    for (const std::vector<std::uint8_t>& payload : payloads) {
        const LayerStyle style = parse_lfx2_layer_style(payload, plain());
        EXPECT_EQ(style.effect_count(), 0u);
        EXPECT_TRUE(style.effects_visible);
        EXPECT_TRUE(style.blend_clipped_elements);
    }
    // The unaltered payload yields its shadow, so the empty results in the loop come from the
    // damage and not from the way the payload was built.
    EXPECT_EQ(parse_lfx2_layer_style(good, plain()).drop_shadows.size(), 1u);
}

// Merging works list by list. The one shadow already in the style stays alone, with its distance
// of 1, although the other style has two, while the empty stroke list is filled. The other style's
// hidden state is also carried over.
TEST(LayerEffectsReader, MergingFillsOnlyEmptyLists) {
    LayerStyle style;
    style.drop_shadows = {LayerDropShadow{}};
    style.drop_shadows[0].distance = 1.0f;
    LayerStyle other;
    other.drop_shadows = {LayerDropShadow{}, LayerDropShadow{}};
    other.strokes = {LayerStroke{}};
    other.effects_visible = false;
    merge_missing_layer_style_effects(style, other);
    ASSERT_EQ(style.drop_shadows.size(), 1u);
    EXPECT_EQ(style.drop_shadows[0].distance, 1.0f);
    EXPECT_EQ(style.strokes.size(), 1u);
    EXPECT_FALSE(style.effects_visible);
}

}  // namespace
}  // namespace velmor::psd

namespace velmor::psd {
namespace {

TEST(LayerEffectsReader, CutAndDamagedPayloadsGiveAStyleWithoutThrowing) {
    const std::vector<std::uint8_t> payload = photoshop_lfx2_layer_style_payload(every_kind());
    // A step of 7 shares no factor with the 2, 4 and 8 byte fields of a descriptor, so the cuts
    // fall at varying positions inside names, counts and numbers.
    for (std::size_t cut = 0; cut < payload.size(); cut += 7) {
        const std::vector<std::uint8_t> prefix(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_NO_THROW((void)parse_lfx2_layer_style(prefix, plain()));
    }
    // Damage starts after the leading numbers, so the parser still gets past the version and into
    // the descriptor. In the top byte of a length or count, 0xFF asks for at least 4278190080
    // units, which the reader has to refuse without an exception reaching the caller.
    for (std::size_t at = 8; at < payload.size(); at += 3) {
        std::vector<std::uint8_t> damaged = payload;
        damaged[at] = 0xFF;
        EXPECT_NO_THROW((void)parse_lfx2_layer_style(damaged, plain()));
    }
}

}  // namespace
}  // namespace velmor::psd

namespace velmor::psd {
namespace {

// Numbers beyond the float range would become infinities that the writer
// then stores; they read as their defaults, so the payload stays canonical.
TEST(LayerEffectsReader, NumbersBeyondTheFloatRangeKeepThePayloadStable) {
    // A float ends near 3.4e38, so 1e300 does not fit. The angles fall back to their own defaults,
    // 120 for the shadow and 90 for the gradient, and the contour point falls back to 0.
    const LayerStyle style = read(
        {{"DrSh", d_object("DrSh", {{"lagl", d_unit("#Ang", 1e300)},
                                    {"TrnS", d_object("ShpC", {{"Crv ", d_list({d_object("CrPt", {
                                                                    {"Hrzn", d_number(1e300)},
                                                                    {"Vrtc", d_number(-1e300)}})})}})}})},
         {"patternFill", d_object("patternFill", {{"Scl ", d_unit("#Prc", 1e300)}})},
         {"GrFl", d_object("GrFl", {{"Scl ", d_unit("#Prc", 1e300)}, {"Angl", d_unit("#Ang", -1e300)}})}});
    EXPECT_FLOAT_EQ(style.drop_shadows.at(0).angle_degrees, 120.0f);
    EXPECT_FLOAT_EQ(style.drop_shadows.at(0).contour.points.at(0).x, 0.0f);
    EXPECT_TRUE(std::isfinite(style.pattern_overlays.at(0).scale));
    EXPECT_TRUE(std::isfinite(style.gradient_fills.at(0).gradient.scale));
    EXPECT_FLOAT_EQ(style.gradient_fills.at(0).gradient.angle_degrees, 90.0f);
    const std::vector<std::uint8_t> payload = photoshop_lfx2_layer_style_payload(style);
    EXPECT_EQ(photoshop_lfx2_layer_style_payload(parse_lfx2_layer_style(payload, plain())), payload);
}

// A layer carrying thousands of instances of one kind would make every
// list of its style controls huge: a file read keeps the first 100 of each
// kind, in file order, and says so once.
TEST(LayerEffectsReader, AFileKeepsTheFirstHundredInstancesOfEachKindAndSaysSoOnce) {
    Document document(4, 4, PixelFormat::rgba8());
    Layer many(1, "Many", PixelBuffer(4, 4, PixelFormat::rgba8()));
    for (int i = 0; i < 150; ++i) {
        LayerDropShadow shadow;
        // Distance records the index and enabled alternates, so index 99 must read back as
        // distance 99 and disabled. That shows that the kept instances are the first ones and that
        // disabled instances count toward the limit.
        shadow.enabled = i % 2 == 0;
        shadow.distance = static_cast<float>(i);
        many.layer_style().drop_shadows.push_back(shadow);
    }
    many.layer_style().strokes.resize(3);
    document.add_layer(std::move(many));
    Layer glows(2, "Glows", PixelBuffer(4, 4, PixelFormat::rgba8()));
    // One instance over the limit here and exactly 100 satins below test the boundary. This layer
    // also gives the file a second list that exceeds it, so a notice raised per layer or per list
    // would appear twice.
    glows.layer_style().inner_glows.resize(101);
    glows.layer_style().satins.resize(100);
    document.add_layer(std::move(glows));
    const std::vector<std::uint8_t> bytes = DocumentIo::write_layered_rgb8(document, {});

    std::vector<std::string> notices;
    ReadOptions options;
    options.notices = &notices;
    const Document read = DocumentIo::read(bytes, options);
    ASSERT_EQ(read.layers().size(), 2u);
    const LayerStyle& first = read.layers()[0].layer_style();
    ASSERT_EQ(first.drop_shadows.size(), kMaxEffectInstancesPerKind);
    EXPECT_EQ(first.drop_shadows[99].distance, 99.0f);
    EXPECT_FALSE(first.drop_shadows[99].enabled);
    EXPECT_EQ(first.strokes.size(), 3u);
    const LayerStyle& second = read.layers()[1].layer_style();
    EXPECT_EQ(second.inner_glows.size(), 100u);
    EXPECT_EQ(second.satins.size(), 100u);
    EXPECT_EQ(std::count(notices.begin(), notices.end(), std::string(kEffectInstancesLimitedNotice)), 1)
        << notices.size();

    // The layer's kept effects block still holds every instance, so saving
    // the layer unchanged loses none.
    const Document saved = DocumentIo::read(DocumentIo::write_layered_rgb8(read, {}), ReadOptions{});
    std::size_t whole = 0;
    for (const UnknownPsdBlock& block : saved.layers()[0].unknown_psd_blocks()) {
        if (block.key == "lfx2") {
            // Parsing the block directly applies no limit, so this counts what is stored in the
            // file. The limit belongs to the document read, and moving it into the payload parser
            // would make this 100.
            whole = parse_lfx2_layer_style(block.payload, plain()).drop_shadows.size();
        }
    }
    EXPECT_EQ(whole, 150u);

    // At the limit nothing is dropped and nothing is said.
    document.layers()[0].layer_style().drop_shadows.resize(100);
    document.layers()[1].layer_style().inner_glows.resize(100);
    // The vector still holds the notice from the first read, and options still points to it, so
    // without clearing it the count below would be 1.
    notices.clear();
    (void)DocumentIo::read(DocumentIo::write_layered_rgb8(document, {}), options);
    EXPECT_EQ(std::count(notices.begin(), notices.end(), std::string(kEffectInstancesLimitedNotice)), 0);
}

// A name's UTF-16 units with a high surrogate that lost its low half: the
// style reads the same after every save, so saving it again changes no byte.
// The kept input is the one the fuzzer found: a contour name whose last unit
// is such a surrogate, without a terminating zero.
TEST(LayerEffectsReader, NamesWithUnpairedSurrogatesReadTheSameAfterEverySave) {
    LayerStyle style;
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.contour.name = "Cone";
    shadow.contour.points = {{0, 0}, {128, 200}, {255, 255}};
    style.drop_shadows.push_back(shadow);
    const std::vector<std::uint8_t> written = photoshop_lfx2_layer_style_payload(style);
    // The contour name as stored: its unit count, then "Cone" and a zero unit.
    const std::vector<std::uint8_t> stored = {0, 0, 0, 5, 0, 'C', 0, 'o', 0, 'n', 0, 'e', 0, 0};
    // Finds the name by its whole stored form, count included, so that the count can be replaced
    // together with the units.
    const auto at = std::search(written.begin(), written.end(), stored.begin(), stored.end());
    ASSERT_NE(at, written.end());
    // Copies the written payload up to the name, puts in the given units with a matching count,
    // and continues after the 14 bytes of the old name. The caller decides whether the units end
    // in a zero. No other length is adjusted, although the name grows or shrinks.
    const auto with_units = [&](const std::vector<std::uint16_t>& units) {
        std::vector<std::uint8_t> payload(written.begin(), at);
        for (const std::uint32_t value : {static_cast<std::uint32_t>(units.size())}) {
            // Stores the count with the high byte first: 3 units give 0, 0, 0, 3.
            for (const int shift : {24, 16, 8, 0}) {
                payload.push_back(static_cast<std::uint8_t>(value >> shift));
            }
        }
        for (const std::uint16_t unit : units) {
            payload.push_back(static_cast<std::uint8_t>(unit >> 8));
            payload.push_back(static_cast<std::uint8_t>(unit));
        }
        payload.insert(payload.end(), at + static_cast<std::ptrdiff_t>(stored.size()), written.end());
        return payload;
    };
    // In the first three rows the lone surrogate becomes a question mark, and the unit after it is
    // consumed with it, so 'x' disappears. In the last row the halves combine: 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600, which takes the four UTF-8 bytes shown.
    const struct {
        std::vector<std::uint16_t> units;
        const char* name;
    } cases[] = {
        {{'C', 0xD800}, "C?"},                // last unit, no terminator
        {{'C', 0xD800, 0}, "C?"},             // before the terminator
        {{'C', 0xD800, 'x', 0}, "C?"},        // before another unit, which goes with it
        {{'C', 0xD83D, 0xDE00, 0}, "C\xF0\x9F\x98\x80"},  // a pair
    };
    std::vector<std::vector<std::uint8_t>> inputs;
    for (const auto& c : cases) {
        inputs.push_back(with_units(c.units));
        const LayerStyle read = parse_lfx2_layer_style(inputs.back(), plain());
        ASSERT_EQ(read.drop_shadows.size(), 1u);
        EXPECT_EQ(read.drop_shadows[0].contour.name, c.name);
    }
    const std::vector<std::uint8_t> found =
        velmor::formats::read_file_bytes(VELMOR_TEST_DATA_DIR "/psd/lfx2-unpaired-surrogate.fuzz", "fuzz input");
    // More than three bytes are needed because the first selects the reader and the payload starts
    // only after the third.
    ASSERT_GT(found.size(), 3u);
    ASSERT_EQ(found[0] % 3, 0);  // the fuzz target's effects reader
    inputs.emplace_back(found.begin() + 3, found.end());
    for (const std::vector<std::uint8_t>& input : inputs) {
        // The input itself is not compared, since replacing a lone surrogate changes its bytes.
        // The first save sets the stable form, and a second parse and save must reproduce it
        // exactly.
        const std::vector<std::uint8_t> once = photoshop_lfx2_layer_style_payload(parse_lfx2_layer_style(input, plain()));
        const std::vector<std::uint8_t> twice = photoshop_lfx2_layer_style_payload(parse_lfx2_layer_style(once, plain()));
        EXPECT_EQ(twice, once) << inputs.size();
    }
}

}  // namespace
}  // namespace velmor::psd
