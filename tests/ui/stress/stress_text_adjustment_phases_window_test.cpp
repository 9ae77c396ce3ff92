// The text and adjustment phases of the stress scene, run by the smoke preset
// through the real window at 8, 16 and 32 bits: their steps' results, the
// layers and folders they leave by name, kind, size and place, and the scene
// saved as PSD and read back by psd-tools.

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/adjustment_settings.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "formats/psd/psd_external_tools.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/window/main_window.h"
#include "ui/window/stress/stress_test_entry.h"

namespace velmor::ui {
namespace {

// Prints one line per layer as depth|kind|name|text, depth first, with a folder printed before its
// members. A PSD separates the lines of a text with carriage returns, so only the part before the
// first one is kept and a text of several lines still gives one row. The test splits these rows at
// the bars, so the order of the fields must match its parser.
constexpr const char* kLayerTree = R"PY(
import sys
from psd_tools import PSDImage

def walk(group, depth):
    for layer in group:
        text = layer.text.split('\r')[0] if layer.kind == 'type' else ''
        print('%d|%s|%s|%s' % (depth, layer.kind, layer.name, text))
        if layer.is_group():
            walk(layer, depth + 1)

walk(PSDImage.open(sys.argv[1]), 0)
)PY";

// What the run's report must hold for one step; the table below is compared with the report field
// by field.
struct StepRow {
    const char* id;
    const char* label;
    const char* category;
    int inputs;
    // True expects the whole 512 × 512 canvas, 262144 pixels or 0.262144 megapixels; false expects
    // -1, the report's value for a step without a pixel count.
    bool has_megapixels;
};

// The order of the rows matters: each step must come later in the report than the row before it.
// Steps that are not listed may lie in between, as between 18 and 25.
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


// Every layer of the tree, depth first, with its folder (null at the top).
void collect(const std::vector<Layer>& layers, const Layer* folder,
             std::vector<std::pair<const Layer*, const Layer*>>& out) {
    for (const Layer& layer : layers) {
        // The pointers lead into the document's own layer vectors, so they hold only while no
        // layer is added, removed or moved.
        out.emplace_back(&layer, folder);
        // A folder is listed before its children, and they get the folder itself as their parent,
        // not the top of the tree.
        collect(layer.children(), &layer, out);
    }
}

// The two pointers are borrowed from the document while the inputs are a copy. A null layer means
// that no text matched; a null folder with a layer set means that the text lies at the top level.
struct TextFound {
    const Layer* layer = nullptr;
    const Layer* folder = nullptr;
    LayerTextRenderInputs inputs;
};

// The text layer whose text starts with `prefix`; exactly one must.
TextFound text_starting(const Document& document, const QString& prefix) {
    std::vector<std::pair<const Layer*, const Layer*>> all;
    collect(document.layers(), nullptr, all);
    TextFound found;
    int matches = 0;
    for (const auto& [layer, folder] : all) {
        if (!layer_is_text(*layer)) {
            continue;
        }
        // A text layer whose inputs cannot be read back is passed over, so it shows up as a
        // missing match in the count below.
        std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(*layer);
        if (inputs && inputs->settings.text.startsWith(prefix)) {
            ++matches;
            // With several matches the last one in depth-first order is returned, along with the
            // failed count.
            found = {layer, folder, *inputs};
        }
    }
    // This failure does not stop the test, and the result may then hold a null layer, so a caller
    // needs its own assertion before it follows the pointer.
    EXPECT_EQ(matches, 1) << prefix.toStdString();
    return found;
}

// Returns the first layer of that name in depth-first order, or null; a second layer of the same
// name goes unnoticed. The folder is written only when a layer is found, so the caller sets its
// own starting value.
const Layer* named(const Document& document, const std::string& name, const Layer** folder_out = nullptr) {
    std::vector<std::pair<const Layer*, const Layer*>> all;
    collect(document.layers(), nullptr, all);
    for (const auto& [layer, folder] : all) {
        if (layer->name() == name) {
            if (folder_out != nullptr) {
                *folder_out = folder;
            }
            return layer;
        }
    }
    return nullptr;
}

// The layer's place in the document as a QRect, whose right() and bottom() name the last pixel
// inside: x 602 with width 70 gives a right edge of 671.
QRect rect_of(const Layer& layer) {
    const Rect b = layer.bounds();
    return {b.x, b.y, b.width, b.height};
}

// The parameter is the bit depth handed to the scenario.
class StressTextAndAdjustments : public ::testing::TestWithParam<int> {};

TEST_P(StressTextAndAdjustments, SmokeRunTypesTheTextAndAddsTheAdjustmentLayers) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-text");
    StressTestOptions options;
    options.preset = StressPreset::smoke;
    options.report_dir = QString::fromStdString(folder.path().string());
    options.bit_depth = GetParam();
    // The text controls are found by object name, so renaming them in the window breaks this
    // lookup; the assertions below stop the test before a null one is read.
    auto* family = window.findChild<QFontComboBox*>(QStringLiteral("textFontCombo"));
    auto* size = window.findChild<QDoubleSpinBox*>(QStringLiteral("textSizeSpin"));
    ASSERT_NE(family, nullptr);
    ASSERT_NE(size, nullptr);
    // Family and size are read before the run, because the text steps change both and the
    // comparison afterwards needs the old values.
    const QString family_before = family->currentFont().family();
    const double size_before = size->value();
    const StressReport report = run_stress_test_scenario(window, options);
    // The text steps' family and sizes do not outlive the run.
    EXPECT_EQ(family->currentFont().family(), family_before);
    EXPECT_EQ(size->value(), size_before);

    // The steps, in this order among the others; these phases warn of nothing (the step count and the other
    // phases' filters skipped at a depth are theirs).
    ASSERT_TRUE(report.success) << report.warnings.join(QLatin1Char('\n')).toStdString();
    // The report is const, so the filter works on a copy. Only the two known prefixes are dropped;
    // a warning of another wording fails the comparison, whichever phase raised it.
    QStringList own_warnings = report.warnings;
    own_warnings.removeIf([](const QString& warning) {
        return warning.startsWith(QLatin1String("Skipped at this depth: ")) ||
               warning.startsWith(QLatin1String("Step count mismatch: "));
    });
    EXPECT_EQ(own_warnings, QStringList());
    // Starts below the first index, so that a step at index 0 still passes the strictly greater
    // comparison.
    std::ptrdiff_t previous = -1;
    for (const StepRow& row : kSteps) {
        const auto at = std::find_if(report.steps.begin(), report.steps.end(), [&](const StressStepResult& step) {
            return step.id == QLatin1String(row.id);
        });
        // A missing step ends the test here, since the checks below read through the iterator.
        ASSERT_NE(at, report.steps.end()) << row.id;
        EXPECT_GT(at - report.steps.begin(), previous) << row.id;
        previous = at - report.steps.begin();
        EXPECT_EQ(at->label, QLatin1String(row.label));
        EXPECT_EQ(at->category, QLatin1String(row.category));
        EXPECT_EQ(at->inputs, row.inputs) << row.id;
        // The report uses -1 for a measure that was not taken, which keeps it apart from a true
        // zero.
        EXPECT_DOUBLE_EQ(at->megapixels, row.has_megapixels ? 0.262144 : -1.0) << row.id;
        EXPECT_EQ(at->fps, -1.0);
        EXPECT_EQ(at->frames, 0);
        EXPECT_GE(at->baseline_ms, 0.0) << row.id;
        EXPECT_FALSE(at->timed_out) << row.id;
    }

    // The scene is still open in the window after the run. The layer pointers taken from here on
    // lead into this document, so nothing may change its layers before the last of them is used.
    const Document& document = window.document();
    // Step 12: four boot lines at 6 px in the monospace family, each where it
    // was typed (the raster hugs the ink with a pixel of margin), in "Boot screen".
    const Layer* boot = named(document, "Boot screen");
    // This has to stop the test: a null folder also stands for the top level, so with a null boot
    // the folder checks below would accept texts lying outside any folder.
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(boot->kind(), LayerKind::group);
    const QString load_line = QStringLiteral("LOAD \"PIPKIN TRAIL\",8,1");
    const struct {
        const char* text;
        int row;
    } lines[] = {{"**** VELMOR 64 STRESS TEST ****", 109},
                 {"64K RAM SYSTEM  38911 STRESS BYTES FREE", 124},
                 {"READY.", 139},
                 {"LOAD \"PIPKIN TRAIL\",8,1", 155}};
    // Texts are matched by their start, so the LOAD entry still finds its layer although step 18
    // has added two more lines to it.
    for (const auto& line : lines) {
        const TextFound found = text_starting(document, QString::fromLatin1(line.text));
        ASSERT_NE(found.layer, nullptr) << line.text;
        EXPECT_EQ(found.folder, boot) << line.text;
        EXPECT_EQ(found.inputs.settings.size, 6) << line.text;
        EXPECT_EQ(found.inputs.settings.family, QStringLiteral("DejaVu Sans Mono"));
        EXPECT_EQ(found.inputs.color, QColor(150, 138, 232));
        EXPECT_NEAR(found.layer->bounds().x, 114, 2) << line.text;
        EXPECT_NEAR(found.layer->bounds().y, line.row, 2) << line.text;
        // Step 13: the same glow on each.
        const LayerStyle& style = found.layer->layer_style();
        // The count is asserted, not just expected, because the next lines index the first glow.
        ASSERT_EQ(style.outer_glows.size(), 1u) << line.text;
        EXPECT_TRUE(style.outer_glows[0].enabled);
        EXPECT_FLOAT_EQ(style.outer_glows[0].size, 2.0f);
        EXPECT_FLOAT_EQ(style.outer_glows[0].opacity, 0.8f);
        EXPECT_EQ(style.outer_glows[0].color, (RgbColor{124, 112, 230}));
        EXPECT_TRUE(style.drop_shadows.empty());
    }
    // Step 18 made the load line three lines in the same layer, at its size.
    const TextFound load = text_starting(document, load_line);
    // Inside the document the lines are separated by line feeds. The saved PSD is checked further
    // down for the first of them only, as the script cuts the rest.
    EXPECT_EQ(load.inputs.settings.text,
              load_line + QStringLiteral("\nSEARCHING FOR PIPKIN TRAIL\nLOADING"));

    // Step 14: the scene in whole cells of at least 2 px, 46 by 18 cells,
    // beside the boot lines; step 15: the title and credit above it.
    const Layer* game_folder = nullptr;
    // The folder comes back through the third argument and must be the boot folder, so the scene
    // is checked for its place as well as its name.
    const Layer* game = named(document, "Pipkin Trail", &game_folder);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->kind(), LayerKind::pixel);
    EXPECT_EQ(game_folder, boot);
    const QRect scene = rect_of(*game);
    // The division drops a remainder and the equality two lines down catches it: a width of 92
    // gives a unit of 2 and passes, while 95 also gives 2 but is not 92.
    const int unit = scene.width() / 46;
    EXPECT_GE(unit, 2);
    EXPECT_EQ(scene.width(), 46 * unit);
    EXPECT_EQ(scene.height(), 18 * unit);
    // Cells of the scene by grid place: later cells cover earlier ones, the
    // first dog is mirrored, '.' leaves the layer clear.
    const struct {
        int gx;
        int gy;
        std::array<std::uint8_t, 4> rgba;
    } cells[] = {
        {0, 14, {0x5C, 0x50, 0x40, 255}},  {24, 0, {0x2C, 0x28, 0x26, 255}},  {24, 2, {0x96, 0x2E, 0x2A, 255}},
        {30, 3, {0x38, 0x3E, 0x80, 255}},  {11, 12, {0x98, 0x54, 0x2E, 255}}, {15, 12, {0x98, 0x54, 0x2E, 255}},
        {13, 12, {0x34, 0x38, 0x42, 255}}, {10, 12, {0, 0, 0, 0}},            {22, 12, {0x98, 0x54, 0x2E, 255}},
        {27, 12, {0x98, 0x54, 0x2E, 255}}, {26, 12, {0xE2, 0xDA, 0xC6, 255}}, {34, 13, {0xE8, 0xCA, 0x40, 255}},
        {32, 14, {0xE2, 0x82, 0x2C, 255}}, {11, 17, {0x28, 0x24, 0x22, 255}},
    };
    for (const auto& cell : cells) {
        // Reads the middle of the cell, counted from the layer's own corner and not the
        // document's. With a unit of 2, cell (24, 2) is read at (49, 5).
        std::array<std::uint8_t, 4> seen =
            display_rgba8_at(game->pixels(), cell.gx * unit + unit / 2, cell.gy * unit + unit / 2);
        // For a clear cell only the alpha counts, since the colour beneath it is not visible.
        if (cell.rgba[3] == 0) {
            EXPECT_EQ(seen[3], 0) << cell.gx << "," << cell.gy;
            continue;
        }
        // One step of difference is allowed in each channel, as the same 8-bit colours are
        // expected from scenes held at 8, 16 and 32 bits: 0x5C is 92, so 91 to 93 pass.
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_NEAR(seen[c], cell.rgba[c], 1) << cell.gx << "," << cell.gy << " channel " << c;
        }
    }
    const TextFound title = text_starting(document, QStringLiteral("THE GREAT OLD PIPKIN TRAIL"));
    ASSERT_NE(title.layer, nullptr);
    EXPECT_EQ(title.folder, boot);
    // The searched prefix is itself 26 characters long, so this length proves that nothing follows
    // it.
    EXPECT_EQ(title.inputs.settings.text.size(), 26);
    EXPECT_EQ(title.inputs.settings.size, 6);
    EXPECT_EQ(title.inputs.color, QColor(238, 216, 130));
    EXPECT_NEAR(title.layer->bounds().x, scene.x() + 2, 2);
    const LayerStyle& title_style = title.layer->layer_style();
    ASSERT_EQ(title_style.strokes.size(), 1u);
    EXPECT_FLOAT_EQ(title_style.strokes[0].size, 1.0f);
    EXPECT_EQ(title_style.strokes[0].color, (RgbColor{64, 30, 24}));
    ASSERT_EQ(title_style.drop_shadows.size(), 1u);
    EXPECT_FLOAT_EQ(title_style.drop_shadows[0].distance, 1.0f);
    EXPECT_FLOAT_EQ(title_style.drop_shadows[0].size, 2.0f);
    const TextFound credit = text_starting(document, QStringLiteral("ZIBBO ARCADE WORKS PRESENTS"));
    ASSERT_NE(credit.layer, nullptr);
    EXPECT_EQ(credit.folder, boot);
    // The prefix covers 27 of the 48 characters; the whole wording is compared later, in the rows
    // read from the PSD.
    EXPECT_EQ(credit.inputs.settings.text.size(), 48);
    EXPECT_EQ(credit.inputs.settings.size, 4);
    EXPECT_EQ(credit.inputs.color, QColor(150, 138, 232));
    EXPECT_TRUE(credit.layer->layer_style().strokes.empty());

    // Step 16: the yellow note with its shadow, the green one turned by 6
    // degrees (its 36 × 30 box grows to about 39 × 34), each with its text.
    const Layer* note = named(document, "Sticky note");
    const Layer* note2 = named(document, "Sticky note 2");
    ASSERT_NE(note, nullptr);
    ASSERT_NE(note2, nullptr);
    EXPECT_EQ(note->kind(), LayerKind::pixel);
    EXPECT_EQ(note2->kind(), LayerKind::pixel);
    const QRect drawn(301, 154, 35, 32);
    // Each edge may fall one pixel short: a layer at (302, 155) of 33 × 30 grows to exactly the
    // drawn rectangle. The width check below bounds the other side at 37.
    EXPECT_TRUE(rect_of(*note).adjusted(-1, -1, 1, 1).contains(drawn)) << note->bounds().x << "," << note->bounds().y;
    EXPECT_LE(rect_of(*note).width(), drawn.width() + 2);
    ASSERT_EQ(note->layer_style().drop_shadows.size(), 1u);
    EXPECT_FLOAT_EQ(note->layer_style().drop_shadows[0].distance, 2.0f);
    EXPECT_FLOAT_EQ(note->layer_style().drop_shadows[0].size, 3.0f);
    EXPECT_FLOAT_EQ(note->layer_style().drop_shadows[0].opacity, 0.45f);
    // Turned by 6 degrees, the width is 36 · cos 6° + 30 · sin 6°, about 38.9, and the height 30 ·
    // cos 6° + 36 · sin 6°, about 33.6. The ranges leave room for partly covered edge pixels, yet
    // a box that was never turned fails both.
    EXPECT_GE(note2->bounds().width, 39);
    EXPECT_LE(note2->bounds().width, 41);
    EXPECT_GE(note2->bounds().height, 33);
    EXPECT_LE(note2->bounds().height, 35);
    EXPECT_TRUE(note2->layer_style().drop_shadows.empty());
    // The notes' texts are layers of their own, so the middle of a note's pixel layer shows the
    // plain paper colour, also after the turn.
    const auto centre = [](const Layer& layer) {
        return display_rgba8_at(layer.pixels(), layer.bounds().width / 2, layer.bounds().height / 2);
    };
    EXPECT_EQ(centre(*note), (std::array<std::uint8_t, 4>{240, 222, 110, 255}));
    EXPECT_EQ(centre(*note2), (std::array<std::uint8_t, 4>{214, 232, 120, 255}));
    EXPECT_EQ(text_starting(document, QStringLiteral("TODO: make\ndirty rects\nfaster ;)")).inputs.settings.size, 4);
    const TextFound feed = text_starting(document, QStringLiteral("feed "));
    // Five characters of prefix and nine more; only the length of the remainder is checked.
    EXPECT_EQ(feed.inputs.settings.text.size(), 14);
    EXPECT_EQ(feed.inputs.settings.size, 5);

    // Step 17: the big title with its four effects.
    const TextFound big = text_starting(document, QStringLiteral("VELMOR STRESS TEST"));
    ASSERT_NE(big.layer, nullptr);
    EXPECT_EQ(big.inputs.settings.size, 16);
    const LayerStyle& heavy = big.layer->layer_style();
    ASSERT_EQ(heavy.gradient_fills.size(), 1u);
    ASSERT_EQ(heavy.gradient_fills[0].gradient.definition.color_stops.size(), 2u);
    EXPECT_EQ(heavy.gradient_fills[0].gradient.definition.color_stops[1].color, (RgbColor{214, 108, 70}));
    ASSERT_EQ(heavy.strokes.size(), 1u);
    EXPECT_FLOAT_EQ(heavy.strokes[0].size, 2.0f);
    ASSERT_EQ(heavy.drop_shadows.size(), 1u);
    EXPECT_FLOAT_EQ(heavy.drop_shadows[0].distance, 2.0f);
    EXPECT_FLOAT_EQ(heavy.drop_shadows[0].size, 3.0f);
    ASSERT_EQ(heavy.bevels.size(), 1u);
    EXPECT_FLOAT_EQ(heavy.bevels[0].size, 1.0f);

    // Steps 25 to 28: exactly four adjustment layers, on top in step order,
    // each from its own default record.
    std::vector<std::pair<const Layer*, const Layer*>> all;
    // The whole tree is counted, folders included, so an adjustment layer left inside a folder
    // would break the total even though the four below are looked up at the top level.
    collect(document.layers(), nullptr, all);
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const auto& entry) { return entry.first->kind() == LayerKind::adjustment; }),
              4);
    // At the top level in step order; the arcade corner's folders come later above them.
    const std::vector<Layer>& top = document.layers();
    const auto levels = std::find_if(top.begin(), top.end(), [](const Layer& layer) { return layer.name() == "Levels"; });
    ASSERT_NE(levels, top.end());
    // The loop below steps up to three places past Levels, so four layers must remain from there
    // on.
    ASSERT_GE(top.end() - levels, 4);
    const char* names[] = {"Levels", "Curves", "Hue/Saturation", "Color Balance"};
    std::vector<AdjustmentSettings> stored;
    for (std::size_t i = 0; i < 4; ++i) {
        const Layer& layer = *(levels + static_cast<std::ptrdiff_t>(i));
        EXPECT_EQ(layer.name(), names[i]);
        EXPECT_EQ(layer.kind(), LayerKind::adjustment);
        EXPECT_EQ(rect_of(layer), QRect(0, 0, 512, 512));
        const std::optional<AdjustmentSettings> settings = adjustment_settings_from_layer(layer);
        ASSERT_TRUE(settings.has_value()) << names[i];
        // Kept in step order, so that index 0 is Levels and index 3 is Color Balance in the checks
        // below.
        stored.push_back(*settings);
    }
    // A default record to compare with: parts of the settings that a layer does not use must still
    // equal it.
    const AdjustmentSettings neutral;
    EXPECT_EQ(stored[0].kind, AdjustmentKind::levels);
    EXPECT_EQ(stored[0].levels.master, (LevelsRecord{8, 245, 105, 0, 255}));
    EXPECT_EQ(stored[0].levels.red, LevelsRecord{});
    EXPECT_EQ(stored[0].levels.channel, LevelsChannel::composite);
    EXPECT_EQ(stored[1].kind, AdjustmentKind::curves);
    EXPECT_EQ(stored[1].curves.rgb, (std::vector<CurveControlPoint>{{0, 6}, {128, 132}, {255, 250}}));
    EXPECT_EQ(stored[1].curves.red, neutral.curves.red);
    // The curves layer must not carry over the levels values set by the step before it, such as
    // the 8 and 245 above.
    EXPECT_EQ(stored[1].levels, neutral.levels);
    EXPECT_EQ(stored[2].kind, AdjustmentKind::hue_saturation);
    EXPECT_EQ(stored[2].hue_saturation.hue_shift, 4);
    EXPECT_EQ(stored[2].hue_saturation.saturation_delta, 8);
    EXPECT_EQ(stored[2].hue_saturation.lightness_delta, 0);
    EXPECT_FALSE(stored[2].hue_saturation.colorize);
    EXPECT_EQ(stored[3].kind, AdjustmentKind::color_balance);
    EXPECT_EQ(stored[3].color_balance.midtones.cyan_red, 8);
    EXPECT_EQ(stored[3].color_balance.midtones.magenta_green, 0);
    EXPECT_EQ(stored[3].color_balance.midtones.yellow_blue, -10);
    EXPECT_FALSE(stored[3].color_balance.preserve_luminosity);
    // Spot checks one value of the shadows and one of the highlights, so that the shift stays in
    // the midtones.
    EXPECT_FALSE(stored[3].color_balance.shadows.cyan_red != 0 || stored[3].color_balance.highlights.yellow_blue != 0);

    // The scene as PSD, read back by psd-tools.
    namespace tools = velmor::psd::testing;
    const std::filesystem::path saved = folder.path() / "stress-text.psd";
    // A dialog would wait for an answer that no one gives in a test, so the save is asked to run
    // without prompts, and as a copy.
    MainWindow::SaveToPathPolicy policy;
    policy.no_prompts = true;
    policy.as_copy = true;
    ASSERT_TRUE(window.save_document_to_path(QString::fromStdString(saved.string()), std::nullopt, policy));
    // The path goes through a shell command line, hence the quoting. The script's output is kept
    // as text, and the failure messages below print it whole.
    const tools::ToolOutput read = tools::run_python("stress_layer_tree.py", kLayerTree, tools::shell_quoted(saved));
    ASSERT_EQ(read.status, 0) << read.text;
    const std::vector<std::string> tree = tools::lines_of(read.text);
    // One printed layer, split into its fields again.
    struct Row {
        int depth;
        std::string kind;
        std::string name;
        std::string text;
    };
    std::vector<Row> rows;
    for (const std::string& line : tree) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        // Splits at the first three bars only and takes the rest as the text, so a bar within the
        // text does no harm, while one in a layer name would shift the fields. The row
        // "0|levels|Levels|" gives depth 0, kind levels, name Levels and an empty text.
        for (int k = 0; k < 3; ++k) {
            const std::size_t bar = line.find('|', from);
            ASSERT_NE(bar, std::string::npos) << line;
            fields.push_back(line.substr(from, bar - from));
            from = bar + 1;
        }
        rows.push_back({std::stoi(fields[0]), fields[1], fields[2], line.substr(from)});
    }
    // Finds the first row with both kind and name, or the end of the rows. The iterators stay
    // valid because the rows are complete by now.
    const auto row_named = [&](const std::string& kind, const std::string& name) {
        return std::find_if(rows.begin(), rows.end(),
                            [&](const Row& row) { return row.kind == kind && row.name == name; });
    };
    EXPECT_NE(row_named("pixel", "Sticky note"), rows.end()) << read.text;
    EXPECT_NE(row_named("pixel", "Sticky note 2"), rows.end()) << read.text;
    EXPECT_NE(row_named("type", "VELMOR STRESS TEST"), rows.end()) << read.text;
    // The folder's members follow it, one level deeper, until a row at its level.
    const auto boot_row = row_named("group", "Boot screen");
    ASSERT_NE(boot_row, rows.end()) << read.text;
    std::vector<std::string> boot_texts;
    bool game_in_boot = false;
    // With the folder at depth 0 its members have depth 1, and the first row back at depth 0 ends
    // the loop. Texts count only as direct members, while the game layer may lie deeper.
    for (auto row = boot_row + 1; row != rows.end() && row->depth > boot_row->depth; ++row) {
        if (row->depth == boot_row->depth + 1 && row->kind == "type") {
            boot_texts.push_back(row->text);
        }
        game_in_boot = game_in_boot || (row->kind == "pixel" && row->name == "Pipkin Trail");
    }
    EXPECT_TRUE(game_in_boot) << read.text;
    // Sorting makes the comparison independent of the stacking order. The expected list must
    // itself be in byte order, where the asterisk comes before digits and digits before capitals.
    std::sort(boot_texts.begin(), boot_texts.end());
    // The full list is compared, so an extra text layer in the folder fails as well as a missing
    // one. LOAD appears with its first line only.
    EXPECT_EQ(boot_texts, (std::vector<std::string>{"**** VELMOR 64 STRESS TEST ****",
                                                    "64K RAM SYSTEM  38911 STRESS BYTES FREE",
                                                    "LOAD \"PIPKIN TRAIL\",8,1", "READY.",
                                                    "THE GREAT OLD PIPKIN TRAIL",
                                                    "ZIBBO ARCADE WORKS PRESENTS - STARRING PIP & DOT"}))
        << read.text;
    // One after another at the top level; the arcade corner's folders follow them.
    const auto levels_row = std::find(tree.begin(), tree.end(), "0|levels|Levels|");
    ASSERT_NE(levels_row, tree.end()) << read.text;
    // Makes sure that the three rows read after this one exist.
    ASSERT_GE(tree.end() - levels_row, 4);
    EXPECT_EQ(*(levels_row + 1), "0|curves|Curves|");
    EXPECT_EQ(*(levels_row + 2), "0|huesaturation|Hue/Saturation|");
    EXPECT_EQ(*(levels_row + 3), "0|colorbalance|Color Balance|");
}

// The whole scenario runs once per depth, each time with a window and a report folder of its own.
INSTANTIATE_TEST_SUITE_P(Depths, StressTextAndAdjustments, ::testing::Values(8, 16, 32));

// The quick preset's 1024 px canvas, where the sizes and places grow past
// their floors.
TEST(StressTextAndAdjustmentsAtQuick, SizesPlacesAndEffectsFollowTheCanvas) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-text-quick");
    StressTestOptions options;
    options.preset = StressPreset::quick;
    options.report_dir = QString::fromStdString(folder.path().string());
    const StressReport report = run_stress_test_scenario(window, options);
    ASSERT_TRUE(report.success) << report.warnings.join(QLatin1Char('\n')).toStdString();
    const Document& document = window.document();
    ASSERT_EQ(document.width(), 1536);  // widened by half for the arcade corner

    // Short prefixes are enough here, as long as each is the start of exactly one text in the
    // scene.
    const struct {
        const char* text;
        int row;
    } lines[] = {{"****", 217}, {"64K", 248}, {"READY.", 279}, {"LOAD", 309}};
    for (const auto& line : lines) {
        const TextFound found = text_starting(document, QString::fromLatin1(line.text));
        ASSERT_NE(found.layer, nullptr) << line.text;
        // The sizes are not simply twice those of the smoke run: 13 stands against 6 here and 9
        // against 4 or 5 on the notes, though the title goes from 6 to 12 and the credit from 4 to
        // 8.
        EXPECT_EQ(found.inputs.settings.size, 13) << line.text;
        EXPECT_NEAR(found.layer->bounds().x, 227, 2) << line.text;
        EXPECT_NEAR(found.layer->bounds().y, line.row, 2) << line.text;
        ASSERT_EQ(found.layer->layer_style().outer_glows.size(), 1u);
        EXPECT_FLOAT_EQ(found.layer->layer_style().outer_glows[0].size, 4.0f);
    }
    const TextFound title = text_starting(document, QStringLiteral("THE GREAT OLD"));
    ASSERT_NE(title.layer, nullptr);
    EXPECT_EQ(title.inputs.settings.size, 12);
    ASSERT_EQ(title.layer->layer_style().strokes.size(), 1u);
    EXPECT_FLOAT_EQ(title.layer->layer_style().strokes[0].size, 2.0f);
    ASSERT_EQ(title.layer->layer_style().drop_shadows.size(), 1u);
    EXPECT_FLOAT_EQ(title.layer->layer_style().drop_shadows[0].distance, 2.0f);
    EXPECT_FLOAT_EQ(title.layer->layer_style().drop_shadows[0].size, 3.0f);
    EXPECT_EQ(text_starting(document, QStringLiteral("ZIBBO ARCADE WORKS")).inputs.settings.size, 8);

    // The first note drawn at (602, 307, 70, 63), its text at size 9 like the second note's.
    const Layer* note = named(document, "Sticky note");
    ASSERT_NE(note, nullptr);
    // A drag on the fitted view, where a widget pixel covers about 2.9 document pixels at 1024: each edge
    // within 2 pixels.
    const QRect drawn = rect_of(*note);
    // The last pixels inside are 671 across and 369 down, so a right edge from 669 to 673 passes.
    const QRect asked(602, 307, 70, 63);
    EXPECT_LE(std::abs(drawn.left() - asked.left()), 2) << drawn.left();
    EXPECT_LE(std::abs(drawn.top() - asked.top()), 2) << drawn.top();
    EXPECT_LE(std::abs(drawn.right() - asked.right()), 2) << drawn.right();
    EXPECT_LE(std::abs(drawn.bottom() - asked.bottom()), 2) << drawn.bottom();
    // Limits both edges together: a left edge at 600 and a right edge at 673 would each pass
    // alone, but make the note 74 wide.
    EXPECT_LE(rect_of(*note).width(), 72);
    ASSERT_EQ(note->layer_style().drop_shadows.size(), 1u);
    EXPECT_FLOAT_EQ(note->layer_style().drop_shadows[0].distance, 3.0f);
    EXPECT_FLOAT_EQ(note->layer_style().drop_shadows[0].size, 5.0f);
    EXPECT_EQ(text_starting(document, QStringLiteral("TODO")).inputs.settings.size, 9);
    EXPECT_EQ(text_starting(document, QStringLiteral("feed")).inputs.settings.size, 9);

    // The search result is a temporary, but its layer pointer leads into the document, so the
    // style can still be read after this statement.
    const LayerStyle& heavy = text_starting(document, QStringLiteral("VELMOR STRESS TEST")).layer->layer_style();
    ASSERT_EQ(heavy.strokes.size(), 1u);
    ASSERT_EQ(heavy.drop_shadows.size(), 1u);
    ASSERT_EQ(heavy.bevels.size(), 1u);
    EXPECT_FLOAT_EQ(heavy.strokes[0].size, 3.0f);
    EXPECT_FLOAT_EQ(heavy.drop_shadows[0].distance, 4.0f);
    EXPECT_FLOAT_EQ(heavy.drop_shadows[0].size, 6.0f);
    EXPECT_FLOAT_EQ(heavy.bevels[0].size, 2.0f);

    for (const StressStepResult& step : report.steps) {
        if (step.category == QLatin1String("adjustments")) {
            // The count is that of the 1024 × 1024 canvas, 1048576 pixels. The widened document of
            // 1536 × 1024 would give 1.572864, so the adjustment steps must be measured without
            // the added half.
            EXPECT_DOUBLE_EQ(step.megapixels, 1.048576) << step.id.toStdString();
        }
    }
}

}  // namespace
}  // namespace velmor::ui
