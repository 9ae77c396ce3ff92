/*
 * Pins the public tables, defaults, lookups, validity rules and equality of the smart filter model
 * with GoogleTest. The tests fall into four groups: default records and variant layout, the schema
 * table, the second table whose values are typed variants, and entries with their adjustment
 * filters. Table tests write the expected rows out by hand and compare them by position, so
 * adding, moving or editing a row in the model needs the same change here. Settings flow the same
 * way in both table groups: find a row by kind, build its default settings, then pass settings to
 * the validity function. The helpers at the top turn four-character ids, nullable strings and
 * plain numbers into values that can be compared.
 */
#include "core/model/smart_filter_stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmor {
namespace {

// The array reference of length 5 accepts four characters plus the terminator, so a literal of
// another length does not compile. The first character lands in the highest byte: "Blr " gives
// 0x426C7220. Going through uint8_t first stops a negative char from spreading its sign bits over
// the other bytes.
constexpr std::uint32_t code(const char (&c)[5]) {
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

// Building a std::string from a null pointer is undefined, so null becomes a visible marker. This
// lets one EXPECT_EQ compare nullable strings and still tell a null from an empty string.
std::string text(const char* s) { return s ? std::string(s) : std::string("<null>"); }

// The expected tables write kinds as plain numbers, so renumbering the enum fails these tests even
// when the enumerator names stay the same. It also lets a test ask for numbers that have no row,
// such as 99.
SmartFilterKind kind(int value) { return static_cast<SmartFilterKind>(value); }

// Records ---------------------------------------------------------------------

TEST(SmartFilterEntry, StartsAsAnUnrecognisedNormalEntry) {
    const SmartFilterEntry e;
    EXPECT_EQ(e.kind, SmartFilterKind::unknown);
    EXPECT_TRUE(e.name.empty());
    EXPECT_TRUE(e.descriptor_class.empty());
    EXPECT_EQ(e.filter_id, 0);
    EXPECT_TRUE(e.enabled);
    EXPECT_TRUE(e.has_options);
    EXPECT_EQ(e.opacity, 1.0);
    EXPECT_EQ(e.blend_mode, BlendMode::normal);
    // Checks the number behind the enumerator as well as its name, so inserting a blend mode ahead
    // of normal fails here.
    EXPECT_EQ(static_cast<int>(e.blend_mode), 1);
    EXPECT_EQ(e.foreground, (RgbColor{0, 0, 0}));
    EXPECT_EQ(e.background, (RgbColor{255, 255, 255}));
    // Index 0 is std::monostate, so a new entry carries no filter parameters until settings are
    // assigned.
    EXPECT_EQ(e.settings.index(), 0u);
}

TEST(SmartFilterStack, StartsEnabledEditableAndUnsupported) {
    const SmartFilterStack s;
    EXPECT_TRUE(s.enabled);
    EXPECT_TRUE(s.valid_at_position);
    EXPECT_TRUE(s.entries.empty());
    EXPECT_TRUE(s.mask.bounds.empty());
    EXPECT_TRUE(s.mask.pixels.empty());
    // The mask starts with no pixels and empty bounds, so this value is what a fresh mask holds
    // for the area outside them.
    EXPECT_EQ(s.mask.outside_value, 255);
    EXPECT_TRUE(s.mask.enabled);
    EXPECT_TRUE(s.mask.linked);
    EXPECT_TRUE(s.mask.extend_with_white);
    EXPECT_EQ(s.saved_preview, nullptr);
    EXPECT_EQ(s.editable, 1);
    EXPECT_EQ(s.support, 1u);
}

// A copied stack must be independent in its entries but may share the mask's pixel memory. The
// test covers both halves: equal pixel addresses after the copy, then an edit in one stack that
// must not show in the other.
TEST(SmartFilterStack, CopyKeepsEntriesApartAndSharesMaskPixels) {
    SmartFilterStack a;
    a.mask.pixels = PixelBuffer(4, 3, PixelFormat::gray8());
    SmartFilterEntry entry;
    entry.kind = SmartFilterKind::gaussian_blur;
    entry.settings = GaussianBlurSmartFilter{2.5};
    a.entries.push_back(entry);

    SmartFilterStack b = a;
    // Going through as_const picks the const data() overload on both sides, so the check itself
    // never asks for writable pixels. Equal addresses mean that the copy did not duplicate the 4
    // by 3 buffer.
    EXPECT_EQ(std::as_const(b.mask.pixels).data().data(),
              std::as_const(a.mask.pixels).data().data());
    // The entry vector and its variant are copied by value, so setting 9.0 in b must leave the 2.5
    // in a untouched.
    std::get<GaussianBlurSmartFilter>(b.entries[0].settings).radius = 9.0;
    EXPECT_EQ(std::get<GaussianBlurSmartFilter>(a.entries[0].settings).radius, 2.5);
}

TEST(SmartFilterSettings, AlternativesInIndexOrder) {
    // Pairs a default-built value of each alternative with its expected variant index. Code that
    // relies on index() would change meaning if alternatives were reordered, and this list catches
    // that.
    const std::vector<std::pair<SmartFilterSettings, std::size_t>> cases = {
        {std::monostate{}, 0},
        {GaussianBlurSmartFilter{}, 1},
        {HighPassSmartFilter{}, 2},
        {MedianSmartFilter{}, 3},
        {DustAndScratchesSmartFilter{}, 4},
        {SurfaceBlurSmartFilter{}, 5},
        {UnsharpMaskSmartFilter{}, 6},
        {MotionBlurSmartFilter{}, 7},
        {PlasticWrapSmartFilter{}, 8},
        {MosaicSmartFilter{}, 9},
        {EmbossSmartFilter{}, 10},
        {BoxBlurSmartFilter{}, 11},
        {RadialBlurSmartFilter{}, 12},
        {AddNoiseSmartFilter{}, 13},
        {SchemaSmartFilter{}, 14},
        {TableSmartFilter{}, 15},
        {AdjustmentSmartFilter{}, 16},
        {FilterGallerySmartFilter{}, 17},
        {SmartSharpenSmartFilter{}, 18},
    };
    // Indices 0 to 18 make 19 alternatives. A new alternative stops the build here until the count
    // is raised, which is the reminder to extend the list above as well.
    static_assert(std::variant_size_v<SmartFilterSettings> == 19);
    for (const auto& [settings, index] : cases) {
        EXPECT_EQ(settings.index(), index);
    }
    static_assert(std::variant_size_v<SmartFilterTableValue> == 5);
    // The argument types are spelled out because the variant's converting constructor chooses the
    // alternative from them. A bare "a" would select bool instead of std::string under the
    // original C++17 rules.
    EXPECT_EQ(SmartFilterTableValue(std::int32_t{1}).index(), 0u);
    EXPECT_EQ(SmartFilterTableValue(1.0).index(), 1u);
    EXPECT_EQ(SmartFilterTableValue(std::string("a")).index(), 2u);
    EXPECT_EQ(SmartFilterTableValue(true).index(), 3u);
    EXPECT_EQ(SmartFilterTableValue(std::vector<std::int32_t>{}).index(), 4u);
}

TEST(ParameterlessSmartFilters, KindsNamesAndIds) {
    struct Row {
        int kind;
        const char* name;
        std::uint32_t id;
    };
    // The kinds run from 37 to 42 and then jump to 44, so the number cannot be worked out from the
    // position in the array.
    const Row expected[] = {{37, "Blur", code("Blr ")},         {38, "Blur More", code("BlrM")},
                            {39, "Sharpen", code("Shrp")},      {40, "Sharpen More", code("ShrM")},
                            {41, "Invert", code("Invr")},       {42, "Average", code("Avrg")},
                            {44, "Sharpen Edges", code("ShrE")}};
    // A fatal assertion, because the loop below indexes the model's array up to the expected size
    // and would run past its end if the model had fewer rows.
    ASSERT_EQ(kParameterlessSmartFilters.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(kParameterlessSmartFilters[i].kind, kind(expected[i].kind)) << i;
        EXPECT_STREQ(kParameterlessSmartFilters[i].name, expected[i].name) << i;
        EXPECT_EQ(kParameterlessSmartFilters[i].id, expected[i].id) << i;
    }
}

// Schema table ------------------------------------------------------------------

TEST(SmartFilterSchemas, Rows) {
    // Kinds are plain numbers and ids are literal text, so the test does not borrow constants from
    // the table it checks. The object flag and field count are checked here, while the fields
    // themselves have a test of their own.
    struct Row {
        int kind;
        const char* name;
        const char* class_id;
        const char* menu_name;
        const char* id;
        bool object;
        std::size_t fields;
    };
    const Row expected[] = {
        {14, "Solarize", "Slrz", "Solarize", "velmor.smart_filters.solarize", false, 0},
        {15, "Find Edges", "FndE", "Find Edges", "velmor.smart_filters.find_edges", false, 0},
        {16, "ZigZag", "ZgZg", "ZigZag...", "velmor.smart_filters.zigzag", true, 3},
        {17, "Wave", "Wave", "Wave...", "velmor.smart_filters.wave", true, 10},
        {28, "Ripple", "Rple", "Ripple...", "velmor.smart_filters.ripple", true, 2},
        {29, "Shear", "Shr ", "Shear...", "velmor.smart_filters.shear", true, 4},
        {30, "Twirl", "Twrl", "Twirl...", "velmor.smart_filters.twirl", true, 1},
        {31, "Pinch", "Pnch", "Pinch...", "velmor.smart_filters.pinch", true, 1},
        {32, "Spherize", "Sphr", "Spherize...", "velmor.smart_filters.spherize", true, 2},
        {33, "Polar Coordinates", "Plr ", "Polar Coordinates...",
         "velmor.smart_filters.polar_coordinates", true, 1},
        {34, "Trace Contour", "TrcC", "Trace Contour...", "velmor.smart_filters.trace_contour",
         true, 2},
        {35, "Diffuse", "Dfs ", "Diffuse...", "velmor.smart_filters.diffuse", true, 1},
    };
    // Rows are matched by position, so the order of the schema table is part of what is tested.
    // The size must agree first, since both sequences are indexed by the same counter.
    const auto rows = smart_filter_schemas();
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SmartFilterSchema& s = rows[i];
        const Row& e = expected[i];
        // Adds the filter name to any failure message inside this pass of the loop, since the
        // assertions below do not say which row they belong to.
        SCOPED_TRACE(e.name);
        EXPECT_EQ(s.kind, kind(e.kind));
        EXPECT_STREQ(s.class_id, e.class_id);
        EXPECT_FALSE(s.class_id_is_string);
        // Rebuilds the packed id from the text at run time, since code() takes a literal and not a
        // pointer. For "Wave" the value grows from 0x57 to 0x5761, 0x576176 and then 0x57617665.
        // Four bytes are read without a length check, so a class id in the expected table must
        // have four characters, padded with spaces where needed, as in "Shr ".
        std::uint32_t class_bytes = 0;
        for (int k = 0; k < 4; ++k) {
            class_bytes = (class_bytes << 8) | std::uint8_t(e.class_id[k]);
        }
        EXPECT_EQ(s.filter_id, class_bytes);
        EXPECT_STREQ(s.name, e.name);
        EXPECT_STREQ(s.display_name, e.name);
        EXPECT_STREQ(s.menu_name, e.menu_name);
        EXPECT_STREQ(s.id, e.id);
        // Solarize and Find Edges are the two rows without a descriptor object, and they are also
        // the two without fields. The lookup functions tested further down depend on this flag.
        EXPECT_EQ(s.has_descriptor_object, e.object);
        EXPECT_EQ(s.field_count, e.fields);
        // Ties the pointer to the count: a row has a null field array exactly when its count is
        // zero, so a loop bounded by field_count never touches the null.
        EXPECT_EQ(s.fields == nullptr, e.fields == 0);
    }
}

TEST(SmartFilterSchemas, Fields) {
    // The full int32 range marks fields on which the range check rejects nothing. It is used for
    // Wave's seed and for Shear's curve start and end, which are also hidden fields.
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    using T = SmartFilterFieldType;
    // One flat row per field, led by the name of its filter, because keys repeat between filters:
    // "Amnt" occurs in ZigZag, Ripple, Pinch and Spherize. Slider limits are kept apart from
    // minimum and maximum since they can be narrower: ZigZag's ridges accept 0 to 20 while the
    // slider covers 1 to 20.
    struct Row {
        const char* filter;
        const char* key;
        const char* script_key;
        const char* label;
        T type;
        std::int32_t minimum, maximum, default_value, slider_minimum, slider_maximum;
        const char* suffix;
        std::uint8_t hidden;
        const char* enum_type;
        std::size_t option_count;
    };
    // Choice ranges are not listed: only the option count bounds a choice.
    const Row expected[] = {
        {"ZigZag", "Amnt", "amount", "Amount", T::integer, -100, 100, 10, -100, 100, nullptr, 0, nullptr, 0},
        {"ZigZag", "NmbR", "ridges", "Ridges", T::integer, 0, 20, 5, 1, 20, nullptr, 0, nullptr, 0},
        {"ZigZag", "ZZTy", "style", "Style", T::choice, 0, 0, 2, 0, 0, nullptr, 0, "ZZTy", 3},
        {"Wave", "Wvtp", "type", "Type", T::choice, 0, 0, 0, 0, 0, nullptr, 0, "Wvtp", 3},
        {"Wave", "NmbG", "generators", "Generators", T::integer, 1, 999, 5, 1, 100, nullptr, 0, nullptr, 0},
        {"Wave", "WLMn", "wavelength_min", "Wavelength Min", T::integer, 1, 999, 10, 1, 998, nullptr, 0, nullptr, 0},
        {"Wave", "WLMx", "wavelength_max", "Wavelength Max", T::integer, 1, 999, 120, 2, 999, nullptr, 0, nullptr, 0},
        {"Wave", "AmMn", "amplitude_min", "Amplitude Min", T::integer, 1, 999, 5, 1, 998, nullptr, 0, nullptr, 0},
        {"Wave", "AmMx", "amplitude_max", "Amplitude Max", T::integer, 1, 999, 35, 2, 999, nullptr, 0, nullptr, 0},
        {"Wave", "SclH", "scale_horizontal", "Horizontal Scale", T::integer, 0, 100, 100, 1, 100, "%", 0, nullptr, 0},
        {"Wave", "SclV", "scale_vertical", "Vertical Scale", T::integer, 0, 100, 100, 1, 100, "%", 0, nullptr, 0},
        {"Wave", "UndA", "undefined_areas", "Undefined Areas", T::choice, 0, 0, 1, 0, 0, nullptr, 0, "UndA", 2},
        {"Wave", "RndS", "seed", "Seed", T::integer, lo, hi, 1, 0, 1, nullptr, 1, nullptr, 0},
        {"Ripple", "Amnt", "amount", "Amount", T::integer, -999, 999, 100, -999, 999, "%", 0, nullptr, 0},
        {"Ripple", "RplS", "size", "Size", T::choice, 0, 0, 1, 0, 0, nullptr, 0, "RplS", 3},
        {"Shear", "ShrP", "curve", "Curve", T::point_list, 2, 1000, 2, 2, 3, nullptr, 1, nullptr, 0},
        {"Shear", "UndA", "undefined_areas", "Undefined Areas", T::choice, 0, 0, 0, 0, 0, nullptr, 0, "UndA", 2},
        {"Shear", "ShrS", "curve_start", "Curve Start", T::integer, lo, hi, 0, 0, 1, nullptr, 1, nullptr, 0},
        {"Shear", "ShrE", "curve_end", "Curve End", T::integer, lo, hi, 1, 0, 1, nullptr, 1, nullptr, 0},
        {"Twirl", "Angl", "angle", "Angle", T::integer, -999, 999, 50, -999, 999, " degrees", 0, nullptr, 0},
        {"Pinch", "Amnt", "amount", "Amount", T::integer, -100, 100, 50, -100, 100, "%", 0, nullptr, 0},
        {"Spherize", "Amnt", "amount", "Amount", T::integer, -100, 100, 100, -100, 100, "%", 0, nullptr, 0},
        {"Spherize", "SphM", "mode", "Mode", T::choice, 0, 0, 0, 0, 0, nullptr, 0, "SphM", 3},
        {"Polar Coordinates", "Cnvr", "conversion", "Conversion", T::choice, 0, 0, 0, 0, 0, nullptr, 0, "Cnvr", 2},
        {"Trace Contour", "Lvl ", "level", "Level", T::integer, 0, 255, 128, 0, 255, nullptr, 0, nullptr, 0},
        {"Trace Contour", "Edg ", "edge", "Edge", T::choice, 0, 0, 0, 0, 0, nullptr, 0, "CntE", 2},
        {"Diffuse", "Md  ", "mode", "Mode", T::choice, 0, 0, 0, 0, 0, nullptr, 0, "DfsM", 3},
    };
    // Flattens the per-filter field arrays into one list in table order so that it lines up with
    // the expected rows. Filters without fields add nothing, which is why Solarize and Find Edges
    // do not appear above. The stored pointers are used after the loop, so the field arrays must
    // outlive the range returned by the call.
    std::vector<std::pair<const char*, const SmartFilterField*>> actual;
    for (const SmartFilterSchema& s : smart_filter_schemas()) {
        for (std::size_t i = 0; i < s.field_count; ++i) {
            actual.emplace_back(s.name, &s.fields[i]);
        }
    }
    ASSERT_EQ(actual.size(), std::size(expected));
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const Row& e = expected[i];
        const SmartFilterField& f = *actual[i].second;
        // Filter name and key together identify the row in a failure message; the key alone would
        // be ambiguous.
        SCOPED_TRACE(std::string(e.filter) + " " + e.key);
        EXPECT_STREQ(actual[i].first, e.filter);
        EXPECT_STREQ(f.key, e.key);
        EXPECT_STREQ(f.script_key, e.script_key);
        EXPECT_STREQ(f.label, e.label);
        EXPECT_EQ(f.type, e.type);
        // For a choice the four limits in the expected row are filler zeros, so comparing them
        // would test nothing the model promises.
        if (e.type != T::choice) {
            EXPECT_EQ(f.minimum, e.minimum);
            EXPECT_EQ(f.maximum, e.maximum);
            EXPECT_EQ(f.slider_minimum, e.slider_minimum);
            EXPECT_EQ(f.slider_maximum, e.slider_maximum);
        }
        // Compared for choices too, where the default is an option index: the 2 for ZigZag's style
        // selects its third option, Pond Ripples.
        EXPECT_EQ(f.default_value, e.default_value);
        EXPECT_EQ(text(f.suffix), text(e.suffix));
        EXPECT_EQ(f.hidden, e.hidden);
        EXPECT_EQ(f.control_hint, 0);
        EXPECT_EQ(text(f.enum_type), text(e.enum_type));
        EXPECT_EQ(f.option_count, e.option_count);
        // The same pairing as for field arrays: a null option list goes with a count of zero,
        // which here means a field that is not a choice.
        EXPECT_EQ(f.options == nullptr, e.option_count == 0);
    }
}

TEST(SmartFilterSchemas, ChoiceOptions) {
    // Fields are found by kind and key together, because Wave and Shear both have an "UndA" field.
    // Option order matters, since schema settings store a choice as its index in this list.
    struct Row {
        int kind;
        const char* key;
        std::vector<std::vector<const char*>> options;  // value, script key, label
    };
    const std::vector<Row> expected = {
        {16,
         "ZZTy",
         {{"ArnC", "around_center", "Around Center"},
          {"OtFC", "out_from_center", "Out From Center"},
          {"PndR", "pond_ripples", "Pond Ripples"}}},
        {17, "Wvtp", {{"WvSn", "sine", "Sine"}, {"WvTr", "triangle", "Triangle"}, {"WvSq", "square", "Square"}}},
        {17, "UndA", {{"WrpA", "wrap_around", "Wrap Around"}, {"RptE", "repeat_edge_pixels", "Repeat Edge Pixels"}}},
        {28, "RplS", {{"Sml ", "small", "Small"}, {"Mdm ", "medium", "Medium"}, {"Lrg ", "large", "Large"}}},
        {29, "UndA", {{"WrpA", "wrap_around", "Wrap Around"}, {"RptE", "repeat_edge_pixels", "Repeat Edge Pixels"}}},
        {32,
         "SphM",
         {{"Nrml", "normal", "Normal"},
          {"HrzO", "horizontal_only", "Horizontal Only"},
          {"VrtO", "vertical_only", "Vertical Only"}}},
        {33,
         "Cnvr",
         {{"RctP", "rectangular_to_polar", "Rectangular to Polar"},
          {"PlrR", "polar_to_rectangular", "Polar to Rectangular"}}},
        {34, "Edg ", {{"Lwr ", "lower", "Lower"}, {"Upr ", "upper", "Upper"}}},
        {35,
         "Md  ",
         {{"Nrml", "normal", "Normal"},
          {"DrkO", "darken_only", "Darken Only"},
          {"LghO", "lighten_only", "Lighten Only"}}},
    };
    for (const Row& e : expected) {
        const SmartFilterSchema* s = find_smart_filter_schema(kind(e.kind));
        // The pointer is dereferenced right below, so a missing schema has to end the test here
        // instead of crashing it.
        ASSERT_NE(s, nullptr);
        const SmartFilterField* field = nullptr;
        for (std::size_t i = 0; i < s->field_count; ++i) {
            // Compares the whole key including padding spaces, so "Md  " must be written with both
            // of them. The search has no early exit; if a key occurred twice in a schema, the last
            // one would be taken.
            if (std::strcmp(s->fields[i].key, e.key) == 0) {
                field = &s->fields[i];
            }
        }
        ASSERT_NE(field, nullptr) << e.key;
        // The options are indexed by the expected count in the next loop, so a shorter list in the
        // model must stop the test first.
        ASSERT_EQ(field->option_count, e.options.size()) << e.key;
        for (std::size_t i = 0; i < e.options.size(); ++i) {
            SCOPED_TRACE(std::string(s->name) + " " + e.key + " " + std::to_string(i));
            EXPECT_STREQ(field->options[i].value, e.options[i][0]);
            EXPECT_STREQ(field->options[i].script_key, e.options[i][1]);
            EXPECT_STREQ(field->options[i].label, e.options[i][2]);
        }
    }
}

TEST(SmartFilterSchemas, FindByKind) {
    // Sweeps past both ends of the known ranges, so an unwanted match is caught as well as a
    // missing one.
    for (int k = 0; k <= 50; ++k) {
        // The twelve schema rows occupy two separate runs of kinds, 14 to 17 and 28 to 35. Kinds
        // 18 to 26 between them belong to the other table, so this lookup must return null for
        // them.
        const bool has_row = (k >= 14 && k <= 17) || (k >= 28 && k <= 35);
        const SmartFilterSchema* s = find_smart_filter_schema(kind(k));
        EXPECT_EQ(s != nullptr, has_row) << k;
        if (s) {
            EXPECT_EQ(s->kind, kind(k));
        }
    }
}

TEST(SmartFilterSchemas, FindByClass) {
    // The class id is a std::string and not a C string so that a case can carry an embedded zero
    // byte, which the "Dfs\0" row needs.
    struct Case {
        std::string class_id;
        std::uint32_t filter_id;
        int kind;  // -1: none
    };
    // A match needs the exact four bytes of the class, the matching packed id and a row that has a
    // descriptor object. The failing cases break these one at a time: "ZgZg" with Wave's id,
    // "Slrz" although a row with that class exists, then wrong lengths, a zero byte in place of
    // the space, and wrong letter case.
    const std::vector<Case> cases = {
        {"ZgZg", code("ZgZg"), 16},
        {"Wave", code("Wave"), 17},
        {"Shr ", code("Shr "), 29},
        {"Dfs ", code("Dfs "), 35},
        {"Plr ", code("Plr "), 33},
        {"ZgZg", code("Wave"), -1},  // both ids must match
        {"Slrz", code("Slrz"), -1},  // found only without an object
        {"FndE", code("FndE"), -1},
        {"Shr", code("Shr "), -1},   // three bytes
        {"Shr  ", code("Shr "), -1}, // five bytes
        {"", 0, -1},
        {std::string("Dfs\0", 4), code("Dfs "), -1},
        {"zgzg", code("ZgZg"), -1},
    };
    for (const Case& c : cases) {
        const SmartFilterSchema* s = find_smart_filter_schema_for_class(c.class_id, c.filter_id);
        if (c.kind < 0) {
            EXPECT_EQ(s, nullptr) << c.class_id;
        } else {
            // Fatal because the next line reads through the pointer.
            ASSERT_NE(s, nullptr) << c.class_id;
            EXPECT_EQ(s->kind, kind(c.kind)) << c.class_id;
        }
    }
}

TEST(SmartFilterSchemas, FindWithoutObject) {
    // Covers the two schemas that the class lookup refuses. They have no descriptor object, so the
    // packed id alone has to identify them.
    ASSERT_NE(find_smart_filter_schema_without_object(code("Slrz")), nullptr);
    EXPECT_EQ(find_smart_filter_schema_without_object(code("Slrz"))->kind,
              SmartFilterKind::solarize);
    ASSERT_NE(find_smart_filter_schema_without_object(code("FndE")), nullptr);
    EXPECT_EQ(find_smart_filter_schema_without_object(code("FndE"))->kind,
              SmartFilterKind::find_edges);
    // The first two ids belong to rows that do have an object, the third to a parameterless filter
    // kept in another array, and zero matches nothing. All four must give null, which keeps the
    // lookups from overlapping.
    for (std::uint32_t id : {code("ZgZg"), code("Wave"), code("Blr "), 0u}) {
        EXPECT_EQ(find_smart_filter_schema_without_object(id), nullptr);
    }
}

TEST(SmartFilterSchemas, DefaultSettings) {
    // Values hold one integer per field in schema order. A choice is stored as its option index,
    // and a point list as its number of points, with the coordinates kept apart in points. Shear's
    // {2, 0, 0, 1} therefore says two points, and {0, 0, 0, 128} holds their two pairs of numbers.
    struct Case {
        int kind;
        std::vector<std::int32_t> values;
        std::vector<double> points;
    };
    const std::vector<Case> cases = {
        {14, {}, {}},
        {15, {}, {}},
        {16, {10, 5, 2}, {}},
        {17, {0, 5, 10, 120, 5, 35, 100, 100, 1, 1}, {}},
        {28, {100, 1}, {}},
        {29, {2, 0, 0, 1}, {0, 0, 0, 128}},
        {30, {50}, {}},
        {31, {50}, {}},
        {32, {100, 0}, {}},
        {33, {0}, {}},
        {34, {128, 0}, {}},
        {35, {0}, {}},
    };
    for (const Case& c : cases) {
        const SmartFilterSchema* s = find_smart_filter_schema(kind(c.kind));
        ASSERT_NE(s, nullptr);
        const SchemaSmartFilter d = default_schema_settings(*s);
        EXPECT_EQ(d.values, c.values) << s->name;
        EXPECT_EQ(d.points, c.points) << s->name;
        // Defaults must pass the model's own validity check, so a changed default that falls
        // outside its field's range is reported here.
        EXPECT_TRUE(schema_settings_valid(*s, d)) << s->name;
    }
    // Wave's choice 1 and Shear's choice 0 name these options.
    EXPECT_STREQ(find_smart_filter_schema(SmartFilterKind::wave)->fields[8].options[1].label,
                 "Repeat Edge Pixels");
    EXPECT_STREQ(find_smart_filter_schema(SmartFilterKind::shear)->fields[1].options[0].label,
                 "Wrap Around");
}

TEST(SmartFilterSchemas, Validity) {
    // Range checks alone are easy to get wrong for these two values, since comparisons with NaN
    // are false. The Shear cases below place each of them among the point coordinates.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The label is streamed into the failure message, because several cases share a kind and would
    // otherwise look the same.
    struct Case {
        const char* what;
        int kind;
        std::vector<std::int32_t> values;
        std::vector<double> points;
        bool valid;
    };
    // Cases sit on both sides of each limit: a ZigZag amount of -100 passes and -101 fails. The
    // slider range does not count, so 0 ridges pass although the slider starts at 1. Solarize has
    // no point list, so stray points are ignored there, while a surplus value is refused. For
    // Shear the first value must equal half the number of coordinates: 3 goes with six numbers and
    // fails with four. The case of 1001 points supplies a matching 2002 numbers, so the count
    // limit of 1000 is what rejects it.
    const std::vector<Case> cases = {
        {"solarize empty", 14, {}, {}, true},
        {"solarize with points", 14, {}, {1.0}, true},
        {"solarize with a value", 14, {0}, {}, false},
        {"zigzag too few values", 16, {10, 5}, {}, false},
        {"zigzag too many values", 16, {10, 5, 2, 0}, {}, false},
        {"zigzag amount at minimum", 16, {-100, 0, 0}, {}, true},
        {"zigzag amount below minimum", 16, {-101, 5, 2}, {}, false},
        {"zigzag ridges above maximum", 16, {10, 21, 2}, {}, false},
        {"zigzag ridges 0 outside the slider", 16, {10, 0, 2}, {}, true},
        {"zigzag style 3", 16, {10, 5, 3}, {}, false},
        {"zigzag style -1", 16, {10, 5, -1}, {}, false},
        {"wave seed at int minimum",
         17,
         {0, 5, 10, 120, 5, 35, 100, 100, 1, std::numeric_limits<std::int32_t>::min()},
         {},
         true},
        {"wave undefined areas 2", 17, {0, 5, 10, 120, 5, 35, 100, 100, 2, 1}, {}, false},
        {"shear three points", 29, {3, 0, 0, 1}, {0, 0, 10, 64, 0, 128}, true},
        {"shear three points, four numbers", 29, {3, 0, 0, 1}, {0, 0, 0, 128}, false},
        {"shear NaN point", 29, {2, 0, 0, 1}, {0, nan, 0, 128}, false},
        {"shear infinite point", 29, {2, 0, 0, 1}, {0, 0, inf, 128}, false},
        {"shear no points", 29, {2, 0, 0, 1}, {}, false},
        {"shear one point", 29, {1, 0, 0, 1}, {0, 0}, false},
        {"shear 1001 points", 29, {1001, 0, 0, 1}, std::vector<double>(2002, 1.0), false},
        {"shear 1000 points", 29, {1000, 0, 0, 1}, std::vector<double>(2000, 1.0), true},
        {"trace contour level 256", 34, {256, 0}, {}, false},
        {"trace contour edge 1", 34, {255, 1}, {}, true},
    };
    for (const Case& c : cases) {
        const SmartFilterSchema* s = find_smart_filter_schema(kind(c.kind));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(schema_settings_valid(*s, SchemaSmartFilter{c.values, c.points}), c.valid)
            << c.what;
    }
}

// Table of table-driven filters ---------------------------------------------------

TEST(SmartFilterTable, Rows) {
    // Close to the schema row, but class_id may be null here, so the packed filter id is listed
    // separately instead of being derived from the text. Fragment comes last although its kind,
    // 22, is lower than most of the others: the order is that of the table, not of the kinds.
    struct Row {
        int kind;
        const char* menu_name;
        const char* name;
        const char* class_id;
        std::uint32_t filter_id;
        const char* id;
        bool object;
        std::size_t fields;
    };
    const Row expected[] = {
        {18, "Offset...", "Offset", "Ofst", code("Ofst"), "velmor.smart_filters.offset", true, 3},
        {19, "Maximum...", "Maximum", "Mxm ", code("Mxm "), "velmor.smart_filters.maximum", true, 2},
        {20, "Minimum...", "Minimum", "Mnm ", code("Mnm "), "velmor.smart_filters.minimum", true, 2},
        {21, "Custom...", "Custom", "Cstm", code("Cstm"), "velmor.smart_filters.custom", true, 3},
        {23, "Crystallize...", "Crystallize", "Crst", code("Crst"), "velmor.smart_filters.crystallize", true, 1},
        {24, "Pointillize...", "Pointillize", "Pntl", code("Pntl"), "velmor.smart_filters.pointillize", true, 1},
        {25, "Mezzotint...", "Mezzotint", "Mztn", code("Mztn"), "velmor.smart_filters.mezzotint", true, 1},
        {26, "Fibers...", "Fibers", "Fbrs", code("Fbrs"), "velmor.smart_filters.fibers", true, 2},
        {22, "Fragment", "Fragment", nullptr, code("Frgm"), "velmor.smart_filters.fragment", false, 0},
    };
    const std::vector<SmartFilterTableRow>& table = smart_filter_table();
    ASSERT_EQ(table.size(), std::size(expected));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const SmartFilterTableRow& s = table[i];
        const Row& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(s.kind, kind(e.kind));
        EXPECT_STREQ(s.menu_name, e.menu_name);
        EXPECT_STREQ(s.name, e.name);
        EXPECT_STREQ(s.display_name, e.name);
        // Goes through text() because Fragment has a null class id, the one row here without a
        // descriptor object.
        EXPECT_EQ(text(s.class_id), text(e.class_id));
        EXPECT_FALSE(s.class_id_is_string);
        EXPECT_EQ(s.filter_id, e.filter_id);
        EXPECT_STREQ(s.id, e.id);
        EXPECT_EQ(s.has_descriptor_object, e.object);
        EXPECT_EQ(s.fields.size(), e.fields);
        // Compares addresses, so the lookup has to return the row inside the shared table and not
        // a copy of it.
        EXPECT_EQ(smart_filter_table_row(kind(e.kind)), &s);
    }
}

TEST(SmartFilterTable, Fields) {
    using T = SmartFilterTableFieldType;
    // Numeric limits and defaults are doubles even for integer fields, as one field type serves
    // both. A choice names its default by option key, such as "wrap", and not by index as the
    // schema table does, so default_value stays 0 for it. The count is 25 for Custom's matrix and
    // 0 elsewhere.
    struct Row {
        const char* filter;
        const char* key;
        const char* script_key;
        const char* label;
        T type;
        double minimum, maximum, default_value, slider_minimum, slider_maximum;
        const char* unit;
        const char* suffix;
        bool whole_numbers;
        const char* enum_type;
        std::size_t option_count;
        const char* default_option;
        std::uint32_t count;
        bool key_is_string;
        bool enum_type_is_string;
        bool optional;
    };
    const Row expected[] = {
        {"Offset", "Hrzn", "horizontal", "Horizontal", T::integer, -300000, 300000, 0,     -1000, 1000,
         nullptr,  " px",  true,         nullptr,      0,          nullptr, 0,      false, false, false},
        {"Offset", "Vrtc", "vertical", "Vertical", T::integer, -300000, 300000, 0,     -1000, 1000,
         nullptr,  " px",  true,       nullptr,    0,          nullptr, 0,      false, false, false},
        {"Offset",
         "Fl  ",
         "undefined_areas",
         "Undefined Areas",
         T::choice,
         0,
         0,
         0,
         0,
         0,
         nullptr,
         nullptr,
         true,
         "FlMd",
         3,
         "wrap",
         0,
         false,
         false,
         false},
        {"Maximum", "Rds ", "radius", "Radius", T::number, 0.1,     1000, 1,     1,     100,
         "#Pxl",    " px",  false,    nullptr,  0,         nullptr, 0,    false, false, false},
        {"Maximum", "preserveShape", nullptr, nullptr,      T::choice, 0,    0,    0,   0, 0, nullptr, nullptr,
         true,      "preserveShape", 1,       "squareness", 0,         true, true, true},
        {"Minimum", "Rds ", "radius", "Radius", T::number, 0.1,     1000, 1,     1,     100,
         "#Pxl",    " px",  false,    nullptr,  0,         nullptr, 0,    false, false, false},
        {"Minimum", "preserveShape", nullptr, nullptr,      T::choice, 0,    0,    0,   0, 0, nullptr, nullptr,
         true,      "preserveShape", 1,       "squareness", 0,         true, true, true},
        {"Custom", "Mtrx", nullptr, "Matrix", T::integer_list, -999, 999,   0,     0,    0, nullptr,
         nullptr,  true,   nullptr, 0,        nullptr,         25,   false, false, false},
        {"Custom", "Scl ",  "scale", "Scale", T::integer, 1,       9999, 1,     1,     100,
         nullptr,  nullptr, true,    nullptr, 0,          nullptr, 0,    false, false, false},
        {"Custom", "Ofst",  "offset", "Offset", T::integer, -9999,   9999, 0,     -255,  255,
         nullptr,  nullptr, true,     nullptr,  0,          nullptr, 0,    false, false, false},
        {"Crystallize", "ClSz", "cell_size", "Cell Size", T::integer, 3,       300, 10,    3,     100,
         nullptr,       " px",  true,        nullptr,     0,          nullptr, 0,   false, false, false},
        {"Pointillize", "ClSz", "cell_size", "Cell Size", T::integer, 3,       300, 3,     3,     100,
         nullptr,       " px",  true,        nullptr,     0,          nullptr, 0,   false, false, false},
        {"Mezzotint", "MztT",  "type", "Type", T::choice, 0,           0, 0,     0,     0,
         nullptr,     nullptr, true,   "MztT", 10,        "fine_dots", 0, false, false, false},
        {"Fibers", "Vrnc",  "variance", "Variance", T::integer, 1,       64, 16,    1,     64,
         nullptr,  nullptr, true,       nullptr,    0,          nullptr, 0,  false, false, false},
        {"Fibers", "Strg",  "strength", "Strength", T::integer, 1,       64, 4,     1,     64,
         nullptr,  nullptr, true,       nullptr,    0,          nullptr, 0,  false, false, false},
    };
    std::vector<std::pair<const char*, const SmartFilterTableField*>> actual;
    for (const SmartFilterTableRow& s : smart_filter_table()) {
        // Binding by reference matters here: the address of f is stored, and with a copy it would
        // dangle after each pass. Fragment has no fields and adds nothing to the list.
        for (const SmartFilterTableField& f : s.fields) {
            actual.emplace_back(s.name, &f);
        }
    }
    ASSERT_EQ(actual.size(), std::size(expected));
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const Row& e = expected[i];
        const SmartFilterTableField& f = *actual[i].second;
        SCOPED_TRACE(std::string(e.filter) + " " + e.key);
        EXPECT_STREQ(actual[i].first, e.filter);
        EXPECT_STREQ(f.key, e.key);
        EXPECT_EQ(f.key_is_string, e.key_is_string);
        EXPECT_EQ(f.type, e.type);
        EXPECT_EQ(text(f.script_key), text(e.script_key));
        EXPECT_EQ(text(f.label), text(e.label));
        // Exact comparison of doubles is fine because both sides are expected to come from the
        // same literal. A minimum of 0.1 is rounded the same way in both places.
        EXPECT_EQ(f.minimum, e.minimum);
        EXPECT_EQ(f.maximum, e.maximum);
        EXPECT_EQ(f.default_value, e.default_value);
        EXPECT_EQ(f.slider_minimum, e.slider_minimum);
        EXPECT_EQ(f.slider_maximum, e.slider_maximum);
        EXPECT_EQ(text(f.unit), text(e.unit));
        EXPECT_EQ(f.whole_numbers, e.whole_numbers);
        EXPECT_EQ(text(f.suffix), text(e.suffix));
        EXPECT_EQ(text(f.enum_type), text(e.enum_type));
        EXPECT_EQ(f.enum_type_is_string, e.enum_type_is_string);
        EXPECT_EQ(f.options.size(), e.option_count);
        // Null for fields that are not choices, so text() is needed on both sides, as it is for
        // unit, suffix and the other nullable strings.
        EXPECT_EQ(text(f.default_option), text(e.default_option));
        EXPECT_EQ(f.count, e.count);
        // Set for the preserveShape field of Maximum and Minimum alone. The flag does not let
        // settings leave the value out: the validity test below rejects Minimum with just a
        // radius.
        EXPECT_EQ(f.optional, e.optional);
    }
    // Maximum and Minimum hold copies of their own.
    EXPECT_NE(&smart_filter_table_row(SmartFilterKind::maximum)->fields,
              &smart_filter_table_row(SmartFilterKind::minimum)->fields);
}

TEST(SmartFilterTable, ChoiceOptions) {
    // The value and the key are different spellings of one option: Offset's "Wrp " has the key
    // "wrap". Settings store the key, as the validity cases below show.
    struct Option {
        const char* value;
        bool value_is_string;
        const char* key;
        const char* label;
    };
    // A fatal assertion returns from the lambda and not from the test, so a failure for one filter
    // still lets the later calls run. The lambda must therefore return void.
    const auto check = [](SmartFilterKind k, const char* key, const std::vector<Option>& expected) {
        const SmartFilterTableRow* s = smart_filter_table_row(k);
        ASSERT_NE(s, nullptr);
        const auto index = table_field_index(*s, key);
        // Ensures that the optional holds an index before it is dereferenced below.
        ASSERT_TRUE(index.has_value()) << key;
        const auto& options = s->fields[*index].options;
        ASSERT_EQ(options.size(), expected.size()) << key;
        for (std::size_t i = 0; i < options.size(); ++i) {
            SCOPED_TRACE(std::string(s->name) + " " + key + " " + std::to_string(i));
            EXPECT_STREQ(options[i].value, expected[i].value);
            EXPECT_EQ(options[i].value_is_string, expected[i].value_is_string);
            EXPECT_STREQ(options[i].key, expected[i].key);
            EXPECT_STREQ(options[i].label, expected[i].label);
        }
    };
    check(SmartFilterKind::offset, "Fl  ",
          {{"Bckg", false, "transparent", "Set to Transparent"},
           {"Rpt ", false, "repeat", "Repeat Edge Pixels"},
           {"Wrp ", false, "wrap", "Wrap Around"}});
    // Both filters carry the same single option, but each has its own field list, so both are
    // checked.
    for (SmartFilterKind k : {SmartFilterKind::maximum, SmartFilterKind::minimum}) {
        check(k, "preserveShape", {{"squareness", true, "squareness", "Squareness"}});
    }
    check(SmartFilterKind::mezzotint, "MztT",
          {{"FnDt", false, "fine_dots", "Fine Dots"},
           {"MdmD", false, "medium_dots", "Medium Dots"},
           {"GrnD", false, "grainy_dots", "Grainy Dots"},
           {"CrsD", false, "coarse_dots", "Coarse Dots"},
           {"ShrL", false, "short_lines", "Short Lines"},
           {"MdmL", false, "medium_lines", "Medium Lines"},
           {"LngL", false, "long_lines", "Long Lines"},
           {"ShSt", false, "short_strokes", "Short Strokes"},
           {"MdmS", false, "medium_strokes", "Medium Strokes"},
           {"LngS", false, "long_strokes", "Long Strokes"}});
}

TEST(SmartFilterTable, LayoutLookupAndFieldIndex) {
    // Picks numbers around the table's range of 18 to 26, including its neighbours 17 and 27, then
    // kinds that live elsewhere and one far outside.
    for (int k : {0, 1, 17, 27, 36, 44, 99}) {
        EXPECT_EQ(smart_filter_table_row(kind(k)), nullptr) << k;
    }
    const SmartFilterTableRow* custom = smart_filter_table_row(SmartFilterKind::custom);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(table_field_index(*custom, "Mtrx"), std::optional<std::size_t>(0));
    EXPECT_EQ(table_field_index(*custom, "Ofst"), std::optional<std::size_t>(2));
    // A prefix of a real key must not match, nor must an empty or null key. The null case shows
    // that callers may pass a null pointer and get an empty result.
    EXPECT_EQ(table_field_index(*custom, "Ofs"), std::nullopt);
    EXPECT_EQ(table_field_index(*custom, "scale"), std::nullopt);  // script keys do not count
    EXPECT_EQ(table_field_index(*custom, ""), std::nullopt);
    EXPECT_EQ(table_field_index(*custom, nullptr), std::nullopt);
}

TEST(SmartFilterTable, DefaultSettings) {
    using V = std::vector<SmartFilterTableValue>;
    // The variant types are part of the expectation: int32_t for integer fields, double for
    // numbers, a string key for choices and a vector for the matrix. Variants compare equal only
    // when they hold the same alternative, so an integer 1 in place of Maximum's 1.0 would fail.
    const std::vector<std::pair<SmartFilterKind, V>> cases = {
        {SmartFilterKind::offset, V{std::int32_t{0}, std::int32_t{0}, std::string("wrap")}},
        {SmartFilterKind::maximum, V{1.0, std::string("squareness")}},
        {SmartFilterKind::minimum, V{1.0, std::string("squareness")}},
        {SmartFilterKind::custom,
         V{std::vector<std::int32_t>(25, 0), std::int32_t{1}, std::int32_t{0}}},
        {SmartFilterKind::crystallize, V{std::int32_t{10}}},
        {SmartFilterKind::pointillize, V{std::int32_t{3}}},
        {SmartFilterKind::mezzotint, V{std::string("fine_dots")}},
        {SmartFilterKind::fibers, V{std::int32_t{16}, std::int32_t{4}}},
        {SmartFilterKind::fragment, V{}},
    };
    for (const auto& [k, values] : cases) {
        const SmartFilterTableRow* s = smart_filter_table_row(k);
        ASSERT_NE(s, nullptr);
        // List fields are sized from the field's count, which gives Custom 25 zeros, and the
        // result must pass validation straight away.
        const TableSmartFilter d = default_table_smart_filter(*s);
        EXPECT_EQ(d.values, values) << s->name;
        EXPECT_TRUE(table_smart_filter_valid(*s, d)) << s->name;
    }
}

TEST(SmartFilterTable, Validity) {
    using V = std::vector<SmartFilterTableValue>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        SmartFilterKind kind;
        V values;
        bool valid;
    };
    // Checks run per field, on type first of all: Offset refuses 3.0 although it is a whole
    // number, and Maximum refuses the integer 2 for its radius. Choices must equal an option key
    // in full, so the stored file value "Wrp ", the prefix "wra", a key with a trailing zero byte
    // and the label "Fine Dots" all fail. The number of values must match the number of fields, so
    // Fragment accepts nothing but an empty list.
    const std::vector<Case> cases = {
        {"offset stores the PSD value", SmartFilterKind::offset,
         V{std::int32_t{0}, std::int32_t{0}, std::string("Wrp ")}, false},
        {"offset horizontal as a double", SmartFilterKind::offset, V{3.0, std::int32_t{0}, std::string("wrap")}, false},
        {"offset horizontal at maximum", SmartFilterKind::offset,
         V{std::int32_t{300000}, std::int32_t{-300000}, std::string("repeat")}, true},
        {"offset horizontal beyond maximum", SmartFilterKind::offset,
         V{std::int32_t{300001}, std::int32_t{0}, std::string("wrap")}, false},
        {"offset choice with a trailing NUL", SmartFilterKind::offset,
         V{std::int32_t{0}, std::int32_t{0}, std::string("wrap\0", 5)}, false},
        {"offset choice prefix", SmartFilterKind::offset, V{std::int32_t{0}, std::int32_t{0}, std::string("wra")},
         false},
        {"offset missing a value", SmartFilterKind::offset, V{std::int32_t{0}, std::int32_t{0}}, false},
        {"maximum radius 2.5", SmartFilterKind::maximum, V{2.5, std::string("squareness")}, true},
        {"maximum radius 0.1", SmartFilterKind::maximum, V{0.1, std::string("squareness")}, true},
        {"maximum radius 0.05", SmartFilterKind::maximum, V{0.05, std::string("squareness")}, false},
        {"maximum radius NaN", SmartFilterKind::maximum, V{nan, std::string("squareness")}, false},
        {"maximum radius as an integer", SmartFilterKind::maximum, V{std::int32_t{2}, std::string("squareness")},
         false},
        {"minimum without the shape choice", SmartFilterKind::minimum, V{2.0}, false},
        {"minimum empty shape choice", SmartFilterKind::minimum, V{2.0, std::string()}, false},
        {"custom 24 matrix values", SmartFilterKind::custom,
         V{std::vector<std::int32_t>(24, 0), std::int32_t{1}, std::int32_t{0}}, false},
        {"custom 26 matrix values", SmartFilterKind::custom,
         V{std::vector<std::int32_t>(26, 0), std::int32_t{1}, std::int32_t{0}}, false},
        {"custom matrix value 1000", SmartFilterKind::custom,
         V{[] {
               // Fills 24 places with the highest allowed value and puts the one bad value last,
               // so a check that stopped early or looked at the first element alone would let it
               // through.
               std::vector<std::int32_t> m(25, 999);
               m[24] = 1000;
               return m;
           }(),
           std::int32_t{1}, std::int32_t{0}},
         false},
        {"custom matrix value -999", SmartFilterKind::custom,
         V{std::vector<std::int32_t>(25, -999), std::int32_t{9999}, std::int32_t{-9999}}, true},
        {"custom scale 0", SmartFilterKind::custom,
         V{std::vector<std::int32_t>(25, 0), std::int32_t{0}, std::int32_t{0}}, false},
        {"mezzotint long strokes", SmartFilterKind::mezzotint, V{std::string("long_strokes")}, true},
        {"mezzotint label instead of key", SmartFilterKind::mezzotint, V{std::string("Fine Dots")}, false},
        {"fibers as bools", SmartFilterKind::fibers, V{true, true}, false},
        {"fragment with a value", SmartFilterKind::fragment, V{std::int32_t{0}}, false},
        {"fragment empty", SmartFilterKind::fragment, V{}, true},
    };
    for (const Case& c : cases) {
        const SmartFilterTableRow* s = smart_filter_table_row(c.kind);
        // Keeps a missing row from being dereferenced in the call below.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(table_smart_filter_valid(*s, TableSmartFilter{c.values}), c.valid) << c.what;
    }
}

TEST(SmartFilterTable, ChoiceWithoutOptionsAndSwitches) {
    // A row built by hand, because no filter in the real table has a toggle field or a choice
    // without options. The default and validity functions work on the row they are given, so it
    // does not need to be part of the table.
    SmartFilterTableRow table_row;
    SmartFilterTableField choice;
    choice.key = "Chce";
    choice.type = SmartFilterTableFieldType::choice;
    SmartFilterTableField toggle;
    toggle.key = "Swch";
    toggle.type = SmartFilterTableFieldType::toggle;
    // Toggles keep their default in the same double as numbers do; the 1.0 becomes true in the
    // default settings.
    toggle.default_value = 1.0;
    table_row.fields = {choice, toggle};

    const TableSmartFilter d = default_table_smart_filter(table_row);
    ASSERT_EQ(d.values.size(), 2u);
    EXPECT_EQ(std::get<std::string>(d.values[0]), "");  // null default option
    EXPECT_EQ(std::get<bool>(d.values[1]), true);
    EXPECT_FALSE(table_smart_filter_valid(table_row, d));  // a choice with no options never passes
    // Removes the choice, which would make any settings fail, so that the last two checks depend
    // on the toggle alone.
    table_row.fields.erase(table_row.fields.begin());
    // The value must be a bool in the variant: false passes, while the integer 1 in the next line
    // is refused even though it would convert to true.
    EXPECT_TRUE(table_smart_filter_valid(table_row, TableSmartFilter{{false}}));
    EXPECT_FALSE(table_smart_filter_valid(table_row, TableSmartFilter{{std::int32_t{1}}}));
}

TEST(SmartFilterTable, ConcurrentFirstUseSharesOneTable) {
    // Sized before the threads start, so the vector never reallocates while they write. Each
    // thread writes its own element, which needs no lock.
    std::vector<const std::vector<SmartFilterTableRow>*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop changes it while earlier threads may
        // still be running; the vector is captured by reference so that the results reach the
        // test.
        threads.emplace_back([&seen, i] { seen[i] = &smart_filter_table(); });
    }
    // Joining makes the threads' writes visible to this one, and a std::thread that is destroyed
    // while still joinable ends the program.
    for (std::thread& t : threads) {
        t.join();
    }
    // Equal addresses mean that every caller got the same table, which the other tests rely on
    // when they keep pointers to rows and fields.
    for (const auto* table : seen) {
        EXPECT_EQ(table, &smart_filter_table());
    }
}

// Entries ---------------------------------------------------------------------------

SmartFilterEntry gallery_entry(std::vector<FilterGalleryEffect> effects) {
    // Sets kind and settings together, because an entry counts as a gallery only when both agree.
    // Tests that need a mismatch change the kind afterwards.
    SmartFilterEntry e;
    e.kind = SmartFilterKind::filter_gallery;
    e.settings = FilterGallerySmartFilter{std::move(effects), false};
    return e;
}

TEST(SmartFilterEntries, PlasticWrapAndDialogKind) {
    // Uses a highlight strength of 9 where the plain entry below uses 3, so the result shows which
    // of the two records was returned.
    const FilterGalleryEffect wrap{"PlsW", PlasticWrapSmartFilter{9, 7, 5}};
    SmartFilterEntry plastic;
    plastic.kind = SmartFilterKind::plastic_wrap;
    plastic.settings = PlasticWrapSmartFilter{3, 4, 5};
    // Leaves the settings at monostate to separate two questions: there is nothing to edit, yet
    // the kind still decides which dialog applies.
    SmartFilterEntry plastic_without_settings;
    plastic_without_settings.kind = SmartFilterKind::plastic_wrap;
    SmartFilterEntry blur;
    blur.kind = SmartFilterKind::gaussian_blur;
    blur.settings = GaussianBlurSmartFilter{1.0};
    // Valid plastic wrap settings under the mosaic kind. The lookup must go by the kind and not
    // just by what the variant holds.
    SmartFilterEntry wrap_settings_wrong_kind;
    wrap_settings_wrong_kind.kind = SmartFilterKind::mosaic;
    wrap_settings_wrong_kind.settings = PlasticWrapSmartFilter{1, 1, 1};
    SmartFilterEntry gallery_kind_without_gallery;
    gallery_kind_without_gallery.kind = SmartFilterKind::filter_gallery;
    SmartFilterEntry gallery_settings_wrong_kind = gallery_entry({wrap});
    gallery_settings_wrong_kind.kind = SmartFilterKind::unknown;

    struct Case {
        const char* what;
        SmartFilterEntry entry;
        bool has_plastic_wrap;
        int highlight;  // of the yielded settings
        SmartFilterKind dialog;
    };
    // Plastic wrap can be edited in two forms: as a filter of its own, or as the sole effect of a
    // gallery. With two effects or none, the gallery stays a gallery, and the lookup gives null.
    // The dialog follows the entry's kind except for that one-effect gallery, which is treated as
    // plastic wrap.
    const std::vector<Case> cases = {
        {"plastic wrap", plastic, true, 3, SmartFilterKind::plastic_wrap},
        {"plastic wrap without settings", plastic_without_settings, false, 0,
         SmartFilterKind::plastic_wrap},
        {"gallery of one plastic wrap", gallery_entry({wrap}), true, 9,
         SmartFilterKind::plastic_wrap},
        {"gallery of two effects", gallery_entry({wrap, wrap}), false, 0,
         SmartFilterKind::filter_gallery},
        {"gallery of no effects", gallery_entry({}), false, 0, SmartFilterKind::filter_gallery},
        {"gallery kind without gallery settings", gallery_kind_without_gallery, false, 0,
         SmartFilterKind::filter_gallery},
        {"gallery settings under another kind", gallery_settings_wrong_kind, false, 0,
         SmartFilterKind::unknown},
        {"plastic wrap settings under another kind", wrap_settings_wrong_kind, false, 0,
         SmartFilterKind::mosaic},
        {"gaussian blur", blur, false, 0, SmartFilterKind::gaussian_blur},
    };
    for (const Case& c : cases) {
        const PlasticWrapSmartFilter* p = editable_plastic_wrap(c.entry);
        EXPECT_EQ(p != nullptr, c.has_plastic_wrap) << c.what;
        // The strength can be read only when a record was returned; for the null cases the 0 in
        // the table is never compared.
        if (p) {
            EXPECT_EQ(p->highlight_strength, c.highlight) << c.what;
        }
        EXPECT_EQ(smart_filter_dialog_kind(c.entry), c.dialog) << c.what;
    }
}

TEST(SmartFilterEntries, MutablePlasticWrapEditsTheEntry) {
    // Uses the gallery form because the settings sit deeper there, inside an effect in a vector
    // inside the variant. An overload that handed back a copy would lose the edit.
    SmartFilterEntry e = gallery_entry({FilterGalleryEffect{"PlsW", PlasticWrapSmartFilter{9, 7, 5}}});
    PlasticWrapSmartFilter* p = editable_plastic_wrap(e);
    ASSERT_NE(p, nullptr);
    p->detail = 12;
    // Reads the value again from the entry instead of through p, which proves that the pointer led
    // into the entry's own storage.
    const auto& gallery = std::get<FilterGallerySmartFilter>(e.settings);
    EXPECT_EQ(std::get<PlasticWrapSmartFilter>(gallery.effects[0].parameters).detail, 12);
}

// Adjustment filters ------------------------------------------------------------------

AdjustmentSmartFilter adjustment(AdjustmentKind k) {
    // The kind is stored twice, in the filter and in its settings. Both are set alike here; a
    // later test shows that equality looks at the filter's own.
    AdjustmentSmartFilter f;
    f.kind = k;
    f.settings.kind = k;
    return f;
}

// An adjustment filter carries a record for every kind, but equality may look at just the one its
// kind selects. Sixteen kinds against fifteen edits give 240 pairs, and an edit must break
// equality only when it touches the filter's own record.
TEST(AdjustmentSmartFilterEquality, OnlyTheOwnKindCounts) {
    using Edit = std::function<void(AdjustmentSettings&)>;
    // One edit of each kind's record.
    const std::vector<std::pair<AdjustmentKind, Edit>> edits = {
        {AdjustmentKind::levels, [](AdjustmentSettings& s) { s.levels.red.white_input = 200; }},
        {AdjustmentKind::curves, [](AdjustmentSettings& s) { s.curves.blue[1].output = 240; }},
        {AdjustmentKind::hue_saturation, [](AdjustmentSettings& s) { s.hue_saturation.bands[3].hue_shift = 20; }},
        {AdjustmentKind::color_balance, [](AdjustmentSettings& s) { s.color_balance.highlights.yellow_blue = 5; }},
        {AdjustmentKind::posterize, [](AdjustmentSettings& s) { s.posterize.levels = 8; }},
        {AdjustmentKind::threshold, [](AdjustmentSettings& s) { s.threshold.level = 1; }},
        {AdjustmentKind::brightness_contrast, [](AdjustmentSettings& s) { s.brightness_contrast.use_legacy = true; }},
        {AdjustmentKind::exposure, [](AdjustmentSettings& s) { s.exposure.gamma = 101; }},
        {AdjustmentKind::channel_mixer, [](AdjustmentSettings& s) { s.channel_mixer.blue.constant = 1; }},
        {AdjustmentKind::photo_filter, [](AdjustmentSettings& s) { s.photo_filter.lab_b = 0; }},
        {AdjustmentKind::gradient_map, [](AdjustmentSettings& s) { s.gradient_map.gradient.reverse = true; }},
        {AdjustmentKind::black_white, [](AdjustmentSettings& s) { s.black_white.tint_color.g = 0; }},
        {AdjustmentKind::color_lookup, [](AdjustmentSettings& s) { s.color_lookup.name = "look"; }},
        {AdjustmentKind::selective_color, [](AdjustmentSettings& s) { s.selective_color.corrections[8].black = -3; }},
        {AdjustmentKind::vibrance, [](AdjustmentSettings& s) { s.vibrance.color_and_vibrance = true; }},
    };
    for (int k = 0; k < 16; ++k) {
        const auto own = static_cast<AdjustmentKind>(k);
        // Two separately built filters must be equal before any edit; otherwise the unequal
        // results below would prove nothing.
        EXPECT_TRUE(adjustment(own) == adjustment(own)) << k;
        for (const auto& [edited_kind, edit] : edits) {
            // Starts from a fresh filter for each edit, so earlier edits cannot add up. An edit
            // has to set a value that differs from the default, or the comparison for its own kind
            // would still come out equal.
            AdjustmentSmartFilter changed = adjustment(own);
            edit(changed.settings);
            // Levels edited in a levels filter must make it unequal, while the same edit in a
            // curves filter must go unnoticed. Invert has no edit in the list, so it has to stay
            // equal through all fifteen.
            const bool expect_equal = edited_kind != own;
            EXPECT_EQ(changed == adjustment(own), expect_equal)
                << "filter kind " << k << ", edit of kind " << static_cast<int>(edited_kind);
        }
    }
}

TEST(AdjustmentSmartFilterEquality, KindsAndSpecialCases) {
    // Invert filters are equal whatever the other records hold.
    AdjustmentSmartFilter invert_a = adjustment(AdjustmentKind::invert);
    invert_a.settings.levels.master.black_input = 30;
    EXPECT_TRUE(invert_a == adjustment(AdjustmentKind::invert));

    EXPECT_FALSE(adjustment(AdjustmentKind::levels) == adjustment(AdjustmentKind::curves));
    // Kind 16 is the first number past the sixteen tested above. A kind that equality does not
    // know compares unequal even to an identical filter, so such filters always count as changed.
    EXPECT_FALSE(adjustment(static_cast<AdjustmentKind>(16)) ==
                 adjustment(static_cast<AdjustmentKind>(16)));
    EXPECT_FALSE(adjustment(static_cast<AdjustmentKind>(0xffffffffu)) ==
                 adjustment(static_cast<AdjustmentKind>(0xffffffffu)));

    // The settings' own kind field is not compared.
    AdjustmentSmartFilter posterize = adjustment(AdjustmentKind::posterize);
    // Makes the inner kind disagree with the outer one, which the posterize comparison must
    // ignore.
    posterize.settings.kind = AdjustmentKind::vibrance;
    EXPECT_TRUE(posterize == adjustment(AdjustmentKind::posterize));

    // Gradient map floats compare as numbers: a NaN never equals itself.
    AdjustmentSmartFilter nan_map = adjustment(AdjustmentKind::gradient_map);
    nan_map.settings.gradient_map.gradient.offset_y_percent =
        std::numeric_limits<float>::quiet_NaN();
    // Equality here is not reflexive: a filter with a NaN in its gradient differs from itself.
    // Code that uses it to detect changes will see one each time.
    EXPECT_FALSE(nan_map == nan_map);
    AdjustmentSmartFilter zero_map = adjustment(AdjustmentKind::gradient_map);
    AdjustmentSmartFilter negative_zero_map = zero_map;
    // The counterpart to the NaN case: 0.0f and -0.0f differ in their bits but are equal as
    // numbers, so a bytewise comparison would fail here.
    negative_zero_map.settings.gradient_map.gradient.offset_x_percent = -0.0f;
    EXPECT_TRUE(zero_map == negative_zero_map);

    // Each edit changes a single member of the gradient, some in the nested definition and some in
    // the gradient itself, so a member left out of the comparison shows up as one failing index. A
    // new member of the gradient needs a line here to be covered.
    const std::vector<std::function<void(LayerStyleGradient&)>> gradient_edits = {
        [](LayerStyleGradient& g) { g.definition.name = "Other"; },
        [](LayerStyleGradient& g) { g.definition.color_stops[1].color.r = 1; },
        [](LayerStyleGradient& g) { g.definition.alpha_stops[0].opacity = 0.5f; },
        [](LayerStyleGradient& g) { g.type = LayerStyleGradientType::radial; },
        [](LayerStyleGradient& g) { g.angle_degrees = 45.0f; },
        [](LayerStyleGradient& g) { g.scale = 2.0f; },
        [](LayerStyleGradient& g) { g.dither = true; },
        [](LayerStyleGradient& g) { g.interpolation = GradientInterpolationMethod::stripes; },
        [](LayerStyleGradient& g) { g.align_with_layer = false; },
        [](LayerStyleGradient& g) { g.offset_x_percent = 1.0f; },
    };
    for (std::size_t i = 0; i < gradient_edits.size(); ++i) {
        // Copies the unedited map each time, so that a difference comes from the current edit
        // alone.
        AdjustmentSmartFilter changed = zero_map;
        gradient_edits[i](changed.settings.gradient_map.gradient);
        EXPECT_FALSE(changed == zero_map) << "gradient edit " << i;
    }

    // The colour lookup filter compares table names, not table identity.
    auto table = std::make_shared<ColorLookupTable>();
    table->name = "lut0000000000000001";
    AdjustmentSmartFilter lookup_a = adjustment(AdjustmentKind::color_lookup);
    lookup_a.settings.color_lookup.table = table;
    AdjustmentSmartFilter lookup_b = lookup_a;
    // A second table object with the same contents but another address. Comparing the shared
    // pointers would call these two filters different.
    lookup_b.settings.color_lookup.table = std::make_shared<ColorLookupTable>(*table);
    EXPECT_TRUE(lookup_a == lookup_b);
    // Makes sure that the table's name does take part: a lookup filter with default settings must
    // not equal one that refers to a named table.
    EXPECT_FALSE(lookup_a == adjustment(AdjustmentKind::color_lookup));
}

}  // namespace
}  // namespace velmor
