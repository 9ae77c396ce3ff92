/*
 * Checks the value type that carries a layer's style through the dialog: reading it from a layer,
 * comparing it, and replaying changes to it onto other layers. A table built from a settings value
 * gives one keyed entry per editable member, and an entry can compare two values or capture its
 * member from one and write it into another. Captured edits gather in a list that is applied in
 * order, so the tests look both at single entries and at whole lists. The table's length depends
 * on the value it is built from, which is why a key for a second or third instance needs a value
 * that has that instance. The last test works one level lower, on the list accessor for one kind
 * of effect.
 */
#include "ui/appearance/layer_style_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "ui/appearance/layer_effect_lists.h"

namespace {

using velmor::BlendMode;
using velmor::GlobalLight;
using velmor::LayerBevelEmboss;
using velmor::LayerDropShadow;
using velmor::LayerOuterGlow;
using velmor::LayerStroke;
using velmor::LayerStyle;
using velmor::LayerStyleGradient;
using velmor::RgbColor;
using velmor::StyleContour;
using velmor::ui::AppearanceEdits;
using velmor::ui::AppearanceProperty;
using velmor::ui::LayerStyleSettings;

using Edits = AppearanceEdits<LayerStyleSettings>;

// The result is a reference into the table, so the table has to outlive its use; a temporary table
// works within a single expression. An unknown key records a failure without stopping the test and
// yields the first entry, which requires a table that is not empty.
const AppearanceProperty<LayerStyleSettings>& entry(const velmor::ui::LayerStyleProperties& table,
                                                    const std::string& key) {
    const auto* found = velmor::ui::find_appearance_property(table, key);
    if (found == nullptr) {
        ADD_FAILURE() << "no entry " << key;
        return table.front();
    }
    return *found;
}

// Replays the edit of `key` captured from `source` onto `target`, with the
// table of `source` or, when it has more blocks, of `target`.
LayerStyleSettings replay(const std::string& key, const LayerStyleSettings& source, LayerStyleSettings target) {
    auto table = velmor::ui::layer_style_properties(source);
    // Even an empty value has a block for instance 0 of an effect, but instance 1 has keys only
    // when the value holds a second record. Capturing "drop_shadows.1.enabled" from a value
    // without shadows therefore needs the target's table.
    if (velmor::ui::find_appearance_property(table, key) == nullptr) {
        table = velmor::ui::layer_style_properties(target);
    }
    // The capture reads from source alone and the apply writes to the by-value copy of target, so
    // the caller's two values stay as they were and can be compared with the result.
    entry(table, key).capture(source).apply(target);
    return target;
}

// The colour differs from the default black, so a test can tell a record copied from here from one
// that was filled in with defaults.
LayerDropShadow shadow(bool enabled, float distance) {
    LayerDropShadow record;
    record.enabled = enabled;
    record.distance = distance;
    record.color = RgbColor{10, 20, 30};
    return record;
}

TEST(LayerStyleProperties, TheTableNamesEveryMemberOfEveryInstanceInOrder) {
    const LayerStyleSettings empty;
    const auto table = velmor::ui::layer_style_properties(empty);
    // The 185 entries are 45 for the layer's general options plus 140 for one block of each of the
    // ten effects. An empty style still gets these blocks, so keys for instance 0 can be looked up
    // without any record.
    ASSERT_EQ(table.size(), 185u);
    std::set<std::string> keys;
    for (const auto& property : table) {
        // The insertion reports false for a key that is already in the set. Edits are found and
        // replayed by key, so two entries sharing one would be impossible to tell apart.
        EXPECT_TRUE(keys.insert(property.key).second) << property.key;
    }
    // Sampled positions fix the order without listing the whole table. The blend_if part runs from
    // 13 to 44: four channels, two ranges each, four values per range, so channel 3's last value
    // sits at 13 + 3 * 8 + 7 = 44. The first effect block follows at 45.
    const std::map<std::size_t, std::string> at = {
        {0, "opacity"},
        {1, "fill_opacity"},
        {7, "knockout"},
        {9, "style.blend_clipped_elements"},
        {10, "restricted_channels.0"},
        {12, "restricted_channels.2"},
        {13, "blend_if.0.this_layer.black_low"},
        {17, "blend_if.0.underlying_layer.black_low"},
        {44, "blend_if.3.underlying_layer.white_high"},
        {45, "drop_shadows.0.enabled"},
        {46, "drop_shadows.0.blend_mode"},
        {59, "drop_shadows.0.noise"},
        {60, "inner_shadows.0.enabled"},
        {184, "satins.0.anti_aliased"},
    };
    for (const auto& [index, key] : at) {
        EXPECT_EQ(table[index].key, key) << index;
    }
    // Entries per instance block, counted by prefix.
    const std::map<std::string, int> per_block = {
        {"drop_shadows.0.", 15},  {"inner_shadows.0.", 12},  {"outer_glows.0.", 13},      {"inner_glows.0.", 14},
        {"color_overlays.0.", 4}, {"gradient_fills.0.", 13}, {"pattern_overlays.0.", 10}, {"strokes.0.", 18},
        {"bevels.0.", 31},        {"satins.0.", 10},
    };
    for (const auto& [prefix, count] : per_block) {
        int found = 0;
        for (const auto& property : table) {
            // Searching backwards from position 0 can match only at the start of the key, which
            // makes this a prefix test. The trailing dot in each prefix keeps the count within
            // instance 0.
            found += property.key.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(found, count) << prefix;
    }
    for (const char* key : {"strokes.0.gradient.offset_y_percent", "gradient_fills.0.gradient.definition",
                            "bevels.0.contour.range", "bevels.0.texture.phase_y", "outer_glows.0.gradient"}) {
        EXPECT_TRUE(keys.count(key)) << key;
    }

    LayerStyleSettings two = empty;
    // A second shadow adds its own block of 15 right after the first: 185 + 15 = 200. It starts at
    // 45 + 15 = 60, and the inner shadows move from 60 to 75.
    two.style.drop_shadows = {shadow(true, 1), shadow(true, 2)};
    const auto longer = velmor::ui::layer_style_properties(two);
    ASSERT_EQ(longer.size(), 200u);
    EXPECT_EQ(longer[60].key, "drop_shadows.1.enabled");
    EXPECT_EQ(longer[75].key, "inner_shadows.0.enabled");
}

TEST(LayerStyleSettingsRead, OpacitiesRoundInSinglePrecisionAndUneditableBlocksReadZero) {
    const struct {
        float fraction;
        int percent;
    } opacities[] = {{0.125f, 13}, {0.5f, 50}, {0.015f, 2}, {0.0f, 0}, {1.0f, 100}, {0.994f, 99}};
    for (const auto& c : opacities) {
        velmor::Layer layer(1, "L", velmor::LayerKind::pixel);
        layer.set_opacity(c.fraction);
        layer.set_fill_opacity(c.fraction);
        const LayerStyleSettings settings = velmor::ui::layer_style_settings(layer);
        EXPECT_EQ(settings.opacity, c.percent) << c.fraction;
        EXPECT_EQ(settings.fill_opacity, c.percent) << c.fraction;
    }

    velmor::Layer layer(1, "L", velmor::LayerKind::pixel);
    layer.set_blend_mode(BlendMode::screen);
    layer.layer_style().drop_shadows = {shadow(true, 4)};
    // The value is a bit mask: 5 sets bits 0 and 2 and leaves bit 1 clear.
    layer.set_restricted_channels(5);
    velmor::set_layer_knockout(layer, 2);
    LayerStyleSettings read = velmor::ui::layer_style_settings(layer);
    EXPECT_EQ(read.blend_mode, BlendMode::screen);
    EXPECT_EQ(read.restricted_channels, 5);
    EXPECT_EQ(read.knockout, 2);
    ASSERT_EQ(read.style.drop_shadows.size(), 1u);
    EXPECT_EQ(read.style.drop_shadows[0].distance, 4.0f);
    EXPECT_TRUE(read.preview);
    // A value read from a layer carries no edit list, and its global light stays at the default
    // because nothing on the layer supplies one. Whoever needs the real light has to set it
    // afterwards.
    EXPECT_FALSE(read.edits);
    EXPECT_EQ(read.global_light, GlobalLight{});

    // A layer that cannot restrict channels, and a knockout kept in a form
    // this program cannot edit, both read 0.
    layer.set_channel_restriction_unsupported();
    // Emptying the list first leaves the block pushed next as the only one a knockout could be
    // read from, so the 2 set earlier cannot show through.
    layer.unknown_psd_blocks().clear();
    layer.unknown_psd_blocks().push_back(velmor::UnknownPsdBlock{"knko", {7, 0, 0, 0}, false});
    read = velmor::ui::layer_style_settings(layer);
    EXPECT_EQ(read.restricted_channels, 0);
    EXPECT_EQ(read.knockout, 0);
}

// A channel edit copies one bit from the source and keeps the target's other bits. With bit 1,
// source 2 (010) and target 5 (101) the result is 7 (111); with bit 2, source 7 and target 0 the
// result is 4, since the source's bits 0 and 1 are not carried over.
TEST(LayerStyleProperties, ChannelEditsWriteTheirOneBit) {
    const struct {
        int bit;
        std::uint8_t source;
        std::uint8_t target;
        std::uint8_t result;
    } cases[] = {{1, 2, 5, 7}, {1, 0, 7, 5}, {0, 1, 6, 7}, {2, 0, 4, 0}, {2, 7, 0, 4}};
    for (const auto& c : cases) {
        LayerStyleSettings source;
        source.restricted_channels = c.source;
        LayerStyleSettings target;
        target.restricted_channels = c.target;
        const std::string key = "restricted_channels." + std::to_string(c.bit);
        EXPECT_EQ(replay(key, source, target).restricted_channels, c.result) << key << " " << int{c.source};
        LayerStyleSettings other = source;
        // Flipping just the entry's own bit has to make the two values unequal for that entry.
        other.restricted_channels = static_cast<std::uint8_t>(c.source ^ (1u << c.bit));
        EXPECT_FALSE(entry(velmor::ui::layer_style_properties(source), key).equal(source, other));
        // This flips the other two bits instead; for bit 1 the mask is 7 & ~2 = 5. The entry must
        // still report equality, otherwise changing one channel would record edits for its
        // neighbours too.
        other.restricted_channels = static_cast<std::uint8_t>(c.source ^ (7u & ~(1u << c.bit)));
        EXPECT_TRUE(entry(velmor::ui::layer_style_properties(source), key).equal(source, other));
    }
}

TEST(LayerStyleProperties, AnEnabledEditCreatesAMissingInstanceOnlyWhenItTurnsItOn) {
    LayerStyleSettings source;
    source.style.drop_shadows = {shadow(false, 1), shadow(true, 9)};
    const LayerStyleSettings none;

    // Onto a layer without shadows: a default record at 0, the captured one at 1.
    LayerStyleSettings grown = replay("drop_shadows.1.enabled", source, none);
    ASSERT_EQ(grown.style.drop_shadows.size(), 2u);
    EXPECT_FALSE(grown.style.drop_shadows[0].enabled);
    EXPECT_EQ(grown.style.drop_shadows[0].distance, LayerDropShadow{}.distance);
    EXPECT_TRUE(grown.style.drop_shadows[1].enabled);
    EXPECT_EQ(grown.style.drop_shadows[1].distance, 9.0f);
    EXPECT_EQ(grown.style.drop_shadows[1].color, (RgbColor{10, 20, 30}));

    // A disabled record creates nothing.
    source.style.drop_shadows[1].enabled = false;
    EXPECT_TRUE(replay("drop_shadows.1.enabled", source, none).style.drop_shadows.empty());

    // Captured where the instance is missing: turns an existing one off and keeps its fields.
    LayerStyleSettings target;
    target.style.drop_shadows = {shadow(true, 3), shadow(true, 4)};
    const LayerStyleSettings lacking;
    // The source has no second shadow, so the edit stands for "off". It clears the flag of the
    // target's record and leaves distance 4, which lets the user turn the effect on again with its
    // old values.
    const LayerStyleSettings off = replay("drop_shadows.1.enabled", lacking, target);
    ASSERT_EQ(off.style.drop_shadows.size(), 2u);
    EXPECT_FALSE(off.style.drop_shadows[1].enabled);
    EXPECT_EQ(off.style.drop_shadows[1].distance, 4.0f);
    EXPECT_TRUE(off.style.drop_shadows[0].enabled);

    // Three strokes from the third one, enabled.
    LayerStyleSettings strokes;
    // Growing from nothing to index 2 fills two places, not one, so this shows that the gap is
    // padded whatever its width.
    strokes.style.strokes.resize(3);
    strokes.style.strokes[2].enabled = true;
    strokes.style.strokes[2].size = 11.0f;
    const LayerStyleSettings stroked = replay("strokes.2.enabled", strokes, none);
    ASSERT_EQ(stroked.style.strokes.size(), 3u);
    EXPECT_FALSE(stroked.style.strokes[1].enabled);
    EXPECT_EQ(stroked.style.strokes[2].size, 11.0f);
}

// Only the switches may add records. A plain field edit aimed at an instance the target lacks is
// dropped, since creating one would give the layer an effect nobody turned on.
TEST(LayerStyleProperties, FieldEditsNeverCreateInstancesOrTouchOtherFields) {
    LayerStyleSettings source;
    source.style.satins.resize(2);
    source.style.satins[1].size = 40.0f;
    LayerStyleSettings one;
    one.style.satins.resize(1);
    const LayerStyleSettings unchanged = replay("satins.1.size", source, one);
    EXPECT_EQ(unchanged.style.satins.size(), 1u);
    EXPECT_TRUE(velmor::ui::layer_style_settings_equal(unchanged, one));

    LayerStyleSettings two;
    two.style.satins.resize(2);
    two.style.satins[1].distance = 3.0f;
    // With the second satin present, the same edit writes its size and nothing else: the target's
    // own distance of 3 stays, and the first satin keeps the default size.
    const LayerStyleSettings written = replay("satins.1.size", source, two);
    EXPECT_EQ(written.style.satins[1].size, 40.0f);
    EXPECT_EQ(written.style.satins[1].distance, 3.0f);
    EXPECT_EQ(written.style.satins[0].size, velmor::LayerSatin{}.size);
}

TEST(LayerStyleProperties, BevelOptionsCreateADisabledBevelWithOnlyThatOptionOn) {
    LayerStyleSettings source;
    LayerBevelEmboss bevel;
    bevel.enabled = true;
    bevel.size = 12.0f;
    bevel.contour.enabled = true;
    bevel.texture.enabled = true;
    bevel.texture.pattern_id = "dots";
    source.style.bevels = {bevel};
    const LayerStyleSettings none;

    // The option's edit brings the captured bevel along for its values, size 12 and the pattern,
    // but clears the bevel's own switch and the other option. Replaying one option thus cannot
    // make the bevel itself, or the contour, appear.
    const LayerStyleSettings textured = replay("bevels.0.texture.enabled", source, none);
    ASSERT_EQ(textured.style.bevels.size(), 1u);
    const LayerBevelEmboss& made = textured.style.bevels[0];
    EXPECT_FALSE(made.enabled);
    EXPECT_TRUE(made.texture.enabled);
    EXPECT_FALSE(made.contour.enabled);
    EXPECT_EQ(made.size, 12.0f);
    EXPECT_EQ(made.texture.pattern_id, "dots");

    // Onto an existing bevel only the option's flag moves.
    LayerStyleSettings existing;
    existing.style.bevels.resize(1);
    existing.style.bevels[0].size = 2.0f;
    // The source's bevel is on and has size 12, yet neither reaches the target, because the record
    // already exists and needs no filling in.
    const LayerStyleSettings flagged = replay("bevels.0.contour.enabled", source, existing);
    EXPECT_TRUE(flagged.style.bevels[0].contour.enabled);
    EXPECT_FALSE(flagged.style.bevels[0].enabled);
    EXPECT_EQ(flagged.style.bevels[0].size, 2.0f);

    // The bevel's own switch first, then the option's: the bevel ends up on.
    Edits edits;
    const auto table = velmor::ui::layer_style_properties(source);
    // Comparing an empty value with the source records the differing entries in table order, and
    // the list is applied in that same order. Together the edits have to rebuild what a single
    // option's edit leaves switched off.
    velmor::ui::capture_appearance_edits(edits, table, none, source);
    const LayerStyleSettings both = edits.applied(none);
    ASSERT_EQ(both.style.bevels.size(), 1u);
    EXPECT_TRUE(both.style.bevels[0].enabled);
    EXPECT_TRUE(both.style.bevels[0].contour.enabled);
    EXPECT_TRUE(both.style.bevels[0].texture.enabled);
}

// Each case changes a copy of the same value and asks one entry whether the two still match.
// Entries that wrongly differ would record edits the user never made, and entries that wrongly
// match would lose real ones.
TEST(LayerStyleProperties, ComparisonsFollowEachFieldsOwnEquality) {
    LayerStyleSettings a;
    a.style.strokes.resize(1);
    a.style.outer_glows.resize(1);
    a.style.drop_shadows = {shadow(true, 1)};
    a.style.drop_shadows[0].contour = StyleContour{"Cone", {{0, 0, false}, {255, 255, false}}};
    const auto table = velmor::ui::layer_style_properties(a);
    const struct {
        const char* key;
        // A plain function pointer is enough because the lambdas capture nothing; they work only
        // on the copy passed in.
        void (*change)(LayerStyleSettings&);
        bool equal;
    } cases[] = {
        {"drop_shadows.0.contour",
         [](LayerStyleSettings& s) { s.style.drop_shadows[0].contour.points[1].corner = true; }, false},
        {"drop_shadows.0.contour", [](LayerStyleSettings& s) { s.style.drop_shadows[0].contour.name = "Other"; },
         false},
        {"drop_shadows.0.spread", [](LayerStyleSettings& s) { s.style.drop_shadows[0].spread = -0.0f; }, true},
        // Colour strokes: their stored gradients are not looked at.
        {"strokes.0.gradient.angle_degrees",
         [](LayerStyleSettings& s) { s.style.strokes[0].gradient.angle_degrees = 7; }, true},
        {"strokes.0.gradient.angle_degrees", [](LayerStyleSettings& s) { s.style.strokes[0].uses_gradient = true; },
         false},
        {"outer_glows.0.gradient",
         [](LayerStyleSettings& s) { s.style.outer_glows[0].gradient = LayerStyleGradient{}; }, false},
        {"outer_glows.0.gradient", [](LayerStyleSettings&) {}, true},
        {"inner_glows.0.size", [](LayerStyleSettings&) {}, true},  // missing on both sides
        {"inner_glows.0.enabled", [](LayerStyleSettings& s) { s.style.inner_glows.resize(1); }, false},
    };
    for (const auto& c : cases) {
        LayerStyleSettings b = a;
        c.change(b);
        EXPECT_EQ(entry(table, c.key).equal(a, b), c.equal) << c.key;
    }
    // A NaN never equals, so it is recorded every time.
    LayerStyleSettings nan = a;
    // The same object stands on both sides, so the inequality comes from the floating-point
    // comparison itself and not from a difference in the data.
    nan.style.drop_shadows[0].size = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(entry(table, "drop_shadows.0.size").equal(nan, nan));

    // A colour stroke's gradient records nothing applicable.
    LayerStyleSettings gradient_target = a;
    gradient_target.style.strokes[0].uses_gradient = true;
    gradient_target.style.strokes[0].gradient.angle_degrees = 33;
    // The source stroke is drawn in a colour, so its gradient angle counts as absent and the
    // capture holds no value to write. The target's 33 has to survive.
    EXPECT_EQ(replay("strokes.0.gradient.angle_degrees", a, gradient_target).style.strokes[0].gradient.angle_degrees,
              33);
}

// The whole-value comparison is stricter than the entries: a gradient stored behind a colour
// stroke counts here, although the stroke's gradient entry ignores it. Code that asks whether
// anything differs must not assume the two answers agree.
TEST(LayerStyleSettingsEqual, RecordsOnOneSideAndHiddenStrokeGradientsDiffer) {
    const LayerStyleSettings empty;
    EXPECT_TRUE(velmor::ui::layer_style_settings_equal(empty, LayerStyleSettings{}));

    LayerStyleSettings two;
    two.style.drop_shadows = {shadow(true, 1), shadow(true, 2)};
    LayerStyleSettings one = two;
    one.style.drop_shadows.pop_back();
    // Both directions are checked, since a comparison that walked just the first value's records
    // would overlook the extra shadow in one of them.
    EXPECT_FALSE(velmor::ui::layer_style_settings_equal(two, one));
    EXPECT_FALSE(velmor::ui::layer_style_settings_equal(one, two));

    LayerStyleSettings stroke;
    stroke.style.strokes.resize(1);
    LayerStyleSettings hidden = stroke;
    hidden.style.strokes[0].gradient.scale = 2.0f;
    EXPECT_FALSE(velmor::ui::layer_style_settings_equal(stroke, hidden));

    // Members without a key take no part.
    LayerStyleSettings bookkeeping = empty;
    bookkeeping.preview = false;
    bookkeeping.opacity_edited = true;
    bookkeeping.global_light = GlobalLight{30, 10};
    bookkeeping.edits = std::make_shared<const Edits>();
    EXPECT_TRUE(velmor::ui::layer_style_settings_equal(empty, bookkeeping));
}

TEST(LayerStyleSettingsApply, PreviewEditsAndWholeValues) {
    LayerStyleSettings base;
    base.opacity = 40;
    base.global_light = GlobalLight{10, 20};
    base.style.drop_shadows = {shadow(true, 2), shadow(true, 6)};

    // The dialog works on another layer's value: one shadow, opacity 40.
    LayerStyleSettings before;
    before.opacity = 40;
    before.style.drop_shadows = {shadow(true, 1)};
    LayerStyleSettings after = before;
    after.style.drop_shadows[0].opacity = 0.25f;
    auto edits = std::make_shared<Edits>();
    const auto table = velmor::ui::layer_style_properties(after);
    velmor::ui::capture_appearance_edits(*edits, table, before, after);
    // Opacity is 40 before and after, so the comparison above records only the shadow's opacity.
    // Naming the key forces a second edit, which lets the user set a value on layers where it
    // differs even if the shown number did not move.
    velmor::ui::capture_appearance_keys(*edits, table, after, {"opacity"});
    ASSERT_EQ(edits->items.size(), 2u);
    after.edits = edits;
    // The light has no key in the table, so changing it after the capture adds no edit. It shows
    // below whether the replay takes the light from the base or from the dialog.
    after.global_light = GlobalLight{90, 45};

    // Replaying touches the two captured members and keeps the rest of the base: its second
    // shadow, its distances and its light.
    const LayerStyleSettings replayed = velmor::ui::apply_layer_style_edits(base, after);
    ASSERT_EQ(replayed.style.drop_shadows.size(), 2u);
    EXPECT_EQ(replayed.style.drop_shadows[0].opacity, 0.25f);
    EXPECT_EQ(replayed.style.drop_shadows[0].distance, 2.0f);  // the layer's own
    EXPECT_EQ(replayed.style.drop_shadows[1].opacity, LayerDropShadow{}.opacity);
    EXPECT_EQ(replayed.opacity, 40);
    EXPECT_TRUE(replayed.opacity_edited);  // set by the edit even though unchanged
    EXPECT_FALSE(replayed.fill_opacity_edited);
    EXPECT_EQ(replayed.global_light, (GlobalLight{10, 20}));

    // Mixed: distances differ between the two replayed layers, opacities agree.
    const std::vector<LayerStyleSettings> targets = {replayed, velmor::ui::apply_layer_style_edits(before, after)};
    EXPECT_TRUE(velmor::ui::appearance_values_mixed(entry(table, "drop_shadows.0.distance"), targets));
    EXPECT_FALSE(velmor::ui::appearance_values_mixed(entry(table, "drop_shadows.0.opacity"), targets));
    EXPECT_FALSE(velmor::ui::appearance_values_mixed(entry(table, "drop_shadows.0.distance"), {replayed}));

    LayerStyleSettings no_preview = after;
    no_preview.preview = false;
    // With the preview off, the edits stay in the dialog's value but are not replayed, so the
    // layer is shown with its base settings and no opacity is marked as edited.
    const LayerStyleSettings kept = velmor::ui::apply_layer_style_edits(base, no_preview);
    EXPECT_TRUE(velmor::ui::layer_style_settings_equal(kept, base));
    EXPECT_FALSE(kept.opacity_edited);

    LayerStyleSettings whole = after;
    // Without an edit list the dialog's value replaces the base entirely, including the light and
    // the edited flags, which the replay path leaves to the base or to the edits.
    whole.edits.reset();
    whole.fill_opacity_edited = true;
    const LayerStyleSettings taken = velmor::ui::apply_layer_style_edits(base, whole);
    EXPECT_TRUE(velmor::ui::layer_style_settings_equal(taken, whole));
    EXPECT_EQ(taken.global_light, (GlobalLight{90, 45}));
    EXPECT_TRUE(taken.fill_opacity_edited);
}

// Dragging the light angle moves three effects per step; the recorded list
// keeps one group of three edits instead of growing by three per move.
TEST(LayerStyleSettingsApply, ADragOfTheLightAngleKeepsOneGroupOfEdits) {
    LayerStyleSettings working;
    working.style.drop_shadows.resize(1);
    working.style.inner_shadows.resize(1);
    working.style.bevels.resize(1);
    working.style.drop_shadows[0].use_global_light = true;
    working.style.inner_shadows[0].use_global_light = true;
    working.style.bevels[0].use_global_light = true;
    Edits edits;
    // The default shadow angle is 120, so starting at 121 makes the first step a change already.
    // Twenty steps with three effects would leave 60 items if later edits did not take the place
    // of earlier ones.
    for (int angle = 121; angle <= 140; ++angle) {
        const LayerStyleSettings before = working;
        working.global_light.angle_degrees = angle;
        // Moving the light writes its angle into the effects that follow it, and it is those three
        // angles that get recorded, because the light itself has no key.
        working.style.apply_global_light(working.global_light);
        velmor::ui::capture_appearance_edits(edits, velmor::ui::layer_style_properties(working), before, working);
    }
    ASSERT_EQ(edits.items.size(), 3u);
    EXPECT_EQ(edits.items[0].key, "drop_shadows.0.angle_degrees");
    EXPECT_EQ(edits.items[1].key, "inner_shadows.0.angle_degrees");
    EXPECT_EQ(edits.items[2].key, "bevels.0.angle_degrees");
    LayerStyleSettings other;
    other.style.bevels.resize(2);
    // The target has no shadows and two bevels. The shadow edits are dropped because field edits
    // create no records, and the bevel edit reaches the first bevel with the last angle, 140.
    const LayerStyleSettings moved = edits.applied(other);
    EXPECT_EQ(moved.style.bevels[0].angle_degrees, 140.0f);
    EXPECT_EQ(moved.style.bevels[1].angle_degrees, velmor::LayerBevelEmboss{}.angle_degrees);
    EXPECT_TRUE(moved.style.drop_shadows.empty());
}

TEST(LayerEffectLists, AccessOutsideTheListFindsNothingAndStoringGrowsIt) {
    const velmor::ui::EffectList<LayerDropShadow> list{&LayerStyle::drop_shadows};
    LayerStyleSettings settings;
    EXPECT_EQ(list.at(settings, 0), nullptr);
    // Copying a missing index yields a default record and does not add it to the settings, as the
    // empty list checked below confirms. A caller can thus show the starting values of an effect
    // before it exists.
    const auto fresh = list.copy(settings, 0);
    EXPECT_FALSE(fresh->enabled);
    EXPECT_EQ(fresh->blend_mode, BlendMode::multiply);
    EXPECT_EQ(fresh->color, (RgbColor{0, 0, 0}));
    EXPECT_EQ(fresh->opacity, 0.75f);
    EXPECT_EQ(fresh->angle_degrees, 120.0f);
    EXPECT_EQ(fresh->distance, 5.0f);
    EXPECT_EQ(fresh->size, 5.0f);
    EXPECT_EQ(fresh->contour.name, "Linear");

    list.set_enabled(settings, 2, true);  // past the end: nothing
    EXPECT_TRUE(settings.style.drop_shadows.empty());

    // Storing at index 3 makes the list four long, with disabled defaults at 0 to 2. This is the
    // operation that grows a list; switching a flag does not.
    list.store(settings, 3, shadow(true, 8));
    ASSERT_EQ(settings.style.drop_shadows.size(), 4u);
    EXPECT_FALSE(settings.style.drop_shadows[2].enabled);
    EXPECT_EQ(settings.style.drop_shadows[3].distance, 8.0f);
    list.set_enabled(settings, 3, false);
    EXPECT_FALSE(settings.style.drop_shadows[3].enabled);
    EXPECT_EQ(list.at(settings, 4), nullptr);

    LayerDropShadow other = shadow(false, 1);
    other.contour = StyleContour{"Ring", {{1, 2, true}}};
    // Storing over an existing record replaces it whole, contour included, and leaves the length
    // alone.
    list.store(settings, 3, other);
    EXPECT_EQ(settings.style.drop_shadows[3].contour.name, "Ring");
    EXPECT_EQ(settings.style.drop_shadows[3].distance, 1.0f);
}

}  // namespace
