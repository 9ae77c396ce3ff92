// Adjustment and Filter Gallery smart filters: their descriptors read into
// entries by the strict rules, settings written back leaving a descriptor
// that already says the same untouched, and stacks authored with them read
// back through the placed-layer reader.

#include "formats/psd/adjustment_smart_filters.h"

#include "formats/psd/placed_layer_info.h"
#include "formats/psd/smart_filter_authoring.h"
#include "psd_descriptor_builder.h"
#include "psd_external_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace velmor::psd::testing;
using AK = AdjustmentKind;

// Packs four characters, first one highest, into the integer form of a filter id: "Lvls" becomes
// 0x4C766C73, which is 1282829427. The array has five elements because a literal ends in a zero,
// which is not read.
constexpr std::int32_t id_of(const char (&id)[5]) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(id[0]) << 24) |
                                     (static_cast<std::uint32_t>(id[1]) << 16) |
                                     (static_cast<std::uint32_t>(id[2]) << 8) | static_cast<std::uint32_t>(id[3]));
}

// Builds the enumerated reference that says which channel a levels or curves record belongs to.
// The values are four characters long, so short names need their trailing spaces, as in "Rd  ".
DescriptorValue channel(const char* value) {
    DescriptorValue v;
    v.kind = DescriptorValue::Kind::reference;
    DescriptorReferenceItem r;
    r.form = "Enmr";
    r.class_id = "Chnl";
    r.key = "Chnl";
    r.value = value;
    v.reference.push_back(r);
    return v;
}

// Used for input and output pairs as well as for the colour balance triples.
DescriptorValue longs(std::vector<std::int32_t> values) {
    std::vector<DescriptorValue> items;
    for (std::int32_t v : values) {
        items.push_back(d_long(v));
    }
    return d_list(items);
}

// Each x serves as both input and output, so the points lie on the straight diagonal and a row can
// concentrate on count, order or number form.
DescriptorValue points(std::vector<double> xs) {
    std::vector<DescriptorValue> items;
    for (double x : xs) {
        items.push_back(d_object("Pnt ", {{"Hrzn", d_number(x)}, {"Vrtc", d_number(x)}}));
    }
    return d_list(items);
}

// The photo filter's class id is a long string and not a four-character code, and this flag is
// what marks it so. The object is taken by value, so the caller's own is left alone.
DescriptorObject with_long_class(DescriptorObject object) {
    object.class_id_is_text = true;
    return object;
}

// The entry read from a descriptor under a filter id (the class's own when 0).
std::optional<SmartFilterEntry> read(const DescriptorObject& filter, std::int32_t filter_id = 0) {
    // The gallery parser runs only if the adjustment parser does not claim the class. A class that
    // neither claims fails the test here, so an empty result in a passing test means that the
    // filter was claimed but not understood.
    SmartFilterEntry entry;
    // A four-character class id is packed into its matching filter id. A class id of another
    // length, such as photoFilter, gets 0.
    entry.filter_id = filter_id != 0 ? filter_id : static_cast<std::int32_t>(
        filter.class_id.size() == 4 ? id_of({filter.class_id[0], filter.class_id[1], filter.class_id[2],
                                             filter.class_id[3], 0})
                                    : 0);
    bool understood = true;
    const bool claimed = parse_adjustment_smart_filter(&filter, entry, understood) ||
                         parse_filter_gallery_smart_filter(&filter, entry, understood);
    EXPECT_TRUE(claimed) << filter.class_id;
    if (!claimed || !understood) {
        return std::nullopt;
    }
    return entry;
}

// std::get throws if the entry holds another kind of settings. The reference points into the
// entry, so the entry has to outlive it.
const AdjustmentSettings& settings_of(const SmartFilterEntry& entry) {
    return std::get<AdjustmentSmartFilter>(entry.settings).settings;
}

// Comparing serialized bytes also catches changes in item order, class name or id form, which a
// look at single values would miss.
std::vector<std::uint8_t> bytes_of(const DescriptorObject& object) {
    BigEndianWriter writer;
    write_descriptor(writer, object);
    return writer.bytes();
}

// The count fails both when a kind loses its ids and when another one in the range gains them. The
// named lookups then pin the fields that the parser, the writer and the authoring code depend on.
TEST(PsdAdjustmentSmartFilters, IdsExistForTheElevenKindsOnly) {
    int present = 0;
    // The casts cover the values 0 to 16, so a kind numbered higher falls outside the count.
    for (std::uint32_t k = 0; k <= 16; ++k) {
        present += adjustment_smart_filter_ids(static_cast<AK>(k)).has_value() ? 1 : 0;
    }
    EXPECT_EQ(present, 11);
    EXPECT_FALSE(adjustment_smart_filter_ids(AK::gradient_map));
    const auto photo = adjustment_smart_filter_ids(AK::photo_filter);
    ASSERT_TRUE(photo);
    EXPECT_STREQ(photo->class_id, "photoFilter");
    EXPECT_TRUE(photo->class_id_long_form);
    // The photo filter has no id derived from its class, hence 0. An entry may bring its own id
    // instead, as later tests do.
    EXPECT_EQ(photo->filter_id, 0u);
    EXPECT_STREQ(adjustment_smart_filter_ids(AK::brightness_contrast)->menu_name, "Brightness/&Contrast...");
    EXPECT_EQ(adjustment_smart_filter_ids(AK::curves)->filter_id, static_cast<std::uint32_t>(id_of("Crvs")));
}

// A class that is not claimed must leave both the flag and the entry as they were, so that another
// parser can still be tried on the same entry.
TEST(PsdAdjustmentSmartFilters, UnknownClassesAreNotClaimed) {
    SmartFilterEntry entry;
    bool understood = true;
    EXPECT_FALSE(parse_adjustment_smart_filter(nullptr, entry, understood));
    // The last three are near misses of Lvls and photoFilter in case or length, so the class
    // comparison has to be exact.
    for (const char* class_id : {"GsnB", "Invr", "GdMp", "lvls", "Lvls ", "photofilter"}) {
        const DescriptorObject filter = d_object_of(class_id, {});
        EXPECT_FALSE(parse_adjustment_smart_filter(&filter, entry, understood)) << class_id;
    }
    EXPECT_TRUE(understood);
    EXPECT_EQ(entry.kind, SmartFilterKind::unknown);
}

// Items that are absent mostly fall back to defaults, while one item of the wrong type, out of
// range or unknown makes the whole filter unreadable. The rows pair accepted limits with values
// just past them, so a shifted limit shows up as a named row.
TEST(PsdAdjustmentSmartFilters, DescriptorsReadByTheRules) {
    using Check = std::function<void(const AdjustmentSettings&)>;
    // The check may be left empty, in which case the row tests readability alone.
    struct Case {
        const char* what;
        DescriptorObject filter;
        bool readable;
        Check check;
    };
    // The enum type counts, not just the key: a presetKind of type Othr is refused in a row near
    // the end.
    const DescriptorValue preset = d_enum("presetKindType", "presetKindCustom");
    const std::vector<Case> cases = {
        {"empty levels", d_object_of("Lvls", {}), true, [](const AdjustmentSettings& s) {
             // With no Adjs list at all the result must equal default levels in every field, not
             // just carry the right kind.
             EXPECT_EQ(s.kind, AK::levels);
             EXPECT_TRUE(s.levels == LevelsAdjustment{});
         }},
        {"levels empty list", d_object_of("Lvls", {{"Adjs", d_list({})}}), true, {}},
        {"levels input floor = ceiling",
         d_object_of("Lvls", {{"Adjs", d_list({d_object("LvlA", {{"Chnl", channel("Cmps")}, {"Inpt", longs({10, 10})}})})}}),
         false, {}},
        {"levels output 20, 20 and gamma as long",
         d_object_of("Lvls", {{"Adjs", d_list({d_object("LvlA", {{"Chnl", channel("Rd  ")},
                                                                  {"Otpt", longs({20, 20})},
                                                                  {"Gmm ", d_long(1)}})})}}),
         true, [](const AdjustmentSettings& s) {
             // The output floor may equal the ceiling, unlike the input pair 10, 10 that is
             // refused in the row before. A gamma stored as the integer 1 is read like 1.0 and
             // becomes 100 percent.
             EXPECT_EQ(s.levels.red.black_output, 20);
             EXPECT_EQ(s.levels.red.white_output, 20);
             EXPECT_EQ(s.levels.red.gamma_percent, 100);
         }},
        {"levels gamma 10",
         d_object_of("Lvls", {{"Adjs", d_list({d_object("LvlA", {{"Chnl", channel("Cmps")}, {"Gmm ", d_number(10)}})})}}),
         false, {}},
        {"levels gamma NaN",
         d_object_of("Lvls", {{"Adjs", d_list({d_object("LvlA", {{"Chnl", channel("Cmps")},
                                                                  {"Gmm ", d_number(std::numeric_limits<double>::quiet_NaN())}})})}}),
         false, {}},
        {"levels channel twice",
         d_object_of("Lvls", {{"Adjs", d_list({d_object("LvlA", {{"Chnl", channel("Grn ")}}),
                                               d_object("LvlA", {{"Chnl", channel("Grn ")}})})}}),
         false, {}},
        {"curves empty", d_object_of("Crvs", {}), true, {}},
        {"curves 20 points",
         d_object_of("Crvs", {{"Adjs", d_list({d_object("CrvA", {{"Chnl", channel("Cmps")},
                                                                 {"Crv ", points({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                                                  12, 13, 14, 15, 16, 17, 18, 19})}})})}}),
         false, {}},
        {"curves half point",
         d_object_of("Crvs", {{"Adjs", d_list({d_object("CrvA", {{"Chnl", channel("Cmps")}, {"Crv ", points({0, 12.5})}})})}}),
         false, {}},
        {"curves inputs not rising",
         d_object_of("Crvs", {{"Adjs", d_list({d_object("CrvA", {{"Chnl", channel("Cmps")}, {"Crv ", points({0, 128, 128})}})})}}),
         false, {}},
        {"curves minus zero",
         d_object_of("Crvs", {{"Adjs", d_list({d_object("CrvA", {{"Chnl", channel("Bl  ")}, {"Crv ", points({-0.0, 200})}})})}}),
         true, [](const AdjustmentSettings& s) {
             // Negative zero must come out as plain 0. The second point, built from 200, has input
             // and output 200.
             EXPECT_EQ(s.curves.blue, (std::vector<CurveControlPoint>{{0, 0}, {200, 200}}));
         }},
        {"hue/saturation colorize without record", d_object_of("HStr", {{"Clrz", d_bool(true)}}), false, {}},
        {"hue/saturation colorize hue 200",
         d_object_of("HStr", {{"Clrz", d_bool(true)}, {"Adjs", d_list({d_object("Hst2", {{"H   ", d_long(200)}})})}}), true,
         [](const AdjustmentSettings& s) {
             // A hue of 200 is in range when colorizing. The record gives nothing else, so
             // saturation and lightness take the colorize defaults of 25 and 0. Without a record,
             // as in the row before, colorize is refused.
             EXPECT_TRUE(s.hue_saturation.colorize);
             EXPECT_EQ(s.hue_saturation.colorize_hue, 200);
             EXPECT_EQ(s.hue_saturation.colorize_saturation, 25);
             EXPECT_EQ(s.hue_saturation.colorize_lightness, 0);
         }},
        {"colour balance without PrsL", d_object_of("ClrB", {}), false, {}},
        {"colour balance triples",
         d_object_of("ClrB", {{"ShdL", longs({-100, 0, 100})}, {"PrsL", d_bool(true)}}), true,
         [](const AdjustmentSettings& s) {
             // The triple is read in order, cyan/red first and yellow/blue last. Both limits, -100
             // and 100, are accepted, while 101 is refused in the next row.
             EXPECT_EQ(s.color_balance.shadows.cyan_red, -100);
             EXPECT_EQ(s.color_balance.shadows.yellow_blue, 100);
             EXPECT_TRUE(s.color_balance.preserve_luminosity);
         }},
        {"colour balance 101", d_object_of("ClrB", {{"HghL", longs({101, 0, 0})}, {"PrsL", d_bool(true)}}), false, {}},
        {"brightness/contrast empty is legacy", d_object_of("BrgC", {}), true, [](const AdjustmentSettings& s) {
             // A missing useLegacy means legacy. The choice also sets the allowed range:
             // brightness 101 is refused in legacy form, though the modern form takes 150.
             EXPECT_TRUE(s.brightness_contrast.use_legacy);
             EXPECT_EQ(s.brightness_contrast.brightness, 0);
         }},
        {"modern 150, -50",
         d_object_of("BrgC", {{"useLegacy", d_bool(false)}, {"Brgh", d_long(150)}, {"Cntr", d_long(-50)}}), true,
         [](const AdjustmentSettings& s) {
             // These are accepted limits of the modern form. Contrast -51 in the next row is
             // already too low.
             EXPECT_EQ(s.brightness_contrast.brightness, 150);
             EXPECT_EQ(s.brightness_contrast.contrast, -50);
         }},
        {"modern contrast -51", d_object_of("BrgC", {{"useLegacy", d_bool(false)}, {"Cntr", d_long(-51)}}), false, {}},
        {"legacy brightness 101", d_object_of("BrgC", {{"Brgh", d_long(101)}}), false, {}},
        {"exposure 20 and offset -0.00125",
         d_object_of("Exps", {{"Exps", d_number(20.0)}, {"Ofst", d_number(-0.00125)}}), true,
         [](const AdjustmentSettings& s) {
             // The value and gamma are kept in hundredths and the offset in ten-thousandths. So
             // 20.0 becomes 2000, and -0.00125 becomes -12.5, which rounds away from zero to -13.
             // The limit applies before rounding: 20.000001 would also round to 2000, but the next
             // row refuses it.
             EXPECT_EQ(s.exposure.value, 2000);
             EXPECT_EQ(s.exposure.offset, -13);
             EXPECT_EQ(s.exposure.gamma, 100);
         }},
        {"exposure 20.000001", d_object_of("Exps", {{"Exps", d_number(20.000001)}}), false, {}},
        {"exposure infinite gamma",
         d_object_of("Exps", {{"gammaCorrection", d_number(std::numeric_limits<double>::infinity())}}), false, {}},
        {"posterize 1", d_object_of("Pstr", {{"Lvls", d_long(1)}}), false, {}},
        {"threshold absent", d_object_of("Thrs", {}), true,
         [](const AdjustmentSettings& s) { EXPECT_EQ(s.threshold.level, 128); }},
        {"mixer monochrome without gray", d_object_of("ChnM", {{"Mnch", d_bool(true)}}), false, {}},
        {"mixer row with red only",
         d_object_of("ChnM", {{"Grn ", d_object("ChMx", {{"Rd  ", d_long(50)}})}}), true,
         [](const AdjustmentSettings& s) {
             // A row that is present starts from zero, so green's missing share of green reads as
             // 0 and not 100. A row that is absent keeps its default, so red still takes 100 from
             // red.
             EXPECT_EQ(s.channel_mixer.green.from_red, 50);
             EXPECT_EQ(s.channel_mixer.green.from_green, 0);
             EXPECT_EQ(s.channel_mixer.red.from_red, 100);
         }},
        {"photo filter without colour", with_long_class(d_object_of("photoFilter", {})), false, {}},
        {"photo filter Lab extremes",
         with_long_class(d_object_of("photoFilter", {{"Clr ", d_object("LbCl", {{"Lmnc", d_number(100.0)},
                                                                               {"A   ", d_long(-128)},
                                                                               {"B   ", d_long(127)}})}})),
         true, [](const AdjustmentSettings& s) {
             // Lab values are kept in hundredths and may be stored as integers or doubles: 100.0
             // becomes 10000, -128 becomes -12800 and 127 becomes 12700. Density and luminosity
             // are absent and take their defaults. An a value of 127.5 is out of range in the next
             // row.
             EXPECT_EQ(s.photo_filter.lab_l, 10000);
             EXPECT_EQ(s.photo_filter.lab_a, -12800);
             EXPECT_EQ(s.photo_filter.lab_b, 12700);
             EXPECT_EQ(s.photo_filter.density, 25);
             EXPECT_TRUE(s.photo_filter.preserve_luminosity);
         }},
        {"photo filter a 127.5",
         with_long_class(d_object_of("photoFilter", {{"Clr ", d_object("LbCl", {{"Lmnc", d_number(50)},
                                                                               {"A   ", d_number(127.5)},
                                                                               {"B   ", d_number(0)}})}})),
         false, {}},
        {"black & white tint red only",
         d_object_of("BanW", {{"useTint", d_bool(true)}, {"tintColor", d_object("RGBC", {{"Rd  ", d_number(255)}})}}), true,
         [](const AdjustmentSettings& s) {
             // Colour components that are absent read as 0, so red 255 alone gives pure red. Index
             // 5 is the magenta weight, left at its default of 80. A tint with no colour object at
             // all is refused.
             EXPECT_TRUE(s.black_white.tint);
             EXPECT_EQ(s.black_white.tint_color, (RgbColor{255, 0, 0}));
             EXPECT_EQ(s.black_white.weights[5], 80);
         }},
        {"black & white tint without colour", d_object_of("BanW", {{"useTint", d_bool(true)}}), false, {}},
        {"presetKind accepted", d_object_of("Pstr", {{"presetKind", preset}, {"Lvls", d_long(7)}}), true,
         [](const AdjustmentSettings& s) { EXPECT_EQ(s.posterize.levels, 7); }},
        {"presetKind of another type", d_object_of("Pstr", {{"presetKind", d_enum("Othr", "Cstm")}}), false, {}},
        {"unknown key", d_object_of("Thrs", {{"Lvl ", d_long(9)}, {"Xtra", d_long(1)}}), false, {}},
    };
    for (const Case& c : cases) {
        const std::optional<SmartFilterEntry> entry = read(c.filter);
        EXPECT_EQ(entry.has_value(), c.readable) << c.what;
        // A row that was read against expectation has already failed above, so its check is
        // skipped. The entry is tested too, since an empty one must not be dereferenced.
        if (entry && c.readable) {
            EXPECT_EQ(entry->kind, SmartFilterKind::adjustment) << c.what;
            if (c.check) {
                // The checks contain expectations of their own that do not name the row, so the
                // trace adds it to their failure messages.
                SCOPED_TRACE(c.what);
                c.check(settings_of(*entry));
            }
        }
    }
}

// A contradicting id still counts as claimed, which keeps other parsers away from the filter, but
// the entry stays unknown and the flag is cleared.
TEST(PsdAdjustmentSmartFilters, AFilterIdThatContradictsTheClassIsNotUnderstood) {
    const DescriptorObject levels = d_object_of("Lvls", {});
    SmartFilterEntry entry;
    entry.filter_id = id_of("Crvs");
    bool understood = true;
    EXPECT_TRUE(parse_adjustment_smart_filter(&levels, entry, understood));
    EXPECT_FALSE(understood);
    EXPECT_EQ(entry.kind, SmartFilterKind::unknown);
    const DescriptorObject photo = with_long_class(
        d_object_of("photoFilter", {{"Clr ", d_object("LbCl", {{"Lmnc", d_long(1)}, {"A   ", d_long(2)}, {"B   ", d_long(3)}})}}));
    // The photo filter's own id is 0, so there is nothing for 12345 to contradict and the filter
    // is read.
    EXPECT_TRUE(read(photo, 12345));
}

// Fills the fields of many kinds at once and lets the kind alone say which ones count. A writer
// that picked up another kind's fields would therefore put visible extra items into the
// descriptor.
AdjustmentSettings changed(AK kind) {
    AdjustmentSettings s;
    s.kind = kind;
    // The order is black input, white input, gamma in percent, black output, white output. This
    // record is written as Inpt 10, 200, Gmm 1.5 and Otpt 5, 250.
    s.levels.red = {10, 200, 150, 5, 250};
    s.levels.master = {3, 240, 90, 0, 255};
    s.curves.rgb = {{0, 10}, {128, 140}, {255, 250}};
    s.curves.green = {{0, 0}, {64, 90}, {255, 255}};
    s.hue_saturation.hue_shift = -30;
    s.hue_saturation.saturation_delta = 20;
    s.color_balance.highlights = {10, -20, 30};
    s.color_balance.preserve_luminosity = true;
    s.posterize.levels = 9;
    s.threshold.level = 77;
    s.brightness_contrast = {-120, 80, false};
    // Value, offset and gamma in their scaled forms: -150 is -1.5, 125 is 0.0125 and 220 is 2.2.
    s.exposure = {-150, 125, 220};
    s.channel_mixer.monochrome = true;
    s.channel_mixer.gray = {30, 50, 20, -5};
    // L, a and b in hundredths, then density and the luminosity flag: 5000 is 50, -1250 is -12.5
    // and 4000 is 40.
    s.photo_filter = {5000, -1250, 4000, 60, false};
    s.black_white.weights = {-10, 20, 30, 40, 50, 300};
    s.black_white.tint = true;
    s.black_white.tint_color = {12, 34, 56};
    return s;
}

// Reads the settings back from serialized bytes and not from the object just written, so the class
// name, key forms and number types have to survive storage too.
TEST(PsdAdjustmentSmartFilters, SettingsWrittenIntoFreshDescriptorsReadBackAfterTheirBytes) {
    for (const AK kind : {AK::levels, AK::curves, AK::hue_saturation, AK::brightness_contrast, AK::color_balance,
                          AK::channel_mixer, AK::exposure, AK::posterize, AK::threshold, AK::photo_filter,
                          AK::black_white}) {
        const auto ids = adjustment_smart_filter_ids(kind);
        DescriptorObject filter;
        // The class has to be set before the write, because the writer refuses a descriptor whose
        // class belongs to another kind.
        filter.class_id = ids->class_id;
        filter.class_id_is_text = ids->class_id_long_form;
        filter.class_name = ids->name;
        const AdjustmentSettings wanted = changed(kind);
        ASSERT_TRUE(write_adjustment_smart_filter(filter, wanted)) << ids->name;
        BigEndianWriter writer;
        write_descriptor(writer, filter);
        BigEndianReader reader(writer.bytes());
        const DescriptorObject reread = read_descriptor(reader);
        EXPECT_EQ(reread.class_name, ids->name);
        // Passing 0 lets read derive the id from the class. The photo filter has no such id, so an
        // arbitrary 1 is used for it.
        const std::optional<SmartFilterEntry> entry = read(reread, ids->filter_id == 0 ? 1 : 0);
        ASSERT_TRUE(entry) << ids->name;
        // The wanted settings also carry changed fields of other kinds, which are not written.
        // This comparison can hold only if equality looks at the fields of the filter's own kind.
        EXPECT_TRUE((AdjustmentSmartFilter{kind, settings_of(*entry)} == AdjustmentSmartFilter{kind, wanted}))
            << ids->name;
    }
}

// An empty descriptor of these kinds already reads as the defaults, so the write must find nothing
// to change. Three kinds are left out: an empty BrgC means legacy, and an empty ClrB or
// photoFilter cannot be read at all.
TEST(PsdAdjustmentSmartFilters, DefaultsInAnEmptyDescriptorLeaveItWithoutItems) {
    for (const AK kind : {AK::levels, AK::curves, AK::hue_saturation, AK::posterize, AK::threshold, AK::exposure,
                          AK::channel_mixer, AK::black_white}) {
        DescriptorObject filter = d_object_of(adjustment_smart_filter_ids(kind)->class_id, {});
        AdjustmentSettings defaults;
        defaults.kind = kind;
        EXPECT_TRUE(write_adjustment_smart_filter(filter, defaults)) << static_cast<int>(kind);
        EXPECT_TRUE(filter.values.empty()) << static_cast<int>(kind);
    }
}

// A write first compares what the descriptor already says with the wanted settings. Level 6 over 6
// must change no byte, while 12 over 6 forces a rebuild, which keeps presetKind and the class name
// and replaces the level.
TEST(PsdAdjustmentSmartFilters, AnUnchangedDescriptorKeepsItsBytesAndARebuildKeepsOnlyPresetKind) {
    DescriptorObject filter = d_object_of(
        "Pstr", {{"presetKind", d_enum("presetKindType", "presetKindCustom")}, {"Lvls", d_long(6)}});
    filter.class_name = "Mine";
    const std::vector<std::uint8_t> before = bytes_of(filter);
    AdjustmentSettings s;
    s.kind = AK::posterize;
    s.posterize.levels = 6;
    EXPECT_TRUE(write_adjustment_smart_filter(filter, s));
    EXPECT_EQ(bytes_of(filter), before);

    s.posterize.levels = 12;
    EXPECT_TRUE(write_adjustment_smart_filter(filter, s));
    // The kept presetKind comes first, still marked as a long text key, and the new level follows
    // it.
    ASSERT_EQ(filter.entries.size(), 2u);
    EXPECT_EQ(filter.entries[0].key, "presetKind");
    EXPECT_TRUE(filter.entries[0].key_is_text);
    EXPECT_EQ(filter.values.at("Lvls").integer, 12);
    EXPECT_EQ(filter.class_name, "Mine");

    // The level is already 9, but the unknown key makes the descriptor unreadable, so it does not
    // count as saying the same. It is rebuilt, and Xtra is dropped on the way.
    DescriptorObject odd = d_object_of("Thrs", {{"Lvl ", d_long(9)}, {"Xtra", d_long(1)}});
    s.kind = AK::threshold;
    s.threshold.level = 9;
    EXPECT_TRUE(write_adjustment_smart_filter(odd, s));
    EXPECT_EQ(odd.values.count("Xtra"), 0u);
    EXPECT_EQ(odd.values.at("Lvl ").integer, 9);
}

// Where a descriptor has no place for a changed setting, the write returns false instead of
// dropping the setting, and it must not leave a half-changed descriptor behind.
TEST(PsdAdjustmentSmartFilters, WritesRefuseWhatTheFormCannotSay) {
    AdjustmentSettings s;
    // The empty Adjs list gives the descriptor some content, so a write that cleared or rebuilt it
    // before refusing would show in the bytes.
    DescriptorObject levels = d_object_of("Lvls", {{"Adjs", d_list({})}});
    const std::vector<std::uint8_t> before = bytes_of(levels);
    s.kind = AK::curves;
    EXPECT_FALSE(write_adjustment_smart_filter(levels, s));  // another kind
    s.kind = AK::levels;
    // Any gamma other than the default is enough here: the levels filter has no record for the
    // black ink channel.
    s.levels.black_ink.gamma_percent = 120;
    EXPECT_FALSE(write_adjustment_smart_filter(levels, s));
    EXPECT_EQ(bytes_of(levels), before);

    DescriptorObject curves = d_object_of("Crvs", {});
    s.kind = AK::curves;
    // The first point is moved from 0 to 10 so that the black curve is no longer the identity.
    s.curves.black = {{0, 10}, {255, 255}};
    EXPECT_FALSE(write_adjustment_smart_filter(curves, s));
    DescriptorObject hue = d_object_of("HStr", {});
    s.kind = AK::hue_saturation;
    // The overall hue shift can be written, but a change to a single colour band cannot.
    s.hue_saturation.bands[2].hue_shift = 5;
    EXPECT_FALSE(write_adjustment_smart_filter(hue, s));
    EXPECT_TRUE(hue.values.empty());
    DescriptorObject gradient = d_object_of("GdMp", {});
    // Gradient map has no smart filter ids, so the write is refused even though the class looks
    // like a match.
    s.kind = AK::gradient_map;
    EXPECT_FALSE(write_adjustment_smart_filter(gradient, s));
}

// Red and blue are unchanged and get no record, which leaves two: green, then the composite. The
// composite is written even when it has nothing to say.
TEST(PsdAdjustmentSmartFilters, LevelsWriteOnlyChangedChannelsAndAlwaysTheComposite) {
    DescriptorObject filter = d_object_of("Lvls", {});
    AdjustmentSettings s;
    s.kind = AK::levels;
    // Only the gamma differs from the defaults, so green's record has Gmm, at 150 percent or 1.5,
    // and no Inpt.
    s.levels.green = {0, 255, 150, 0, 255};
    ASSERT_TRUE(write_adjustment_smart_filter(filter, s));
    const DescriptorValue& adjs = filter.values.at("Adjs");
    ASSERT_EQ(adjs.items.size(), 2u);
    EXPECT_EQ(adjs.items[0].object->values.at("Chnl").reference[0].value, "Grn ");
    EXPECT_DOUBLE_EQ(adjs.items[0].object->values.at("Gmm ").number, 1.5);
    EXPECT_EQ(adjs.items[0].object->values.count("Inpt"), 0u);
    const DescriptorObject& composite = *adjs.items[1].object;
    EXPECT_EQ(composite.values.at("Chnl").reference[0].value, "Cmps");
    // The composite's only item is its channel, because items equal to their defaults are left
    // out.
    EXPECT_EQ(composite.values.size(), 1u);
}

// The single-effect form: GEfk names the effect, and its values sit beside it in the same object.
// The arguments are highlight, detail and smoothness.
DescriptorObject plastic_wrap(std::int32_t h, std::int32_t d, std::int32_t s) {
    return d_object_of("GEfc", {{"GEfk", d_enum("GEft", "PlsW")}, {"Hghl", d_long(h)}, {"Dtl ", d_long(d)},
                                {"Smth", d_long(s)}});
}

// The parsed counterpart of plastic_wrap with the same argument order, so a test can state both
// sides with the same numbers.
FilterGalleryEffect wrap(std::int32_t h, std::int32_t d, std::int32_t s) {
    return FilterGalleryEffect{"PlsW", PlasticWrapSmartFilter{h, d, s}};
}

// A gallery filter has two forms: one effect stored directly, read with the flag false, or a GEfs
// list, read with the flag true. Highlight goes up to 20, detail and smoothness up to 15, and the
// list's second effect sits on all three limits.
TEST(PsdFilterGallerySmartFilters, SingleEffectsAndListsRead) {
    std::optional<SmartFilterEntry> one = read(plastic_wrap(9, 7, 5));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->kind, SmartFilterKind::filter_gallery);
    EXPECT_EQ(std::get<FilterGallerySmartFilter>(one->settings),
              (FilterGallerySmartFilter{{wrap(9, 7, 5)}, false}));

    DescriptorValue first;
    first.kind = DescriptorValue::Kind::object;
    first.object = std::make_shared<DescriptorObject>(plastic_wrap(1, 2, 3));
    DescriptorValue second = first;
    // Copying the value copied only the shared pointer, so the second item needs an object of its
    // own to hold different numbers.
    second.object = std::make_shared<DescriptorObject>(plastic_wrap(20, 15, 15));
    const DescriptorObject list = d_object_of("GEfc", {{"GEfs", d_list({first, second})}});
    std::optional<SmartFilterEntry> two = read(list);
    ASSERT_TRUE(two);
    EXPECT_EQ(std::get<FilterGallerySmartFilter>(two->settings),
              (FilterGallerySmartFilter{{wrap(1, 2, 3), wrap(20, 15, 15)}, true}));

    struct Bad {
        const char* what;
        DescriptorObject filter;
    };
    // Each of these copies differs from a readable filter in one point only, so the refusal can
    // have no other cause.
    DescriptorObject extra = plastic_wrap(1, 2, 3);
    extra.values["Xtra"] = d_long(0);
    DescriptorObject other_effect = plastic_wrap(1, 2, 3);
    other_effect.values["GEfk"] = d_enum("GEft", "Sktc");
    const std::vector<Bad> bad = {
        {"highlight 21", plastic_wrap(21, 2, 3)},
        {"detail 0", plastic_wrap(1, 0, 3)},
        {"smoothness 16", plastic_wrap(1, 2, 16)},
        {"a fifth key", extra},
        {"another effect", other_effect},
        {"a list of one", d_object_of("GEfc", {{"GEfs", d_list({first})}})},
        {"a list beside a key", d_object_of("GEfc", {{"GEfs", d_list({first, second})}, {"Hghl", d_long(1)}})},
    };
    for (const Bad& b : bad) {
        // The read helper also expects the filter to be claimed, so each of these must be
        // recognized as a gallery filter and then refused.
        EXPECT_FALSE(read(b.filter)) << b.what;
    }
    SmartFilterEntry entry;
    // This id names the effect and not the gallery class, so the filter is claimed but not
    // understood.
    entry.filter_id = id_of("PlsW");
    bool understood = true;
    const DescriptorObject good = plastic_wrap(1, 2, 3);
    EXPECT_TRUE(parse_filter_gallery_smart_filter(&good, entry, understood));
    EXPECT_FALSE(understood);
}

// Unlike the adjustment writer, which rebuilds a descriptor whose settings changed, this one
// replaces numbers in place and keeps the items and their order.
TEST(PsdFilterGallerySmartFilters, WritesPatchTheValuesOnly) {
    DescriptorObject filter = plastic_wrap(9, 7, 5);
    // An unusual order on purpose: a rebuild would be likely to put the items back in the usual
    // one, which the check on the first entry would notice.
    filter.entries = {{"Smth", false}, {"GEfk", false}, {"Hghl", false}, {"Dtl ", false}};
    EXPECT_TRUE(write_filter_gallery_smart_filter(filter, FilterGallerySmartFilter{{wrap(0, 15, 1)}, false}));
    EXPECT_EQ(filter.values.at("Hghl").integer, 0);
    EXPECT_EQ(filter.values.at("Dtl ").integer, 15);
    EXPECT_EQ(filter.values.at("Smth").integer, 1);
    EXPECT_EQ(filter.entries[0].key, "Smth");

    // The snapshot is taken after the successful write and compared once, after all four refusals.
    // They are a list flag on a single-effect descriptor, two effects where there is room for one,
    // detail 16 above its limit of 15, and an effect other than the stored one.
    const std::vector<std::uint8_t> before = bytes_of(filter);
    EXPECT_FALSE(write_filter_gallery_smart_filter(filter, FilterGallerySmartFilter{{wrap(0, 15, 1)}, true}));
    EXPECT_FALSE(write_filter_gallery_smart_filter(
        filter, FilterGallerySmartFilter{{wrap(0, 15, 1), wrap(0, 15, 1)}, false}));
    EXPECT_FALSE(write_filter_gallery_smart_filter(filter, FilterGallerySmartFilter{{wrap(0, 16, 1)}, false}));
    EXPECT_FALSE(write_filter_gallery_smart_filter(
        filter, FilterGallerySmartFilter{{FilterGalleryEffect{"Sktc", PlasticWrapSmartFilter{1, 1, 1}}}, false}));
    EXPECT_EQ(bytes_of(filter), before);
}

// Runs the whole way round: the stack is authored as a filterFX descriptor, placed in a block
// payload and read by the placed-layer reader, whose entries must equal the ones that went in.
TEST(PsdAdjustmentSmartFilters, StacksWithAdjustmentEntriesReadBackThroughThePlacedLayerReader) {
    SmartFilterStack stack;
    stack.mask.linked = false;
    stack.editable = 1;
    stack.support = 0;
    for (const AK kind : {AK::curves, AK::photo_filter, AK::brightness_contrast}) {
        SmartFilterEntry entry;
        entry.kind = SmartFilterKind::adjustment;
        AdjustmentSettings s = changed(kind);
        s.kind = AK::levels;  // the filter's own kind decides
        entry.settings = AdjustmentSmartFilter{kind, s};
        // The photo filter has no id of its own, so the entry supplies one that must survive. For
        // the other kinds 0 leaves the choice to the authoring code, which takes the id belonging
        // to the class.
        entry.filter_id = kind == AK::photo_filter ? 1346917441 : 0;
        stack.entries.push_back(entry);
    }
    const std::optional<DescriptorValue> fx = make_smart_filter_descriptor(stack);
    ASSERT_TRUE(fx);
    // Eight numbers, an x and a y for each of the four corners.
    DescriptorValue corners = d_list({});
    for (int i = 0; i < 8; ++i) {
        corners.items.push_back(d_number(i));
    }
    // The filter descriptor sits beside Idnt and Trnf, so the reader has to find it within a
    // complete block and not on its own.
    const std::vector<std::uint8_t> sold =
        d_payload({0x736f4c44, 4, 16}, d_object_of("null", {{"Idnt", d_text("s")}, {"Trnf", corners}, {"filterFX", *fx}}));
    const std::optional<PlacedLayerInfo> info = parse_placed_layer_block("SoLd", sold);
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->smart_filters);
    // The count must be asserted before the loop, which indexes three entries.
    ASSERT_EQ(info->smart_filters->entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const SmartFilterEntry& got = info->smart_filters->entries[i];
        ASSERT_EQ(got.kind, SmartFilterKind::adjustment) << i;
        const auto& read_filter = std::get<AdjustmentSmartFilter>(got.settings);
        const auto& wanted = std::get<AdjustmentSmartFilter>(stack.entries[i].settings);
        EXPECT_TRUE(read_filter == wanted) << i;
    }
    // The entry was authored without a name, so the one read back is the name that belongs to its
    // kind.
    EXPECT_EQ(info->smart_filters->entries[0].name, "Curves...");
    EXPECT_EQ(info->smart_filters->entries[1].filter_id, 1346917441);
    EXPECT_EQ(info->smart_filters->entries[1].descriptor_class, "photoFilter");

    // A gallery filter can be read and patched but not authored from nothing, so no descriptor is
    // made.
    SmartFilterEntry gallery;
    gallery.kind = SmartFilterKind::filter_gallery;
    gallery.settings = FilterGallerySmartFilter{{wrap(1, 2, 3)}, false};
    EXPECT_FALSE(make_smart_filter_entry_descriptor(gallery));
    // Invert is an adjustment kind without smart filter ids, so there is no class to author it
    // under.
    SmartFilterEntry invert;
    invert.kind = SmartFilterKind::adjustment;
    invert.settings = AdjustmentSmartFilter{AK::invert, {}};
    EXPECT_FALSE(make_smart_filter_entry_descriptor(invert));
}

}  // namespace
}  // namespace velmor::psd

namespace velmor::psd {
namespace {

// Argument: a descriptor file. One line per "filterFXList" entry:
// filter id|class id|the "Fltr" items as psd-tools reads them.
constexpr const char* kListSmartFilters = R"(
import sys
from psd_tools.psd.descriptor import Descriptor, List, Reference

def text(v):
    return v.decode('latin-1').strip() if isinstance(v, bytes) else str(v).strip()

def show(v):
    if isinstance(v, Descriptor):
        return text(v.classID) + '{' + ','.join(text(k) + '=' + show(x) for k, x in v.items()) + '}'
    if isinstance(v, Reference):
        return 'ref(' + ','.join(text(getattr(r, 'enum', r)) for r in v) + ')'
    if isinstance(v, List):
        return '[' + ','.join(show(x) for x in v) + ']'
    if hasattr(v, 'enum'):
        return text(v.typeID) + ':' + text(v.enum)
    value = v.value
    if isinstance(value, bool):
        return 'true' if value else 'false'
    if isinstance(value, float):
        return '%g' % value
    return str(value)

with open(sys.argv[1], 'rb') as f:
    fx = Descriptor.frombytes(f.read())
for entry in fx[b'filterFXList']:
    print('%d|%s|%s' % (entry[b'filterID'].value, text(entry[b'Fltr'].classID), show(entry[b'Fltr'])))
)";

// Has a second, independent reader check the authored descriptor, since a mistake shared by this
// program's writer and reader would pass the round trips above. The kinds are added in the same
// order as the expected lines.
TEST(PsdAdjustmentSmartFilters, PsdToolsReadsAuthoredAdjustmentFilters) {
    SmartFilterStack stack;
    stack.mask.linked = false;
    stack.editable = 1;
    stack.support = 0;
    for (const AK kind : {AK::levels, AK::curves, AK::hue_saturation, AK::brightness_contrast, AK::color_balance,
                          AK::channel_mixer, AK::exposure, AK::posterize, AK::threshold, AK::photo_filter,
                          AK::black_white}) {
        SmartFilterEntry entry;
        entry.kind = SmartFilterKind::adjustment;
        entry.settings = AdjustmentSmartFilter{kind, changed(kind)};
        stack.entries.push_back(entry);
    }
    const std::optional<DescriptorValue> fx = make_smart_filter_descriptor(stack);
    ASSERT_TRUE(fx);
    // The script expects a bare descriptor, so only the object is written, without a block header
    // around it.
    const std::filesystem::path path =
        testing::written(bytes_of(*fx->object), "adjustment_smart_filters.bin");
    const testing::ToolOutput output =
        testing::run_python("psd_tools_list_adjustment_smart_filters.py", kListSmartFilters, testing::shell_quoted(path));
    // Stops here if the script failed, showing its output, because there would be no meaningful
    // lines to compare.
    ASSERT_EQ(output.status, 0) << output.text;
    // Each line starts with the filter id: 1282829427 is the four characters of Lvls as one
    // integer, and the photo filter shows its 0. The values are back in descriptor units, so gamma
    // 150 prints as 1.5 and offset 125 as 0.0125. The script strips trailing spaces, which is why
    // "Rd  " appears as Rd. With monochrome set, the mixer writes only its gray row.
    const std::vector<std::string> expected = {
        "1282829427|Lvls|Lvls{Adjs=[LvlA{Chnl=ref(Rd),Inpt=[10,200],Gmm=1.5,Otpt=[5,250]},"
        "LvlA{Chnl=ref(Cmps),Inpt=[3,240],Gmm=0.9}]}",
        "1131574899|Crvs|Crvs{Adjs=[CrvA{Chnl=ref(Grn),Crv=[Pnt{Hrzn=0,Vrtc=0},Pnt{Hrzn=64,Vrtc=90},"
        "Pnt{Hrzn=255,Vrtc=255}]},CrvA{Chnl=ref(Cmps),Crv=[Pnt{Hrzn=0,Vrtc=10},Pnt{Hrzn=128,Vrtc=140},"
        "Pnt{Hrzn=255,Vrtc=250}]}]}",
        "1213428850|HStr|HStr{Clrz=false,Adjs=[Hst2{H=-30,Strt=20,Lght=0}]}",
        "1114793795|BrgC|BrgC{Brgh=-120,Cntr=80,useLegacy=false}",
        "1131180610|ClrB|ClrB{ShdL=[0,0,0],MdtL=[0,0,0],HghL=[10,-20,30],PrsL=true}",
        "1130917453|ChnM|ChnM{Mnch=true,Gry=ChMx{Rd=30,Grn=50,Bl=20,Cnst=-5}}",
        "1165521011|Exps|Exps{Exps=-1.5,Ofst=0.0125,gammaCorrection=2.2}",
        "1349743730|Pstr|Pstr{Lvls=9}",
        "1416131187|Thrs|Thrs{Lvl=77}",
        "0|photoFilter|photoFilter{Clr=LbCl{Lmnc=50,A=-12.5,B=40},Dnst=60,PrsL=false}",
        "1113681495|BanW|BanW{Rd=-10,Yllw=20,Grn=30,Cyn=40,Bl=50,Mgnt=300,useTint=true,"
        "tintColor=RGBC{Rd=12,Grn=34,Bl=56}}",
    };
    // Whole lines are compared, so item order and any extra or missing item matter as much as the
    // values.
    EXPECT_EQ(testing::lines_of(output.text), expected) << output.text;
}

}  // namespace
}  // namespace velmor::psd
