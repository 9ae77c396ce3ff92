// Smart filter entries as a placed-layer descriptor stores them: the
// settings of each modelled filter, the table-described filters in all
// three directions, and the header readers (blend modes, colours, points).

#include "formats/psd/smart_filter_descriptors.h"
#include "formats/psd/table_smart_filter_fields.h"

#include "psd_descriptor_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmor::psd {
namespace {

using namespace velmor::psd::testing;
using K = SmartFilterKind;

// Packs the characters with the first in the highest byte, so "GsnB" becomes 0x47736E42. The array
// bound of 5 is four characters plus the terminator, so a literal of another length does not
// compile and short codes need their trailing spaces. The cast to an unsigned byte stops sign
// extension from spilling into the higher bytes.
constexpr std::uint32_t fourcc(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// Marks the class id as stored in text form. The reader tells the two forms apart: "surfaceBlur"
// is accepted in this form and refused as a code. The flag is set on the shared object, so pass a
// freshly built value.
DescriptorValue long_form(DescriptorValue value) {
    value.object->class_id_is_text = true;
    return value;
}

// Same value as d_enum but flagged as text, for readers and patches that treat the two forms
// differently.
DescriptorValue enum_text(std::string type, std::string id) {
    DescriptorValue value = d_enum(std::move(type), std::move(id));
    value.enum_value_is_text = true;
    return value;
}

// The y coordinate is a whole descriptor value, not a double, so that a case can put a unit value
// where a plain number is expected.
DescriptorValue point(double x, DescriptorValue y = d_number(0)) {
    return d_object("Pnt ", {{"Hrzn", d_number(x)}, {"Vrtc", std::move(y)}});
}

// Points run along x as 0, 1, 2 and so on with y at 0; only their count matters to the cases that
// use them.
DescriptorValue points(int count) {
    std::vector<DescriptorValue> items;
    for (int i = 0; i < count; ++i) {
        items.push_back(point(i));
    }
    return d_list(std::move(items));
}

// Integers of 1 with the last one replaced, so one misfitting item can be placed in a list of the
// right length. The guard is needed because back() on an empty vector is undefined.
DescriptorValue longs(int count, DescriptorValue odd_one = d_long(0)) {
    std::vector<DescriptorValue> items(static_cast<std::size_t>(count), d_long(1));
    if (count > 0) {
        items.back() = std::move(odd_one);
    }
    return d_list(std::move(items));
}

// The flag starts out true, so a false in a test shows that a reader cleared it.
struct Read {
    SmartFilterEntry entry;
    bool recognised = true;
};

// The entry object holds "Fltr" when one is given.
Read read(std::uint32_t filter_id, std::optional<DescriptorValue> fltr) {
    // The id is stored as a signed integer. The codes used here are ASCII, so the top bit is clear
    // and the cast does not change the value.
    Items items{{"filterID", d_long(static_cast<std::int32_t>(filter_id))}};
    if (fltr) {
        items.push_back({"Fltr", *fltr});
    }
    Read result;
    // The id goes in twice, inside the entry object and as an argument, and both come from the
    // same parameter so they cannot disagree.
    read_smart_filter_settings(d_object_of("filterFX", items), filter_id, result.entry, result.recognised);
    return result;
}

struct Case {
    const char* what;
    std::uint32_t filter_id;
    std::optional<DescriptorValue> fltr;
    SmartFilterKind kind;  // unknown: not recognised
};

TEST(PsdSmartFilterDescriptors, EntriesReadAsTheirFilterOrArePreserved) {
    // The accepted baseline. Each smart sharpen case below differs from it in a single key, so a
    // refusal can be traced to that key.
    const DescriptorValue sharpen_ok = long_form(d_object("smartSharpen", {{"Amnt", d_unit("#Prc", 120)},
                                                                           {"Rds ", d_unit("#Pxl", 2)},
                                                                           {"blur", d_enum("blur", "GsnB")},
                                                                           {"useLegacy", d_bool(true)},
                                                                           {"presetKind", d_long(1)},
                                                                           {"noiseReduction", d_unit("#Prc", 0)}}));
    const auto sharpen_with = [&](const std::string& key, DescriptorValue value) {
        DescriptorValue copy = d_object("smartSharpen", {});
        // The object is copied before it is changed; sharing the baseline's pointer would carry
        // one case's change into all the later ones. The copy also keeps the text form of the
        // class id.
        copy.object = std::make_shared<DescriptorObject>(*sharpen_ok.object);
        // An existing key is only given a new value. A new one must also be listed in entries,
        // which is how the "moreAccurate" case comes to have a seventh key.
        if (copy.object->values.count(key) == 0) {
            copy.object->entries.push_back({key, true});
        }
        copy.object->values[key] = std::move(value);
        return copy;
    };
    const auto radial = [](const char* method, const char* quality) {
        return d_object("RdlB", {{"Amnt", d_long(10)}, {"BlrM", d_enum("BlrM", method)}, {"BlrQ", d_enum("BlrQ", quality)}});
    };
    // All but the seed is valid, so the three seed cases show the range alone: 999999999 is read,
    // while 1000000000 and -1 are not.
    const auto noise = [](std::int32_t seed) {
        return d_object("AdNs", {{"Dstr", d_enum("Dstr", "Gsn ")},
                                 {"Nose", d_unit("#Prc", 12.5)},
                                 {"Mnch", d_bool(true)},
                                 {"FlRs", d_long(seed)}});
    };
    // Start and end are fixed at valid values, so the outcome depends only on the point list
    // passed in.
    const auto shear = [](DescriptorValue list) {
        return d_object("Shr ", {{"ShrP", std::move(list)}, {"UndA", d_enum("UndA", "RptE")},
                                 {"ShrS", d_long(-5)}, {"ShrE", d_long(7)}});
    };
    // Most limits are shown by a value on either side, such as a gaussian radius of 0.05 against
    // 0.1 or a mosaic cell of 1 against 2. Other cases break one condition at a time: the unit, a
    // fraction where a whole number is needed (motion distance 10.5), the class not matching the
    // filter id, an enum of another type, or a key that should not be there.
    const std::vector<Case> cases = {
        {"gaussian 0.05", fourcc("GsnB"), d_object("GsnB", {{"Rds ", d_unit("#Pxl", 0.05)}}), K::unknown},
        {"gaussian 0.1", fourcc("GsnB"), d_object("GsnB", {{"Rds ", d_unit("#Pxl", 0.1)}}), K::gaussian_blur},
        {"gaussian 1000", fourcc("GsnB"), d_object("GsnB", {{"Rds ", d_unit("#Pxl", 1000)}}), K::gaussian_blur},
        {"gaussian in percent", fourcc("GsnB"), d_object("GsnB", {{"Rds ", d_unit("#Prc", 4)}}), K::unknown},
        {"gaussian class, high pass id", fourcc("HghP"), d_object("GsnB", {{"Rds ", d_unit("#Pxl", 4)}}), K::unknown},
        {"median 0.5", fourcc("Mdn "), d_object("Mdn ", {{"Rds ", d_unit("#Pxl", 0.5)}}), K::unknown},
        {"blur without Fltr", fourcc("Blr "), std::nullopt, K::blur},
        {"blur with Fltr", fourcc("Blr "), d_long(1), K::unknown},
        {"sharpen edges", fourcc("ShrE"), std::nullopt, K::sharpen_edges},
        {"motion 10.5", fourcc("MtnB"), d_object("MtnB", {{"Angl", d_long(30)}, {"Dstn", d_unit("#Pxl", 10.5)}}), K::unknown},
        {"motion 10", fourcc("MtnB"), d_object("MtnB", {{"Angl", d_long(30)}, {"Dstn", d_unit("#Pxl", 10)}}), K::motion_blur},
        {"motion angle 361", fourcc("MtnB"), d_object("MtnB", {{"Angl", d_long(361)}, {"Dstn", d_unit("#Pxl", 10)}}), K::unknown},
        {"mosaic 1", fourcc("Msc "), d_object("Msc ", {{"ClSz", d_unit("#Pxl", 1)}}), K::unknown},
        {"mosaic 2", fourcc("Msc "), d_object("Msc ", {{"ClSz", d_unit("#Pxl", 2)}}), K::mosaic},
        {"radial zoom draft", fourcc("RdlB"), radial("Zm  ", "Drft"), K::radial_blur},
        {"radial other quality", fourcc("RdlB"), radial("Spn ", "Fast"), K::unknown},
        {"radial other method", fourcc("RdlB"), radial("Turn", "Gd  "), K::unknown},
        {"noise seed 999999999", fourcc("AdNs"), noise(999999999), K::add_noise},
        {"noise seed 1000000000", fourcc("AdNs"), noise(1000000000), K::unknown},
        {"noise seed -1", fourcc("AdNs"), noise(-1), K::unknown},
        {"unsharp threshold 256", fourcc("UnsM"),
         d_object("UnsM", {{"Amnt", d_unit("#Prc", 50)}, {"Rds ", d_unit("#Pxl", 1)}, {"Thsh", d_long(256)}}), K::unknown},
        {"surface threshold 1", 854,
         long_form(d_object("surfaceBlur", {{"Rds ", d_unit("#Pxl", 5)}, {"Thsh", d_long(1)}})), K::unknown},
        {"surface threshold 2", 854,
         long_form(d_object("surfaceBlur", {{"Rds ", d_unit("#Pxl", 5)}, {"Thsh", d_long(2)}})), K::surface_blur},
        {"surface class as a code", 854, d_object("surfaceBlur", {{"Rds ", d_unit("#Pxl", 5)}, {"Thsh", d_long(2)}}), K::unknown},
        {"box blur", 843, long_form(d_object("boxblur", {{"Rds ", d_unit("#Pxl", 3)}})), K::box_blur},
        {"dust radius as a unit", fourcc("DstS"), d_object("DstS", {{"Rds ", d_unit("#Pxl", 3)}, {"Thsh", d_long(4)}}), K::unknown},
        {"dust", fourcc("DstS"), d_object("DstS", {{"Rds ", d_long(3)}, {"Thsh", d_long(4)}}), K::dust_and_scratches},
        {"emboss", fourcc("Embs"), d_object("Embs", {{"Angl", d_long(-10)}, {"Hght", d_long(3)}, {"Amnt", d_long(100)}}), K::emboss},
        {"plastic wrap", fourcc("PlsW"), d_object("PlsW", {{"Hghl", d_long(20)}, {"Dtl ", d_long(1)}, {"Smth", d_long(15)}}), K::plastic_wrap},
        {"smart sharpen", 887, sharpen_ok, K::smart_sharpen},
        {"smart sharpen not legacy", 887, sharpen_with("useLegacy", d_bool(false)), K::unknown},
        {"smart sharpen lens blur", 887, sharpen_with("blur", d_enum("blur", "lens")), K::unknown},
        {"smart sharpen noise 5", 887, sharpen_with("noiseReduction", d_unit("#Prc", 5)), K::unknown},
        {"smart sharpen seventh key", 887, sharpen_with("moreAccurate", d_bool(true)), K::unknown},
        {"shear 1 point", fourcc("Shr "), shear(points(1)), K::unknown},
        {"shear 2 points", fourcc("Shr "), shear(points(2)), K::shear},
        {"shear 1001 points", fourcc("Shr "), shear(points(1001)), K::unknown},
        {"shear unit point", fourcc("Shr "), shear(d_list({point(0), point(1, d_unit("#Pxl", 2))})), K::unknown},
        {"trace contour upper", fourcc("TrcC"), d_object("TrcC", {{"Lvl ", d_long(128)}, {"Edg ", d_enum("CntE", "Upr ")}}), K::trace_contour},
        {"trace contour other type", fourcc("TrcC"), d_object("TrcC", {{"Lvl ", d_long(128)}, {"Edg ", d_enum("Edg ", "Upr ")}}), K::unknown},
        {"solarize", fourcc("Slrz"), std::nullopt, K::solarize},
        {"find edges", fourcc("FndE"), std::nullopt, K::find_edges},
        {"unknown filter", fourcc("Xyzw"), d_object("Xyzw", {}), K::unknown},
        {"adjustment stays preserved", fourcc("Lvls"), d_object("Lvls", {}), K::unknown},
    };
    for (const Case& c : cases) {
        const Read r = read(c.filter_id, c.fltr);
        // Here unknown is the table's mark for a filter that is not recognised; only the flag is
        // checked then, not the kind left in the entry.
        if (c.kind == K::unknown) {
            EXPECT_FALSE(r.recognised) << c.what;
        } else {
            EXPECT_TRUE(r.recognised) << c.what;
            EXPECT_EQ(r.entry.kind, c.kind) << c.what;
        }
        // The class is recorded even for filters that are not recognised. The test on the kind
        // skips entries without "Fltr" and the blur case, whose "Fltr" is a number and has no
        // object to compare with.
        if (c.fltr && c.fltr->kind == DescriptorValue::Kind::object) {
            EXPECT_EQ(r.entry.descriptor_class, c.fltr->object->class_id) << c.what;
        }
    }
}

TEST(PsdSmartFilterDescriptors, SettingsCarryTheStoredValues) {
    // Long key names are accepted in place of the four-character ones, while the enum types and
    // values keep their codes.
    Read r = read(fourcc("RdlB"), d_object("RdlB", {{"amount", d_long(40)},
                                                     {"blurMethod", d_enum("BlrM", "Zm  ")},
                                                     {"blurQuality", d_enum("BlrQ", "Bst ")}}));
    ASSERT_TRUE(std::holds_alternative<RadialBlurSmartFilter>(r.entry.settings));
    const auto& radial = std::get<RadialBlurSmartFilter>(r.entry.settings);
    EXPECT_EQ(radial.amount, 40);
    // Quality is an index: "Bst " reads as 2, the same number that is written back as "Bst ".
    EXPECT_EQ(radial.quality, 2);
    EXPECT_TRUE(radial.zoom);

    // The four-character key wins over its alternative.
    r = read(fourcc("UnsM"), d_object("UnsM", {{"amount", d_unit("#Prc", 90)},
                                                {"Amnt", d_unit("#Prc", 70)},
                                                {"Rds", d_unit("#Pxl", 1.5)},
                                                {"threshold", d_long(3)}}));
    ASSERT_TRUE(std::holds_alternative<UnsharpMaskSmartFilter>(r.entry.settings));
    const auto& unsharp = std::get<UnsharpMaskSmartFilter>(r.entry.settings);
    EXPECT_EQ(unsharp.amount, 70.0);
    EXPECT_EQ(unsharp.radius, 1.5);
    EXPECT_EQ(unsharp.threshold, 3);

    r = read(fourcc("MtnB"), d_object("MtnB", {{"angle", d_long(-45)}, {"distance", d_unit("#Pxl", 10)}}));
    ASSERT_TRUE(std::holds_alternative<MotionBlurSmartFilter>(r.entry.settings));
    EXPECT_EQ(std::get<MotionBlurSmartFilter>(r.entry.settings).angle, -45);
    EXPECT_EQ(std::get<MotionBlurSmartFilter>(r.entry.settings).distance, 10);

    r = read(fourcc("Shr "), d_object("Shr ", {{"ShrP", d_list({point(1, d_number(2)), point(3, d_number(4))})},
                                               {"UndA", d_enum("UndA", "RptE")},
                                               {"ShrS", d_long(-5)},
                                               {"ShrE", d_long(7)}}));
    ASSERT_TRUE(std::holds_alternative<SchemaSmartFilter>(r.entry.settings));
    const auto& schema = std::get<SchemaSmartFilter>(r.entry.settings);
    // The value list starts with the number of points, then the index of the edge mode ("RptE" is
    // 1), then start and end. That count has to agree with the point list, which is flattened to
    // x, y pairs: (1, 2) and (3, 4) become 1, 2, 3, 4.
    EXPECT_EQ(schema.values, (std::vector<std::int32_t>{2, 1, -5, 7}));
    EXPECT_EQ(schema.points, (std::vector<double>{1, 2, 3, 4}));

    r = read(fourcc("TrcC"), d_object("TrcC", {{"Lvl ", d_long(9)}, {"Edg ", d_enum("CntE", "Upr ")}}));
    // The level is followed by the edge index, where "Upr " is 1. std::get throws if the settings
    // hold another alternative, so an unrecognised entry still fails the test.
    EXPECT_EQ(std::get<SchemaSmartFilter>(r.entry.settings).values, (std::vector<std::int32_t>{9, 1}));
}

TEST(PsdSmartFilterDescriptors, BlendModesThatMapBackToThemselves) {
    struct BlendCase {
        DescriptorValue value;
        // Empty when the mode must be refused.
        std::optional<BlendMode> mode;
    };
    // Codes and text ids are separate vocabularies: "normal" is known as text and "Nrml" as a
    // code, but "Nrml" marked as text is refused. Dissolve and pass-through are refused as well,
    // although they are names of blend modes.
    const std::vector<BlendCase> cases = {
        {d_enum("BlnM", "Nrml"), BlendMode::normal},
        {enum_text("BlnM", "normal"), BlendMode::normal},
        {d_enum("BlnM", "H   "), BlendMode::hue},
        {enum_text("BlnM", "linearBurn"), BlendMode::linear_burn},
        {enum_text("BlnM", "blendDivide"), BlendMode::divide},
        {enum_text("BlnM", "Nrml"), std::nullopt},
        {enum_text("BlnM", "dissolve"), std::nullopt},
        {enum_text("BlnM", "passThrough"), std::nullopt},
        {d_enum("BlnM", "Dslv"), std::nullopt},
        {enum_text("BlnM", "sparkle"), std::nullopt},
    };
    for (const BlendCase& c : cases) {
        // Screen is not the result of any accepted case, so finding it afterwards shows that a
        // refusal leaves the output argument untouched.
        BlendMode mode = BlendMode::screen;
        EXPECT_EQ(known_smart_filter_blend_mode(c.value, mode), c.mode.has_value()) << c.value.enum_value;
        EXPECT_EQ(mode, c.mode.value_or(BlendMode::screen)) << c.value.enum_value;
    }
}

TEST(PsdSmartFilterDescriptors, ColoursByClass) {
    // One holder with a colour of each sort under its own key; a reader result depends only on the
    // key asked for.
    const DescriptorObject holder = d_object_of(
        "filterFX", {{"hsb", d_object("HSBC", {{"H   ", d_unit("#Ang", 0)}, {"Strt", d_number(100)}, {"Brgh", d_number(100)}})},
                     {"gray", d_object("Grsc", {{"Gry ", d_number(50)}})},
                     {"high", d_rgb(255.6, 0.5, -3)},
                     {"long", d_object("RGBC", {{"Rd  ", d_long(7)}, {"Grn ", d_long(300)}, {"Bl  ", d_long(-1)}})},
                     {"short", d_object("RGBC", {{"Rd  ", d_number(1)}, {"Grn ", d_number(2)}})},
                     {"unit", d_object("RGBC", {{"Rd  ", d_unit("#Prc", 1)}, {"Grn ", d_number(2)}, {"Bl  ", d_number(3)}})},
                     {"nan", d_rgb(std::nan(""), 0, 0)},
                     {"not object", d_long(3)}});
    EXPECT_EQ(smart_filter_rgb_color(holder, "hsb"), (RgbColor{255, 0, 0}));
    // Components are rounded and limited to 0 to 255: 255.6 becomes 255, 0.5 becomes 1 and -3
    // becomes 0.
    EXPECT_EQ(smart_filter_rgb_color(holder, "high"), (RgbColor{255, 1, 0}));
    // Integer components are accepted like doubles and limited in the same way, so 300 becomes 255
    // and -1 becomes 0.
    EXPECT_EQ(smart_filter_rgb_color(holder, "long"), (RgbColor{7, 255, 0}));
    // Each of these gives no colour at all, not a partial one: a class that is not converted, a
    // missing blue, a percentage as a component, a NaN that has no byte value, a value that is no
    // object, and an absent key.
    for (const char* key : {"gray", "short", "unit", "nan", "not object", "missing"}) {
        EXPECT_FALSE(smart_filter_rgb_color(holder, key).has_value()) << key;
    }
}

// Table-described filters ------------------------------------------------------

Read read_table(std::uint32_t filter_id, const DescriptorValue* fltr) {
    Read r;
    // The two results mean different things. The return value says whether the filter belongs to
    // the table at all, and the flag says whether its fields fit. A null object stands for an
    // entry without "Fltr".
    const bool claimed =
        parse_table_smart_filter(fltr != nullptr ? fltr->object.get() : nullptr, filter_id, r.entry, r.recognised);
    // A failed expectation is recorded but does not stop the helper, so the caller still gets the
    // entry to check.
    EXPECT_TRUE(claimed);
    return r;
}

TEST(PsdTableSmartFilters, ReadingAcceptsOnlyFittingFields) {
    // The vertical shift is fixed at a valid 2, leaving the horizontal range and the fill as the
    // only things that vary.
    const auto offset = [](std::int32_t h, DescriptorValue fill) {
        return d_object("Ofst", {{"Hrzn", d_long(h)}, {"Vrtc", d_long(2)}, {"Fl  ", std::move(fill)}});
    };
    struct TableCase {
        const char* what;
        std::uint32_t filter_id;
        DescriptorValue fltr;
        bool recognised;
    };
    // A field must be present, of the right form and within range. The offset limit shows as
    // 300001 refused and -300000 read, and crystallize as 2 refused and 3 read. The custom matrix
    // needs exactly 25 integers, so 24, 26 or one double among them is refused. In the last case
    // the object's class claims the filter, but the id under which it is stored belongs to
    // another, so it is not recognised.
    const std::vector<TableCase> cases = {
        {"offset 300001", fourcc("Ofst"), offset(300001, d_enum("FlMd", "Wrp ")), false},
        {"offset -300000", fourcc("Ofst"), offset(-300000, d_enum("FlMd", "Wrp ")), true},
        {"offset fill of another type", fourcc("Ofst"), offset(0, d_enum("Fl  ", "Wrp ")), false},
        {"offset unknown fill", fourcc("Ofst"), offset(0, d_enum("FlMd", "Zero")), false},
        {"maximum 2.5 px", fourcc("Mxm "), d_object("Mxm ", {{"Rds ", d_unit("#Pxl", 2.5)}}), true},
        {"maximum 2.5 percent", fourcc("Mxm "), d_object("Mxm ", {{"Rds ", d_unit("#Prc", 2.5)}}), false},
        {"custom 25", fourcc("Cstm"), d_object("Cstm", {{"Mtrx", longs(25)}, {"Scl ", d_long(1)}, {"Ofst", d_long(0)}}), true},
        {"custom 24", fourcc("Cstm"), d_object("Cstm", {{"Mtrx", longs(24)}, {"Scl ", d_long(1)}, {"Ofst", d_long(0)}}), false},
        {"custom 26", fourcc("Cstm"), d_object("Cstm", {{"Mtrx", longs(26)}, {"Scl ", d_long(1)}, {"Ofst", d_long(0)}}), false},
        {"custom double item", fourcc("Cstm"),
         d_object("Cstm", {{"Mtrx", longs(25, d_number(1))}, {"Scl ", d_long(1)}, {"Ofst", d_long(0)}}), false},
        {"custom without scale", fourcc("Cstm"), d_object("Cstm", {{"Mtrx", longs(25)}, {"Ofst", d_long(0)}}), false},
        {"crystallize 2", fourcc("Crst"), d_object("Crst", {{"ClSz", d_long(2)}}), false},
        {"crystallize 3", fourcc("Crst"), d_object("Crst", {{"ClSz", d_long(3)}}), true},
        {"mezzotint under another id", fourcc("Mdn "), d_object("Mztn", {{"MztT", d_enum("MztT", "FnDt")}}), false},
    };
    for (const TableCase& c : cases) {
        const Read r = read_table(c.filter_id, &c.fltr);
        EXPECT_EQ(r.recognised, c.recognised) << c.what;
        if (c.recognised) {
            // The kind given to an accepted object must have a table row, and looking up that row
            // must lead back to the same kind.
            EXPECT_EQ(r.entry.kind, smart_filter_table_row(r.entry.kind)->kind) << c.what;
        }
    }

    // Values come out in field order, and the stored fill "Rpt " is translated to the program's
    // own word "repeat".
    DescriptorValue fill = offset(-300000, d_enum("FlMd", "Rpt "));
    Read r = read_table(fourcc("Ofst"), &fill);
    EXPECT_EQ(r.entry.kind, K::offset);
    ASSERT_TRUE(std::holds_alternative<TableSmartFilter>(r.entry.settings));
    const auto& values = std::get<TableSmartFilter>(r.entry.settings).values;
    EXPECT_EQ(values, (std::vector<SmartFilterTableValue>{std::int32_t{-300000}, std::int32_t{2}, std::string("repeat")}));

    // There is no "preserveShape" key here. The field is optional, so its default "squareness" is
    // filled in and the value list still has one item per field.
    DescriptorValue maximum = d_object("Mxm ", {{"Rds ", d_unit("#Pxl", 2.5)}});
    r = read_table(fourcc("Mxm "), &maximum);
    EXPECT_EQ(std::get<TableSmartFilter>(r.entry.settings).values,
              (std::vector<SmartFilterTableValue>{2.5, std::string("squareness")}));

    // Fragment has no object: only the bare filter id claims it.
    r = read_table(fourcc("Frgm"), nullptr);
    EXPECT_TRUE(r.recognised);
    EXPECT_EQ(r.entry.kind, K::fragment);
    EXPECT_TRUE(std::get<TableSmartFilter>(r.entry.settings).values.empty());
    // A fresh entry and flag are passed directly, because read_table expects the filter to be
    // claimed and these calls must not be.
    SmartFilterEntry entry;
    bool recognised = true;
    const DescriptorObject fragment_object = d_object_of("Frgm", {});
    // Fragment with an object, and offset without one, are both left unclaimed.
    EXPECT_FALSE(parse_table_smart_filter(&fragment_object, fourcc("Frgm"), entry, recognised));
    EXPECT_FALSE(parse_table_smart_filter(nullptr, fourcc("Ofst"), entry, recognised));
    // A filter that is not claimed must leave the flag as it was, so the caller's state is not
    // changed by the attempt.
    EXPECT_TRUE(recognised);
}

TEST(PsdTableSmartFilters, PatchingKeepsFormsAndOptionalDefaults) {
    const SmartFilterTableRow& maximum = *smart_filter_table_row(K::maximum);
    DescriptorObject stored = d_object_of("Mxm ", {{"Rds ", d_unit("#Pxl", 2.5)}, {"kept", d_long(9)}});
    // The values must cover every field of the row, including the one not stored. Because
    // "squareness" equals the default, "preserveShape" is not added and the object keeps its two
    // keys; only the radius changes, from 2.5 to 4.
    ASSERT_TRUE(patch_table_smart_filter_fields(stored, maximum, TableSmartFilter{{4.0, std::string("squareness")}}));
    EXPECT_EQ(stored.values.at("Rds ").number, 4.0);
    EXPECT_EQ(stored.values.count("preserveShape"), 0u);
    EXPECT_EQ(stored.values.at("kept").integer, 9);
    EXPECT_EQ(stored.entries.size(), 2u);
    // One value for a row of two fields is refused; values are matched by position, so a short
    // list cannot be applied.
    EXPECT_FALSE(patch_table_smart_filter_fields(stored, maximum, TableSmartFilter{{4.0}}));

    const SmartFilterTableRow& mezzotint = *smart_filter_table_row(K::mezzotint);
    // Stored with the text flag set, so the next two patches can show when that form is kept and
    // when it is replaced.
    DescriptorObject mezzo = d_object_of("Mztn", {{"MztT", enum_text("MztT", "FnDt")}});
    // "fine_dots" is what "FnDt" already means, so the stored enum and its text form are left
    // alone.
    ASSERT_TRUE(patch_table_smart_filter_fields(mezzo, mezzotint, TableSmartFilter{{std::string("fine_dots")}}));
    EXPECT_TRUE(mezzo.values.at("MztT").enum_value_is_text);
    // A real change writes the new code "LngL", and the text flag has to go with the old value, or
    // the code would be labelled as text.
    ASSERT_TRUE(patch_table_smart_filter_fields(mezzo, mezzotint, TableSmartFilter{{std::string("long_lines")}}));
    EXPECT_EQ(mezzo.values.at("MztT").enum_value, "LngL");
    EXPECT_FALSE(mezzo.values.at("MztT").enum_value_is_text);
    // A word the row does not list has no code to write, so the patch is refused.
    EXPECT_FALSE(patch_table_smart_filter_fields(mezzo, mezzotint, TableSmartFilter{{std::string("no_dots")}}));

    const SmartFilterTableRow& custom = *smart_filter_table_row(K::custom);
    DescriptorObject missing_scale = d_object_of("Cstm", {{"Mtrx", longs(25)}, {"Ofst", d_long(0)}});
    // Unlike "preserveShape", the scale is a required field: a stored object that lacks it is
    // refused and the key is not added.
    EXPECT_FALSE(patch_table_smart_filter_fields(missing_scale, custom, default_table_smart_filter(custom)));
    // The scale is present but stored as a double where the row expects an integer. The patch
    // refuses it and does not convert the stored form.
    DescriptorObject unit_scale = d_object_of("Cstm", {{"Mtrx", longs(25)}, {"Scl ", d_number(1)}, {"Ofst", d_long(0)}});
    EXPECT_FALSE(patch_table_smart_filter_fields(unit_scale, custom, default_table_smart_filter(custom)));
}

TEST(PsdTableSmartFilters, AuthoringDropsValuesOfTheWrongAlternative) {
    const SmartFilterTableRow& offset = *smart_filter_table_row(K::offset);
    DescriptorObject made = d_object_of("Ofst", {});
    // The middle value is a double, but the vertical shift is an integer field. That field is left
    // out and the ones around it are still written, in row order.
    append_table_smart_filter_fields(made, offset, TableSmartFilter{{std::int32_t{5}, 2.0, std::string("transparent")}});
    ASSERT_EQ(made.entries.size(), 2u);
    EXPECT_EQ(made.entries[0].key, "Hrzn");
    EXPECT_EQ(made.entries[1].key, "Fl  ");
    // The enum type is not the same as the key: the value under "Fl  " has the type "FlMd", and
    // the reader refuses "Fl  " as the type.
    EXPECT_EQ(made.values.at("Fl  ").enum_type, "FlMd");
    EXPECT_EQ(made.values.at("Fl  ").enum_value, "Bckg");

    // What authoring writes reads back as the same values.
    const SmartFilterTableRow& maximum = *smart_filter_table_row(K::maximum);
    DescriptorValue written = d_object("Mxm ", {});
    const TableSmartFilter values{{7.5, std::string("squareness")}};
    append_table_smart_filter_fields(*written.object, maximum, values);
    // The last key written is the optional shape field, whose name is longer than four characters
    // and so has to be stored as text. Authoring writes it even at its default, whereas a patch
    // leaves an absent one out.
    EXPECT_TRUE(written.object->entries.back().key_is_text);
    const Read r = read_table(fourcc("Mxm "), &written);
    EXPECT_EQ(std::get<TableSmartFilter>(r.entry.settings).values, values.values);
}

}  // namespace
}  // namespace velmor::psd
