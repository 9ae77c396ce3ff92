// Smart filter stacks written into placed-layer descriptors: entries and
// stacks authored afresh read back as the same filters, and stored "Fltr"
// objects patched in place keep what the program does not model.

#include "formats/psd/smart_filter_authoring.h"

#include "formats/psd/placed_layer_info.h"
#include "formats/psd/smart_filter_descriptors.h"
#include "psd_descriptor_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace velmor::psd::testing;
using K = SmartFilterKind;

// Kind and settings are paired without a check, so a test can build a mismatched entry such as
// gaussian_blur holding a MedianSmartFilter. Name, opacity, blend mode and colours keep the
// defaults of SmartFilterEntry until a test sets them.
SmartFilterEntry entry_of(K kind, SmartFilterSettings settings) {
    SmartFilterEntry entry;
    entry.kind = kind;
    entry.settings = std::move(settings);
    return entry;
}

// The value must hold an object. The reference lives only as long as something owns that object,
// which is why callers copy the result when the value is a temporary.
const DescriptorObject& object_in(const DescriptorValue& value) { return *value.object; }

// at() throws on a missing key, so an absent field fails the test instead of being compared as a
// default value.
const DescriptorValue& item(const DescriptorObject& object, const std::string& key) { return object.values.at(key); }

// The values are positional, amount then mode index, and the point list stays empty. Mode 1 is the
// one stored as "HrzO".
SchemaSmartFilter spherize(std::int32_t amount, std::int32_t mode) { return SchemaSmartFilter{{amount, mode}, {}}; }

// These stack fields are ones the writer accepts, so a test that changes one of them, such as
// support to 1, isolates the reason for a refusal.
SmartFilterStack stack_of(std::vector<SmartFilterEntry> entries) {
    SmartFilterStack stack;
    stack.entries = std::move(entries);
    stack.mask.linked = false;
    stack.editable = 1;
    stack.support = 0;
    return stack;
}

// Wraps the filter value in a whole block payload, so the stack is read back through
// parse_placed_layer_block and not by calling the filter reader directly.
std::vector<std::uint8_t> sold_with(const DescriptorValue& fx) {
    DescriptorValue corners = d_list({});
    for (int i = 0; i < 8; ++i) {
        corners.items.push_back(d_number(i));
    }
    return d_payload({0x736f4c44, 4, 16},
                     d_object_of("null", {{"Idnt", d_text("s")}, {"Trnf", corners}, {"filterFX", fx}}));
}

TEST(PsdSmartFilterAuthoring, AuthoredStacksReadBackAsTheSameFilters) {
    // Only this entry sets its header fields. An opacity of 0.25 is stored as 25 percent and
    // divides back exactly, so the comparison below needs no tolerance.
    SmartFilterEntry named = entry_of(K::gaussian_blur, GaussianBlurSmartFilter{2.5});
    named.name = "Soft";
    named.opacity = 0.25;
    named.blend_mode = BlendMode::screen;
    named.foreground = {1, 2, 3};
    // Values follow the table's field order: horizontal, vertical, fill. The alternatives are
    // spelled out because a value of the wrong type does not fit its field.
    TableSmartFilter offset{{std::int32_t{-7}, std::int32_t{9}, std::string("repeat")}};
    // The checks below address entries by position (1, 9, 10, 12 and 14), so a new entry belongs
    // at the end or those indices must move with it.
    const std::vector<SmartFilterEntry> entries = {
        named,
        entry_of(K::dust_and_scratches, DustAndScratchesSmartFilter{3, 7}),
        entry_of(K::unsharp_mask, UnsharpMaskSmartFilter{120, 1.5, 2}),
        entry_of(K::motion_blur, MotionBlurSmartFilter{-30, 12}),
        entry_of(K::plastic_wrap, PlasticWrapSmartFilter{10, 5, 7}),
        entry_of(K::mosaic, MosaicSmartFilter{8}),
        entry_of(K::emboss, EmbossSmartFilter{135, 3, 100}),
        entry_of(K::box_blur, BoxBlurSmartFilter{4}),
        entry_of(K::surface_blur, SurfaceBlurSmartFilter{5, 15}),
        entry_of(K::radial_blur, RadialBlurSmartFilter{10, 1, true}),
        entry_of(K::add_noise, AddNoiseSmartFilter{12.5, true, false, 42}),
        entry_of(K::smart_sharpen, SmartSharpenSmartFilter{150, 1.2}),
        entry_of(K::spherize, spherize(50, 1)),
        entry_of(K::solarize, SchemaSmartFilter{}),
        entry_of(K::offset, offset),
        entry_of(K::fragment, TableSmartFilter{}),
        entry_of(K::blur, std::monostate{}),
    };
    const std::optional<DescriptorValue> fx = make_smart_filter_descriptor(stack_of(entries));
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->object->class_id, "filterFXStyle");
    const std::optional<PlacedLayerInfo> info = parse_placed_layer_block("SoLd", sold_with(*fx));
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->smart_filters);
    const SmartFilterStack& read = *info->smart_filters;
    EXPECT_EQ(read.editable, 1);
    EXPECT_EQ(read.support, 0u);
    ASSERT_EQ(read.entries.size(), entries.size());
    // index() compares only which settings alternative came back, not its values; chosen entries
    // have their values checked after the loop.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(read.entries[i].kind, entries[i].kind) << i;
        EXPECT_EQ(read.entries[i].settings.index(), entries[i].settings.index()) << i;
    }
    EXPECT_EQ(read.entries[0].name, "Soft");
    EXPECT_EQ(read.entries[0].opacity, 0.25);
    EXPECT_EQ(read.entries[0].blend_mode, BlendMode::screen);
    EXPECT_EQ(read.entries[0].foreground, (RgbColor{1, 2, 3}));
    // This entry was given no name, so the writer supplied the filter's own, with the doubled
    // ampersand and the dots as part of the stored text.
    EXPECT_EQ(read.entries[1].name, "Dust && Scratches...");
    EXPECT_EQ(std::get<AddNoiseSmartFilter>(read.entries[10].settings).seed, 42u);
    EXPECT_TRUE(std::get<RadialBlurSmartFilter>(read.entries[9].settings).zoom);
    // The mode travels as an enum and must return as the same index, 1.
    EXPECT_EQ(std::get<SchemaSmartFilter>(read.entries[12].settings).values, (std::vector<std::int32_t>{50, 1}));
    EXPECT_EQ(std::get<TableSmartFilter>(read.entries[14].settings).values, offset.values);
}

// Looks at the written objects directly, because a round trip cannot show which number form, unit
// or key order was chosen.
TEST(PsdSmartFilterAuthoring, EntryObjectsKeyByKey) {
    struct OpacityCase {
        double opacity;
        double written;
    };
    // Opacity is a fraction in the entry and a percentage in the descriptor, clamped to its ends:
    // 1.5 gives 100, -0.2 gives 0 and 0.25 gives 25.
    for (const OpacityCase c : {OpacityCase{1.5, 100}, OpacityCase{-0.2, 0}, OpacityCase{0.25, 25}}) {
        SmartFilterEntry entry = entry_of(K::gaussian_blur, GaussianBlurSmartFilter{1});
        entry.opacity = c.opacity;
        // Pass-through is not written as such: the entry falls back to "normal" and is still
        // authored.
        entry.blend_mode = BlendMode::pass_through;
        const DescriptorObject made = object_in(*make_smart_filter_entry_descriptor(entry));
        const DescriptorObject& blend = object_in(item(made, "blendOptions"));
        EXPECT_EQ(item(blend, "Opct").number, c.written);
        EXPECT_EQ(item(blend, "Md  ").enum_value, "normal");
        EXPECT_EQ(item(made, "Nm  ").text, "Gaussian Blur...");
    }
    const DescriptorObject dust = object_in(*make_smart_filter_entry_descriptor(
        entry_of(K::dust_and_scratches, DustAndScratchesSmartFilter{3, 7})));
    // The radius form differs by filter: dust and scratches takes a plain integer, and the reader
    // refuses a pixel unit there, while median below takes a pixel unit.
    EXPECT_EQ(item(object_in(item(dust, "Fltr")), "Rds ").kind, DescriptorValue::Kind::integer);
    const DescriptorObject median =
        object_in(*make_smart_filter_entry_descriptor(entry_of(K::median, MedianSmartFilter{3})));
    EXPECT_EQ(item(object_in(item(median, "Fltr")), "Rds ").unit, "#Pxl");
    // Quality 2 is best, and an index past it, such as 7, is also written as "Bst " and not
    // refused.
    for (const std::int32_t quality : {2, 7}) {
        const DescriptorObject radial = object_in(*make_smart_filter_entry_descriptor(
            entry_of(K::radial_blur, RadialBlurSmartFilter{10, quality, false})));
        EXPECT_EQ(item(object_in(item(radial, "Fltr")), "BlrQ").enum_value, "Bst ");
    }
    // Filters without settings get no "Fltr" key at all, which leaves "filterID" as the last one.
    // The reader depends on this, since a blur that has "Fltr" is not recognised.
    for (const K kind : {K::solarize, K::blur}) {
        const DescriptorObject made = object_in(*make_smart_filter_entry_descriptor(
            entry_of(kind, kind == K::blur ? SmartFilterSettings{} : SmartFilterSettings{SchemaSmartFilter{}})));
        EXPECT_EQ(made.values.count("Fltr"), 0u);
        EXPECT_EQ(made.entries.back().key, "filterID");
        EXPECT_EQ(item(made, "Nm  ").text, kind == K::blur ? "Blur" : "Solarize");
    }
    // What cannot be written: out of range, the wrong alternative, unknown
    // kinds, and stacks that hold nothing or what the program cannot express.
    EXPECT_FALSE(make_smart_filter_entry_descriptor(entry_of(K::gaussian_blur, GaussianBlurSmartFilter{0.05})));
    EXPECT_FALSE(make_smart_filter_entry_descriptor(entry_of(K::gaussian_blur, MedianSmartFilter{3})));
    EXPECT_FALSE(make_smart_filter_entry_descriptor(entry_of(K::unknown, std::monostate{})));
    EXPECT_FALSE(make_smart_filter_entry_descriptor(entry_of(K::filter_gallery, FilterGallerySmartFilter{})));
    EXPECT_FALSE(make_smart_filter_descriptor(stack_of({})));
    // The median entry is valid by itself, so the support value is the sole cause of the refusal.
    SmartFilterStack unsupported = stack_of({entry_of(K::median, MedianSmartFilter{3})});
    unsupported.support = 1;
    EXPECT_FALSE(make_smart_filter_descriptor(unsupported));

    // Numbers are taken in x, y pairs and an unpaired last one is dropped: three numbers make one
    // point, one number makes none.
    EXPECT_EQ(point_list_descriptor({1, 2, 3}).items.size(), 1u);
    EXPECT_TRUE(point_list_descriptor({1}).items.empty());
}

TEST(PsdSmartFilterAuthoring, PatchingChangesOnlyWhatTheEntryHolds) {
    // Fails either when the entry has no layout or when the stored object cannot take the
    // settings.
    const auto patch = [](const SmartFilterEntry& entry, DescriptorObject& filter) {
        const std::optional<SmartFilterDescriptorLayout> layout = smart_filter_descriptor_layout(entry);
        return layout && patch_smart_filter_settings(entry, *layout, &filter);
    };
    DescriptorObject radial = d_object_of("RdlB", {{"Amnt", d_long(10)}, {"BlrM", d_enum("BlrM", "Spn ")},
                                                   {"BlrQ", d_enum("BlrQ", "Drft")}, {"kept", d_long(5)}});
    EXPECT_TRUE(patch(entry_of(K::radial_blur, RadialBlurSmartFilter{20, 2, false}), radial));
    EXPECT_EQ(radial.values.at("Amnt").integer, 20);
    EXPECT_EQ(radial.values.at("BlrQ").enum_value, "Bst ");
    EXPECT_EQ(radial.values.at("kept").integer, 5);
    // The stored method is "Spn ", so the same settings with zoom turned on are refused.
    EXPECT_FALSE(patch(entry_of(K::radial_blur, RadialBlurSmartFilter{20, 2, true}), radial));

    // This object has no "FlRs" key, where a noise filter stores its seed.
    DescriptorObject noise = d_object_of("AdNs", {{"Dstr", d_enum("Dstr", "Unfr")}, {"Nose", d_unit("#Prc", 5)},
                                                  {"Mnch", d_bool(false)}});
    EXPECT_FALSE(patch(entry_of(K::add_noise, AddNoiseSmartFilter{12, true, true, 3}), noise));

    DescriptorObject sphere = d_object_of("Sphr", {{"Amnt", d_long(10)}, {"SphM", d_enum("SphM", "Nrml")}});
    EXPECT_TRUE(patch(entry_of(K::spherize, spherize(-20, 1)), sphere));
    EXPECT_EQ(sphere.values.at("SphM").enum_value, "HrzO");
    EXPECT_EQ(sphere.values.at("Amnt").integer, -20);

    // Unchanged points keep the stored list object, extra keys included.
    DescriptorValue stored_points = point_list_descriptor({0, 0, 10, 128});
    // A key must go into both containers: values holds the content and entries holds the key
    // order.
    stored_points.items[0].object->values["extra"] = d_long(1);
    stored_points.items[0].object->entries.push_back({"extra", true});
    DescriptorObject shear = d_object_of("Shr ", {{"ShrP", stored_points}, {"UndA", d_enum("UndA", "WrpA")},
                                                  {"ShrS", d_long(0)}, {"ShrE", d_long(0)}});
    // The values are point count 2, edge index 1 ("RptE"), start 3 and end 4. The points equal the
    // stored ones, so the list must stay untouched while "UndA" changes.
    EXPECT_TRUE(patch(entry_of(K::shear, SchemaSmartFilter{{2, 1, 3, 4}, {0, 0, 10, 128}}), shear));
    EXPECT_EQ(shear.values.at("ShrP").items[0].object->values.count("extra"), 1u);
    EXPECT_EQ(shear.values.at("UndA").enum_value, "RptE");

    // A clone is patched without touching the value read from the file.
    const DescriptorValue read = d_object("GsnB", {{"Rds ", d_unit("#Pxl", 2)}});
    // Descriptor values share their object through a pointer, so a plain copy would let the patch
    // reach the value that was read. The clone has to copy the object itself.
    DescriptorValue copy = clone_descriptor_value(read);
    EXPECT_TRUE(patch(entry_of(K::gaussian_blur, GaussianBlurSmartFilter{9}), *copy.object));
    EXPECT_EQ(copy.object->values.at("Rds ").number, 9.0);
    EXPECT_EQ(read.object->values.at("Rds ").number, 2.0);
}

TEST(PsdSmartFilterAuthoring, ColoursArePatchedOnlyAsRgb) {
    // The red component is an integer and the others are doubles, to show that a patch keeps the
    // number form of each component.
    DescriptorObject holder = d_object_of(
        "filterFX",
        {{"rgb", d_object("RGBC", {{"Rd  ", d_long(1)}, {"Grn ", d_number(2)}, {"Bl  ", d_number(3)}})},
         {"hsb", d_object("HSBC", {{"H   ", d_unit("#Ang", 0)}, {"Strt", d_number(100)}, {"Brgh", d_number(100)}})},
         {"gray", d_object("Grsc", {{"Gry ", d_number(0)}})}});
    EXPECT_TRUE(set_smart_filter_color(holder, "rgb", {9, 8, 7}));
    EXPECT_EQ(holder.values.at("rgb").object->values.at("Rd  ").kind, DescriptorValue::Kind::integer);
    EXPECT_EQ(smart_filter_rgb_color(holder, "rgb"), (RgbColor{9, 8, 7}));
    // Hue 0 at full saturation and brightness already is (255, 0, 0), so nothing needs writing.
    // Green would need a new colour in a class that is not patched, and is refused.
    EXPECT_TRUE(set_smart_filter_color(holder, "hsb", {255, 0, 0}));
    EXPECT_FALSE(set_smart_filter_color(holder, "hsb", {0, 255, 0}));
    EXPECT_EQ(holder.values.at("hsb").object->class_id, "HSBC");
    EXPECT_FALSE(set_smart_filter_color(holder, "gray", {0, 0, 0}));
    EXPECT_FALSE(set_smart_filter_color(holder, "missing", {0, 0, 0}));
}

}  // namespace
}  // namespace velmor::psd
