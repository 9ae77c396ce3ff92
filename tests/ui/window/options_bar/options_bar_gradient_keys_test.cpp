// The Gradient tool's stored keys, the polygon keys without fields and the
// text smoothing, read from seeded settings in the real window and written
// back on save.

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>

#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_canvas_stash.h"
#include "ui/window/options_bar/options_bar_gradient_keys.h"
#include "ui/window/options_bar/options_bar_shape_tools.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Seeds stored settings, opens a real window on them and checks what the polygon, gradient and
// text smoothing keys turn into and what is written back. A SeededWindow passes the seed to the
// harness before its document creates a canvas, then settles queued events. Tests read the canvas,
// the shape options or the bar's stash, and saved() forces a write so that corrected values can be
// compared in the settings. A custom gradient is kept under two keys, flat stops and a full
// definition, and the tests fix which one counts when they disagree.
void settle() {
    // Several rounds are run because handling one event can post further ones.
    for (int turn = 0; turn < 3; ++turn) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// An empty seed gives a window on default settings. The document is small because the tests need
// its canvas and not its pixels.
struct SeededWindow {
    explicit SeededWindow(const WindowHarness::SettingsSeed& seed = {}) : harness(seed) {
        // The settings are read when the first canvas appears.
        harness.add_blank_document(16, 16);
        // Lets work queued by opening the document finish before a test reads any value.
        settle();
    }
    // Valid because the constructor has added a document, so there is an active canvas.
    [[nodiscard]] CanvasWidget& canvas() { return *harness.window().active_canvas(); }
    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(harness.window()); }
    // Saves first and then opens the settings, so the caller sees what was written and not the
    // seed. QSettings cannot be copied; returning the call's result directly creates the object in
    // the caller.
    [[nodiscard]] QSettings saved() {
        harness.window().save_tool_settings();
        return ui::app_settings();
    }
    WindowHarness harness;
};

// The middle stop alone sets a midpoint and an opacity of its own, which the check on the written
// JSON relies on. The locations rise from 0 to 1.
std::vector<GradientStop> three_stops() {
    GradientStop a;
    a.location = 0.0f;
    a.color = RgbColor{200, 10, 20};
    GradientStop b;
    b.location = 0.4f;
    b.color = RgbColor{0, 128, 255};
    b.opacity = 100;
    b.midpoint = 0.3f;
    GradientStop c;
    c.location = 1.0f;
    c.color = RgbColor{250, 250, 0};
    return {a, b, c};
}

TEST(PolygonKeys, InnerRadiusAndCurvesAreReadClampedStoredAndStashed) {
    // The first three values are seeded and the last three are the expected readings. The radius
    // is limited to 0 to 30000, so -5 reads 0 and 40000 reads 30000. The curves are limited to
    // -200 to 200, so 300 reads 200. The text "12" reads as a number and "x" reads 0.
    const struct {
        QVariant inner, left, right;
        int inner_read, left_read, right_read;
    } cases[] = {
        {QVariant(), QVariant(), QVariant(), 0, 0, 0},
        {120, -50, 75, 120, -50, 75},
        {-5, 300, -300, 0, 200, -200},
        {40000, "x", "12", 30000, 0, 12},
    };
    for (const auto& c : cases) {
        SeededWindow w([&c](QSettings& settings) {
            // An invalid QVariant means that the key is left out of the settings altogether, which
            // is how the first row tests the defaults.
            const auto put = [&settings](const char* key, const QVariant& value) {
                if (value.isValid()) {
                    settings.setValue(QLatin1String(key), value);
                }
            };
            put("tools/polygonInnerRadius", c.inner);
            put("tools/polygonLeftCurve", c.left);
            put("tools/polygonRightCurve", c.right);
        });
        const std::string label = c.inner.toString().toStdString() + "/" + c.left.toString().toStdString();
        const ShapeGeometrySettings& g = shape_tool_options_of(w.bar())->geometry();
        EXPECT_EQ(g.polygon_inner_radius, c.inner_read) << label;
        EXPECT_EQ(g.polygon_left_curve, c.left_read) << label;
        EXPECT_EQ(g.polygon_right_curve, c.right_read) << label;
        // The stash is a second holder of the same values and has to agree with the shape options.
        // It is optional, so its presence is asserted before it is read.
        const std::optional<StashedCanvasToolSettings> stash = stashed_canvas_tool_settings(w.bar());
        ASSERT_TRUE(stash.has_value()) << label;
        EXPECT_EQ(stash->polygon_inner_radius, c.inner_read) << label;
        EXPECT_EQ(stash->polygon_left_curve, c.left_read) << label;
        EXPECT_EQ(stash->polygon_right_curve, c.right_read) << label;
        // The limited value is what gets written: a seeded 40000 is stored as 30000.
        QSettings saved = w.saved();
        EXPECT_EQ(saved.value(QStringLiteral("tools/polygonInnerRadius")).toInt(), c.inner_read) << label;
        EXPECT_EQ(saved.value(QStringLiteral("tools/polygonLeftCurve")).toInt(), c.left_read) << label;
        EXPECT_EQ(saved.value(QStringLiteral("tools/polygonRightCurve")).toInt(), c.right_read) << label;
    }
}

TEST(GradientToolKeys, MethodReverseModeAndOpacityAreReadByTheirRules) {
    // Methods outside the known range, such as 7 and -1, and text that is no number fall back to
    // linear. The mode word must match exactly, case included: "FillLayer" reads as Pixels.
    // Opacity is limited to 0 to 100, so 150 reads 100 and -3 reads 0, and text reads 0 as well.
    const struct {
        QVariant method, reverse, mode, opacity;
        GradientMethod method_read;
        bool reverse_read;
        GradientToolMode mode_read;
        int opacity_read;
    } cases[] = {
        {3, "true", "fillLayer", 40, GradientMethod::reflected, true, GradientToolMode::FillLayer, 40},
        {4, "false", "FillLayer", 150, GradientMethod::diamond, false, GradientToolMode::Pixels, 100},
        {7, "1", "pixels", -3, GradientMethod::linear, true, GradientToolMode::Pixels, 0},
        {-1, "0", "fill", "x", GradientMethod::linear, false, GradientToolMode::Pixels, 0},
        {"z", QVariant(), QVariant(), 55, GradientMethod::linear, false, GradientToolMode::Pixels, 55},
    };
    for (const auto& c : cases) {
        SeededWindow w([&c](QSettings& settings) {
            // Skips invalid values as in the polygon test; the last row uses this to leave out the
            // reverse and mode keys.
            const auto put = [&settings](const char* key, const QVariant& value) {
                if (value.isValid()) {
                    settings.setValue(QLatin1String(key), value);
                }
            };
            put("tools/gradientMethod", c.method);
            put("tools/gradientReverse", c.reverse);
            put("tools/gradientMode", c.mode);
            put("tools/gradientOpacity", c.opacity);
        });
        const std::string label = c.method.toString().toStdString() + "/" + c.mode.toString().toStdString();
        EXPECT_EQ(w.canvas().gradient_method(), c.method_read) << label;
        EXPECT_EQ(w.canvas().gradient_reverse(), c.reverse_read) << label;
        EXPECT_EQ(w.canvas().gradient_tool_mode(), c.mode_read) << label;
        EXPECT_EQ(w.canvas().gradient_opacity(), c.opacity_read) << label;
        // None of these four keys creates a custom gradient, so the canvas must have no
        // definition.
        EXPECT_FALSE(w.canvas().gradient_definition().has_value()) << label;
        QSettings saved = w.saved();
        // A method that was not accepted is replaced in the settings too: the seeded 7 is written
        // back as the number of linear.
        EXPECT_EQ(saved.value(QStringLiteral("tools/gradientMethod")).toInt(), static_cast<int>(c.method_read));
        EXPECT_EQ(saved.value(QStringLiteral("tools/gradientMode")).toString(),
                  c.mode_read == GradientToolMode::FillLayer ? QStringLiteral("fillLayer") : QStringLiteral("pixels"));
        // Without a custom gradient the switch is written as false, and the stops and the
        // definition are not written at all.
        EXPECT_FALSE(saved.value(QStringLiteral("tools/gradientUseCustomStops")).toBool());
        EXPECT_FALSE(saved.contains(QStringLiteral("tools/gradientStops")));
        EXPECT_FALSE(saved.contains(QStringLiteral("tools/gradientDefinition")));
    }
}

TEST(GradientToolKeys, ACustomGradientIsSavedAsMatchingStopsAndDefinitionAndReadBack) {
    QByteArray flat;
    QByteArray definition;
    GradientDefinition written;
    {
        // The block ends the first window before the second is built; the three variables declared
        // above carry its results across.
        SeededWindow w;
        // Setting flat stops must also produce a full definition, as the next check shows.
        w.canvas().set_gradient_stops(three_stops());
        ASSERT_TRUE(w.canvas().gradient_definition().has_value());
        // Copied, because the canvas is gone once the block ends.
        written = *w.canvas().gradient_definition();
        QSettings saved = w.saved();
        EXPECT_TRUE(saved.value(QStringLiteral("tools/gradientUseCustomStops")).toBool());
        flat = saved.value(QStringLiteral("tools/gradientStops")).toByteArray();
        definition = saved.value(QStringLiteral("tools/gradientDefinition")).toByteArray();
    }
    // Compact JSON; the default midpoint and intensity are left out.
    EXPECT_TRUE(flat.startsWith("[{")) << flat.toStdString();
    EXPECT_FALSE(flat.contains(' ')) << flat.toStdString();
    // Of the three stops, the middle one with 0.3 is the only one whose midpoint differs from the
    // default, hence one occurrence.
    EXPECT_EQ(flat.count("\"midpoint\""), 1) << flat.toStdString();
    EXPECT_FALSE(flat.contains("intensity")) << flat.toStdString();
    EXPECT_TRUE(definition.contains("\"version\":1")) << definition.toStdString();
    const std::optional<std::vector<GradientStop>> stops = parse_gradient_flat_stops_json(flat);
    ASSERT_TRUE(stops.has_value());
    // Asserted because the checks below index the second stop.
    ASSERT_EQ(stops->size(), 3U);
    EXPECT_EQ((*stops)[1].color, (RgbColor{0, 128, 255}));
    EXPECT_EQ((*stops)[1].opacity, 100);

    // The switch is seeded together with both keys, exactly as the first window saved them.
    SeededWindow back([&](QSettings& settings) {
        settings.setValue(QStringLiteral("tools/gradientUseCustomStops"), true);
        settings.setValue(QStringLiteral("tools/gradientStops"), flat);
        settings.setValue(QStringLiteral("tools/gradientDefinition"), definition);
    });
    ASSERT_TRUE(back.canvas().gradient_definition().has_value());
    // Compares the whole definition, so a value lost or rounded on the way through the settings
    // would show here.
    EXPECT_EQ(*back.canvas().gradient_definition(), written);
}

TEST(GradientToolKeys, StopsChangedWithoutTheDefinitionWinAndBadStopsGiveNone) {
    // The second stop is out of range on purpose, in location and in red, to show the limits
    // applied at the end of the test.
    const QByteArray two = R"([{"location":0,"r":10,"g":20,"b":30,"a":255},{"location":2,"r":300,"g":0,"b":0,"a":9}])";
    // Its colours differ from the flat stops, so the final checks can tell which source was used.
    GradientDefinition other;
    other.name = "Other";
    other.color_stops = {GradientColorStop{0.0f, RgbColor{1, 2, 3}}, GradientColorStop{1.0f, RgbColor{4, 5, 6}}};
    other.alpha_stops = {GradientAlphaStop{0.0f, 1.0f}, GradientAlphaStop{1.0f, 1.0f}};
    // The second argument is the copy of the flat stops that the definition carries. "[]" does not
    // match the two stops seeded beside it, which makes this definition stale.
    const QByteArray stale = gradient_definition_json(other, QByteArray("[]"));
    // Here the carried copy "[]" equals the flat stops of its row, so the definition is accepted.
    // As those stops are empty, a noise gradient can only have come from the definition.
    const QByteArray noise_ok = [] {
        GradientDefinition noise;
        noise.form = GradientForm::noise;
        return gradient_definition_json(noise, QByteArray("[]"));
    }();
    // The last three rows must give no custom gradient: a single stop is too few, a location given
    // as text is refused, and the last one is broken JSON.
    const struct {
        const char* name;
        QByteArray stops, definition;
        bool has_custom;
        const char* custom_name;  // the definition's name when custom
    } cases[] = {
        // The definition's copy of the stops differs: the flat stops win.
        {"stale definition", two, stale, true, nullptr},
        {"definition matches", QByteArray("[]"), noise_ok, true, "Custom"},
        {"one stop", R"([{"location":0,"r":1,"g":2,"b":3,"a":4}])", QByteArray(), false, nullptr},
        {"text location", R"([{"location":"0","r":1,"g":2,"b":3,"a":4},{"location":1,"r":1,"g":2,"b":3,"a":4}])",
         QByteArray(), false, nullptr},
        {"not json", "[{", QByteArray("{"), false, nullptr},
    };
    for (const auto& c : cases) {
        SeededWindow w([&c](QSettings& settings) {
            // The switch is on in every row, so a missing gradient is due to the stops and not to
            // the switch.
            settings.setValue(QStringLiteral("tools/gradientUseCustomStops"), true);
            settings.setValue(QStringLiteral("tools/gradientStops"), c.stops);
            settings.setValue(QStringLiteral("tools/gradientDefinition"), c.definition);
        });
        const std::optional<GradientDefinition>& read = w.canvas().gradient_definition();
        EXPECT_EQ(read.has_value(), c.has_custom) << c.name;
        // The stale row has no name to compare; its result is checked stop by stop below. The
        // noise definition was not given a name above and reads back as "Custom".
        if (read.has_value() && c.custom_name != nullptr) {
            EXPECT_EQ(read->name, c.custom_name) << c.name;
            EXPECT_EQ(read->form, GradientForm::noise) << c.name;
        }
    }
    // The flat stops, clamped (location 2 reads 1, red 300 reads 255), win over the stale definition.
    SeededWindow w([&two, &stale](QSettings& settings) {
        settings.setValue(QStringLiteral("tools/gradientUseCustomStops"), true);
        settings.setValue(QStringLiteral("tools/gradientStops"), two);
        settings.setValue(QStringLiteral("tools/gradientDefinition"), stale);
    });
    const std::optional<std::vector<GradientStop>> stops = w.canvas().gradient_stops();
    ASSERT_TRUE(stops.has_value());
    // Asserted before front() and back() are used, which need stops to be there.
    ASSERT_GE(stops->size(), 2U);
    EXPECT_FLOAT_EQ(stops->back().location, 1.0f);
    EXPECT_EQ(stops->back().color.r, 255);
    EXPECT_EQ(stops->front().color, (RgbColor{10, 20, 30}));
}

TEST(TextSmoothingKey, IsReadClampedAndWrittenBack) {
    // A missing key reads 3, and stored numbers are limited to 0 to 16: 40 reads 16, -2 reads 0
    // and 7 stays 7.
    const struct {
        QVariant stored;
        int read;
    } cases[] = {{QVariant(), 3}, {40, 16}, {-2, 0}, {7, 7}};
    for (const auto& c : cases) {
        SeededWindow w([&c](QSettings& settings) {
            // Leaves the key out for the first row, so that the default is tested and not an empty
            // value.
            if (c.stored.isValid()) {
                settings.setValue(QStringLiteral("tools/textSmoothing"), c.stored);
            }
        });
        QSettings saved = w.saved();
        // The reading is checked through the save alone: the number written back shows both that
        // it was limited on reading and that it was stored.
        EXPECT_EQ(saved.value(QStringLiteral("tools/textSmoothing")).toInt(), c.read) << c.stored.toString().toStdString();
    }
}

}  // namespace
}  // namespace velmor::ui
