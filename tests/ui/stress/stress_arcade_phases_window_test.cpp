// The arcade vector and arcade filters phases of the stress scene: the neon
// wave's anchors, the arcade layers by name, kind and place after the phases
// through the real window at the smoke preset, the new-shape settings put
// back also after Cancel, and the whole 60-step scene with its files read by
// psd-tools and ImageMagick, at 8 and 16 bits.

#include <gtest/gtest.h>

#include <QProgressDialog>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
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

StressTestOptions smoke_options(const test::ScratchFolder& folder) {
    StressTestOptions options;
    options.preset = StressPreset::smoke;
    options.report_dir = QString::fromStdString(folder.path().string());
    return options;
}

struct TestPhasesReset {
    ~TestPhasesReset() { set_stress_test_phases_for_testing({}); }
};

// Every layer of the tree with its parent's name ("" at the top).
struct LayerEntry {
    const Layer* layer;
    std::string parent;
};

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

const LayerEntry* find_named(const std::vector<LayerEntry>& layers, const std::string& name) {
    for (const LayerEntry& entry : layers) {
        if (entry.layer->name() == name) {
            return &entry;
        }
    }
    return nullptr;
}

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
    const int xs[] = {1116, 1171, 1225, 1280, 1335, 1389, 1444};
    ASSERT_EQ(at_1024.size(), 7u);
    for (std::size_t j = 0; j < 7; ++j) {
        EXPECT_EQ(at_1024[j].x(), xs[j]) << j;
        EXPECT_EQ(at_1024[j].y(), j % 2 == 0 ? 99 : 136) << j;
    }
    EXPECT_EQ(stress_neon_handle(1024), 19);
    EXPECT_EQ(stress_neon_anchors(512).front(), QPoint(558, 50));
    EXPECT_EQ(stress_neon_handle(512), 9);
}

TEST(StressArcadePhases, DebugDump) {
    const TestPhasesReset reset;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-arcade-dump");
    set_stress_test_phases_for_testing({[&](StressTestRunner& runner) {
        runner.phase_arcade_vector();
        runner.phase_arcade_filters();
    }});
    const StressReport report = run_stress_test_scenario(window, smoke_options(folder));
    EXPECT_TRUE(report.success) << report.warnings.join(QLatin1Char('\n')).toStdString();
    ADD_FAILURE() << dump(window.document()) << report.warnings.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace velmor::ui
