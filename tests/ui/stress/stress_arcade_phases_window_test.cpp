// The arcade vector and arcade filters phases of the stress scene: the neon
// wave's anchors, the arcade layers by name, kind and place after the phases
// through the real window at the smoke preset, the new-shape settings put
// back also after Cancel, and the whole 60-step scene with its files read by
// psd-tools and ImageMagick, at 8 and 16 bits.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "formats/psd/psd_external_tools.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_shape_tools.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"
#include "ui/window/stress/stress_test_entry.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {
namespace {

// The smallest preset, with the report going to the test's scratch folder, where the whole-scene
// test later reads the files.
StressTestOptions smoke_options(const test::ScratchFolder& folder) {
    StressTestOptions options;
    options.preset = StressPreset::smoke;
    options.report_dir = QString::fromStdString(folder.path().string());
    return options;
}

// Clears the phase override when the test ends, also after a failed ASSERT. The installed
// callbacks capture locals of the test by reference, so a later run must not find them still in
// place.
struct TestPhasesReset {
    ~TestPhasesReset() { set_stress_test_phases_for_testing({}); }
};

// Every layer of the tree with its parent's name ("" at the top).
struct LayerEntry {
    // Borrowed from the document: an entry is good as long as the layer tree is neither changed
    // nor destroyed.
    const Layer* layer;
    std::string parent;
};

// Walks depth first and puts a parent ahead of its children, passing the parent's name down: the
// layer "Cabinet" is recorded with "Arcade cabinet".
void collect(const std::vector<Layer>& layers, const std::string& parent, std::vector<LayerEntry>& out) {
    for (const Layer& layer : layers) {
        out.push_back({&layer, parent});
        collect(layer.children(), layer.name(), out);
    }
}

std::vector<LayerEntry> all_layers(const Document& document) {
    std::vector<LayerEntry> out;
    collect(document.layers(), std::string(), out);
    return out;
}

// Returns the first match in tree order, so a second layer of the same name goes unseen. The
// pointer leads into the given vector, which has to outlive it; null when the name is absent.
const LayerEntry* find_named(const std::vector<LayerEntry>& layers, const std::string& name) {
    for (const LayerEntry& entry : layers) {
        if (entry.layer->name() == name) {
            return &entry;
        }
    }
    return nullptr;
}

// One line per layer with parent, kind and box, plus the path's extent for shapes, so that a
// failed lookup shows the whole tree.
std::string dump(const Document& document) {
    std::string text;
    for (const LayerEntry& entry : all_layers(document)) {
        const Rect b = entry.layer->bounds();
        text += entry.parent + " / " + entry.layer->name() + " kind " +
                std::to_string(static_cast<int>(entry.layer->kind())) + " (" + std::to_string(b.x) + "," +
                std::to_string(b.y) + " " + std::to_string(b.width) + "x" + std::to_string(b.height) + ")";
        if (const VectorShapeContent* shape = entry.layer->vector_shape()) {
            text += " subpaths " + std::to_string(shape->path.subpaths.size());
            if (const auto box = shape->path.bounds()) {
                text += " path (" + std::to_string(box->min_x) + "," + std::to_string(box->min_y) + ")-(" +
                        std::to_string(box->max_x) + "," + std::to_string(box->max_y) + ")";
            }
        }
        text += "\n";
    }
    return text;
}

TEST(StressArcadeGeometry, NeonAnchorsWaveAcrossTheArcadeCorner) {
    const std::vector<QPoint> at_1024 = stress_neon_anchors(1024);
    // Six even gaps span 1116 to 1444, about 54.67 pixels each, and every x is rounded by itself:
    // 1170.67 becomes 1171 and 1225.33 becomes 1225. Adding up a rounded gap would drift away from
    // these values.
    const int xs[] = {1116, 1171, 1225, 1280, 1335, 1389, 1444};
    ASSERT_EQ(at_1024.size(), 7u);
    for (std::size_t j = 0; j < 7; ++j) {
        EXPECT_EQ(at_1024[j].x(), xs[j]) << j;
        // Even anchors sit high and odd ones low, which makes the wave.
        EXPECT_EQ(at_1024[j].y(), j % 2 == 0 ? 99 : 136) << j;
    }
    EXPECT_EQ(stress_neon_handle(1024), 19);
    // At half the size the first anchor goes from (1116,99) to (558,50), 49.5 being rounded up,
    // while the handle of 19 becomes 9.
    EXPECT_EQ(stress_neon_anchors(512).front(), QPoint(558, 50));
    EXPECT_EQ(stress_neon_handle(512), 9);
}

// Looks the options up through the window's options bar. The checks are EXPECT because gtest's
// ASSERT returns without a value, which a function returning a reference cannot do.
ShapeToolOptions& shape_options(MainWindow& window) {
    OptionsBar* bar = options_bar_of(window);
    EXPECT_NE(bar, nullptr);
    ShapeToolOptions* options = shape_tool_options_of(*bar);
    EXPECT_NE(options, nullptr);
    return *options;
}

// The fill and stroke counterpart of shape_options(), found through the same bar.
VectorPaintOptions& paint_options(MainWindow& window) {
    OptionsBar* bar = options_bar_of(window);
    EXPECT_NE(bar, nullptr);
    VectorPaintOptions* options = vector_paint_options_of(*bar);
    EXPECT_NE(options, nullptr);
    return *options;
}

// Settings a user might have left, none of them the phases' own.
void set_unusual_vector_settings(MainWindow& window) {
    // The settings are spread over the window's tool mode, the paint options and the shape
    // options. Each part gets values of its own, so a part that is not put back is noticed.
    window.set_vector_tool_mode(1);
    paint_options(window).edit_settings([](VectorPaintSettings& settings) {
        settings.fill.kind = VectorFillKind::solid;
        settings.fill.color = RgbColor{12, 200, 90};
        settings.stroke_enabled = true;
        settings.stroke_width = 7.5;
        settings.combine_index = 3;
    });
    // Weight 9 with an arrowhead at the start is the reverse of the scene's own arrow, which has
    // weight 2 and its head at the end; a leftover from the phase cannot pass for the user's
    // setting.
    shape_options(window).set_line_options_quietly(9.0, true, false);
    shape_options(window).set_shape_corner_radius_quietly(17);
}

// Has to name the same values as set_unusual_vector_settings(); change the two together.
void expect_unusual_vector_settings(MainWindow& window) {
    EXPECT_EQ(window.vector_tool_mode(), 1);
    const VectorPaintSettings& settings = paint_options(window).settings();
    EXPECT_EQ(settings.fill.kind, VectorFillKind::solid);
    EXPECT_EQ(settings.fill.color, (RgbColor{12, 200, 90}));
    EXPECT_TRUE(settings.stroke_enabled);
    EXPECT_DOUBLE_EQ(settings.stroke_width, 7.5);
    EXPECT_EQ(settings.combine_index, 3);
    const ShapeGeometrySettings& geometry = shape_options(window).geometry();
    EXPECT_DOUBLE_EQ(geometry.line_weight, 9.0);
    EXPECT_TRUE(geometry.arrow_start);
    EXPECT_FALSE(geometry.arrow_end);
    EXPECT_EQ(geometry.shape_corner_radius, 17);
    ASSERT_NE(window.active_canvas(), nullptr);
    // The canvas reports a tool mode of its own, which must agree with the window's after the
    // restore.
    EXPECT_EQ(window.active_canvas()->vector_tool_mode(), 1);
}

// What the report must say about one step. The canvas step's 0.393216 equals the widened canvas,
// 768 * 512 = 393,216 pixels; the vector and text steps carry -1.0 instead of a size.
struct ArcadeStep {
    const char* id;
    const char* category;
    double megapixels;  // at 512 px
};

// Run order at 512 px.
const ArcadeStep kArcadeSteps[] = {
    {"44_canvas_expand", "setup", 0.393216},  {"45_arcade_shapes", "vector", -1.0},
    {"46_shape_boolean", "vector", -1.0},     {"47_neon_pen_glow", "vector", -1.0},
    {"48_custom_shapes", "vector", -1.0},     {"49_shape_restyle", "vector", -1.0},
    {"50_paths_roundtrip", "vector", -1.0},   {"51_new_blurs", "filters", 0.0131072},
    {"57_arcade_screen_game", "paint", 0.0131072}, {"58_marquee_text", "text", -1.0},
    {"52_sharpen_motion", "filters", 0.0917504},   {"53_plastic_wrap", "filters", 0.004194304},
    {"59_poster_age_coin", "filters", 0.00262144},
};

// Compares position and size separately, each within the slack, so a failure tells which of the
// four is off and for which layer.
void expect_near(const Rect& got, const QRect& want, int slack, const std::string& name) {
    EXPECT_LE(std::abs(got.x - want.x()), slack) << name;
    EXPECT_LE(std::abs(got.y - want.y()), slack) << name;
    EXPECT_LE(std::abs(got.width - want.width()), slack) << name;
    EXPECT_LE(std::abs(got.height - want.height()), slack) << name;
}

TEST(StressArcadePhases, BuildTheArcadeCornerAndPutTheShapeSettingsBack) {
    const TestPhasesReset reset;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-arcade");
    // The callback replaces the scene's own phases. The unusual settings are made inside it, when
    // the run has already begun, so they are what the arcade phases find and must put back.
    set_stress_test_phases_for_testing({[&](StressTestRunner& runner) {
        set_unusual_vector_settings(window);
        runner.phase_arcade_vector();
        runner.phase_arcade_filters();
    }});
    const StressReport report = run_stress_test_scenario(window, smoke_options(folder));
    // A partial run still counts as a success; the wrong step count is reported as a warning and
    // nothing more.
    ASSERT_TRUE(report.success) << report.warnings.join(QLatin1Char('\n')).toStdString();
    // Only the count of a partial run.
    EXPECT_EQ(report.warnings,
              QStringList{QStringLiteral("Step count mismatch: ran 14, expected 60 (update kTotalStepCount)")});
    ASSERT_EQ(report.steps.size(), 14u);
    for (std::size_t i = 0; i < std::size(kArcadeSteps); ++i) {
        // The report holds one step ahead of the thirteen arcade steps, hence 14 in total and the
        // shift by one.
        const StressStepResult& step = report.steps[i + 1];
        EXPECT_EQ(step.id, QLatin1String(kArcadeSteps[i].id));
        EXPECT_EQ(step.category, QLatin1String(kArcadeSteps[i].category)) << kArcadeSteps[i].id;
        EXPECT_DOUBLE_EQ(step.megapixels, kArcadeSteps[i].megapixels) << kArcadeSteps[i].id;
        // A baseline below 0 would mean that the step's id has no usable baseline to be rated
        // against.
        EXPECT_GE(step.baseline_ms, 0.0) << kArcadeSteps[i].id;
        EXPECT_EQ(step.fps, -1.0) << kArcadeSteps[i].id;
    }
    expect_unusual_vector_settings(window);

    const Document& document = window.document();
    // The canvas step widens the 512 pixel square by half its width, to 768, and leaves the height
    // alone.
    EXPECT_EQ(document.width(), 768);
    EXPECT_EQ(document.height(), 512);
    const std::vector<LayerEntry> layers = all_layers(document);
    // Looks a layer up by name and, when it is absent, records a failure with the dump of the tree
    // before returning null.
    const auto layer = [&](const std::string& name) {
        const LayerEntry* entry = find_named(layers, name);
        EXPECT_NE(entry, nullptr) << name << "\n" << dump(document);
        return entry;
    };
    // Name, parent, a shape layer or not, the drawn box at 512 px (empty: not checked).
    const struct {
        const char* name;
        const char* parent;
        bool shape;
        QRect box;
    } expected[] = {
        {"Zibbo Arcade", "", false, {}},
        {"Arcade wall", "Zibbo Arcade", false, {}},
        {"Arcade cabinet", "Zibbo Arcade", false, {}},
        {"Cabinet", "Arcade cabinet", true, QRect(548, 128, 184, 282)},
        {"Marquee", "Arcade cabinet", true, QRect(563, 143, 154, 41)},
        {"Arcade screen", "Arcade cabinet", true, QRect(568, 197, 143, 97)},
        {"Control deck", "Arcade cabinet", true, QRect(558, 307, 164, 28)},
        {"Speaker grille", "Arcade cabinet", true, QRect(573, 346, 133, 26)},
        {"Arcade glass", "Arcade cabinet", false, {}},
        {"Arcade game", "Arcade cabinet", false, {}},
        {"Game speed lines", "Arcade cabinet", false, {}},
        {"Coin", "Arcade cabinet", false, {}},
        {"SCORE 9999", "Arcade cabinet", false, {}},
        {"PIPKIN TRAIL II", "Arcade cabinet", false, {}},
        {"Arcade signage", "Zibbo Arcade", false, {}},
        {"Neon sign", "Arcade signage", true, {}},
        {"Star", "Arcade signage", true, {}},
        {"Arrow", "Arcade signage", true, {}},
        {"Foil poster", "Arcade signage", false, {}},
        {"ZIBBO ARCADE", "Arcade signage", false, {}},
    };
    for (const auto& row : expected) {
        // The lookup has already reported a missing layer, so the loop goes on and checks the
        // remaining rows.
        const LayerEntry* entry = layer(row.name);
        if (entry == nullptr) {
            continue;
        }
        EXPECT_EQ(entry->parent, row.parent) << row.name;
        const VectorShapeContent* shape = entry->layer->vector_shape();
        // Checked in both directions: a shape that was rasterised fails, and so does a pixel layer
        // that turned into a shape.
        EXPECT_EQ(shape != nullptr, row.shape) << row.name;
        if (shape != nullptr && !row.box.isEmpty()) {
            const std::optional<VectorPathBounds> box = shape->path.bounds();
            ASSERT_TRUE(box.has_value()) << row.name;
            // Synthetic drags land within one widget pixel on the fitted view.
            expect_near(Rect{static_cast<int>(box->min_x), static_cast<int>(box->min_y),
                             static_cast<int>(box->max_x - box->min_x), static_cast<int>(box->max_y - box->min_y)},
                        row.box, 2, row.name);
        }
    }
    // The two buttons and the two custom shape stamps keep the window's names.
    int ellipses = 0;
    int stamps = 0;
    for (const LayerEntry& entry : layers) {
        // rfind with position 0 tests for a prefix, so a name with something after "Ellipse"
        // counts too.
        ellipses += entry.parent == "Arcade cabinet" && entry.layer->name().rfind("Ellipse", 0) == 0 ? 1 : 0;
        stamps += entry.parent == "Arcade signage" && entry.layer->vector_shape() != nullptr &&
                          !entry.layer->vector_shape()->custom_shape_id.empty()
                      ? 1
                      : 0;
    }
    EXPECT_EQ(ellipses, 2);
    EXPECT_EQ(stamps, 2);

    // The grille plate with its eight subtracted slots.
    const VectorShapeContent* grille = layer("Speaker grille")->layer->vector_shape();
    // One plate and eight slots make nine subpaths. The size is asserted first because the loop
    // indexes up to 8; it starts at 1 since the plate itself is not subtracted.
    ASSERT_EQ(grille->path.subpaths.size(), 9u);
    for (std::size_t i = 1; i < 9; ++i) {
        EXPECT_EQ(grille->path.subpaths[i].operation, PathCombineOp::subtract) << i;
    }
    // The neon wave: one open subpath of seven smooth anchors, no fill, a cyan stroke and its glow.
    const LayerEntry* neon = layer("Neon sign");
    const VectorShapeContent* wave = neon->layer->vector_shape();
    ASSERT_EQ(wave->path.subpaths.size(), 1u);
    EXPECT_FALSE(wave->path.subpaths[0].closed);
    ASSERT_EQ(wave->path.subpaths[0].anchors.size(), 7u);
    // The anchors are whole pixels from the same function the geometry test pins down, so the
    // drawn path must match them exactly and not just within the slack allowed for dragged boxes.
    const std::vector<QPoint> anchors = stress_neon_anchors(512);
    for (std::size_t j = 0; j < 7; ++j) {
        EXPECT_DOUBLE_EQ(wave->path.subpaths[0].anchors[j].x, anchors[j].x()) << j;
        EXPECT_DOUBLE_EQ(wave->path.subpaths[0].anchors[j].y, anchors[j].y()) << j;
    }
    EXPECT_EQ(wave->fill.kind, VectorFillKind::none);
    EXPECT_EQ(wave->stroke.paint.color, (RgbColor{0x60, 0xE8, 0xDC}));
    ASSERT_EQ(neon->layer->layer_style().outer_glows.size(), 1u);
    EXPECT_FLOAT_EQ(neon->layer->layer_style().outer_glows[0].size, 4.0f);
    // The arrow is a line with its arrowhead at the end.
    const VectorShapeContent* arrow = layer("Arrow")->layer->vector_shape();
    // The arrow must still be a live line with its own weight and arrowhead, not just an outline
    // of that form.
    ASSERT_EQ(arrow->live_shapes.size(), 1u);
    EXPECT_EQ(arrow->live_shapes[0].kind, LiveShapeKind::line);
    EXPECT_TRUE(arrow->live_shapes[0].arrow_end);
    EXPECT_DOUBLE_EQ(arrow->live_shapes[0].line_weight, 2.0);
    // The restyled cabinet: the blue gradient and its dark stroke.
    const VectorShapeContent* cabinet = layer("Cabinet")->layer->vector_shape();
    EXPECT_EQ(cabinet->fill.kind, VectorFillKind::gradient);
    // Asserted before front() is called, which needs at least one stop.
    ASSERT_FALSE(cabinet->fill.gradient.definition.color_stops.empty());
    EXPECT_EQ(cabinet->fill.gradient.definition.color_stops.front().color, (RgbColor{0x40, 0x60, 0xA8}));
    EXPECT_EQ(cabinet->stroke.paint.color, (RgbColor{0x10, 0x14, 0x28}));
    // The glass in screen mode at 18 %, the speed lines at 70 %, the texts' glows.
    EXPECT_EQ(layer("Arcade glass")->layer->blend_mode(), BlendMode::screen);
    // The tolerance leaves room for an opacity kept in steps of 1/255: 18 % would become 46/255,
    // about 0.1804.
    EXPECT_NEAR(layer("Arcade glass")->layer->opacity(), 0.18f, 0.003f);
    EXPECT_NEAR(layer("Game speed lines")->layer->opacity(), 0.70f, 0.003f);
    EXPECT_EQ(layer("PIPKIN TRAIL II")->layer->layer_style().outer_glows.size(), 1u);
    EXPECT_EQ(layer("ZIBBO ARCADE")->layer->layer_style().outer_glows.size(), 1u);
    // The traced ellipse is the work path; nothing is selected.
    const DocumentPath* work = document.work_path();
    // A missing work path ends the test here, before the pointer is used.
    ASSERT_NE(work, nullptr);
    EXPECT_FALSE(work->path().subpaths.empty());
    EXPECT_FALSE(window.active_canvas()->has_selection());
}

// Cancels the run in the middle of the arcade shapes step and checks that the settings come back
// on that way out as well, not just after a finished phase.
TEST(StressArcadePhases, CancelInTheGrilleStepStillPutsTheShapeSettingsBack) {
    const TestPhasesReset reset;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-arcade-cancel");
    set_stress_test_phases_for_testing({[&](StressTestRunner& runner) {
        set_unusual_vector_settings(window);
        // The dialog is looked up inside the callback because it belongs to the running scenario.
        auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("stressTestProgressDialog"));
        // Inside the lambda a failed ASSERT leaves just the callback; the scenario then carries on
        // without the phase.
        ASSERT_NE(progress, nullptr);
        QTimer watcher;
        // The label names the part being drawn, so cancelling on this text hits the same point of
        // the step however fast the machine is.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (progress->labelText().contains(QStringLiteral("Speaker grille"))) {
                progress->cancel();
            }
        });
        // With an interval of 0 the timer fires whenever the event loop is free, so the label is
        // seen if the phase processes events while it shows. The timer is local and stops with the
        // callback.
        watcher.start(0);
        runner.phase_arcade_vector();
    }});
    const StressReport report = run_stress_test_scenario(window, smoke_options(folder));
    EXPECT_TRUE(report.cancelled);
    // Needed before steps[2] is read: the leading step, the canvas step and the cancelled shapes
    // step.
    ASSERT_GE(report.steps.size(), 3u);
    EXPECT_EQ(report.steps[2].id, QStringLiteral("45_arcade_shapes"));
    // At most one further entry may follow the cancelled step; more would mean that the run went
    // on.
    EXPECT_LE(report.steps.size(), 4u);
    expect_unusual_vector_settings(window);
}

// The parameter is the document's bit depth.
class StressWholeScene : public ::testing::TestWithParam<int> {};

TEST_P(StressWholeScene, RunsAndRatesAllSixtySteps) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-whole");
    StressTestOptions options = smoke_options(folder);
    options.bit_depth = GetParam();
    // No phase override is set here, so the complete scene runs; this relies on the tests above
    // having cleared theirs.
    const StressReport report = run_stress_test_scenario(window, options);
    ASSERT_TRUE(report.success) << report.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(report.warnings.isEmpty()) << report.warnings.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(report.steps.size(), 60u);
    for (std::size_t i = 0; i < 60; ++i) {
        // Compares by position, so the baseline table must list its steps in run order. Adding,
        // renaming or moving a step means changing the table too.
        EXPECT_EQ(report.steps[i].id, QLatin1String(kStepBaselines[i].id)) << i;
        EXPECT_FALSE(report.steps[i].timed_out) << kStepBaselines[i].id;
    }

    namespace tools = velmor::psd::testing;
    // The run writes this report into the folder given as report_dir.
    QFile json(QString::fromStdString((folder.path() / "stress-latest.json").string()));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(json.readAll()).object();
    const QJsonObject totals = root.value(u"totals").toObject();
    // toArray() gives an empty array for a missing key as well, so without this check the next
    // line would pass on a report that lacks the list.
    ASSERT_TRUE(totals.value(u"unrated_steps").isArray());
    EXPECT_TRUE(totals.value(u"unrated_steps").toArray().isEmpty());
    EXPECT_EQ(totals.value(u"rated_steps").toInt(), 60);
    // Counts the category entries of the report; a step with a new category changes this number.
    EXPECT_EQ(root.value(u"categories").toArray().size(), 13);

    // The arcade corner's layers in the scene file as psd-tools reads them.
    const tools::ToolOutput psd = tools::run_python(
        "stress_arcade_layers.py",
        "import sys\nfrom psd_tools import PSDImage\n"
        "p = PSDImage.open(sys.argv[1])\nprint(p.width, p.height, p.depth)\n"
        "for l in p.descendants():\n"
        "    print('%s|%s|%s' % (l.name, l.kind, l.parent.name if l.parent is not p else ''))\n",
        tools::shell_quoted(folder.path() / "stress-scene.psd"));
    // Asserted with the tool's text as the message, so an error from Python is shown and its
    // output is not taken for layer lines.
    ASSERT_EQ(psd.status, 0) << psd.text;
    const std::vector<std::string> lines = tools::lines_of(psd.text);
    ASSERT_FALSE(lines.empty());
    // The script prints width, height and depth first, so the 16-bit run expects "768 512 16".
    EXPECT_EQ(lines.front(), "768 512 " + std::to_string(GetParam() == 32 ? 32 : GetParam()));
    // Rows have the form name|kind|parent. The top group ends in a bare bar because the script
    // prints no name for the document itself.
    const char* rows[] = {"Zibbo Arcade|group|",          "Arcade wall|pixel|Zibbo Arcade",
                          "Arcade cabinet|group|Zibbo Arcade", "Cabinet|shape|Arcade cabinet",
                          "Marquee|shape|Arcade cabinet",      "Arcade screen|shape|Arcade cabinet",
                          "Speaker grille|shape|Arcade cabinet", "Arcade glass|pixel|Arcade cabinet",
                          "Arcade game|pixel|Arcade cabinet",  "PIPKIN TRAIL II|type|Arcade cabinet",
                          "Neon sign|shape|Arcade signage",    "Star|shape|Arcade signage",
                          "Arrow|shape|Arcade signage",        "ZIBBO ARCADE|type|Arcade signage",
                          "Foil poster|pixel|Arcade signage"};
    for (const char* row : rows) {
        // A row must match a whole line. Neither the order nor additional layers are checked, so
        // the list can stay a selection.
        EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end()) << row << "\n" << psd.text;
    }
    // The scene picture at most 1024 wide, here the widened canvas unscaled.
    const tools::ToolOutput png =
        tools::run_tool("identify -format '%m %w %h' " + tools::shell_quoted(folder.path() / "stress-scene.png"));
    EXPECT_EQ(png.status, 0);
    // The format string has no line break, so the output is compared as it stands.
    EXPECT_EQ(png.text, "PNG 768 512");
}

// Runs the full scene twice, once for each depth.
INSTANTIATE_TEST_SUITE_P(Depths, StressWholeScene, ::testing::Values(8, 16));

}  // namespace
}  // namespace velmor::ui
