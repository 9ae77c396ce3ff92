// The canvas's brush settings: what the setters store, the brush of one
// input event after the pen, the scaled-tip cache and the stroke seed.

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {
namespace {

// Every mask byte is 255, so the whole square is full coverage and a pixel read from a scaled copy
// is easy to predict. The cast on the first factor makes the product a size_t from the start
// instead of an int that is widened afterwards.
std::shared_ptr<const BrushTip> square_tip(int side) {
    auto tip = std::make_shared<BrushTip>();
    tip->width = side;
    tip->height = side;
    tip->mask.assign(static_cast<std::size_t>(side) * side, 255);
    tip->spacing = 0.3;
    return tip;
}

// Each row pairs one setter call with the getter for the same value and checks what was stored,
// not what was passed. Rows just outside a range show its end: size 5000 is stored as 1024 and
// mixer load 0 as 1, while mixer wet may go down to 0. Angles are clamped and not wrapped, so 400
// becomes 360 and not 40.
TEST(CanvasBrushState, SettersClampAsStored) {
    const struct {
        const char* name;
        std::function<void(CanvasWidget&)> set;
        std::function<int(const CanvasWidget&)> get;
        int expected;
    } cases[] = {
        {"size 0", [](CanvasWidget& c) { c.set_brush_size(0); }, [](const CanvasWidget& c) { return c.brush_size(); }, 1},
        {"size 1", [](CanvasWidget& c) { c.set_brush_size(1); }, [](const CanvasWidget& c) { return c.brush_size(); }, 1},
        {"size 2", [](CanvasWidget& c) { c.set_brush_size(2); }, [](const CanvasWidget& c) { return c.brush_size(); }, 2},
        {"size 5000", [](CanvasWidget& c) { c.set_brush_size(5000); }, [](const CanvasWidget& c) { return c.brush_size(); },
         1024},
        {"opacity 140", [](CanvasWidget& c) { c.set_brush_opacity(140); },
         [](const CanvasWidget& c) { return c.brush_opacity(); }, 100},
        {"flow -5", [](CanvasWidget& c) { c.set_brush_flow(-5); }, [](const CanvasWidget& c) { return c.brush_flow(); }, 0},
        {"softness 101", [](CanvasWidget& c) { c.set_brush_softness(101); },
         [](const CanvasWidget& c) { return c.brush_softness(); }, 100},
        {"mixer load 0", [](CanvasWidget& c) { c.set_mixer_settings(50, 0, 50, 100, false); },
         [](const CanvasWidget& c) { return c.mixer_load(); }, 1},
        {"mixer wet -3", [](CanvasWidget& c) { c.set_mixer_settings(-3, 50, 50, 100, false); },
         [](const CanvasWidget& c) { return c.mixer_wet(); }, 0},
        {"mixer flow 1", [](CanvasWidget& c) { c.set_mixer_settings(50, 50, 50, 1, false); },
         [](const CanvasWidget& c) { return c.mixer_flow(); }, 1},
        {"mixer mix 300", [](CanvasWidget& c) { c.set_mixer_settings(50, 50, 300, 100, false); },
         [](const CanvasWidget& c) { return c.mixer_mix(); }, 100},
        {"smoothing 250", [](CanvasWidget& c) { c.set_brush_smoothing(250, false, true, true, true); },
         [](const CanvasWidget& c) { return c.brush_smoothing(); }, 100},
        {"roundness 0", [](CanvasWidget& c) { c.set_brush_base_shape(0.0, 0); },
         [](const CanvasWidget& c) { return c.brush_base_roundness(); }, 1},
        {"angle 400", [](CanvasWidget& c) { c.set_brush_base_shape(400.0, 100); },
         [](const CanvasWidget& c) { return static_cast<int>(c.brush_base_angle_degrees()); }, 360},
        {"angle -200", [](CanvasWidget& c) { c.set_brush_base_shape(-200.0, 100); },
         [](const CanvasWidget& c) { return static_cast<int>(c.brush_base_angle_degrees()); }, -180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new canvas for each row keeps a value stored by an earlier row from satisfying a later
        // one.
        CanvasWidget canvas;
        c.set(canvas);
        EXPECT_EQ(c.get(canvas), c.expected);
    }
}

// Of the four modes, pass_through is the one that is replaced, and it keeps its blend kind.
// Multiply must come back unchanged, so that a setter which turned every blend mode into normal
// would fail here too.
TEST(CanvasBrushState, PaintModesPaintingCannotUseBecomeNormal) {
    const struct {
        PaintMode given;
        PaintMode stored;
    } cases[] = {
        {{PaintModeKind::blend, BlendMode::pass_through}, {PaintModeKind::blend, BlendMode::normal}},
        {{PaintModeKind::blend, BlendMode::multiply}, {PaintModeKind::blend, BlendMode::multiply}},
        {{PaintModeKind::behind, BlendMode::normal}, {PaintModeKind::behind, BlendMode::normal}},
        {{PaintModeKind::clear, BlendMode::normal}, {PaintModeKind::clear, BlendMode::normal}},
    };
    for (const auto& c : cases) {
        CanvasWidget canvas;
        canvas.set_brush_paint_mode(c.given);
        EXPECT_EQ(canvas.brush_paint_mode(), c.stored);
    }
}

// The spacing override is set before the tip, because the test also checks that taking an empty
// tip clears an override that was already there. The id passed along with the empty tip must not
// be kept either.
TEST(CanvasBrushState, ATipWithoutPixelsCountsAsNone) {
    CanvasWidget canvas;
    canvas.set_brush_spacing_override(0.5);
    // The pointer itself is not null and the height is 4. Only the zero width makes the tip empty,
    // so a test for a null pointer alone would wrongly accept it.
    auto empty = std::make_shared<BrushTip>();
    empty->width = 0;
    empty->height = 4;
    canvas.set_brush_tip(empty, QStringLiteral("library.empty"));
    EXPECT_FALSE(canvas.has_brush_tip());
    EXPECT_TRUE(canvas.brush_tip_id().isEmpty());
    EXPECT_FALSE(canvas.brush_spacing_override().has_value());
    // No tip and no dynamics: nothing to scale.
    EXPECT_EQ(canvas.scaled_brush_tip_for(20, 0), nullptr);
    EXPECT_TRUE(canvas.brush_tip_stamp_image(20, 0).isNull());

    canvas.set_brush_tip(square_tip(8), QStringLiteral("library.square"));
    EXPECT_TRUE(canvas.has_brush_tip());
    EXPECT_EQ(canvas.brush_tip_id(), QStringLiteral("library.square"));
    // The 8 × 8 tip is asked for at size 16, so the result has to be scaled up. Pixel (8, 8) lies
    // in the middle, away from any edge effect of the scaling, and must keep the full 255 of the
    // solid mask.
    const QImage stamp = canvas.brush_tip_stamp_image(16, 0);
    ASSERT_FALSE(stamp.isNull());
    EXPECT_EQ(stamp.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(stamp.size(), QSize(16, 16));
    EXPECT_EQ(qGray(stamp.pixel(8, 8)), 255);
}

// Hits and rebuilds are told apart by comparing pointers: a hit returns the very same object, a
// rebuild returns a new one.
TEST(CanvasBrushState, TheTipCacheKeepsTheLastEightKeys) {
    CanvasWidget canvas;
    canvas.set_brush_tip(square_tip(64), QStringLiteral("t"));
    // Holding on to every returned tip matters for the comparisons below. A tip that the cache
    // dropped stays alive here, so a rebuilt one cannot land at the same address and pass for a
    // hit.
    std::vector<std::shared_ptr<const ScaledBrushTip>> tips;
    // Sizes 10 to 18 are nine different keys, one more than the cache holds, so adding 18 pushes
    // out 10.
    for (int size = 10; size < 19; ++size) {
        tips.push_back(canvas.scaled_brush_tip_for(size, 0));
        ASSERT_NE(tips.back(), nullptr);
    }
    EXPECT_EQ(canvas.scaled_brush_tip_cache_size(), 8u);
    // The newest are hits, the oldest was dropped and is built again.
    EXPECT_EQ(canvas.scaled_brush_tip_for(18, 0), tips.back());
    // Building size 10 again adds a key to a full cache, so another one has to go and the count
    // stays at eight.
    EXPECT_NE(canvas.scaled_brush_tip_for(10, 0), tips.front());
    EXPECT_EQ(canvas.scaled_brush_tip_cache_size(), 8u);
    // Softness 0 and 1 at size 100 round to the same softening radius; 2 does not.
    const auto hard = canvas.scaled_brush_tip_for(100, 0);
    EXPECT_EQ(canvas.scaled_brush_tip_for(100, 1), hard);
    EXPECT_NE(canvas.scaled_brush_tip_for(100, 2), hard);
    // A shape change drops every scaled tip; the cursor's outline builds the current size's again.
    canvas.set_brush_shape(1);
    EXPECT_LE(canvas.scaled_brush_tip_cache_size(), 1u);
}

// No tip is set here, yet a scaled tip is returned, because active dynamics need a mask to stamp
// with. Without dynamics the same call gives null, as the test of the empty tip shows.
TEST(CanvasBrushState, ActiveDynamicsUseTheBuiltInTips) {
    CanvasWidget canvas;
    BrushDynamics dynamics;
    // The jitter alone is enough to make active() true, which the assertion checks before anything
    // relies on it.
    dynamics.size_jitter = 0.5;
    canvas.set_brush_dynamics(dynamics);
    ASSERT_TRUE(canvas.brush_dynamics().active());
    const auto round = canvas.scaled_brush_tip_for(32, 0);
    ASSERT_NE(round, nullptr);
    // The front of the mask is its first byte, the top left corner, where a disc and a square
    // differ most clearly.
    EXPECT_EQ(round->mask.front(), 0);  // the disc leaves the corners empty
    canvas.set_brush_shape(1);
    const auto square = canvas.scaled_brush_tip_for(32, 0);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->mask.front(), 255);
}

// Builds a sample that always carries pressure, and tilt or rotation only when they are given. An
// absent value differs from a zero one: an upright pen passes a tilt of (0, 0) and still has
// has_tilt set.
CanvasWidget::PenInputSample pen(float pressure, std::optional<std::pair<float, float>> tilt = std::nullopt,
                                 std::optional<double> rotation = std::nullopt) {
    CanvasWidget::PenInputSample sample;
    sample.pointer_type = 1;
    sample.pressure = pressure;
    sample.has_pressure = true;
    if (tilt) {
        sample.x_tilt = tilt->first;
        sample.y_tilt = tilt->second;
        sample.has_tilt = true;
    }
    if (rotation) {
        sample.rotation = *rotation;
        sample.has_rotation = true;
    }
    return sample;
}

TEST(CanvasBrushState, ThePenModulatesTheEffectiveBrush) {
    const struct {
        const char* name;
        CanvasTool tool;
        bool tip;
        bool pen_on;
        bool tilt_shape;
        int size_minimum;
        BrushDynamicControl size_control;
        CanvasWidget::PenInputSample sample;
        int size;
        int opacity;
        int roundness;
        double angle;
    } cases[] = {
        {"pen settings off", CanvasTool::Brush, false, false, true, 20, BrushDynamicControl::global,
         pen(0.1f, std::pair{40.0f, 0.0f}), 100, 80, 100, 10.0},
        {"minimum 1 % at zero pressure", CanvasTool::Eraser, false, true, false, 1, BrushDynamicControl::global,
         pen(0.0f), 1, 12, 100, 10.0},
        {"brush with its own size control", CanvasTool::Brush, false, true, false, 20, BrushDynamicControl::off,
         pen(0.5f), 100, 46, 100, 10.0},
        {"eraser follows pressure whatever the brush control", CanvasTool::Eraser, false, true, false, 20,
         BrushDynamicControl::off, pen(0.5f), 60, 46, 100, 10.0},
        {"tip sizes become even", CanvasTool::Eraser, true, true, false, 1, BrushDynamicControl::global, pen(0.0606f),
         6, 16, 100, 10.0},
        {"tilt turns the tip to the tilt direction", CanvasTool::Brush, false, true, true, 20,
         BrushDynamicControl::global, pen(1.0f, std::pair{0.0f, 45.0f}), 100, 80, 68, 90.0},
        {"rotation wins over the tilt direction", CanvasTool::Brush, false, true, true, 20,
         BrushDynamicControl::global, pen(1.0f, std::pair{0.0f, 45.0f}, 30.0), 100, 80, 68, 30.0},
        {"an upright pen keeps the base angle", CanvasTool::Brush, false, true, true, 20,
         BrushDynamicControl::global, pen(1.0f, std::pair{0.0f, 0.0f}), 100, 80, 100, 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget canvas;
        canvas.set_tool(c.tool);
        // The base values are the same for all rows: size 100, opacity 80, angle 10 and roundness
        // 100. A result equal to one of them means that the pen left that value alone.
        canvas.set_brush_size(100);
        canvas.set_brush_opacity(80);
        canvas.set_brush_base_shape(10.0, 100);
        if (c.tip) {
            canvas.set_brush_tip(square_tip(8), QStringLiteral("t"));
        }
        BrushDynamics dynamics;
        dynamics.size_control = c.size_control;
        canvas.set_brush_dynamics(dynamics);
        CanvasWidget::PenSettings settings;
        settings.enabled = c.pen_on;
        settings.tilt_shape = c.tilt_shape;
        settings.size_minimum = c.size_minimum;
        settings.opacity_minimum = 15;
        // A tilt of 45 degrees is halfway to flat, so roundness drops by half of the 65 between
        // 100 and this minimum: 67.5, which is reported as 68.
        settings.tilt_minimum_roundness = 35;
        canvas.set_pen_settings(settings);
        canvas.set_pen_input_sample(c.sample);
        const CanvasWidget::EffectiveBrushInput input = canvas.effective_brush_input();
        EXPECT_EQ(input.size, c.size);
        EXPECT_EQ(input.opacity, c.opacity);
        EXPECT_EQ(input.roundness, c.roundness);
        EXPECT_NEAR(input.angle_degrees, c.angle, 1e-9);
        // Softness is not modulated in any row, so the canvas's own setting is expected.
        EXPECT_EQ(input.softness, canvas.brush_softness());
    }
}

// The seed changes when stroke tracking is cleared, so each read is preceded by a clear.
TEST(CanvasBrushState, EveryStrokeDrawsAFreshSeedUnlessATestSeedIsSet) {
    CanvasWidget canvas;
    canvas.clear_brush_stroke_tracking();
    const std::uint32_t first = canvas.brush_stroke_seed();
    canvas.clear_brush_stroke_tracking();
    const std::uint32_t second = canvas.brush_stroke_seed();
    canvas.clear_brush_stroke_tracking();
    // Two random seeds may happen to be equal, so the test fails only if all three are the same.
    EXPECT_FALSE(first == second && second == canvas.brush_stroke_seed());
    canvas.set_brush_dynamics_test_seed(77u);
    canvas.clear_brush_stroke_tracking();
    EXPECT_EQ(canvas.brush_stroke_seed(), 77u);
    // A second clear shows that the test seed is not used up by the first stroke.
    canvas.clear_brush_stroke_tracking();
    EXPECT_EQ(canvas.brush_stroke_seed(), 77u);
}

}  // namespace
}  // namespace velmor::ui
