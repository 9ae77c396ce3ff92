// Placed-layer blocks: the placement, lock reason, smart filter framing and
// warp that "SoLd" / "SoLE" descriptors and legacy "PlLd" blocks give, and
// the payloads that give nothing.

#include "formats/psd/placed_layer_info.h"

#include "psd_descriptor_builder.h"

#include "core/vector/text_warp_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace velmor::psd::testing;

// The array reference accepts only literals of four characters plus the NUL. The casts to an
// unsigned byte keep characters above 127 from spreading their sign into the higher bytes. "plcL"
// gives 0x706C634C.
constexpr std::uint32_t fourcc(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

DescriptorValue doubles(const std::vector<double>& values) {
    std::vector<DescriptorValue> items;
    for (const double v : values) {
        items.push_back(d_number(v));
    }
    return d_list(std::move(items));
}

// Four x, y pairs, clockwise from the top left: a 16 × 16 square from (8, 8) to (24, 24).
const std::vector<double> kCorners{8, 8, 24, 8, 24, 24, 8, 24};

// The order matters: tests below change the identifier as item 0 and the transform as item 2, and
// drop the transform with pop_back.
Items base_items() {
    return {{"Idnt", d_text("source-1")}, {"placed", d_text("placed-1")}, {"Trnf", doubles(kCorners)}};
}

// The payload starts with its own tag "soLD", which is not the block key "SoLd" or "SoLE". The
// version is the second number, so tests can vary it alone.
std::vector<std::uint8_t> sold(const Items& items, std::uint32_t version = 4) {
    return d_payload({fourcc("soLD"), version, 16}, d_object_of("null", items));
}

std::optional<PlacedLayerInfo> parse(const Items& items, std::uint32_t version = 4) {
    return parse_placed_layer_block("SoLd", sold(items, version));
}

// Works on a copy and appends, so calls can be nested and the caller's items stay as they were.
Items with(Items items, const std::string& key, DescriptorValue value) {
    items.push_back({key, std::move(value)});
    return items;
}

TEST(PsdPlacedLayerInfo, DescriptorPlacementAndDefaults) {
    const std::optional<PlacedLayerInfo> info = parse(base_items());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->placement.source_uuid, "source-1");
    EXPECT_EQ(info->placed, "placed-1");
    EXPECT_EQ(std::vector<double>(info->placement.transform.begin(), info->placement.transform.end()), kCorners);
    EXPECT_FALSE(info->placement.non_affine_transform);
    // None of the optional items is present, so these are the defaults: size 0 × 0, resolution 72,
    // type 2 and anti_alias 16.
    EXPECT_EQ(info->placement.width, 0.0);
    EXPECT_EQ(info->placement.height, 0.0);
    EXPECT_EQ(info->placement.resolution, 72.0);
    EXPECT_EQ(info->placement.type, 2);
    EXPECT_EQ(info->placement.anti_alias, 16);
    EXPECT_EQ(info->lock, "");
    EXPECT_FALSE(info->smart_filters);
    EXPECT_FALSE(info->warp);

    Items items = base_items();
    // The width is a plain number and the height a unit value, and both are accepted. The type 1.9
    // is cut to 1, not rounded to 2. This case also covers the second key and version 5.
    items.push_back({"Sz  ", d_object("Pnt ", {{"Wdth", d_number(8)}, {"Hght", d_unit("#Pxl", 6)}})});
    items.push_back({"Rslt", d_unit("#Rsl", 300)});
    items.push_back({"Type", d_number(1.9)});
    items.push_back({"Annt", d_long(5)});
    const std::optional<PlacedLayerInfo> sized = parse_placed_layer_block("SoLE", sold(items, 5));
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->placement.width, 8.0);
    EXPECT_EQ(sized->placement.height, 6.0);
    EXPECT_EQ(sized->placement.resolution, 300.0);
    EXPECT_EQ(sized->placement.type, 1);
    EXPECT_EQ(sized->placement.anti_alias, 5);
}

TEST(PsdPlacedLayerInfo, NumbersOutsideThe32BitRangeAreClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        DescriptorValue stored;
        std::int32_t type;
    };
    // NaN counts as absent and gives the default, negative numbers become 0, and numbers too
    // large, infinity included, become the largest 32-bit value.
    const std::vector<Case> cases = {
        {d_number(nan), 2},
        {d_number(1e300), std::numeric_limits<std::int32_t>::max()},
        {d_number(-7.5), 0},
        {d_number(std::numeric_limits<double>::infinity()), std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases) {
        Items items = base_items();
        items.push_back({"Type", c.stored});
        items.push_back({"Annt", c.stored});
        // The same numbers go into the warp orders, which follow the same rule. vOrder is NaN in
        // every round, so it has to come out as the default 4 whatever uOrder holds.
        items.push_back({"warp", d_object("warp", {{"warpStyle", d_enum("warpStyle", "warpCustom")},
                                                   {"uOrder", c.stored},
                                                   {"vOrder", d_number(nan)}})});
        const std::optional<PlacedLayerInfo> info = parse(items);
        ASSERT_TRUE(info) << c.stored.number;
        EXPECT_EQ(info->placement.type, c.type) << c.stored.number;
        // Type 2 occurs only in the NaN case, so it selects the other fields' defaults, 16 here
        // and 4 for the warp order.
        EXPECT_EQ(info->placement.anti_alias, c.type == 2 ? 16 : c.type) << c.stored.number;
        ASSERT_TRUE(info->warp);
        EXPECT_EQ(info->warp->u_order, c.type == 2 ? 4 : c.type) << c.stored.number;
        EXPECT_EQ(info->warp->v_order, 4);
    }
}

// Each payload differs from the good one in a single point, and each has to come back as an empty
// result instead of an exception or a partly filled placement.
TEST(PsdPlacedLayerInfo, PayloadsThatGiveNoResult) {
    Items long_id = base_items();
    long_id[0].second = d_long(7);
    Items seven = base_items();
    // The transform needs exactly eight numbers.
    seven[2].second = doubles({1, 2, 3, 4, 5, 6, 7});
    Items unit_item = base_items();
    // Eight items again, but one is a unit value. Unlike the size, the transform takes only plain
    // numbers.
    unit_item[2].second.items[3] = d_unit("#Pxl", 24);
    Items no_transform = base_items();
    no_transform.pop_back();

    // These are the neighbours of the two accepted versions, 4 and 5.
    for (const std::uint32_t version : {3u, 6u}) {
        EXPECT_FALSE(parse(base_items(), version)) << version;
    }
    EXPECT_FALSE(parse(long_id));
    EXPECT_FALSE(parse(seven));
    EXPECT_FALSE(parse(unit_item));
    EXPECT_FALSE(parse(no_transform));
    // Block keys are compared by case and by full length, so a shorter or longer key does not
    // match either.
    EXPECT_FALSE(parse_placed_layer_block("SoLD", sold(base_items())));
    EXPECT_FALSE(parse_placed_layer_block("SoL", sold(base_items())));
    EXPECT_FALSE(parse_placed_layer_block("SoLdX", sold(base_items())));
    std::vector<std::uint8_t> wrong_tag = sold(base_items());
    // The block key is right here, and only the tag inside the payload is wrong.
    wrong_tag[0] = 'x';
    EXPECT_FALSE(parse_placed_layer_block("SoLd", wrong_tag));
    const std::vector<std::uint8_t> whole = sold(base_items());
    // The cuts leave nothing at all, a version field with one byte missing, a descriptor that has
    // just begun, and one without its last 12 bytes.
    for (std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{20}, whole.size() - 12}) {
        const std::vector<std::uint8_t> shorter(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(parse_placed_layer_block("SoLd", shorter)) << cut;
    }
    EXPECT_EQ(parse(base_items(), 4)->placement.transform, parse(base_items(), 5)->placement.transform);
}

TEST(PsdPlacedLayerInfo, NonAffineTransformOnlyWhenItDiffers) {
    // A corner has to move by more than 0.000001 for the second transform to be kept, so a
    // difference of exactly that much still counts as equal.
    for (const auto& [delta, stored] : std::vector<std::pair<double, bool>>{{0.000001, false}, {0.000002, true}}) {
        // From 0 the difference is exactly the delta, free of rounding.
        const std::vector<double> corners{0, 0, 16, 0, 16, 16, 0, 16};
        std::vector<double> moved = corners;
        moved[0] += delta;
        Items items = base_items();
        // The base transform is replaced as well, because the reader compares nonAffineTransform
        // with it.
        items[2].second = doubles(corners);
        const std::optional<PlacedLayerInfo> info = parse(with(items, "nonAffineTransform", doubles(moved)));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->placement.non_affine_transform.has_value(), stored) << delta;
    }
}

// A "filterFX" object with all five framing flags.
DescriptorValue filter_fx(DescriptorValue list, bool enabled = true, bool mask_linked = false,
                          bool extend_white = true) {
    // With the default arguments the reader accepts the framing as editable. A linked mask makes
    // it refuse, while extend_white changes only the value outside the mask, 255 or 0.
    return d_object("filterFXStyle", {{"enab", d_bool(enabled)},
                                      {"validAtPosition", d_bool(true)},
                                      {"filterMaskEnable", d_bool(true)},
                                      {"filterMaskLinked", d_bool(mask_linked)},
                                      {"filterMaskExtendWithWhite", d_bool(extend_white)},
                                      {"filterFXList", std::move(list)}});
}

DescriptorValue gaussian_entry(double opacity = 60, double radius = 4.5) {
    // The defaults give an entry the reader understands fully. The opacity is in percent, so 60 is
    // read as 0.6. Raising it over 100 or lowering the radius to 0.05 turns the entry into one
    // that is only preserved.
    return d_object("filterFX",
                    {{"Nm  ", d_text("Gaussian Blur...")},
                     {"blendOptions", d_object("blendOptions", {{"Opct", d_unit("#Prc", opacity)},
                                                                {"Md  ", d_enum("BlnM", "Mltp")}})},
                     {"enab", d_bool(true)},
                     {"hasoptions", d_bool(true)},
                     {"FrgC", d_rgb(10, 20, 30)},
                     {"BckC", d_rgb(250, 240, 230)},
                     {"Fltr", d_object("GsnB", {{"Rds ", d_unit("#Pxl", radius)}})},
                     {"filterID", d_long(static_cast<std::int32_t>(fourcc("GsnB")))}});
}

// Every stack read here must also set the lock to "filters", even when "filterFX" is not an
// object. Without a stack the caller gets an empty one, so its own checks report the failure.
SmartFilterStack stack_of(const DescriptorValue& fx) {
    const std::optional<PlacedLayerInfo> info = parse(with(base_items(), "filterFX", fx));
    EXPECT_TRUE(info);
    EXPECT_EQ(info->lock, "filters");
    return info && info->smart_filters ? *info->smart_filters : SmartFilterStack{};
}

TEST(PsdPlacedLayerInfo, SmartFilterStackFraming) {
    const SmartFilterStack stack = stack_of(filter_fx(d_list({gaussian_entry()})));
    EXPECT_EQ(stack.editable, 1);
    EXPECT_EQ(stack.support, 0u);
    EXPECT_FALSE(stack.mask.linked);
    EXPECT_EQ(stack.mask.outside_value, 255);
    ASSERT_EQ(stack.entries.size(), 1u);
    const SmartFilterEntry& entry = stack.entries[0];
    EXPECT_EQ(entry.kind, SmartFilterKind::gaussian_blur);
    EXPECT_EQ(entry.name, "Gaussian Blur...");
    EXPECT_EQ(entry.descriptor_class, "GsnB");
    EXPECT_DOUBLE_EQ(entry.opacity, 0.6);
    EXPECT_EQ(entry.blend_mode, BlendMode::multiply);
    EXPECT_EQ(entry.foreground, (RgbColor{10, 20, 30}));
    EXPECT_EQ(entry.background, (RgbColor{250, 240, 230}));
    EXPECT_EQ(std::get<GaussianBlurSmartFilter>(entry.settings).radius, 4.5);

    // framing_ok stands for editable being 1. It is separate from support, because a good framing
    // can still hold an entry that is not supported.
    struct Case {
        const char* what;
        DescriptorValue fx;
        std::size_t entries;
        bool framing_ok;
        std::uint32_t support;
    };
    // A correct stack except for the class id of its outer object.
    DescriptorValue no_class = filter_fx(d_list({gaussian_entry()}));
    no_class.object->class_id = "other";
    // A framing fault clears editable and sets support to 1, yet the entries are still counted: a
    // list item that is no object makes 2. With a good framing, a preserved entry sets support to
    // 1 only while the stack is enabled. An opacity of exactly 100 is still supported, and 100.5
    // is not.
    const std::vector<Case> cases = {
        {"filterFX as a long", d_long(3), 0, false, 1},
        {"empty list", filter_fx(d_list({})), 0, false, 1},
        {"mask linked", filter_fx(d_list({gaussian_entry()}), true, true), 1, false, 1},
        {"stack class differs", no_class, 1, false, 1},
        {"item not an object", filter_fx(d_list({gaussian_entry(), d_long(1)})), 2, false, 1},
        {"preserved entry in an enabled stack", filter_fx(d_list({gaussian_entry(100.5)})), 1, true, 1},
        {"preserved entry in a disabled stack", filter_fx(d_list({gaussian_entry(100.5)}), false), 1, true, 0},
        {"opacity exactly 100", filter_fx(d_list({gaussian_entry(100)})), 1, true, 0},
        {"radius 0.05 preserved", filter_fx(d_list({gaussian_entry(50, 0.05)})), 1, true, 1},
    };
    for (const Case& c : cases) {
        const SmartFilterStack read = stack_of(c.fx);
        EXPECT_EQ(read.entries.size(), c.entries) << c.what;
        EXPECT_EQ(read.editable == 1, c.framing_ok) << c.what;
        EXPECT_EQ(read.support, c.support) << c.what;
    }
    const SmartFilterStack over = stack_of(filter_fx(d_list({gaussian_entry(100.5)})));
    // The opacity is limited to 1.0 for display, the kind becomes unknown, and the name is kept.
    EXPECT_EQ(over.entries[0].opacity, 1.0);
    EXPECT_EQ(over.entries[0].kind, SmartFilterKind::unknown);
    EXPECT_EQ(over.entries[0].name, "Gaussian Blur...");
    EXPECT_EQ(stack_of(filter_fx(d_list({gaussian_entry()}), true, false, false)).mask.outside_value, 0);
}

DescriptorValue warp_object(const char* style, double value, double perspective, Items extra = {}) {
    // The bounds are 200 wide and 100 high, unequal so that swapped sides would show in the
    // generated mesh.
    Items items{{"warpStyle", d_enum("warpStyle", style)},
                {"warpValue", d_number(value)},
                {"warpPerspective", d_number(perspective)},
                {"warpPerspectiveOther", d_number(0)},
                {"warpRotate", d_enum("Ornt", "Hrzn")},
                {"bounds", d_object("Rctn", {{"Top ", d_unit("#Pxl", 0)},
                                             {"Left", d_unit("#Pxl", 0)},
                                             {"Btom", d_unit("#Pxl", 100)},
                                             {"Rght", d_unit("#Pxl", 200)}})}};
    // A custom warp's orders and mesh points arrive through extra.
    items.insert(items.end(), extra.begin(), extra.end());
    return d_object("warp", items);
}

DescriptorValue unit_list(std::size_t count) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::unit_list;
    value.unit = "#Pxl";
    for (std::size_t i = 0; i < count; ++i) {
        // Each number equals its index, so a test can tell from a value which point it was.
        value.numbers.push_back(static_cast<double>(i));
    }
    return value;
}

// The two counts are separate so that a test can store coordinate lists of unequal length. The
// orders u and v do not have to fit the counts either.
Items mesh(std::size_t xs, std::size_t ys, double u, double v) {
    DescriptorValue points;
    points.kind = DescriptorValue::Kind::object_array;
    // The array's own count follows the x list, so mesh(16, 15, 4, 4) claims 16 points and has
    // only 15 y values.
    points.integer = static_cast<std::int32_t>(xs);
    // Only the object inside the built value is needed: an object array holds one object whose
    // fields are lists.
    points.object = d_object("rationalPoint", {{"Hrzn", unit_list(xs)}, {"Vrtc", unit_list(ys)}}).object;
    return {{"uOrder", d_number(u)},
            {"vOrder", d_number(v)},
            {"customEnvelopeWarp", d_object("customEnvelopeWarp", {{"meshPoints", points}})}};
}

// The warp and its lock are separate results. A warp that cannot be meshed is still reported, but
// with the lock "warp", and a quilt warp sets that lock without giving a warp.
TEST(PsdPlacedLayerInfo, WarpsAndTheirLock) {
    struct Case {
        const char* what;
        Items items;
        bool warp;
        const char* lock;
    };
    // Custom meshes pass with orders 4 by 4 and 16 points, or 3 by 3 and 9 points. Twelve points
    // do not fill 4 × 4, and orders of 5 are refused although 25 points fit them. A quilt item
    // locks by being there, even as the number 0. The perspective placement locks a mesh that is
    // fine by itself. When both locks apply, "warp" wins over "filters".
    const std::vector<Case> cases = {
        {"identity", with(base_items(), "warp", warp_object("warpNone", 0, 0)), false, ""},
        {"style warp without a mesh", with(base_items(), "warp", warp_object("warpArc", 50, 0)), true, ""},
        {"custom warp without a mesh", with(base_items(), "warp", warp_object("warpCustom", 50, 0)), true, "warp"},
        {"a style it cannot mesh", with(base_items(), "warp", warp_object("warpSpiral", 50, 0)), true, "warp"},
        {"perspective", with(base_items(), "warp", warp_object("warpArc", 50, 10)), true, "warp"},
        {"quilt without warp", with(base_items(), "quiltWarp", d_object("quiltWarp", {})), false, "warp"},
        {"custom 16 points", with(base_items(), "warp", warp_object("warpCustom", 0, 0, mesh(16, 16, 4, 4))), true, ""},
        {"custom 9 points 3 by 3", with(base_items(), "warp", warp_object("warpCustom", 0, 0, mesh(9, 9, 3, 3))), true,
         ""},
        {"custom 12 points", with(base_items(), "warp", warp_object("warpCustom", 0, 0, mesh(12, 12, 4, 4))), true,
         "warp"},
        {"custom 16 and 15", with(base_items(), "warp", warp_object("warpCustom", 0, 0, mesh(16, 15, 4, 4))), true,
         "warp"},
        {"custom orders 5", with(base_items(), "warp", warp_object("warpCustom", 0, 0, mesh(25, 25, 5, 5))), true,
         "warp"},
        {"custom mesh and quilt",
         with(with(base_items(), "warp", warp_object("warpCustom", 0, 0, mesh(16, 16, 4, 4))), "quiltWarp", d_long(0)),
         true, "warp"},
        {"custom mesh on a perspective placement",
         with(with(base_items(), "warp", warp_object("warpCustom", 0, 0, mesh(16, 16, 4, 4))), "nonAffineTransform",
              doubles({0, 0, 30, 2, 24, 24, 8, 24})),
         true, "warp"},
        {"warp lock wins over filters",
         with(with(base_items(), "warp", warp_object("warpArc", 5, 10)), "filterFX",
              filter_fx(d_list({gaussian_entry()}))),
         true, "warp"},
        {"a meshed style warp leaves the filters lock",
         with(with(base_items(), "warp", warp_object("warpArc", 5, 0)), "filterFX",
              filter_fx(d_list({gaussian_entry()}))),
         true, "filters"},
    };
    for (const Case& c : cases) {
        const std::optional<PlacedLayerInfo> info = parse(c.items);
        ASSERT_TRUE(info) << c.what;
        EXPECT_EQ(info->warp.has_value(), c.warp) << c.what;
        EXPECT_EQ(info->lock, c.lock) << c.what;
    }
    const std::optional<PlacedLayerInfo> arc = parse(with(base_items(), "warp", warp_object("warpArc", 50, 0)));
    EXPECT_EQ(arc->warp->style, "warpArc");
    EXPECT_EQ(arc->warp->value, 50.0);
    EXPECT_EQ(arc->warp->bottom, 100.0);
    EXPECT_EQ(arc->warp->right, 200.0);
    // Its mesh is generated over the warp's bounds.
    EXPECT_TRUE(arc->warp->generated);
    EXPECT_EQ(arc->warp->x.size(), static_cast<std::size_t>(arc->warp->u_order * arc->warp->v_order));
    // The sizes are those of the bounds, right minus left (200) and bottom minus top (100). The
    // points are compared exactly, so reader and generator have to use the same inputs.
    const std::optional<WarpMeshGrid> expected = generate_style_warp_mesh("warpArc", 50, false, 200, 100);
    ASSERT_TRUE(expected);
    EXPECT_EQ(arc->warp->x, expected->x);
    EXPECT_EQ(arc->warp->y, expected->y);
    const std::optional<PlacedLayerInfo> custom =
        parse(with(base_items(), "warp", warp_object("warpCustom", 0, 0, mesh(16, 16, 4, 4))));
    EXPECT_EQ(custom->warp->x.size(), 16u);
    // The last y value equals its index 15, so the stored points were taken over in order and not
    // generated.
    EXPECT_EQ(custom->warp->y[15], 15.0);
    EXPECT_FALSE(custom->warp->generated);
}

// keep cuts the finished payload to that many bytes, and the default keeps it whole because the
// smaller of the two sizes is used. The identifier must fit a length byte, so at most 255
// characters.
std::vector<std::uint8_t> legacy(std::string id, std::size_t keep = std::string::npos) {
    BigEndianWriter writer;
    writer.write_u32(fourcc("plcL"));
    writer.write_u32(3);
    writer.write_u8(static_cast<std::uint8_t>(id.size()));
    // No padding follows the text, so the offset of everything after it depends on the
    // identifier's length.
    writer.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(id.data()), id.size()));
    writer.write_u32(1);
    writer.write_u32(1);
    // These two numbers are the ones the test expects back as anti_alias 16 and type 2.
    writer.write_u32(16);
    writer.write_u32(2);
    for (const double v : kCorners) {
        write_f64(writer, v);
    }
    writer.write_u32(0);  // warp version, then a warp the reader does not look at
    std::vector<std::uint8_t> bytes = writer.bytes();
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

TEST(PsdPlacedLayerInfo, LegacyBlocks) {
    const std::vector<std::uint8_t> payload = legacy("abcde");
    ASSERT_GE(payload.size(), 38u);
    // Tag 4, version 4, length byte 1, text 5 and four numbers of 4 bytes make 30. The double 8.0
    // starts with the byte 0x40, so a shifted layout fails here and not later in the reader.
    EXPECT_EQ(payload[30], 0x40);  // the first corner, 8.0, starts at byte 30
    // Both spellings of the legacy key are accepted.
    for (const char* key : {"PlLd", "plLd"}) {
        const std::optional<PlacedLayerInfo> info = parse_placed_layer_block(key, payload);
        ASSERT_TRUE(info) << key;
        EXPECT_EQ(info->placement.source_uuid, "abcde");
        EXPECT_EQ(info->placement.anti_alias, 16);
        EXPECT_EQ(info->placement.type, 2);
        EXPECT_EQ(info->placement.transform[2], 24.0);
        // The legacy block stores no resolution, so the default is reported.
        EXPECT_EQ(info->placement.resolution, 72.0);
        // The legacy lock is set although the block has neither a warp nor filters that were read.
        EXPECT_EQ(info->lock, "legacy");
        EXPECT_FALSE(info->warp);
        EXPECT_FALSE(info->smart_filters);
    }
    // The corners take bytes 30 to 93, so 60 bytes end inside the fourth of the eight doubles.
    EXPECT_FALSE(parse_placed_layer_block("PlLd", legacy("abcde", 60)));
    std::vector<std::uint8_t> version2 = payload;
    // Byte 7 is the low byte of the big-endian version, which turns 3 into 2. Only version 3 is
    // written by legacy().
    version2[7] = 2;
    EXPECT_FALSE(parse_placed_layer_block("PlLd", version2));

    // The unpadded string reader takes exactly the length byte and the text.
    const std::vector<std::uint8_t> text{3, 'a', 'b', 'c', 9};
    BigEndianReader reader(text);
    EXPECT_EQ(detail::read_pascal_string(reader), "abc");
    // One length byte and three characters are used, and the 9 is left for the next read.
    EXPECT_EQ(reader.position(), 4u);
    // The length promises four characters but only one follows. This helper throws, while
    // parse_placed_layer_block gives an empty result for cut payloads.
    const std::vector<std::uint8_t> cut{4, 'a'};
    BigEndianReader short_reader(cut);
    EXPECT_THROW((void)detail::read_pascal_string(short_reader), std::runtime_error);
}

}  // namespace
}  // namespace velmor::psd
