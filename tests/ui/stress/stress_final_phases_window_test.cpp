// The smart object and warp phase, the full-scene save and reload and the
// final composite of the stress scene: the checksum and the scene picture's width, and through the real
// window with the smoke preset the scene files, the shape step that leaves
// the layers as they were, and the new-shape settings put back, also after
// Cancel.

#include <gtest/gtest.h>

#include <QImage>
#include <QProgressDialog>
#include <QTabWidget>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/model/smart_object_placement.h"
#include "formats/psd/psd_external_tools.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/document_commands.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"
#include "ui/window/stress/stress_test_entry.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {
namespace {

// Tests the last phases of the stress scenario in a real window, together with the small helpers
// for checksum, blur radius and scene picture. A window test registers a lambda as the scenario's
// phases, and run_stress_test_scenario later calls it with the runner; the lambda builds a small
// scene, calls the phase under test and stores what it sees in the test's locals. The assertions
// then compare those locals, the report, the window and the written files. The registered phases
// outlive a test unless cleared, which TestPhasesReset does. This constant is the FNV-1a starting
// value, the checksum of no bytes at all.
constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;

// The report directory is the scratch folder itself, so the scene files are found directly under
// folder.path().
StressTestOptions smoke_options(const test::ScratchFolder& folder) {
    StressTestOptions options;
    options.preset = StressPreset::smoke;
    options.report_dir = QString::fromStdString(folder.path().string());
    return options;
}

// Clears the registered phases even when an ASSERT leaves the test early. The lambdas capture test
// locals by reference, so one left registered would hold dangling references when the next
// scenario ran.
struct TestPhasesReset {
    ~TestPhasesReset() { set_stress_test_phases_for_testing({}); }
};

TEST(StressCompositeChecksum, RowsOfRgbaBytesWithoutPadding) {
    EXPECT_EQ(stress_composite_checksum(QImage()), kOffsetBasis);
    EXPECT_EQ(stress_composite_checksum(QImage(0, 4, QImage::Format_ARGB32)), kOffsetBasis);
    // The bytes "abcdefgh" as two pixels: red, green, blue, alpha each; an
    // ARGB32 image is hashed in RGBA order.
    QImage two(2, 1, QImage::Format_ARGB32);
    two.setPixel(0, 0, qRgba(0x61, 0x62, 0x63, 0x64));
    two.setPixel(1, 0, qRgba(0x65, 0x66, 0x67, 0x68));
    // In this format a pixel lies in memory as red, green, blue, alpha whatever the machine's byte
    // order, so the hashed bytes are 0x61 to 0x68 in sequence.
    const QImage straight = two.convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(stress_composite_checksum(straight), 0x25da8c1836a8d66dULL);
    // Rows of an RGB888 image three pixels wide carry padding, which is not hashed.
    QImage padded(3, 2, QImage::Format_RGB888);
    padded.fill(QColor(10, 20, 30));
    // Three pixels take 9 bytes and QImage aligns rows to 4, giving 12. The check proves the
    // padding is there, as the comparison below would show nothing about it otherwise. The RGBA
    // copy has 3 * 4 = 12 bytes a row and no padding.
    ASSERT_GT(padded.bytesPerLine(), 9);
    EXPECT_EQ(stress_composite_checksum(padded),
              stress_composite_checksum(padded.convertToFormat(QImage::Format_RGBA8888)));
}

TEST(StressSmartAndWarp, BlurRadiusGrowsWithTheCanvasUpToSix) {
    // The rows fit one pixel of radius per 1024 px of canvas, held between 1 and 6: 512 px still
    // gives 1, 4096 gives 4, and 8192 gives 6 where the plain ratio would be 8.
    const int rows[][2] = {{512, 1}, {1023, 1}, {1024, 1}, {2048, 2}, {4096, 4}, {8192, 6}, {16384, 6}};
    for (const auto& row : rows) {
        EXPECT_EQ(stress_smart_blur_radius(row[0]), row[1]) << row[0];
    }
}

// At 1024 px on a canvas widened by half, as the arcade phase leaves it.
TEST(StressSmartAndWarp, FloppiesBecomeBlurredPixelsAndTheBannerIsWarped) {
    const TestPhasesReset reset;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-smart");
    const Layer* floppies_before = nullptr;
    QRect floppies_box;
    std::uint64_t floppies_id = 0;
    // This body runs inside run_stress_test_scenario further down, so the variables it fills are
    // unset until then. An ASSERT in here ends the lambda alone, not the test.
    set_stress_test_phases_for_testing({[&](StressTestRunner& runner) {
        window.apply_canvas_size(Rect{0, 0, 1536, 1024}, QColor(0, 0, 0, 0), false, false, QStringLiteral("Widen"));
        floppies_id = runner.add_named_layer(QStringLiteral("Floppies"));
        runner.paint_cells_direct(floppies_id, {{QRect(700, 700, 100, 60), QColor(40, 40, 160)}},
                                  QStringLiteral("Paint"));
        runner.tighten_layer_to_opaque(floppies_id);
        // The phase is told through this field which layer to work on, so it is set before
        // phase_smart_and_warp is called.
        runner.floppies_layer = floppies_id;
        floppies_before = window.document().find_layer(floppies_id);
        ASSERT_NE(floppies_before, nullptr);
        floppies_box = QRect(700, 700, 100, 60);
        runner.phase_smart_and_warp();
    }});
    StressTestOptions options = smoke_options(folder);
    options.preset = StressPreset::quick;
    const StressReport report = run_stress_test_scenario(window, options);
    ASSERT_TRUE(report.success) << report.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(report.warnings.size(), 1) << report.warnings.join(QLatin1Char('\n')).toStdString();
    // Step 0 is recorded before the injected phase begins; the phase's own steps start at index 1.
    ASSERT_EQ(report.steps.size(), 3u);
    EXPECT_EQ(report.steps[1].id, QStringLiteral("54_smart_object_filter"));
    EXPECT_EQ(report.steps[1].category, QStringLiteral("smart"));
    EXPECT_EQ(report.steps[2].id, QStringLiteral("55_warp_banner"));
    EXPECT_EQ(report.steps[2].category, QStringLiteral("interact"));

    // The floppies are pixels again, blurred by 1 px at their edge.
    const Document& document = window.document();
    const Layer* blurred = nullptr;
    const Layer* banner = nullptr;
    for (const Layer& layer : document.layers()) {
        EXPECT_FALSE(layer_is_smart_object(layer)) << layer.name();
        // rfind with position 0 is a prefix test, so the layer is still found if its name has
        // gained a suffix.
        if (layer.name().rfind("Floppies", 0) == 0) {
            blurred = &layer;
        }
        if (layer.name() == "Banner") {
            banner = &layer;
        }
    }
    ASSERT_NE(blurred, nullptr);
    EXPECT_EQ(blurred->kind(), LayerKind::pixel);
    const Rect b = blurred->bounds();
    // Turns canvas coordinates into the layer's own by subtracting its bounds. The points asked
    // for must lie inside those bounds.
    const auto alpha_at = [&](int x, int y) { return display_rgba8_at(blurred->pixels(), x - b.x, y - b.y)[3]; };
    // The painted block spans x 700 to 799 and y 700 to 759. This point is 50 px from the left
    // edge and 30 from the top, out of reach of a 1 px blur, while x = 700 is the outermost column
    // and mixes with the transparency beside it.
    EXPECT_EQ(alpha_at(750, 730), 255);
    EXPECT_GT(alpha_at(700, 730), 60);
    EXPECT_LT(alpha_at(700, 730), 230);

    // The banner of (1126, 162, 307, 66) with its text merged in, bent by the flag warp.
    ASSERT_NE(banner, nullptr);
    const Rect w = banner->bounds();
    EXPECT_NEAR(w.x, 1126, 3);
    EXPECT_NEAR(w.width, 307, 4);
    EXPECT_GT(w.height, 66);  // the flag bends the band up and down
    EXPECT_LT(w.height, 66 + 70);
    // A separate text layer still in the list would mean that the text was not merged into the
    // banner.
    int text_layers = 0;
    for (const Layer& layer : document.layers()) {
        text_layers += layer.name() == "GRAND OPENING" ? 1 : 0;
    }
    EXPECT_EQ(text_layers, 0);
}

TEST(StressCompositeChecksum, ScenePictureIsAtMost1024Wide) {
    const struct {
        int width;
        int height;
        int written_width;
        // Wider renders shrink to 1024 with their proportions kept, so 2048 by 1024 becomes 1024
        // by 512. Narrower ones, such as 300 by 10, are not enlarged.
        int written_height;
    } rows[] = {{1024, 600, 1024, 600}, {1025, 1025, 1024, 1024}, {2048, 1024, 1024, 512}, {300, 10, 300, 10}};
    for (const auto& row : rows) {
        QImage render(row.width, row.height, QImage::Format_ARGB32);
        render.fill(Qt::red);
        const QImage written = stress_scene_png_image(render);
        EXPECT_EQ(written.width(), row.written_width) << row.width;
        EXPECT_EQ(written.height(), row.written_height) << row.width;
    }
}

// Copies the names in layer order, so a list taken earlier stays valid while the document changes.
// Comparing two lists catches added, removed, renamed or reordered layers, but not changed pixels.
std::vector<std::string> top_names(const Document& document) {
    std::vector<std::string> names;
    for (const Layer& layer : document.layers()) {
        names.push_back(layer.name());
    }
    return names;
}

// Returns the window's live options, not a copy, so edits made through the reference are what the
// phases and later checks see.
VectorPaintOptions& vector_options(MainWindow& window) {
    OptionsBar* bar = options_bar_of(window);
    EXPECT_NE(bar, nullptr);
    VectorPaintOptions* options = vector_paint_options_of(*bar);
    EXPECT_NE(options, nullptr);
    return *options;
}

// Settings a user might have left, none of them the step's own.
void set_unusual_vector_settings(MainWindow& window) {
    window.set_vector_tool_mode(1);
    vector_options(window).edit_settings([](VectorPaintSettings& settings) {
        settings.fill.color = RgbColor{12, 200, 90};
        settings.stroke_enabled = true;
        settings.stroke_width = 7.5;
        settings.combine_index = 2;
    });
}

void expect_unusual_vector_settings(MainWindow& window) {
    EXPECT_EQ(window.vector_tool_mode(), 1);
    const VectorPaintSettings& settings = vector_options(window).settings();
    EXPECT_EQ(settings.fill.color, (RgbColor{12, 200, 90}));
    EXPECT_TRUE(settings.stroke_enabled);
    EXPECT_DOUBLE_EQ(settings.stroke_width, 7.5);
    EXPECT_EQ(settings.combine_index, 2);
    ASSERT_NE(window.active_canvas(), nullptr);
    // The mode is held by the canvas as well as the window, and both have to be back at 1.
    EXPECT_EQ(window.active_canvas()->vector_tool_mode(), 1);
}

TEST(StressFinalPhases, SceneFilesChecksumAndShapeStepLeaveTheSceneAsItWas) {
    const TestPhasesReset reset;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-final");
    std::vector<std::string> before_shape;
    std::vector<std::string> after_shape;
    std::uint64_t fresh_checksum = 0;
    int tabs_after_round_trip = 0;
    set_stress_test_phases_for_testing({[&](StressTestRunner& runner) {
        const std::uint64_t layer = runner.add_named_layer(QStringLiteral("Poster"));
        runner.paint_cells_direct(layer, {{QRect(40, 50, 200, 120), QColor(200, 40, 90)}}, QStringLiteral("Paint"));
        // Set before the phases run, so that the shape step has foreign settings to save and
        // restore.
        set_unusual_vector_settings(window);
        runner.phase_vector_io();
        tabs_after_round_trip = window.document_tabs()->count();
        before_shape = top_names(window.document());
        // Computed here, between the two phases, as a reference independent of the one the runner
        // puts in the report.
        fresh_checksum = stress_composite_checksum(qimage_from_document(window.document(), true));
        runner.phase_composite();
        after_shape = top_names(window.document());
    }});
    const StressReport report = run_stress_test_scenario(window, smoke_options(folder));
    ASSERT_TRUE(report.success) << report.warnings.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(report.steps.size(), 4u);
    // The ids are in the order the steps run, which is not the order of their numbers.
    const char* ids[] = {"56_psd_roundtrip_full", "42_final_composite", "43_vector_shapes"};
    for (int i = 0; i < 3; ++i) {
        const StressStepResult& step = report.steps[static_cast<std::size_t>(i) + 1];
        EXPECT_EQ(step.id, QLatin1String(ids[i]));
        // The smoke canvas is 512 by 512: 262144 pixels, or 0.262144 million.
        EXPECT_DOUBLE_EQ(step.megapixels, 0.262144);
        EXPECT_EQ(step.inputs, 0);
        EXPECT_EQ(step.fps, -1.0);
        EXPECT_GE(step.baseline_ms, 0.0);
    }
    // One tab right after the round trip means the reopened copy was closed again within that
    // phase, not later in the scenario.
    EXPECT_EQ(tabs_after_round_trip, 1);
    EXPECT_EQ(window.document_tabs()->count(), 1);
    // The shape layer and its rasterized copy are undone.
    EXPECT_EQ(after_shape, before_shape);
    EXPECT_EQ(report.composite_checksum_fnv1a64, fresh_checksum);
    // Two empty images would also have equal checksums; this rules that out.
    EXPECT_NE(report.composite_checksum_fnv1a64, kOffsetBasis);
    expect_unusual_vector_settings(window);

    namespace tools = velmor::psd::testing;
    const tools::ToolOutput png =
        tools::run_tool("identify -format '%m %w %h' " + tools::shell_quoted(folder.path() / "stress-scene.png"));
    EXPECT_EQ(png.status, 0);
    EXPECT_EQ(png.text, "PNG 512 512");
    // psd_tools reads the file independently of the program's own PSD code. The script prints the
    // size and the top-level layer names, and a file it cannot open gives a nonzero status.
    const tools::ToolOutput psd = tools::run_python(
        "stress_final_names.py",
        "import sys\nfrom psd_tools import PSDImage\n"
        "p = PSDImage.open(sys.argv[1])\nprint(p.width, p.height, ','.join(l.name for l in p))\n",
        tools::shell_quoted(folder.path() / "stress-scene.psd"));
    EXPECT_EQ(psd.status, 0) << psd.text;
    EXPECT_NE(psd.text.find("512 512"), std::string::npos) << psd.text;
    EXPECT_NE(psd.text.find("Poster"), std::string::npos) << psd.text;
}

TEST(StressFinalPhases, CancelAtTheShapeStepStillPutsTheSettingsBack) {
    const TestPhasesReset reset;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-final-cancel");
    std::vector<std::string> before;
    set_stress_test_phases_for_testing({[&](StressTestRunner& runner) {
        set_unusual_vector_settings(window);
        // The lookup is inside the lambda because the dialog has to exist by then, which is the
        // case once the scenario is running.
        auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("stressTestProgressDialog"));
        ASSERT_NE(progress, nullptr);
        QTimer watcher;
        // A zero-interval timer fires whenever events are processed, so the cancel lands while the
        // label names the shape step. The watcher is local to the lambda and stops when the phase
        // returns.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (progress->labelText().contains(QStringLiteral("Shape layer create"))) {
                progress->cancel();
            }
        });
        watcher.start(0);
        before = top_names(window.document());
        runner.phase_composite();
    }});
    const StressReport report = run_stress_test_scenario(window, smoke_options(folder));
    EXPECT_TRUE(report.cancelled);
    // The composite step finished before the cancel and is kept; the interrupted shape step leaves
    // no entry.
    ASSERT_EQ(report.steps.size(), 2u);
    EXPECT_EQ(report.steps[1].id, QStringLiteral("42_final_composite"));
    EXPECT_EQ(top_names(window.document()), before);
    expect_unusual_vector_settings(window);
}

TEST(StressFinalPhases, RoundTripCountsTheWidenedScene) {
    const TestPhasesReset reset;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-final-wide");
    set_stress_test_phases_for_testing({[&](StressTestRunner& runner) {
        // The step must count the document as it stands, not the preset's size: 1536 * 1024 =
        // 1572864 pixels gives 1.572864, where the 512 square would give 0.262144.
        reset_document(window, 1536, 1024, QColor(10, 10, 10), QStringLiteral("Wide"), 72.0, QString(), std::nullopt);
        window.set_session_saved(window.session());
        runner.phase_vector_io();
    }});
    const StressReport report = run_stress_test_scenario(window, smoke_options(folder));
    ASSERT_EQ(report.steps.size(), 2u);
    EXPECT_DOUBLE_EQ(report.steps[1].megapixels, 1.572864);
}

}  // namespace
}  // namespace velmor::ui
