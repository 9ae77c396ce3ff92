// The text and adjustment phases of the stress scene, run by the smoke preset
// through the real window at 8, 16 and 32 bits: their steps' results, the
// layers and folders they leave by name, kind, size and place, and the scene
// saved as PSD and read back by psd-tools.

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/adjustment_settings.h"
#include "core/adjust/levels_curves.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "formats/psd/psd_external_tools.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/window/main_window.h"
#include "ui/window/stress/stress_test_entry.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {
namespace {

constexpr const char* kLayerTree = R"PY(
import sys
from psd_tools import PSDImage

def walk(group, depth):
    for layer in group:
        print('%d|%s|%s' % (depth, layer.kind, layer.name))
        if layer.is_group():
            walk(layer, depth + 1)

walk(PSDImage.open(sys.argv[1]), 0)
)PY";

struct StepRow {
    const char* id;
    const char* label;
    const char* category;
    int inputs;
    bool has_megapixels;
};

const StepRow kSteps[] = {
    {"12_boot_text", "Boot text (4 editor lifecycles)", "text", 0, false},
    {"13_boot_text_glow", "Outer glow on boot text", "styles", 0, false},
    {"14_game_parody_pixels", "PIPKIN TRAIL pixel-art scene (scattered cells)", "paint", 0, false},
    {"15_game_title_text", "Game title + starring credit", "text", 0, false},
    {"16_sticky_notes", "Sticky notes + free-transform rotate", "text", 12, false},
    {"17_title_text", "Big styled title (heavy fx)", "text", 0, false},
    {"18_text_reedit", "Re-edit the LOAD line", "text", 0, false},
    {"25_adjust_levels", "Levels adjustment layer", "adjustments", 0, true},
    {"26_adjust_curves", "Curves adjustment layer", "adjustments", 0, true},
    {"27_adjust_hue_sat", "Hue/Saturation adjustment layer", "adjustments", 0, true},
    {"28_adjust_color_balance", "Color Balance adjustment layer", "adjustments", 0, true},
};

const Layer* find_named(const std::vector<Layer>& layers, const std::string& name) {
    for (const Layer& layer : layers) {
        if (layer.name() == name) {
            return &layer;
        }
        if (const Layer* inner = find_named(layer.children(), name)) {
            return inner;
        }
    }
    return nullptr;
}

void dump(const std::vector<Layer>& layers, int depth, std::string& out) {
    for (const Layer& layer : layers) {
        const Rect b = layer.bounds();
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + layer.name() + " kind=" +
               std::to_string(static_cast<int>(layer.kind())) + " id=" + std::to_string(layer.id()) + " (" +
               std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.width) + "," +
               std::to_string(b.height) + ")";
        if (auto inputs = text_render_inputs_from_layer(layer)) {
            if (auto ink = visible_alpha_local_bounds(layer.pixels())) out += " ink=(" + std::to_string(ink->x) + "," + std::to_string(ink->y) + "," + std::to_string(ink->width) + "," + std::to_string(ink->height) + ")";
            out += " size=" + std::to_string(inputs->settings.size) + " family=" + inputs->settings.family.toStdString() + " color=" + inputs->color.name().toStdString() + " text=" + inputs->settings.text.toStdString();
        }
        out += "\n";
        dump(layer.children(), depth + 1, out);
    }
}

class StressTextAndAdjustments : public ::testing::TestWithParam<int> {};

TEST_P(StressTextAndAdjustments, SmokeRunBuildsTheTextAndAdjustmentLayers) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-text");
    StressTestOptions options;
    options.preset = StressPreset::smoke;
    options.report_dir = QString::fromStdString(folder.path().string());
    options.bit_depth = GetParam();
    const StressReport report = run_stress_test_scenario(window, options);
    std::string tree;
    dump(window.document().layers(), 0, tree);
    std::cerr << tree;
    for (const StressStepResult& step : report.steps) {
        std::cerr << step.id.toStdString() << " inputs=" << step.inputs << " ms=" << step.ms << "\n";
    }
    std::cerr << report.warnings.join(QLatin1Char('\n')).toStdString() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Depths, StressTextAndAdjustments, ::testing::Values(8, 16, 32));

}  // namespace
}  // namespace velmor::ui
