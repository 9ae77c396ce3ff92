/*
 * Checks how a BrushDynamics value is turned into a JSON object and back, and how two such values
 * are compared. Most cases parse a short literal, pass the object to brush_dynamics_from_json and
 * look at a single field, so the keys left out also show that a partial object is accepted. Others
 * go through brush_dynamics_to_json first and compare the result with persisted_dynamics_equal or
 * brush_dynamics_is_default. The reader is expected to repair bad input key by key instead of
 * rejecting the object. The cases share no state and can run in any order.
 */
#include "ui/brushes/brush_dynamics_json.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace velmor::ui {
namespace {

// Text that fails to parse gives an empty object here, which then reads as the defaults. A typing
// mistake in a literal can therefore look like a value that fell back to its default.
QJsonObject parsed(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

TEST(BrushDynamicsJson, EmptyAndUnknownObjectsReadAsTheDefaults) {
    for (const QJsonObject& object : {QJsonObject(), parsed(R"({"nothing": 1, "other": "x"})")}) {
        const BrushDynamics read = brush_dynamics_from_json(object);
        EXPECT_TRUE(brush_dynamics_is_default(read));
        EXPECT_TRUE(persisted_dynamics_equal(read, BrushDynamics{}));
    }
}

TEST(BrushDynamicsJson, TheDefaultValueWritesAllKeysAndReadsBack) {
    const QJsonObject object = brush_dynamics_to_json(BrushDynamics{});
    // The exact count catches a key that is added or dropped without this test being updated,
    // which the spot checks below would not notice.
    EXPECT_EQ(object.size(), 52);
    EXPECT_EQ(object.value("sizeControl"), "global");
    EXPECT_EQ(object.value("angleControl"), "off");
    EXPECT_EQ(object.value("minimumRoundness"), 0.25);
    EXPECT_EQ(object.value("count"), 1);
    // JSON numbers are doubles, and a double holds each 32-bit unsigned integer exactly, so the
    // seed loses nothing when stored this way.
    EXPECT_EQ(object.value("textureSeed"), 1511508451.0);
    EXPECT_EQ(object.value("colorPerTip"), true);
    EXPECT_EQ(object.value("textureStyle"), "fineGrain");
    EXPECT_EQ(object.value("shapeDynamicsEnabled"), true);
    EXPECT_EQ(object.value("wetEdges"), false);
    EXPECT_TRUE(persisted_dynamics_equal(brush_dynamics_from_json(object), BrushDynamics{}));
}

// Several values sit exactly on a limit that the repair cases clamp to: 16 for count, 9999 for
// fade steps, 10.0 for scatter, 0.01 for texture scale and -1.0 for purity. Limits are therefore
// inclusive and must come back unchanged.
TEST(BrushDynamicsJson, ValuesInRangeSurviveARoundTrip) {
    BrushDynamics d;
    d.shape_dynamics_enabled = false;
    d.size_jitter = 0.3;
    d.minimum_diameter = 0.125;
    d.size_control = BrushDynamicControl::pen_pressure;
    d.size_fade_steps = 9999;
    d.angle_jitter = 1.0;
    d.angle_control = BrushDynamicControl::initial_direction;
    d.roundness_control = BrushDynamicControl::fade;
    d.flip_y_jitter = true;
    d.scatter = 10.0;
    d.scatter_control = BrushDynamicControl::stylus_wheel;
    d.count = 16;
    d.count_control = BrushDynamicControl::pen_tilt;
    d.opacity_control = BrushDynamicControl::pen_rotation;
    d.flow_control = BrushDynamicControl::fade;
    d.texture_enabled = true;
    d.texture_style = brush_texture_speckle;
    d.texture_scale = 0.01;
    d.texture_seed = 4294967295u;
    d.dual_brush_size = 4.0;
    d.dual_brush_spacing = 0.1;
    d.color_control = BrushDynamicControl::pen_pressure;
    d.purity = -1.0;
    d.color_per_tip = false;
    d.wet_edges = true;
    const BrushDynamics back = brush_dynamics_from_json(brush_dynamics_to_json(d));
    EXPECT_TRUE(persisted_dynamics_equal(back, d));
    EXPECT_FALSE(brush_dynamics_is_default(back));
    // This is the largest 32-bit unsigned value, so a path through a signed 32-bit integer would
    // not preserve it.
    EXPECT_EQ(back.texture_seed, 4294967295u);
}

TEST(BrushDynamicsJson, ReadingRepairsEachKey) {
    const auto read = [](const char* text) { return brush_dynamics_from_json(parsed(text)); };
    struct WholeCase {
        const char* json;
        std::int32_t BrushDynamics::*field;
        std::int32_t expected;
    };
    // Whole numbers have two repairs. A moderate number outside the range is clamped, so 40
    // becomes 16 and 20000 becomes 9999. A fraction, a huge number or a string gives the default,
    // so 1e12 reads as 1 and not as the upper limit 16.
    const WholeCase wholes[] = {
        {R"({"count": 0})", &BrushDynamics::count, 1},
        {R"({"count": 40})", &BrushDynamics::count, 16},
        {R"({"count": 2.5})", &BrushDynamics::count, 1},
        {R"({"count": 1e12})", &BrushDynamics::count, 1},
        {R"({"sizeFadeSteps": 0})", &BrushDynamics::size_fade_steps, 1},
        {R"({"sizeFadeSteps": -7})", &BrushDynamics::size_fade_steps, 1},
        {R"({"sizeFadeSteps": 20000})", &BrushDynamics::size_fade_steps, 9999},
        {R"({"sizeFadeSteps": "10"})", &BrushDynamics::size_fade_steps, 25},
    };
    for (const WholeCase& c : wholes) {
        EXPECT_EQ(read(c.json).*c.field, c.expected) << c.json;
    }
    struct NumberCase {
        const char* json;
        double BrushDynamics::*field;
        double expected;
    };
    // Clamping returns the limit itself, which is why exact comparison of doubles works here. The
    // string "0.5" is not converted and leaves the default 0.25.
    const NumberCase numbers[] = {
        {R"({"textureScale": 0})", &BrushDynamics::texture_scale, 0.01},
        {R"({"dualBrushSize": 0.01})", &BrushDynamics::dual_brush_size, 0.05},
        {R"({"dualBrushSpacing": 0})", &BrushDynamics::dual_brush_spacing, 0.1},
        {R"({"scatter": 25})", &BrushDynamics::scatter, 10.0},
        {R"({"purity": -3})", &BrushDynamics::purity, -1.0},
        {R"({"minimumRoundness": "0.5"})", &BrushDynamics::minimum_roundness, 0.25},
        {R"({"sizeJitter": 2})", &BrushDynamics::size_jitter, 1.0},
        {R"({"textureDepth": -1})", &BrushDynamics::texture_depth, 0.0},
    };
    for (const NumberCase& c : numbers) {
        EXPECT_EQ(read(c.json).*c.field, c.expected) << c.json;
    }
    struct ControlCase {
        const char* json;
        BrushDynamicControl BrushDynamics::*field;
        BrushDynamicControl expected;
    };
    // Each control accepts its own set of names and has its own fallback: an unusable name gives
    // global for size and opacity, but off for angle, flow and count. Names are case sensitive,
    // and the number 2 is not taken as an index into the enum.
    const ControlCase controls[] = {
        {R"({"sizeControl": "direction"})", &BrushDynamics::size_control, BrushDynamicControl::global},
        {R"({"sizeControl": "PenPressure"})", &BrushDynamics::size_control, BrushDynamicControl::global},
        {R"({"sizeControl": 2})", &BrushDynamics::size_control, BrushDynamicControl::global},
        {R"({"sizeControl": "fade"})", &BrushDynamics::size_control, BrushDynamicControl::fade},
        {R"({"angleControl": "global"})", &BrushDynamics::angle_control, BrushDynamicControl::off},
        {R"({"angleControl": "initialDirection"})", &BrushDynamics::angle_control,
         BrushDynamicControl::initial_direction},
        {R"({"flowControl": "global"})", &BrushDynamics::flow_control, BrushDynamicControl::off},
        {R"({"countControl": "direction"})", &BrushDynamics::count_control, BrushDynamicControl::off},
        {R"({"opacityControl": "initialDirection"})", &BrushDynamics::opacity_control, BrushDynamicControl::global},
        {R"({"colorControl": "stylusWheel"})", &BrushDynamics::color_control, BrushDynamicControl::stylus_wheel},
    };
    for (const ControlCase& c : controls) {
        EXPECT_EQ(read(c.json).*c.field, c.expected) << c.json;
    }
    struct StyleCase {
        const char* json;
        std::uint8_t expected;
    };
    const StyleCase styles[] = {{R"({"textureStyle": "Canvas"})", brush_texture_fine_grain},
                                {R"({"textureStyle": "canvas"})", brush_texture_canvas},
                                {R"({"textureStyle": "speckle"})", brush_texture_speckle},
                                {R"({"textureStyle": "wood"})", brush_texture_fine_grain},
                                {R"({"textureStyle": 1})", brush_texture_fine_grain}};
    for (const StyleCase& c : styles) {
        EXPECT_EQ(read(c.json).texture_style, c.expected) << c.json;
    }
    struct SeedCase {
        const char* json;
        std::uint32_t expected;
    };
    // The seed is repaired differently from count: 12.9 is truncated to 12 where a count of 2.5
    // falls back, and 1e12 is clamped to the largest seed. Only the string gives the default.
    const SeedCase seeds[] = {{R"({"textureSeed": -1})", 0u},
                              {R"({"textureSeed": 1e12})", 4294967295u},
                              {R"({"textureSeed": 12.9})", 12u},
                              {R"({"textureSeed": "5"})", 1511508451u}};
    for (const SeedCase& c : seeds) {
        EXPECT_EQ(read(c.json).texture_seed, c.expected) << c.json;
    }
    // A string is not a boolean, so "false" leaves the default true. The next line shows that the
    // key is honoured when its type is right.
    EXPECT_TRUE(read(R"({"shapeDynamicsEnabled": "false"})").shape_dynamics_enabled);
    EXPECT_FALSE(read(R"({"shapeDynamicsEnabled": false})").shape_dynamics_enabled);
}

// JSON text cannot express these values, so the object is built in memory. Infinity must not be
// clamped like a large number: an infinite scatter gives the default and not 10.0.
TEST(BrushDynamicsJson, NonFiniteNumbersCountAsAbsent) {
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (const double v : values) {
        const QJsonObject object{{"textureSeed", v}, {"sizeJitter", v}, {"scatter", v},
                                 {"count", v},       {"purity", v},     {"textureScale", v}};
        const BrushDynamics read = brush_dynamics_from_json(object);
        EXPECT_TRUE(brush_dynamics_is_default(read)) << v;
        EXPECT_EQ(read.texture_seed, 1511508451u);
        EXPECT_EQ(read.size_jitter, 0.0);
    }
}

TEST(BrushDynamicsJson, OutOfTableBytesWriteTheirFallbacks) {
    BrushDynamics d;
    // Off is a valid choice for size, so it is written as it stands and not replaced by that
    // control's fallback, global.
    d.size_control = BrushDynamicControl::off;
    d.angle_control = static_cast<BrushDynamicControl>(9);
    d.flow_control = static_cast<BrushDynamicControl>(200);
    d.texture_style = 3;
    const QJsonObject object = brush_dynamics_to_json(d);
    EXPECT_EQ(object.value("sizeControl"), "off");
    EXPECT_EQ(object.value("angleControl"), "off");
    EXPECT_EQ(object.value("flowControl"), "off");
    EXPECT_EQ(object.value("textureStyle"), "fineGrain");
}

TEST(BrushDynamicsJson, LiveInputsAreIgnoredAndNaNIsNeverEqual) {
    BrushDynamics live;
    live.stroke_seed = 99;
    live.pen_pressure = 0.2;
    live.pen_tilt = 0.1;
    live.stylus_wheel = 0.3;
    live.tilt_angle = 45.0;
    live.has_tilt_angle = true;
    live.pen_rotation = 10.0;
    live.has_pen_rotation = true;
    EXPECT_TRUE(brush_dynamics_is_default(live));
    EXPECT_TRUE(persisted_dynamics_equal(live, BrushDynamics{}));
    BrushDynamics nan;
    nan.size_jitter = std::numeric_limits<double>::quiet_NaN();
    // Comparing an object with itself rules out a shortcut by address or raw bytes, since NaN
    // differs from itself under floating-point comparison. Callers can therefore see a value
    // holding NaN as changed even when nothing was edited.
    EXPECT_FALSE(persisted_dynamics_equal(nan, nan));
    EXPECT_FALSE(brush_dynamics_is_default(nan));
}

}  // namespace
}  // namespace velmor::ui
