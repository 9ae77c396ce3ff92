/*
 * Checks how changes made to one settings record are captured and replayed on others. A table
 * lists the properties by key; each entry can compare two records and capture its value as an
 * edit. Capturing walks the table over a before and an after record and adds edits to a list,
 * which merges repeated recordings and is later applied to each target in order. The tests use a
 * small record of their own for this, then check the equality of the real value types that decides
 * what counts as changed.
 */
#include "ui/appearance/appearance_property.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/color/gradient.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"

namespace {

using velmor::LayerStyleGradient;
using velmor::VectorStroke;
using velmor::ui::AppearanceEdit;
using velmor::ui::AppearanceEdits;
using velmor::ui::AppearanceLocator;
using velmor::ui::AppearanceProperties;

// NaN differs from every number and from itself, so it serves as a value that no comparison may
// call unchanged.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A settings record with a plain member, a sub-record and an optional
// sub-record, the three shapes both real tables are made of.
struct Look {
    std::string name;
    double amount = 0.0;
    VectorStroke stroke;
    std::optional<LayerStyleGradient> gradient;
};

// The order of these calls is the order of the table, and the tests below depend on it for
// recorded keys and for the entry at index 2. Each property is reached through a locator, which
// finds the part of the record that holds it, so new entries belong at a place that those
// expectations allow for.
AppearanceProperties<Look> look_table() {
    AppearanceProperties<Look> table;
    const auto whole = velmor::ui::appearance_whole_record<Look>();
    velmor::ui::add_member_property(table, "name", whole, &Look::name);
    velmor::ui::add_member_property(table, "amount", whole, &Look::amount);
    const auto stroke = velmor::ui::appearance_member_locator(whole, &Look::stroke);
    velmor::ui::add_member_property(table, "stroke.width", stroke, &VectorStroke::width);
    velmor::ui::add_member_property(table, "stroke.dashes", stroke, &VectorStroke::dashes);
    // A null result says that the record has no gradient. The gradient entries rely on it to
    // compare such records and to leave them alone on replay.
    const AppearanceLocator<Look, LayerStyleGradient> gradient = [](const Look& look) {
        return look.gradient ? &*look.gradient : nullptr;
    };
    velmor::ui::add_gradient(table, "gradient", gradient);
    return table;
}

// The result refers into the table, so the table must outlive it.
const velmor::ui::AppearanceProperty<Look>& entry(const AppearanceProperties<Look>& table, const char* key) {
    const auto* found = velmor::ui::find_appearance_property(table, key);
    EXPECT_NE(found, nullptr) << key;
    return *found;
}

std::vector<std::string> keys_of(const AppearanceEdits<Look>& edits) {
    std::vector<std::string> keys;
    for (const auto& item : edits.items) {
        keys.push_back(item.key);
    }
    return keys;
}

// All these edits write the same field, so the final amount shows which edit ran last. The value
// is copied into the edit because it is applied after the caller's loop has moved on.
AppearanceEdit<Look> set_amount(std::string key, double value) {
    return {std::move(key), [value](Look& look) { look.amount = value; }};
}

TEST(AppearanceEditsTest, AppendMergesOnlyWithTheLastItemOfTheSameNonEmptyKey) {
    struct Case {
        std::vector<std::string> appended;
        std::vector<std::string> kept;
        double amount_after;  // every edit sets `amount` to its position + 1
    };
    // Only the last item is a candidate for merging. With a, b, a the final a meets b, so all
    // three stay; with a, b, b the second b replaces the first and the amount ends at 3. Empty
    // keys never merge, even side by side.
    const Case cases[] = {
        {{"a", "a"}, {"a"}, 2.0},
        {{"a", "a", "a"}, {"a"}, 3.0},
        {{"a", "b", "a"}, {"a", "b", "a"}, 3.0},
        {{"", ""}, {"", ""}, 2.0},
        {{"a", "b", "b"}, {"a", "b"}, 3.0},
    };
    for (const Case& c : cases) {
        AppearanceEdits<Look> edits;
        for (std::size_t i = 0; i < c.appended.size(); ++i) {
            edits.append(set_amount(c.appended[i], static_cast<double>(i + 1)));
        }
        EXPECT_EQ(keys_of(edits), c.kept);
        EXPECT_EQ(edits.applied(Look{}).amount, c.amount_after);
    }
}

TEST(AppearanceEditsTest, RecordingWithThePreviousKeySequenceReplacesThatGroup) {
    const AppearanceProperties<Look> table = look_table();
    AppearanceEdits<Look> edits;
    Look before;
    before.gradient = LayerStyleGradient{};
    // A drag that moves three values on every event, like a shared light angle.
    for (int move = 1; move <= 20; ++move) {
        Look after = before;
        after.amount = move;
        after.stroke.width = move * 2.0;
        after.gradient->angle_degrees = static_cast<float>(move * 3);
        velmor::ui::capture_appearance_edits(edits, table, before, after);
        // Each event is compared with the one before it, as in a real drag, and not with the state
        // at the start.
        before = after;
    }
    // Twenty events with three values each would make 60 edits. Every recording has the same key
    // sequence as the last, so it replaces that group and three edits remain.
    EXPECT_EQ(keys_of(edits), (std::vector<std::string>{"amount", "stroke.width", "gradient.angle_degrees"}));
    Look target;
    // The target needs a gradient of its own, or the angle edit would have nothing to write to.
    target.gradient = LayerStyleGradient{};
    const Look replayed = edits.applied(target);
    EXPECT_EQ(replayed.amount, 20.0);
    EXPECT_EQ(replayed.stroke.width, 40.0);
    EXPECT_EQ(replayed.gradient->angle_degrees, 60.0f);
}

TEST(AppearanceEditsTest, RecordingGroupsOnlyMergeWithAnEqualSequence) {
    struct Case {
        std::vector<std::vector<std::string>> recordings;
        std::vector<std::string> kept;
    };
    // A recording is compared with the end of the list, over as many items as it has. After a, b a
    // recording of b alone matches the tail and replaces it, while one of a alone does not and is
    // added. The order must match too, so b, a is added after a, b. A group with empty keys is
    // always added, and an empty recording adds nothing.
    const Case cases[] = {
        {{{"a", "b"}, {"a", "b"}}, {"a", "b"}},
        {{{"a", "b"}, {"b", "a"}}, {"a", "b", "b", "a"}},
        {{{"a", "b"}, {"a"}}, {"a", "b", "a"}},
        {{{"a", "b"}, {"b"}}, {"a", "b"}},
        {{{"a"}, {"b"}, {"a"}}, {"a", "b", "a"}},
        {{{"a", "b"}, {"c"}, {"a", "b"}}, {"a", "b", "c", "a", "b"}},
        {{{"", ""}, {"", ""}}, {"", "", "", ""}},
        {{{}, {"a"}}, {"a"}},
    };
    for (const Case& c : cases) {
        AppearanceEdits<Look> edits;
        double value = 0.0;
        for (const auto& recording : c.recordings) {
            std::vector<AppearanceEdit<Look>> group;
            for (const std::string& key : recording) {
                // The number goes up across all recordings, so the last edit holds the highest
                // one. For a, b recorded twice the edits get 1 to 4, and the replay must end at 4
                // whether or not the groups merged.
                group.push_back(set_amount(key, ++value));
            }
            edits.append_recording(std::move(group));
        }
        EXPECT_EQ(keys_of(edits), c.kept);
        if (!c.kept.empty()) {
            EXPECT_EQ(edits.applied(Look{}).amount, value) << "the latest value is replayed last";
        }
    }
}

TEST(AppearanceCaptureTest, RecordsChangedAndForcedEntriesInTableOrder) {
    const AppearanceProperties<Look> table = look_table();
    Look before;
    before.name = "base";
    before.gradient = LayerStyleGradient{};
    struct Case {
        std::function<void(Look&)> change;
        std::vector<std::string> forced;
        std::vector<std::string> recorded;
    };
    // Results follow the table and not the order of the changes: the name comes before the
    // gradient flag although it is set after it, and a forced amount takes its place ahead of
    // changed dashes. Unknown forced keys are skipped. Dropping the gradient changes all ten of
    // its entries, since each is present on one side only. Negative zero equals zero, so it
    // records nothing.
    const Case cases[] = {
        {[](Look&) {}, {}, {}},
        {[](Look&) {}, {"stroke.width"}, {"stroke.width"}},
        {[](Look&) {}, {"no.such.key"}, {}},
        {[](Look& l) { l.gradient->reverse = true; l.name = "x"; }, {}, {"name", "gradient.reverse"}},
        {[](Look& l) { l.stroke.dashes = {1.0}; }, {"amount"}, {"amount", "stroke.dashes"}},
        {[](Look& l) { l.gradient.reset(); }, {},
         {"gradient.definition", "gradient.type", "gradient.angle_degrees", "gradient.scale", "gradient.reverse",
          "gradient.dither", "gradient.interpolation", "gradient.align_with_layer", "gradient.offset_x_percent",
          "gradient.offset_y_percent"}},
        {[](Look& l) { l.amount = -0.0; }, {}, {}},
    };
    for (const Case& c : cases) {
        Look after = before;
        c.change(after);
        AppearanceEdits<Look> edits;
        velmor::ui::capture_appearance_edits(edits, table, before, after, c.forced);
        EXPECT_EQ(keys_of(edits), c.recorded);
    }
}

TEST(AppearanceCaptureTest, ForcedEntryHoldsTheValueOfTheRecordAfter) {
    const AppearanceProperties<Look> table = look_table();
    Look after;
    after.stroke.width = 7.5;
    AppearanceEdits<Look> edits;
    // The same record is passed as before and after, so nothing has changed and the width is
    // recorded only because it is forced.
    velmor::ui::capture_appearance_edits(edits, table, after, after, {"stroke.width"});
    Look target;
    target.stroke.width = 1.0;
    target.name = "own";
    const Look replayed = edits.applied(target);
    EXPECT_EQ(replayed.stroke.width, 7.5);
    // Only the recorded property is written; the target keeps its own name.
    EXPECT_EQ(replayed.name, "own");
}

TEST(AppearanceCaptureTest, NaNCountsAsChangedEveryTime) {
    const AppearanceProperties<Look> table = look_table();
    Look look;
    look.amount = kNaN;
    EXPECT_FALSE(entry(table, "amount").equal(look, look));
    AppearanceEdits<Look> edits;
    // Comparing the record with itself still records the amount, because NaN is not equal to
    // itself.
    velmor::ui::capture_appearance_edits(edits, table, look, look);
    EXPECT_EQ(keys_of(edits), std::vector<std::string>{"amount"});
    // One NaN among the dashes is enough to make the whole list unequal to itself.
    look.stroke.dashes = {1.0, kNaN};
    EXPECT_FALSE(entry(table, "stroke.dashes").equal(look, look));
}

TEST(AppearanceCaptureTest, KeyRecordingCapturesNamedEntriesWhetherChangedOrNot) {
    const AppearanceProperties<Look> table = look_table();
    Look record;
    record.amount = 3.0;
    record.name = "editor";
    AppearanceEdits<Look> edits;
    // There is no second record to compare with here, so the named entries are taken as they
    // stand. A key the table lacks is skipped without an error.
    velmor::ui::capture_appearance_keys(edits, table, record, {"name", "amount", "absent"});
    EXPECT_EQ(keys_of(edits), (std::vector<std::string>{"name", "amount"}));
    Look target;
    target.name = "layer";
    target.stroke.width = 9.0;
    const Look replayed = edits.applied(target);
    EXPECT_EQ(replayed.name, "editor");
    EXPECT_EQ(replayed.amount, 3.0);
    EXPECT_EQ(replayed.stroke.width, 9.0);
}

TEST(AppearanceReplayTest, TouchedPropertiesReachEachLayerAndOthersStayTheLayers) {
    const AppearanceProperties<Look> table = look_table();
    Look before;
    before.gradient = LayerStyleGradient{};
    // Starting from a copy makes the width and the scale the only differences, so just those two
    // edits are captured.
    Look after = before;
    after.stroke.width = 12.0;
    after.gradient->scale = 1.5f;
    AppearanceEdits<Look> edits;
    velmor::ui::capture_appearance_edits(edits, table, before, after);

    std::vector<Look> layers(3);
    layers[0].name = "one";
    layers[0].stroke.dashes = {2.0, 1.0};
    layers[0].gradient = LayerStyleGradient{};
    layers[0].gradient->angle_degrees = 30.0f;
    layers[1].name = "two";  // no gradient: its gradient edits do nothing
    layers[2].name = "three";
    layers[2].amount = 4.0;
    layers[2].gradient = LayerStyleGradient{};
    for (Look& layer : layers) {
        const Look replayed = edits.applied(layer);
        EXPECT_EQ(replayed.stroke.width, 12.0) << layer.name;
        EXPECT_EQ(replayed.name, layer.name);
        EXPECT_EQ(replayed.amount, layer.amount);
        EXPECT_EQ(replayed.stroke.dashes, layer.stroke.dashes);
        // Replaying a gradient edit must not create a gradient: the second layer has none before
        // and none after.
        EXPECT_EQ(replayed.gradient.has_value(), layer.gradient.has_value()) << layer.name;
        if (replayed.gradient) {
            // 1.5 has an exact binary form, so the float can be compared without a tolerance.
            EXPECT_EQ(replayed.gradient->scale, 1.5f);
            // The angle was not edited, so the first layer keeps its 30 degrees while its scale
            // changes.
            EXPECT_EQ(replayed.gradient->angle_degrees, layer.gradient->angle_degrees);
        }
    }
}

TEST(AppearanceReplayTest, PropertyAbsentInTheEditorsRecordLeavesTargetsUnchanged) {
    const AppearanceProperties<Look> table = look_table();
    Look editor;  // no gradient
    Look target;
    target.gradient = LayerStyleGradient{};
    target.gradient->scale = 2.0f;
    // Runs through the whole table, so an entry added later is covered as well. The editor record
    // has no gradient, and the gradient entries captured from it must do nothing to a target that
    // has one.
    for (const auto& property : table) {
        AppearanceEdits<Look> edits;
        edits.append(property.capture(editor));
        // Even a capture of an absent property must yield a callable edit, because the replay
        // calls it without asking whether there was a value.
        ASSERT_TRUE(static_cast<bool>(edits.items.front().apply));
        const Look replayed = edits.applied(target);
        ASSERT_TRUE(replayed.gradient.has_value());
        EXPECT_EQ(*replayed.gradient, *target.gradient) << property.key;
    }
    // With no edits at all the target comes back as it was.
    EXPECT_EQ(AppearanceEdits<Look>{}.applied(target).gradient->scale, 2.0f);
}

TEST(AppearanceReplayTest, CapturedValueIsNotTouchedByLaterChangesOfTheSource) {
    const AppearanceProperties<Look> table = look_table();
    Look source;
    source.stroke.dashes = {4.0, 2.0};
    const AppearanceEdit<Look> edit = entry(table, "stroke.dashes").capture(source);
    // The edit must own a copy of the dashes. If it referred to the source, the replay would write
    // 9 instead of 4 and 2.
    source.stroke.dashes = {9.0};
    Look target;
    edit.apply(target);
    EXPECT_EQ(target.stroke.dashes, (std::vector<double>{4.0, 2.0}));
}

TEST(AppearanceMixedTest, MixedWhenAnyRecordDiffersFromTheFirst) {
    const AppearanceProperties<Look> table = look_table();
    Look plain;
    Look graded;
    graded.gradient = LayerStyleGradient{};
    Look wide;
    wide.stroke.width = 3.0;
    Look not_a_number;
    not_a_number.amount = kNaN;
    struct Case {
        const char* key;
        std::vector<Look> records;
        bool mixed;
    };
    // Each record is compared with the first one, so none or one can never be mixed, not even with
    // a NaN inside. A gradient missing from all records counts as the same value, while one
    // missing from only some is mixed, whichever comes first.
    const Case cases[] = {
        {"stroke.width", {}, false},
        {"stroke.width", {wide}, false},
        {"amount", {not_a_number}, false},  // one record is never mixed
        {"stroke.width", {plain, plain, plain}, false},
        {"stroke.width", {plain, plain, wide}, true},
        {"gradient.scale", {plain, plain}, false},   // absent everywhere
        {"gradient.scale", {plain, graded}, true},   // absent in some only
        {"gradient.scale", {graded, plain}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velmor::ui::appearance_values_mixed(entry(table, c.key), c.records), c.mixed) << c.key;
    }
}

TEST(AppearanceTableTest, GradientEntriesComeInTheirOrderAndTheFirstOfAKeyIsFound) {
    const AppearanceProperties<Look> table = look_table();
    std::vector<std::string> keys;
    for (const auto& property : table) {
        keys.push_back(property.key);
        EXPECT_TRUE(static_cast<bool>(property.equal));
        EXPECT_TRUE(static_cast<bool>(property.capture));
    }
    const std::vector<std::string> expected = {
        "name", "amount", "stroke.width", "stroke.dashes", "gradient.definition", "gradient.type",
        "gradient.angle_degrees", "gradient.scale", "gradient.reverse", "gradient.dither", "gradient.interpolation",
        "gradient.align_with_layer", "gradient.offset_x_percent", "gradient.offset_y_percent"};
    EXPECT_EQ(keys, expected);
    // The prefix given for the gradient group is not a key itself; only the full names are found.
    EXPECT_EQ(velmor::ui::find_appearance_property(table, "gradient"), nullptr);
    // Compares addresses: the search has to return the entry inside the table and not a copy. The
    // width is the third entry added.
    EXPECT_EQ(velmor::ui::find_appearance_property(table, "stroke.width"), &table[2]);
}

// The value types the tables compare: equal copies are equal; one changed
// field or a NaN makes them unequal, a NaN even against itself.
TEST(AppearanceValueEqualityTest, ValueTypesCompareEveryFieldExactly) {
    const float nan_f = std::numeric_limits<float>::quiet_NaN();
    velmor::VectorFill fill;
    velmor::VectorStroke stroke;
    velmor::LiveShapeParams shape;
    velmor::GradientDefinition definition;
    // One colour stop is put in so that a change further down can reach into it by index. The path
    // below gets one subpath with one anchor for the same reason.
    definition.color_stops = {velmor::GradientColorStop{}};
    velmor::VectorPath path;
    path.subpaths = {velmor::PathSubpath{{velmor::PathAnchor{1.0, 2.0, 1.0, 2.0, 1.0, 2.0}}}};

    // Each value is compared with a separate copy, so equality has to come from the fields and not
    // from being the same object.
    EXPECT_TRUE(velmor::ui::appearance_value_equal(fill, velmor::VectorFill(fill)));
    EXPECT_TRUE(velmor::ui::appearance_value_equal(stroke, velmor::VectorStroke(stroke)));
    EXPECT_TRUE(velmor::ui::appearance_value_equal(shape, velmor::LiveShapeParams(shape)));
    EXPECT_TRUE(velmor::ui::appearance_value_equal(definition, velmor::GradientDefinition(definition)));
    EXPECT_TRUE(velmor::ui::appearance_value_equal(path, velmor::VectorPath(path)));

    // Each function changes a single field of a fresh copy, so a comparison that forgets this
    // field fails on that very case. A field added to the type needs a function here to be
    // covered.
    const std::vector<std::function<void(velmor::VectorFill&)>> fill_changes = {
        [](auto& f) { f.kind = velmor::VectorFillKind::gradient; },
        [](auto& f) { f.color.g = 1; },
        [&](auto& f) { f.gradient.angle_degrees = nan_f; },
        [](auto& f) { f.gradient.definition.name = "custom"; },
        [](auto& f) { f.pattern_id = "p"; },
        [](auto& f) { f.pattern_scale = kNaN; },
        [](auto& f) { f.pattern_linked = false; },
        [](auto& f) { f.pattern_offset_y = 1.0; },
    };
    for (const auto& change : fill_changes) {
        velmor::VectorFill changed = fill;
        change(changed);
        EXPECT_FALSE(velmor::ui::appearance_value_equal(fill, changed));
        // Two of the changes put a NaN into the fill. Such a fill is unequal even to its own copy,
        // so the check below would fail for it.
        if (!(changed == changed)) {
            continue;  // NaN: never equal, not even to itself
        }
        EXPECT_TRUE(velmor::ui::appearance_value_equal(changed, velmor::VectorFill(changed)));
    }
    // The paint colour lies one level down, so this also shows that nested records are compared by
    // their contents.
    const std::vector<std::function<void(velmor::VectorStroke&)>> stroke_changes = {
        [](auto& s) { s.width = kNaN; },
        [](auto& s) { s.dashes = {1.0}; },
        [](auto& s) { s.paint.color.b = 9; },
        [](auto& s) { s.resolution = 300.0; },
        [](auto& s) { s.alignment = velmor::VectorStrokeAlignment::outside; },
    };
    for (const auto& change : stroke_changes) {
        velmor::VectorStroke changed = stroke;
        change(changed);
        EXPECT_FALSE(velmor::ui::appearance_value_equal(stroke, changed));
    }
    // The NaN goes into the last of the corner radii, so a comparison that stops before the end of
    // the array is caught.
    const std::vector<std::function<void(velmor::LiveShapeParams&)>> shape_changes = {
        [](auto& p) { p.kind = velmor::LiveShapeKind::ellipse; },
        [](auto& p) { p.corner_radii[3] = kNaN; },
        [](auto& p) { p.left_curve = 1; },
        [](auto& p) { p.source_record = {1}; },
        [](auto& p) { p.origin_descriptor = {0}; },
    };
    for (const auto& change : shape_changes) {
        velmor::LiveShapeParams changed = shape;
        change(changed);
        EXPECT_FALSE(velmor::ui::appearance_value_equal(shape, changed));
    }
    const std::vector<std::function<void(velmor::GradientDefinition&)>> definition_changes = {
        [](auto& d) { d.name = "Custom "; },
        [](auto& d) { d.smoothness = 0; },
        [&](auto& d) { d.color_stops[0].midpoint = nan_f; },
        [](auto& d) { d.alpha_stops = {velmor::GradientAlphaStop{}}; },
        [](auto& d) { d.noise.seed = 3; },
    };
    for (const auto& change : definition_changes) {
        velmor::GradientDefinition changed = definition;
        change(changed);
        EXPECT_FALSE(velmor::ui::appearance_value_equal(definition, changed));
    }
    // The changes reach all levels: a flag and a number of the subpath, a coordinate of an anchor
    // inside it, and the number of subpaths.
    const std::vector<std::function<void(velmor::VectorPath&)>> path_changes = {
        [](auto& p) { p.subpaths[0].closed = false; },
        [](auto& p) { p.subpaths[0].anchors[0].out_y = kNaN; },
        [](auto& p) { p.subpaths[0].shape_group = 2; },
        [](auto& p) { p.subpaths.push_back({}); },
    };
    for (const auto& change : path_changes) {
        velmor::VectorPath changed = path;
        change(changed);
        EXPECT_FALSE(velmor::ui::appearance_value_equal(path, changed));
    }
}

}  // namespace
