// The value forms inside style descriptors: colours in every model,
// gradients, contours, percentages and blend-mode names.

#include "formats/psd/style_descriptor_values.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/blend_mode_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Kind = DescriptorValue::Kind;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// This and the next builders make one DescriptorValue each, setting the kind and the field that
// belongs to it and leaving the other fields at their defaults.
DescriptorValue number(double v) {
    DescriptorValue value;
    value.kind = Kind::number;
    value.number = v;
    return value;
}

DescriptorValue integer(std::int32_t v) {
    DescriptorValue value;
    value.kind = Kind::integer;
    value.integer = v;
    return value;
}

// A number with the percent unit. The tests mix it with plain numbers because many keys take both
// on the same scale of 0 to 100.
DescriptorValue percent(double v) {
    DescriptorValue value;
    value.kind = Kind::unit_number;
    value.unit = "#Prc";
    value.number = v;
    return value;
}

DescriptorValue boolean(bool v) {
    DescriptorValue value;
    value.kind = Kind::boolean;
    value.boolean = v;
    return value;
}

DescriptorValue text(std::string v) {
    DescriptorValue value;
    value.kind = Kind::text;
    value.text = std::move(v);
    return value;
}

// The enum type is a filler: the lookups tested here must give their results from enum_value
// alone.
DescriptorValue enumerated(std::string v) {
    DescriptorValue value;
    value.kind = Kind::enumerated;
    value.enum_type = "type";
    value.enum_value = std::move(v);
    return value;
}

struct Item {
    std::string key;
    DescriptorValue value;
};

// Fills both halves of an object: entries keeps the keys in order, values holds the data by key.
// The key is copied into entries and the value moved into the map. A key given twice would be
// listed twice but keep only its last value.
DescriptorObject object_of(std::string class_id, std::vector<Item> items) {
    DescriptorObject object;
    object.class_id = std::move(class_id);
    for (Item& item : items) {
        object.entries.push_back({item.key, false});
        object.values[item.key] = std::move(item.value);
    }
    return object;
}

// The object sits behind a shared pointer, so copies of the returned value refer to the same
// object, and an edit made through one is seen through the others.
DescriptorValue object(std::string class_id, std::vector<Item> items) {
    DescriptorValue value;
    value.kind = Kind::object;
    value.object = std::make_shared<DescriptorObject>(object_of(std::move(class_id), std::move(items)));
    return value;
}

DescriptorValue list(std::vector<DescriptorValue> items) {
    DescriptorValue value;
    value.kind = Kind::list;
    value.items = std::move(items);
    return value;
}

// Puts the colour under "Clr " in a holder and reads it back. The fallback {1, 2, 3} is not the
// expected result of any case in the tables, so a colour that was not understood shows up as a
// mismatch.
RgbColor color_of(DescriptorValue color, const CmykColorConverter& converter = {}) {
    const DescriptorObject holder = object_of("null", {{"Clr ", std::move(color)}});
    return descriptor_rgb_color(holder, "Clr ", converter, RgbColor{1, 2, 3});
}

TEST(DescriptorColors, EveryModel) {
    struct Case {
        const char* name;
        DescriptorValue color;
        RgbColor expected;
    };
    // Channels are clamped, then rounded: 0.5 * 255 = 127.5 gives 128. Once a float key is present
    // the byte keys are ignored, so red 200 beside blueFloat 1 gives red 0. Hue wraps: -30 is 330,
    // halfway from magenta to red, hence {255, 0, 128}. At 50% saturation and brightness the
    // channels are 127.5 and 63.75, so 128 and 64. Gray counts as ink, so 25 leaves 75% light,
    // 191.25, or 191. NaN counts as 0 in these cases, while an infinite byte value clamps to 255.
    const Case cases[] = {
        {"green float only", object("RGBC", {{"greenFloat", number(0.5)}}), {0, 128, 0}},
        {"floats out of range", object("RGBC", {{"redFloat", number(2)}, {"blueFloat", number(-1)}}), {255, 0, 0}},
        {"floats win over bytes", object("RGBC", {{"Rd  ", number(200)}, {"blueFloat", integer(1)}}), {0, 0, 255}},
        {"bytes", object("RGBC", {{"Rd  ", number(255.4)}, {"Grn ", number(-3)}, {"Bl  ", number(127.5)}}),
         {255, 0, 128}},
        {"bytes not a number", object("RGBC", {{"Rd  ", number(kNaN)}, {"Grn ", number(kInfinity)}}), {0, 255, 0}},
        {"any other class is RGB", object("Xyz ", {{"Rd  ", integer(9)}}), {9, 0, 0}},
        {"hsb", object("HSBC", {{"H   ", number(-30)}, {"Strt", percent(100)}, {"Brgh", percent(100)}}),
         {255, 0, 128}},
        {"hsb sector 2", object("HSBC", {{"H   ", number(120)}, {"Strt", number(50)}, {"Brgh", number(50)}}),
         {64, 128, 64}},
        {"hsb hue 720", object("HSBC", {{"H   ", number(720)}, {"Strt", number(100)}, {"Brgh", number(100)}}),
         {255, 0, 0}},
        {"hsb without a hue", object("HSBC", {{"H   ", number(kNaN)}, {"Strt", number(kNaN)}, {"Brgh", number(100)}}),
         {255, 255, 255}},
        {"gray 100", object("Grsc", {{"Gry ", number(100)}}), {0, 0, 0}},
        {"gray 0", object("Grsc", {{"Gry ", number(0)}}), {255, 255, 255}},
        {"gray 25", object("Grsc", {{"Gry ", number(25)}}), {191, 191, 191}},
        {"cyan ink", object("CMYC", {{"Cyn ", number(100)}}), {0, 255, 255}},
        {"negative ink is none", object("CMYC", {{"Cyn ", number(-20)}, {"Blck", number(kNaN)}}), {255, 255, 255}},
        {"half black", object("CMYC", {{"Blck", number(50)}}), {128, 128, 128}},
        {"lab black", object("LbCl", {{"Lmnc", number(0)}, {"A   ", number(0)}, {"B   ", number(0)}}), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(color_of(c.color), c.expected) << c.name;
    }
    // The fallback is returned both when the key holds something other than an object and when the
    // key is absent.
    const DescriptorObject holder = object_of("null", {{"Clr ", number(3)}});
    EXPECT_EQ(descriptor_rgb_color(holder, "Clr ", {}, RgbColor{7, 8, 9}), (RgbColor{7, 8, 9}));
    EXPECT_EQ(descriptor_rgb_color(holder, "Nope", {}, RgbColor{7, 8, 9}), (RgbColor{7, 8, 9}));
}

TEST(DescriptorColors, DocumentContext) {
    // A 32-bit document's descriptor RGB is linear light.
    CmykColorConverter linear;
    linear.linear_light = true;
    // The sRGB transfer curve for a linear value of 0.5, which is 127.5 / 255. It gives about
    // 0.735, or 188 as a byte.
    const double encoded = 1.055 * std::pow(0.5, 1.0 / 2.4) - 0.055;
    const auto expected = static_cast<std::uint8_t>(std::lround(encoded * 255.0));
    EXPECT_EQ(color_of(object("RGBC", {{"Rd  ", number(127.5)}}), linear).r, expected);
    // Guards the check above: if the curve gave 128, skipping the conversion would pass as well.
    EXPECT_NE(expected, 128);

    // A duotone document shows gray levels through its table.
    std::array<RgbColor, 256> ramp{};
    // The end entries differ from each other and from plain black and white, so the results can
    // only come from the table. Full ink (100) selects entry 0 and no ink selects entry 255.
    ramp[0] = RgbColor{10, 0, 0};
    ramp[255] = RgbColor{0, 0, 250};
    CmykColorConverter duotone;
    duotone.duotone_ramp = &ramp;
    EXPECT_EQ(color_of(object("Grsc", {{"Gry ", number(100)}}), duotone), ramp[0]);
    EXPECT_EQ(color_of(object("Grsc", {{"Gry ", number(0)}}), duotone), ramp[255]);

    // Ink spaces 1 and 2 read the planes of a native CMYK fill.
    CmykColorConverter planes;
    planes.ink_interpretation = 1;
    // With interpretation 1 the black ink is left out: cyan 100 gives 0, magenta 20 gives 255 *
    // 0.8 = 204 and the absent yellow gives 255. With interpretation 2 black alone counts, and 255
    // * 0.6 = 153 goes to all three channels.
    const DescriptorValue ink = object("CMYC", {{"Cyn ", number(100)}, {"Mgnt", number(20)}, {"Blck", number(40)}});
    EXPECT_EQ(color_of(ink, planes), (RgbColor{0, 204, 255}));
    planes.ink_interpretation = 2;
    EXPECT_EQ(color_of(ink, planes), (RgbColor{153, 153, 153}));
}

// Builds a complete stop at location 0 with its midpoint at 50. Tests that need a different or
// incomplete stop change the result afterwards.
DescriptorValue color_stop(RgbColor color, const char* type = "UsrS") {
    return object("Clrt", {{"Clr ", object("RGBC", {{"Rd  ", number(color.r)},
                                                    {"Grn ", number(color.g)},
                                                    {"Bl  ", number(color.b)}})},
                           {"Type", enumerated(type)},
                           {"Lctn", integer(0)},
                           {"Mdpn", integer(50)}});
}

// Replaces the location inside the shared object, so the caller's own copy would change too. It is
// called here with temporaries, which keeps the stops independent. "Lctn" is already listed in
// entries, so only the map needs the new value.
DescriptorValue located(DescriptorValue stop, double location) {
    stop.object->values["Lctn"] = number(location);
    return stop;
}

TEST(DescriptorGradients, StopsComeSortedAndClamped) {
    // Locations run from 0 to 4096 and are given out of order. In the colour list, 4096 becomes
    // 1.0, 2048 becomes 0.5, and the integer is dropped because it is not an object, leaving four
    // stops out of five items. In the opacity list, locations 9000 and -4 clamp to 1.0 and 0.0,
    // and 1024 stays inside the range.
    const DescriptorObject holder = object_of(
        "GrFl",
        {{"Grad", object("Grdn", {{"Nm  ", text("Three")},
                                  {"Intr", number(kNaN)},
                                  {"Clrs", list({located(color_stop({255, 0, 0}), 4096),
                                                 located(color_stop({0, 255, 0}), 0),
                                                 located(color_stop({0, 0, 255}), 2048),
                                                 located(color_stop({9, 9, 9}), kNaN),
                                                 integer(5)})},
                                  {"Trns", list({object("TrnS", {{"Opct", percent(150)}, {"Lctn", number(9000)}}),
                                                 object("TrnS", {{"Opct", number(kInfinity)},
                                                                 {"Lctn", number(-4)},
                                                                 {"Mdpn", number(150)}}),
                                                 object("TrnS", {{"Opct", number(25)}, {"Lctn", number(1024)}})})}})}});
    const LayerStyleGradient gradient = parse_layer_style_gradient(holder, {});
    const GradientDefinition& d = gradient.definition;
    EXPECT_EQ(d.name, "Three");
    EXPECT_EQ(d.smoothness, 0) << "a smoothness that is not a number counts as 0";
    ASSERT_EQ(d.color_stops.size(), 4u);
    // The stop without a location reads as 0 and keeps its place after the
    // earlier stop at 0.
    EXPECT_EQ(d.color_stops[0].color, (RgbColor{0, 255, 0}));
    // Equal locations must keep their stored order, so the sort has to be stable.
    EXPECT_EQ(d.color_stops[1].color, (RgbColor{9, 9, 9}));
    EXPECT_EQ(d.color_stops[1].location, 0.0f);
    EXPECT_EQ(d.color_stops[2].location, 0.5f);
    EXPECT_EQ(d.color_stops[3].location, 1.0f);
    EXPECT_EQ(d.color_stops[3].color, (RgbColor{255, 0, 0}));
    ASSERT_EQ(d.alpha_stops.size(), 3u);
    // This was the second opacity stop in the list. Its infinite opacity reads as fully opaque,
    // and its midpoint of 150 clamps to 1.
    EXPECT_EQ(d.alpha_stops[0].location, 0.0f);
    EXPECT_EQ(d.alpha_stops[0].opacity, 1.0f);
    EXPECT_EQ(d.alpha_stops[0].midpoint, 1.0f);
    EXPECT_EQ(d.alpha_stops[1].opacity, 0.25f);
    EXPECT_EQ(d.alpha_stops[2].location, 1.0f);
    EXPECT_EQ(d.alpha_stops[2].opacity, 1.0f);
}

TEST(DescriptorGradients, StopKindsAndMissingColors) {
    DescriptorValue background = color_stop({}, "BckC");
    // Only the value is removed. The key stays listed in entries, so this also shows that being
    // listed there is not enough for a colour to be found.
    background.object->values.erase("Clr ");
    DescriptorValue foreground = color_stop({}, "FrgC");
    foreground.object->values.erase("Clr ");
    const DescriptorObject holder =
        object_of("null", {{"Grad", object("Grdn", {{"Clrs", list({background, foreground})}})}});
    const GradientDefinition d = parse_layer_style_gradient(holder, {}).definition;
    ASSERT_EQ(d.color_stops.size(), 2u);
    EXPECT_EQ(d.color_stops[0].kind, GradientColorStopKind::background);
    // A stop without a stored colour takes a default that depends on its kind: white for
    // background, black for foreground.
    EXPECT_EQ(d.color_stops[0].color, (RgbColor{255, 255, 255}));
    EXPECT_EQ(d.color_stops[1].kind, GradientColorStopKind::foreground);
    EXPECT_EQ(d.color_stops[1].color, (RgbColor{0, 0, 0}));
    EXPECT_EQ(d.color_stops[1].midpoint, 0.5f);
    // The gradient object has neither a name nor a smoothness, so both come from defaults.
    EXPECT_EQ(d.name, "Custom");
    EXPECT_EQ(d.smoothness, 4096);
}

TEST(DescriptorGradients, PlacementWithoutADefinition) {
    struct Case {
        const char* name;
        std::vector<Item> items;
        std::function<void(const LayerStyleGradient&)> check;
    };
    // None of these holders has a "Grad" object, so the placement settings must be read without
    // one. Scale is a percentage turned into a factor with a floor of 0.01, which zero, negative
    // and NaN values all reach, while a missing scale means 1.0. An infinite angle falls back to
    // 90 degrees, as a missing one does. "gs99" wins only when it is an enumerated value: given as
    // text it is passed over and the long key decides.
    const Case cases[] = {
        {"radial at 30 degrees",
         {{"Type", enumerated("Rdl ")}, {"Angl", number(30)}, {"Rvrs", boolean(true)}, {"Algn", boolean(false)}},
         [](const LayerStyleGradient& g) {
             EXPECT_EQ(g.type, LayerStyleGradientType::radial);
             EXPECT_EQ(g.angle_degrees, 30.0f);
             EXPECT_TRUE(g.reverse);
             EXPECT_FALSE(g.align_with_layer);
             EXPECT_TRUE(g.definition.color_stops.empty());
             EXPECT_EQ(g.definition.name, "Custom");
         }},
        {"shape burst, scale 0", {{"Type", enumerated("shapeburst")}, {"Scl ", percent(0)}},
         [](const LayerStyleGradient& g) {
             EXPECT_EQ(g.type, LayerStyleGradientType::shape_burst);
             EXPECT_EQ(g.scale, 0.01f);
         }},
        {"unknown type, negative scale", {{"Type", enumerated("Spir")}, {"Scl ", number(-50)}},
         [](const LayerStyleGradient& g) {
             EXPECT_EQ(g.type, LayerStyleGradientType::linear);
             EXPECT_EQ(g.scale, 0.01f);
         }},
        {"scale not a number, angle infinite", {{"Scl ", number(kNaN)}, {"Angl", number(kInfinity)}},
         [](const LayerStyleGradient& g) {
             EXPECT_EQ(g.scale, 0.01f);
             EXPECT_EQ(g.angle_degrees, 90.0f);
         }},
        {"defaults", {},
         [](const LayerStyleGradient& g) {
             EXPECT_EQ(g.scale, 1.0f);
             EXPECT_EQ(g.angle_degrees, 90.0f);
             EXPECT_TRUE(g.align_with_layer);
             EXPECT_EQ(g.interpolation, GradientInterpolationMethod::classic);
         }},
        {"gs99 wins", {{"gs99", enumerated("Perc")}, {"gradientsInterpolationMethod", enumerated("Smoo")}},
         [](const LayerStyleGradient& g) { EXPECT_EQ(g.interpolation, GradientInterpolationMethod::perceptual); }},
        {"long interpolation name", {{"gs99", text("Perc")}, {"gradientsInterpolationMethod", enumerated("stripes")}},
         [](const LayerStyleGradient& g) { EXPECT_EQ(g.interpolation, GradientInterpolationMethod::stripes); }},
        {"offsets", {{"Ofst", object("Pnt ", {{"Hrzn", percent(-12.5)}, {"Vrtc", percent(40)}})}},
         [](const LayerStyleGradient& g) {
             EXPECT_EQ(g.offset_x_percent, -12.5f);
             EXPECT_EQ(g.offset_y_percent, 40.0f);
         }},
    };
    for (const Case& c : cases) {
        // The trace adds the case name to failures, which are otherwise reported from inside the
        // check function with no hint of which case ran.
        SCOPED_TRACE(c.name);
        c.check(parse_layer_style_gradient(object_of("null", c.items), {}));
    }
}

TEST(DescriptorGradients, NoiseSettings) {
    CmykColorConverter gray;
    // The contents of the table do not matter here: only the pointer is compared below, to show
    // that the gradient shares the converter's table.
    gray.gray_ramp = std::make_shared<const std::array<RgbColor, 256>>();
    // Adds the "GrdF" value that selects the noise form, then parses the items as a whole
    // gradient. The converter is captured by reference, so its table reaches each call.
    const auto noise = [&](std::vector<Item> items) {
        items.push_back({"GrdF", enumerated("ClNs")});
        return parse_layer_style_gradient(object_of("null", {{"Grad", object("Grdn", std::move(items))}}), gray)
            .definition;
    };
    // The seed drops its fraction, 12.9 to 12. Minimums clamp to 0 to 100 and round, so 120, -5
    // and 33.5 give 100, 0 and 34, and the text item gives 0. Each maximum falls back to 100: the
    // first is NaN, the second carries a unit, which is not accepted here, and the other two are
    // absent.
    const GradientDefinition d = noise({{"RndS", number(12.9)},
                                        {"Smth", number(kNaN)},
                                        {"ClrS", enumerated("LbCl")},
                                        {"ShTr", boolean(true)},
                                        {"VctC", boolean(false)},
                                        {"Mnm ", list({integer(120), integer(-5), number(33.5), text("x")})},
                                        {"Mxm ", list({number(kNaN), percent(50)})}});
    EXPECT_EQ(d.form, GradientForm::noise);
    EXPECT_EQ(d.noise.seed, 12u);
    EXPECT_EQ(d.noise.roughness, 0) << "a roughness that is not a number counts as 0";
    EXPECT_EQ(d.noise.color_model, GradientNoiseColorModel::lab);
    EXPECT_TRUE(d.noise.transparency);
    EXPECT_FALSE(d.noise.restrict_colors);
    EXPECT_EQ(d.noise.minimum, (std::array<std::uint16_t, 4>{100, 0, 34, 0}));
    EXPECT_EQ(d.noise.maximum, (std::array<std::uint16_t, 4>{100, 100, 100, 100}));
    // Compares the pointers, so a copy of the table with equal contents would fail.
    EXPECT_EQ(d.noise.palette, gray.gray_ramp);

    // A negative seed wraps instead of clamping to 0, while a roughness of 5000 is held to the
    // limit of 4096.
    const GradientDefinition fallback = noise({{"RndS", number(-5)}, {"Smth", number(5000)}, {"ClrS", enumerated("HSBl")}});
    EXPECT_EQ(fallback.noise.seed, 4294967291u);  // the 32-bit pattern of -5
    EXPECT_EQ(fallback.noise.roughness, 4096);
    EXPECT_EQ(fallback.noise.color_model, GradientNoiseColorModel::hsb);
    // Without a "Smth" key the roughness is 2048, unlike the 0 that an unusable number gives.
    EXPECT_EQ(noise({}).noise.roughness, 2048);

    // The noise keys of a gradient of stops are not read.
    const GradientDefinition stops = parse_layer_style_gradient(
        object_of("null", {{"Grad", object("Grdn", {{"RndS", number(7)}, {"Intr", number(0.4)}})}}), gray).definition;
    // "GrdF" is absent, so the stored seed of 7 is ignored and the palette stays null although the
    // converter has one. The smoothness belongs to this form and is read: 0.4 becomes 0.
    EXPECT_EQ(stops.noise.seed, 0u);
    EXPECT_EQ(stops.noise.palette, nullptr);
    EXPECT_EQ(stops.smoothness, 0);
}

TEST(DescriptorContours, PointsAsStored) {
    // Coordinates are kept as stored, neither scaled nor clamped, so 300 survives. "Cnty" means
    // the opposite of corner: false makes a corner, and true or a missing key makes a smooth
    // point. The text item is skipped and the missing "Vrtc" reads as 0.
    const DescriptorObject contour = object_of(
        "ShpC", {{"Nm  ", text("Cone")},
                 {"Crv ", list({object("CrPt", {{"Hrzn", number(0)}, {"Vrtc", number(255)}}),
                                object("CrPt", {{"Hrzn", number(127.5)}, {"Vrtc", integer(0)}, {"Cnty", boolean(false)}}),
                                text("skipped"),
                                object("CrPt", {{"Hrzn", number(300)}, {"Cnty", boolean(true)}})})}});
    const StyleContour read = parse_shape_contour(contour);
    EXPECT_EQ(read.name, "Cone");
    ASSERT_EQ(read.points.size(), 3u);
    EXPECT_EQ(read.points[0].y, 255.0f);
    EXPECT_FALSE(read.points[0].corner);
    EXPECT_EQ(read.points[1].x, 127.5f);
    EXPECT_TRUE(read.points[1].corner);
    EXPECT_EQ(read.points[2].x, 300.0f);
    EXPECT_EQ(read.points[2].y, 0.0f);

    // A "Crv " value that is not a list leaves the points empty without an error, and the missing
    // name becomes "Linear".
    const StyleContour bare = parse_shape_contour(object_of("ShpC", {{"Crv ", integer(1)}}));
    EXPECT_EQ(bare.name, "Linear");
    EXPECT_TRUE(bare.points.empty());
}

TEST(DescriptorValues, PercentagesAndEnums) {
    EXPECT_EQ(percent_to_unit(50), 0.5f);
    EXPECT_EQ(percent_to_unit(150), 1.0f);
    EXPECT_EQ(percent_to_unit(-5), 0.0f);
    // A value that is not finite counts as 100 percent, even negative infinity, whereas an
    // ordinary negative number clamps to 0.
    EXPECT_EQ(percent_to_unit(kNaN), 1.0f);
    EXPECT_EQ(percent_to_unit(-kInfinity), 1.0f);
    const DescriptorObject holder = object_of("null", {{"Md  ", enumerated("Mltp")}, {"Nm  ", text("Mltp")}});
    EXPECT_EQ(descriptor_enum(holder, "Md  ", "Nrml"), "Mltp");
    // The text is the same as in the enumerated value, but its kind is wrong, so the fallback is
    // returned.
    EXPECT_EQ(descriptor_enum(holder, "Nm  ", "Nrml"), "Nrml");
    EXPECT_EQ(descriptor_enum(holder, "None", "Nrml"), "Nrml");
}

TEST(DescriptorBlendModes, NamesBothWays) {
    // Goes through the mode ids in turn. Ids 1 to 27 must each survive the trip to a name and
    // back, and only id 1 may be called "normal", since a second mode with that name would come
    // back as id 1. Ids outside this range are written as "normal", so they are lost on the way
    // back.
    for (int id = 0; id < kBlendModeCount; ++id) {
        const auto mode = static_cast<BlendMode>(id);
        const std::string name = blend_mode_lfx2_string(mode);
        if (id >= 1 && id <= 27) {
            EXPECT_EQ(name == "normal", id == 1) << id;
            EXPECT_EQ(blend_mode_from_lfx2_enum(name), mode) << name;
        } else {
            EXPECT_EQ(name, "normal") << id;
        }
    }
    EXPECT_STREQ(blend_mode_lfx2_string(BlendMode::divide), "blendDivide");
    EXPECT_STREQ(blend_mode_lfx2_string(BlendMode::subtract), "blendSubtraction");
    EXPECT_STREQ(blend_mode_lfx2_string(BlendMode::grain_merge), "normal");
    EXPECT_STREQ(blend_mode_lfx2_string(static_cast<BlendMode>(58)), "normal");
    EXPECT_EQ(blend_mode_from_lfx2_enum("blendDivide"), BlendMode::divide);
    // Reading also accepts the short four-character code, besides the long name that is written.
    // Unknown names of either length fall back to normal.
    EXPECT_EQ(blend_mode_from_lfx2_enum("Mltp"), BlendMode::multiply);
    EXPECT_EQ(blend_mode_from_lfx2_enum("passThrough"), BlendMode::pass_through);
    EXPECT_EQ(blend_mode_from_lfx2_enum("overlayish"), BlendMode::normal);
    EXPECT_EQ(blend_mode_from_lfx2_enum("Xyzw"), BlendMode::normal);
}

TEST(BigEndianNumbers, SignedAndSinglePrecision) {
    BigEndianWriter writer;
    write_i32(writer, -2);
    write_f32(writer, 1.5f);
    write_i32(writer, std::numeric_limits<std::int32_t>::min());
    // -2 is stored in two's complement as FFFFFFFE. 1.5f has biased exponent 127 and only the top
    // fraction bit set, which gives 3FC00000. The smallest integer has only its sign bit set,
    // 80000000.
    EXPECT_EQ(writer.bytes(), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFE, 0x3F, 0xC0, 0, 0, 0x80, 0, 0, 0}));
    BigEndianReader reader(writer.bytes());
    EXPECT_EQ(read_i32(reader), -2);
    // Steps over the four bytes of the float, whose pattern was already compared above, to reach
    // the second integer.
    reader.skip(4);
    EXPECT_EQ(read_i32(reader), std::numeric_limits<std::int32_t>::min());
}

}  // namespace
}  // namespace velmor::psd
