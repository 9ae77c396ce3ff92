// The move matrix, interact, history and save-and-reload phases of the stress
// scene through the real window with the smoke preset: the steps' results in
// the scene's order, and over layers of known size what the moves, the free
// transform, the dabs, the undo chain, the PSD round trip and the tab visits
// leave behind.

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/model/sample_access.h"
#include "core/vector/live_shape.h"
#include "core/vector/live_shape_generation.h"
#include "formats/psd/psd_external_tools.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/stress/stress_test_entry.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {
namespace {

// One expected row of the report. A false flag is an expectation too: without frames the step must
// report 0 frames and an fps of -1, and without megapixels it must report -1.
struct StepRow {
    const char* id;
    const char* label;
    const char* category;
    int inputs;  // at 512 px
    // True still lets a step end with 0 frames, in which case its fps has to be -1. Only false
    // forbids frames altogether.
    bool counts_frames;
    bool has_megapixels;
};

// Steps 29 to 41 and the last three in run order ("61_transform_drag_proxy"
// between 34 and 35); the last three follow the arcade and smart-object steps.
const StepRow kSteps[] = {
    {"29_move_small_live", "Move drag: sticky note (live preview)", "move", 16, true, false},
    {"30_move_styled_outline", "Move drag: styled CRT screen (styled proxy preview)", "move", 16, true, false},
    {"31_move_large_outline", "Move drag: wall texture (16 Mpx proxy preview)", "move", 16, true, false},
    {"32_move_multi_layer", "Move drag: mug + floppies + modem", "move", 12, true, false},
    {"33_move_nudges", "Arrow-key nudges: key grid (24 commits)", "move", 24, false, false},
    {"34_free_transform", "Free transform: scale/rotate + commit", "interact", 0, false, false},
    {"61_transform_drag_proxy", "Transform drag: styled CRT screen (proxy latch)", "interact", 12, true, false},
    {"35_zoom_pan", "Zoom ladder + pan sweep", "interact", 0, true, false},
    {"36_history_build", "Brush dabs pushing full undo snapshots", "history", 6, false, false},
    {"37_undo_redo", "Undo/redo chain (full restores)", "history", 0, false, false},
    {"38_merge_visible", "Merge visible to new layer (+undo)", "io", 0, false, true},
    {"39_psd_save", "Save layered PSD", "io", 0, false, true},
    {"40_psd_reload", "Reload the PSD (decode + first composite)", "io", 0, false, true},
    {"41_multi_document", "Two extra documents + 6 tab switches", "io", 0, false, false},
    {"56_psd_roundtrip_full", "Save + reload the full scene PSD", "io", 0, false, true},
    {"42_final_composite", "Final flatten + checksum + scene PNG", "composite", 0, false, true},
    {"43_vector_shapes", "Shape layer create + geometry ops + rasterize", "vector", 0, false, true},
};

// Points the report at the test's own scratch folder, where the tests later look for the saved
// scene, picture and JSON. Only the path is copied, so the folder object has to outlive the run.
StressTestOptions smoke_options(const test::ScratchFolder& folder, int bit_depth = 8) {
    StressTestOptions options;
    options.preset = StressPreset::smoke;
    options.report_dir = QString::fromStdString(folder.path().string());
    options.bit_depth = bit_depth;
    return options;
}

// Puts the empty phase list back even when an ASSERT leaves the test early. The tests declare it
// first, so it is destroyed last; until then the stored lambda refers to locals that may already
// be gone, and nothing may start a run in between.
struct TestPhasesReset {
    ~TestPhasesReset() { set_stress_test_phases_for_testing({}); }
};

// Turns the layer's box into a QRect so that boxes can be compared with == and printed by gtest.
// QRect counts its right and bottom edges inclusively, so x 380 with width 60 ends at 439.
QRect rect_of(const Layer& layer) {
    const Rect b = layer.bounds();
    return {b.x, b.y, b.width, b.height};
}

// The steps of the table, found in the report in this order, with their
// fixed values; counted steps have fps exactly when they have frames.
void expect_steps(const StressReport& report, bool with_inputs, bool with_final = true) {
    // Starts below index 0 so that a row found at the very front of the report still passes the
    // strict comparison.
    std::ptrdiff_t previous = -1;
    for (const StepRow& row : kSteps) {
        // The table ends with the three steps that come after this phase group, so stopping at the
        // first of them leaves out all three.
        if (!with_final && QLatin1String(row.id) == QLatin1String("56_psd_roundtrip_full")) {
            break;
        }
        // The search starts from the front each time, and order is checked by comparing positions.
        // Other steps may therefore stand between two rows of the table without failing the test.
        const auto at = std::find_if(report.steps.begin(), report.steps.end(), [&](const StressStepResult& step) {
            return step.id == QLatin1String(row.id);
        });
        // An ASSERT here returns from this helper only. The calling test goes on with its own
        // checks after a missing step.
        ASSERT_NE(at, report.steps.end()) << row.id;
        EXPECT_GT(at - report.steps.begin(), previous) << row.id;
        previous = at - report.steps.begin();
        EXPECT_EQ(at->label, QLatin1String(row.label));
        EXPECT_EQ(at->category, QLatin1String(row.category));
        // Input counts are compared only for runs over the prepared layers at 512 px; the full
        // scene run passes false.
        if (with_inputs) {
            EXPECT_EQ(at->inputs, row.inputs) << row.id;
        }
        // The last three steps count the canvas the arcade phase widened by half.
        const bool widened = std::string_view(row.id) == "56_psd_roundtrip_full" ||
                             std::string_view(row.id) == "42_final_composite" ||
                             std::string_view(row.id) == "43_vector_shapes";
        // 512 × 512 is 262144 pixels, or 0.262144 megapixels. Widened by half, 768 × 512 is 393216
        // pixels, or 0.393216. A step that reports no size must hold exactly -1.
        EXPECT_DOUBLE_EQ(at->megapixels, row.has_megapixels ? (widened ? 0.393216 : 0.262144) : -1.0) << row.id;
        EXPECT_GE(at->baseline_ms, 0.0) << row.id;
        EXPECT_FALSE(at->timed_out) << row.id;
        // A counted step that drew no frame is treated like an uncounted one, since a rate over
        // zero frames means nothing and -1 marks its absence.
        if (!row.counts_frames || at->frames == 0) {
            if (!row.counts_frames) {
                EXPECT_EQ(at->frames, 0) << row.id;
            }
            EXPECT_EQ(at->fps, -1.0) << row.id;
        } else {
            // The time is in milliseconds, hence the division by 1000: 16 frames in 250 ms are 64
            // fps.
            EXPECT_DOUBLE_EQ(at->fps, at->frames / (at->ms / 1000.0)) << row.id;
        }
    }
}

TEST(StressInteractNumbers, CountsAndSizesFollowThePresetAndCanvas) {
    // Both ends of the size range use 3 strokes and the presets between them 5. The last row
    // passes a raw 7 instead of a named preset and pins 5 for it as well.
    const struct {
        StressPreset preset;
        int strokes;
    } strokes[] = {{StressPreset::smoke, 3},
                   {StressPreset::quick, 5},
                   {StressPreset::small, 5},
                   {StressPreset::standard, 5},
                   {StressPreset::huge, 3},
                   {static_cast<StressPreset>(7), 5}};
    for (const auto& row : strokes) {
        EXPECT_EQ(stress_history_stroke_count(row.preset), row.strokes) << static_cast<int>(row.preset);
    }
    // The extra documents are half the canvas wide but no less than 256: 4096 gives 2048, while
    // 100 gives 256 rather than 50. The brush likewise stays at 2 for a canvas of 100. At 8192 it
    // is 33, so the size is not simply the canvas divided by 256.
    const struct {
        int canvas_px;
        int brush;
        int extra_side;
    } sizes[] = {{512, 2, 256}, {1024, 4, 512}, {2048, 8, 1024}, {4096, 16, 2048}, {8192, 33, 4096}, {100, 2, 256}};
    for (const auto& row : sizes) {
        EXPECT_EQ(stress_history_brush_size(row.canvas_px), row.brush) << row.canvas_px;
        EXPECT_EQ(stress_extra_document_side(row.canvas_px), row.extra_side) << row.canvas_px;
    }
    // The pan sweep: from −3n + 6 to +3n, 4 px lower each move, back up every seventh.
    const QPoint g(400, 300);
    // For move i of n the place is x - 3n + 6i and y + 4(i mod 7). With n = 20 and i = 1 that is
    // 400 - 60 + 6 = 346 and 304.
    EXPECT_EQ(stress_pan_position(g, 20, 1), QPoint(400 - 54, 304));
    // The last move lands at +3n = +60. Its 20 steps of 4 px give 80, less two returns of 28 px,
    // so it ends 24 px below the start.
    EXPECT_EQ(stress_pan_position(g, 20, 20), QPoint(460, 300 + 80 - 56));
    EXPECT_EQ(stress_pan_position(g, 10, 6), QPoint(400 - 24 + 6 * 5, 324));
    // The seventh move is back at the starting height and the eighth begins the descent again,
    // which pins the wrap to multiples of seven.
    EXPECT_EQ(stress_pan_position(g, 10, 7).y(), 300);
    EXPECT_EQ(stress_pan_position(g, 10, 8).y(), 304);
    EXPECT_EQ(stress_pan_position(g, 40, 40).x(), 520);
}

// The parameter is the bit depth handed to smoke_options, so each check below holds for every
// depth in the instantiation.
class StressInteractScene : public ::testing::TestWithParam<int> {};

// The whole scene as built so far: the steps of these phases in the table's
// order and the scene saved beside the report, read by psd-tools.
TEST_P(StressInteractScene, SmokeSceneRunsTheSteps) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-interact-scene");
    const StressReport report = run_stress_test_scenario(window, smoke_options(folder, GetParam()));
    // The later checks read files and tabs that a failed run need not leave behind, so the test
    // stops here and prints the run's warnings.
    ASSERT_TRUE(report.success) << report.warnings.join(QLatin1Char('\n')).toStdString();
    expect_steps(report, false);
    // The picture is flattened again from the document still open after the run. It matches only
    // if the document left in the window composites to the same pixels as the one the report
    // hashed.
    EXPECT_EQ(report.composite_checksum_fnv1a64, stress_composite_checksum(qimage_from_document(window.document(), true)));
    // This is the FNV-1a starting value, which is what the hash returns for no bytes at all. A
    // checksum equal to it would mean that nothing was hashed.
    EXPECT_NE(report.composite_checksum_fnv1a64, 0xcbf29ce484222325ULL);
    ASSERT_NE(window.document_tabs(), nullptr);
    // The two extra documents of the tab-switch step must be closed again, leaving the scene as
    // the only tab.
    EXPECT_EQ(window.document_tabs()->count(), 1);
    const std::filesystem::path scene = folder.path() / "stress-scene.psd";
    ASSERT_TRUE(std::filesystem::exists(scene));
    // The session has to end up bound to the scene file in the report folder, not to a path used
    // by one of the extra documents.
    EXPECT_EQ(window.session().file_path, QString::fromStdString(scene.string()));
    namespace tools = velmor::psd::testing;
    // The file is read by an independent decoder, so an error shared by the program's own writer
    // and reader would still show. descendants() also goes into groups, so the names are found at
    // any depth.
    const tools::ToolOutput read = tools::run_python(
        "stress_scene_names.py",
        "import sys\nfrom psd_tools import PSDImage\n"
        "print('\\n'.join(l.name for l in PSDImage.open(sys.argv[1]).descendants()))\n",
        tools::shell_quoted(scene));
    ASSERT_EQ(read.status, 0) << read.text;
    EXPECT_NE(read.text.find("Sticky note"), std::string::npos) << read.text;
    EXPECT_NE(read.text.find("Boot screen"), std::string::npos) << read.text;

    // The scene picture as ImageMagick reads it, and the report as JSON.
    const tools::ToolOutput png = tools::run_tool("identify -format '%m %w %h' " +
                                                  tools::shell_quoted(folder.path() / "stress-scene.png"));
    // The status is checked apart from the text, so a tool that fails to start or to read the
    // picture is told from one that reports another size. The width of 768 is the 512 px canvas
    // widened by half.
    EXPECT_EQ(png.status, 0);
    EXPECT_EQ(png.text, "PNG 768 512");
    // The JSON module exits with a nonzero status on malformed input. Its formatted output is
    // thrown away because only the status matters here.
    const tools::ToolOutput json = tools::run_tool(
        "python3 -m json.tool " + tools::shell_quoted(folder.path() / "stress-latest.json") + " > /dev/null");
    EXPECT_EQ(json.status, 0);

    // A second run of the preset in a window started the same way gives the same checksum.
    test::WindowHarness second_harness;
    // The second run gets its own folder so that its files do not replace those of the first, and
    // the first window stays open beside it.
    const test::ScratchFolder again("velmor-stress-interact-again");
    const StressReport second = run_stress_test_scenario(second_harness.window(), smoke_options(again, GetParam()));
    ASSERT_TRUE(second.success);
    EXPECT_EQ(second.composite_checksum_fnv1a64, report.composite_checksum_fnv1a64);
}

// The whole test runs once per depth, and each of those runs builds the scene twice.
INSTANTIATE_TEST_SUITE_P(Depths, StressInteractScene, ::testing::Values(8, 16));

// Layers of known place for the targets the paint-hardware phase leaves.
struct PreparedScene {
    // The boxes and counters are copied out while the phases run, because later phases change the
    // document and the history before the checks at the end of the test.
    std::map<std::string, QRect> before_moves;
    std::map<std::string, QRect> after_moves;
    QRect floppies_after_transform;
    QRect screen_after_drag;
    // The starting values here and below are the opposite of what the test expects. If the phase
    // lambda never got as far as writing them, the checks would fail instead of passing by
    // default.
    bool transform_left_running = true;
    bool snap_after_moves = false;
    std::vector<int> tab_visits;
    std::size_t undo_states = 99;
    std::size_t redo_states = 99;
};

// The tab of each canvas painted, once per run of paints (the window
// switches tabs with the tab widget's signals blocked).
class TabVisits : public QObject {
public:
    // Keeps references only, so the window and the vector must outlive the filter. It sees nothing
    // until it is installed on the application object, which then passes it the events of every
    // widget in the main thread.
    TabVisits(MainWindow& window, std::vector<int>& visits) : window_(window), visits_(visits) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (auto* canvas = qobject_cast<CanvasWidget*>(watched); canvas && window_.document_tabs()) {
                // indexOf gives -1 for a canvas that is not in a tab. Such a paint is recorded too
                // and would break up the expected run of indices.
                const int index = window_.document_tabs()->indexOf(canvas);
                // Repeated paints of one canvas collapse into one visit: 0, 0, 1, 1, 0 is stored
                // as 0, 1, 0. How often a canvas repaints therefore does not matter.
                if (visits_.empty() || visits_.back() != index) {
                    visits_.push_back(index);
                }
            }
        }
        // The base class returns false, so each event still reaches its widget and watching does
        // not change the painting.
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindow& window_;
    std::vector<int>& visits_;
};

// Builds one layer from a single filled rectangle and returns its id for the runner's target
// fields. The layer is tightened after painting because the transform checks count on a box that
// equals the rectangle, such as 60 × 40 for the floppies.
std::uint64_t prepared_layer(StressTestRunner& runner, const char* name, QRect rect, QColor colour) {
    const std::uint64_t id = runner.add_named_layer(QString::fromLatin1(name));
    runner.paint_cells_direct(id, {{rect, colour}}, QStringLiteral("Prepare"));
    runner.tighten_layer_to_opaque(id);
    return id;
}

// Places at 512 px, doubled at 1024 (the game rectangle as the paint-hardware phase leaves it).
void prepare_targets(StressTestRunner& runner, int scale = 1) {
    // Scales position and size alike, so (380, 400, 60, 40) becomes (760, 800, 120, 80) at scale
    // 2.
    const auto at = [scale](int x, int y, int w, int h) { return QRect(x * scale, y * scale, w * scale, h * scale); };
    runner.wall_texture_layer = prepared_layer(runner, "Wall texture", at(0, 0, 512, 300), QColor(90, 80, 70));
    // Built from two corner points, which QRect takes as inclusive: 148 × 70 at scale 1 and 297 ×
    // 140 at scale 2. The larger one is not an exact doubling, since it starts at 241 and not 240,
    // so it is written out instead of going through the scaling lambda.
    runner.screen_game_rect = scale == 1 ? QRect(QPoint(120, 183), QPoint(267, 252))
                                         : QRect(QPoint(241, 365), QPoint(537, 504));
    // Filled with pure black, so that a dab shows clearly and an untouched pixel can be checked
    // for exactly 0.
    runner.game_layer = prepared_layer(runner, "Pipkin Trail", runner.screen_game_rect, QColor(0, 0, 0));
    runner.screen_layer = prepared_layer(runner, "Screen", at(100, 90, 190, 180), QColor(30, 60, 40));
    // The glow makes the screen a styled layer, which the two styled CRT screen drags are about.
    // The other targets stay plain.
    LayerStyle glow;
    glow.outer_glows.emplace_back();
    glow.outer_glows.back().enabled = true;
    glow.outer_glows.back().size = 6.0f;
    runner.set_layer_style_direct(runner.screen_layer, glow, QStringLiteral("Prepare"));
    runner.keys_layer = prepared_layer(runner, "Keys", at(60, 320, 120, 40), QColor(200, 190, 170));
    runner.mug_layer = prepared_layer(runner, "Mug", at(400, 300, 40, 50), QColor(220, 60, 60));
    runner.floppies_layer = prepared_layer(runner, "Floppies", at(380, 400, 60, 40), QColor(40, 40, 160));
    runner.modem_layer = prepared_layer(runner, "Modem", at(300, 420, 70, 30), QColor(180, 180, 170));
}

// Keyed by name because names survive where ids may not be at hand. Two layers of the same name
// would share one entry, the later one winning, so the prepared names have to be distinct.
std::map<std::string, QRect> bounds_by_name(const Document& document) {
    std::map<std::string, QRect> out;
    for (const Layer& layer : document.layers()) {
        out[layer.name()] = rect_of(layer);
    }
    return out;
}

TEST(StressInteractPhases, PreparedTargetsMoveBackTransformPaintAndRoundTrip) {
    const TestPhasesReset reset;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-interact-prepared");
    PreparedScene seen;
    set_stress_test_phases_for_testing({[&](StressTestRunner& runner) {
        prepare_targets(runner);
        // Targets near each other's edges come back without snapping, and
        // snapping is on again after the phase.
        window.active_canvas()->set_snap_enabled(true);
        // Taken after all targets exist and before the first drag, as the reference for both the
        // moves and the cancelled corner drag.
        seen.before_moves = bounds_by_name(window.document());
        runner.phase_move_matrix();
        seen.after_moves = bounds_by_name(window.document());
        seen.snap_after_moves = window.active_canvas()->snap_enabled();
        runner.phase_interact();
        // Must be read before the I/O phase, which saves and reloads the scene. The history phase
        // has not painted yet either.
        seen.floppies_after_transform = rect_of(*window.document().find_layer(runner.floppies_layer));
        seen.screen_after_drag = rect_of(*window.document().find_layer(runner.screen_layer));
        seen.transform_left_running = window.active_canvas()->free_transform_active();
        runner.phase_history();
        seen.undo_states = window.session().history.undo_states.size();
        seen.redo_states = window.session().history.redo_states.size();
        // The filter is installed only around the I/O phase, so paints from the earlier phases do
        // not enter the list of visits.
        TabVisits visits(window, seen.tab_visits);
        qApp->installEventFilter(&visits);
        runner.phase_io();
        qApp->removeEventFilter(&visits);
    }});
    const StressReport report = run_stress_test_scenario(window, smoke_options(folder));
    ASSERT_TRUE(report.success) << report.warnings.join(QLatin1Char('\n')).toStdString();
    // Replacing the phases runs fewer steps than the fixed total, so exactly this warning is due.
    // Comparing the whole list makes any further warning fail the test.
    EXPECT_EQ(report.warnings,
              QStringList{QStringLiteral("Step count mismatch: ran %1, expected 60 (update kTotalStepCount)")
                              .arg(report.steps.size())});
    // The phases run here stop before the last three steps of the table, so those rows are left
    // out, while the input counts are compared.
    expect_steps(report, true, false);

    // Every drag comes back to where it began and the nudges cancel out.
    for (const char* name : {"Wall texture", "Screen", "Keys", "Mug", "Floppies", "Modem"}) {
        EXPECT_EQ(seen.after_moves[name], seen.before_moves[name]) << name;
    }
    EXPECT_TRUE(seen.snap_after_moves);
    // 105 % and 2.5° about the box's centre (410, 420): the turned box of 63 × 42.
    const QRect turned = seen.floppies_after_transform;
    // The bounding box of a turned w × h rectangle is w·cos + h·sin wide and h·cos + w·sin high.
    // At 2.5° and 105 % the 60 × 40 box comes to about 64.8 × 44.7; the 2 px tolerance takes up
    // rounding and soft edges.
    const double radians = 2.5 * 3.14159265358979 / 180.0;
    EXPECT_NEAR(turned.width(), 1.05 * (60 * std::cos(radians) + 40 * std::sin(radians)), 2.0);
    EXPECT_NEAR(turned.height(), 1.05 * (40 * std::cos(radians) + 60 * std::sin(radians)), 2.0);
    EXPECT_NEAR(turned.center().x(), 410, 2);
    EXPECT_NEAR(turned.center().y(), 420, 2);
    // The corner drag is cancelled: the screen stays.
    EXPECT_EQ(seen.screen_after_drag, seen.before_moves["Screen"]);
    EXPECT_FALSE(seen.transform_left_running);
    // One trim at the end of the history phase, no redo left.
    EXPECT_LE(seen.undo_states, 2u);
    EXPECT_EQ(seen.redo_states, 0u);
    // Three tabs visited 0, 1, 2, 0, 1, 2, then back to the scene alone.
    const std::vector<int> expected_visits = {0, 1, 2, 0, 1, 2};
    // Searches for the six visits as one unbroken run. Other paints may come before or after it,
    // such as the return to the scene, but none may fall between them.
    EXPECT_NE(std::search(seen.tab_visits.begin(), seen.tab_visits.end(), expected_visits.begin(),
                          expected_visits.end()),
              seen.tab_visits.end())
        << ::testing::PrintToString(seen.tab_visits);
    EXPECT_EQ(window.document_tabs()->count(), 1);

    const Document& document = window.document();
    // Looked up by name in the document as it stands after the run, since the runner and its layer
    // ids belong to the lambda above.
    const Layer* game = nullptr;
    for (const Layer& layer : document.layers()) {
        // The merge step undoes its own result, so the merged copy must be found neither in the
        // document nor in its reloaded form.
        EXPECT_NE(layer.name(), "Merged Visible (Copy)");
        if (layer.name() == "Pipkin Trail") {
            game = &layer;
        }
    }
    ASSERT_NE(game, nullptr);
    // Three dabs of #EED882 at (125, 185), (128, 185), (131, 185) survive the
    // undo chain and the reload; a fourth place stays black.
    const Rect at = game->bounds();
    for (const int x : {125, 128, 131}) {
        // Pixels are addressed from the layer's own corner, so the bounds are subtracted: with a
        // box starting at (120, 183), the point (125, 185) is read at (5, 2).
        const auto rgba = display_rgba8_at(game->pixels(), x - at.x, 185 - at.y);
        EXPECT_NEAR(rgba[0], 238, 3) << x;
        EXPECT_NEAR(rgba[1], 216, 3) << x;
        EXPECT_NEAR(rgba[2], 130, 3) << x;
    }
    // The dabs stand 3 px apart, so 134 is where a fourth would fall. The smoke preset makes only
    // three, and the exact 0 also shows that the last dab does not spread this far.
    EXPECT_EQ(display_rgba8_at(game->pixels(), 134 - at.x, 185 - at.y)[0], 0);
    // The brush settings the history phase set do not outlive the run.
    EXPECT_NE(window.active_canvas()->primary_color(), QColor(238, 216, 130));

    // The saved scene holds the targets, as psd-tools reads it.
    const std::filesystem::path scene = folder.path() / "stress-scene.psd";
    namespace tools = velmor::psd::testing;
    // This script lists top-level layers only, unlike the one for the full scene, because the
    // prepared targets are not grouped.
    const tools::ToolOutput read = tools::run_python(
        "stress_prepared_names.py",
        "import sys\nfrom psd_tools import PSDImage\n"
        "print(','.join(l.name for l in PSDImage.open(sys.argv[1])))\n",
        tools::shell_quoted(scene));
    ASSERT_EQ(read.status, 0) << read.text;
    // Finding the names as one joined string checks their order as well as their presence: they
    // must follow each other as prepare_targets created them.
    EXPECT_NE(read.text.find("Wall texture,Pipkin Trail,Screen,Keys,Mug,Floppies,Modem"), std::string::npos)
        << read.text;
}

// At 1024 px: more moves per drag, 7 transform updates to 107 % and 3.5°, and
// five dabs of 4 px in the game rectangle.
TEST(StressInteractPhases, QuickPresetCountsAndPlaces) {
    const TestPhasesReset reset;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-interact-quick");
    QRect turned;
    set_stress_test_phases_for_testing({[&](StressTestRunner& runner) {
        prepare_targets(runner, 2);
        runner.phase_move_matrix();
        runner.phase_interact();
        turned = rect_of(*window.document().find_layer(runner.floppies_layer));
        runner.phase_history();
    }});
    StressTestOptions options = smoke_options(folder);
    options.preset = StressPreset::quick;
    const StressReport report = run_stress_test_scenario(window, options);
    ASSERT_TRUE(report.success) << report.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(report.warnings.size(), 1);
    // The drags take more moves than at 512 px, for example 32 instead of 16, while the 24 nudges
    // stay the same. The history step counts two inputs per stroke: 5 strokes give 10, as 3 give 6
    // in the smoke preset.
    const std::map<std::string, int> inputs = {{"29_move_small_live", 32},     {"30_move_styled_outline", 32},
                                               {"31_move_large_outline", 32},  {"32_move_multi_layer", 22},
                                               {"33_move_nudges", 24},         {"34_free_transform", 0},
                                               {"61_transform_drag_proxy", 22}, {"35_zoom_pan", 0},
                                               {"36_history_build", 10},       {"37_undo_redo", 0}};
    // The extra one is a step that the run records before the first replaced phase; it is also why
    // other tests find their first phase step at index 1.
    ASSERT_EQ(report.steps.size(), inputs.size() + 1);
    for (const StressStepResult& step : report.steps) {
        if (const auto found = inputs.find(step.id.toStdString()); found != inputs.end()) {
            EXPECT_EQ(step.inputs, found->second) << found->first;
        }
    }
    // Box (760, 800, 120, 80) about its centre (820, 840).
    const double radians = 3.5 * 3.14159265358979 / 180.0;
    // At 3.5° and 107 % the 120 × 80 box comes to about 133.4 × 93.3.
    EXPECT_NEAR(turned.width(), 1.07 * (120 * std::cos(radians) + 80 * std::sin(radians)), 2.0);
    EXPECT_NEAR(turned.height(), 1.07 * (80 * std::cos(radians) + 120 * std::sin(radians)), 2.0);
    EXPECT_NEAR(turned.center().x(), 820, 2);
    EXPECT_NEAR(turned.center().y(), 840, 2);
    const Layer* game = nullptr;
    for (const Layer& layer : window.document().layers()) {
        if (layer.name() == "Pipkin Trail") {
            game = &layer;
        }
    }
    ASSERT_NE(game, nullptr);
    const Rect b = game->bounds();
    // The places start 10 px right of and 4 px below the game rectangle's corner (241, 365) and
    // stand 6 px apart, each twice its distance at 512 px. The sixth place, 281, must stay black.
    for (const int x : {251, 257, 263, 269, 275}) {
        const auto rgba = display_rgba8_at(game->pixels(), x - b.x, 369 - b.y);
        EXPECT_NEAR(rgba[0], 238, 3) << x;
        EXPECT_NEAR(rgba[2], 130, 3) << x;
    }
    EXPECT_EQ(display_rgba8_at(game->pixels(), 281 - b.x, 369 - b.y)[0], 0);
}

// With a shape layer visible the merge asks how to merge; the run answers
// with the pixel composite and takes back only the merge.
TEST(StressInteractPhases, MergeVisibleWithAShapeLayerIsAnsweredAndUndone) {
    const TestPhasesReset reset;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-interact-merge");
    std::vector<std::string> before;
    set_stress_test_phases_for_testing({[&](StressTestRunner& runner) {
        prepared_layer(runner, "Poster", QRect(40, 40, 100, 80), QColor(200, 40, 90));
        LiveShapeParams box;
        box.kind = LiveShapeKind::rectangle;
        box.left = 200;
        box.top = 200;
        box.right = 300;
        box.bottom = 260;
        // Comes after the four sides are set and before the outline is generated, as both work
        // from the same box of 100 × 60.
        populate_live_shape_box_corners(box);
        create_or_extend_shape_layer(window, generate_live_shape_subpaths(box), box, QStringLiteral("Shape %1"),
                                     std::string());
        // The names are taken once the poster and the shape layer both exist. An undo that went
        // back one state too far would drop the shape layer and change this list.
        for (const Layer& layer : window.document().layers()) {
            before.push_back(layer.name());
        }
        runner.phase_io();
    }});
    const StressReport report = run_stress_test_scenario(window, smoke_options(folder));
    ASSERT_TRUE(report.success) << report.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(report.warnings,
              QStringList{QStringLiteral("Step count mismatch: ran %1, expected 60 (update kTotalStepCount)")
                              .arg(report.steps.size())});
    ASSERT_GE(report.steps.size(), 2u);
    // The merge is the first step of the I/O phase, right behind the one step recorded before the
    // phases.
    EXPECT_EQ(report.steps[1].id, QStringLiteral("38_merge_visible"));
    std::vector<std::string> after;
    for (const Layer& layer : window.document().layers()) {
        after.push_back(layer.name());
    }
    // Compares names and order together, so a merged layer left behind, a lost shape layer or a
    // reshuffle after the reload would each fail.
    EXPECT_EQ(after, before);
    // Two empty lists would also be equal; this makes sure that real layers were compared.
    EXPECT_NE(std::find(after.begin(), after.end(), "Poster"), after.end());
}

TEST(StressInteractPhases, CancelDuringTheStyledDragKeepsTheFirstDragsCounts) {
    const TestPhasesReset reset;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-interact-cancel");
    set_stress_test_phases_for_testing({[&](StressTestRunner& runner) {
        prepare_targets(runner);
        // The dialog is a child of the window and exists while the run is under way, so it can
        // only be looked up from inside a phase.
        auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("stressTestProgressDialog"));
        // Inside the lambda this leaves the phase only, not the test.
        ASSERT_NE(progress, nullptr);
        // Cancel as soon as the second drag's label is up, inside its progress update.
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (progress->labelText().contains(QStringLiteral("styled CRT screen"))) {
                progress->cancel();
            }
        });
        // A zero interval fires each time the event loop is served, so the label is seen during
        // the same update that set it. The timer is local and stops when the lambda ends.
        watcher.start(0);
        runner.phase_move_matrix();
        // Called although the run is cancelled by then: the step count below shows that it adds no
        // results.
        runner.phase_interact();
    }});
    const StressReport report = run_stress_test_scenario(window, smoke_options(folder));
    EXPECT_TRUE(report.cancelled) << report.warnings.join(QLatin1Char('\n')).toStdString();
    // One step recorded before the phases plus the finished first drag. The drag that was
    // cancelled leaves no partial row.
    ASSERT_EQ(report.steps.size(), 2u);
    const StressStepResult& first = report.steps[1];
    EXPECT_EQ(first.id, QStringLiteral("29_move_small_live"));
    EXPECT_EQ(first.inputs, 16);
    // At least one frame is needed here, because the rate checked next is -1 for a step without
    // frames.
    EXPECT_GE(first.frames, 1);
    EXPECT_DOUBLE_EQ(first.fps, first.frames / (first.ms / 1000.0));
}

}  // namespace
}  // namespace velmor::ui
