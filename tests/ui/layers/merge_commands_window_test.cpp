// Layer > Merge Visible, Merge Selected to New Layer (Copy) and Image >
// Flatten Image on the real window, compared with a flatten of the same state.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QStatusBar>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "support/document_flatten.h"
#include "support/solid_pixels.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/merge_visible_copy.h"

namespace velmor::ui {
namespace {

// Runs the merge and flatten commands on a real window and compares the picture with a flatten of
// the document taken before the command. Small helpers build solid layers, and over_white turns
// the earlier flatten into the opaque picture the command has to keep. MergeWindow supplies the
// window, its status messages and the undo count, and MergeAtDepth repeats two of the tests at 8
// and 16 bits. The reference image and step count must be read before the trigger, since the
// command changes the document. The last test checks composite_onto_white without a window.
PixelBuffer solid(int w, int h, BitDepth depth, int channels, std::array<float, 4> rgba) {
    return test::solid_pixels(w, h, PixelFormat{ColorMode::rgb, depth, static_cast<std::uint16_t>(channels)}, rgba);
}

Layer layer(std::uint64_t id, const char* name, PixelBuffer pixels, bool visible = true) {
    Layer out(id, name, std::move(pixels));
    out.set_visible(visible);
    return out;
}

// Has three channels and therefore no alpha, and locks position and transparent pixels. The merge
// test expects the channel count and both locks to survive.
Layer background(std::uint64_t id, int w, int h, BitDepth depth) {
    Layer out(id, "Background", solid(w, h, depth, 3, {40, 80, 120, 255}));
    set_layer_locks_position(out, true);
    set_layer_locks_transparent_pixels(out, true);
    return out;
}

// The look before the command over white, as a flatten would give it.
QImage over_white(const Document& document) {
    QImage image = test::flatten_rgba64(document);
    for (int y = 0; y < image.height(); ++y) {
        auto* p = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int i = 0; i < image.width() * 4; i += 4) {
            // Alpha as a fraction of the 16-bit range. The blend below expects colour that is not
            // yet multiplied by alpha.
            const double a = p[i + 3] / 65535.0;
            for (int c = 0; c < 3; ++c) {
                // Blends with white and rounds by adding 0.5 before the cast. A channel of 0 with
                // alpha 32896 becomes 65535 - 32896 = 32639; an opaque pixel keeps its value and a
                // clear one becomes 65535.
                p[i + c] = static_cast<quint16>(p[i + c] * a + (1.0 - a) * 65535.0 + 0.5);
            }
            p[i + 3] = 65535;
        }
    }
    return image;
}

struct MergeWindow : ::testing::Test {
    // The order of these members matters: window refers into harness, and messages is built from
    // the status bar of window.
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::StatusMessages messages{window.statusBar()};

    std::size_t undo_steps() { return window.session().history.undo_states.size(); }
    // Lists top-level layers from the bottom up. Children of a group are not included, so a group
    // counts as one name.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const Layer& each : window.document().layers()) {
            out.push_back(each.name());
        }
        return out;
    }
};

// WithParamInterface is used because MergeWindow already derives from Test; TestWithParam would
// bring in a second Test base.
class MergeAtDepth : public MergeWindow, public ::testing::WithParamInterface<BitDepth> {};

TEST_P(MergeAtDepth, MergeVisibleKeepsTheBackgroundOpaqueOverWhiteAndTheHiddenLayers) {
    const BitDepth depth = GetParam();
    Document document(8, 6, with_bit_depth(PixelFormat::rgba8(), depth));
    document.add_layer(background(1, 8, 6, depth));
    document.add_layer(layer(2, "Hidden", solid(8, 6, depth, 4, {0, 255, 0, 255}), false));
    // Covers only the left 4 of 8 columns, so the comparison sees both blended pixels and plain
    // background.
    Layer half = layer(3, "Half", solid(4, 6, depth, 4, {255, 0, 0, 128}));
    document.add_layer(std::move(half));
    document.set_active_layer(3);
    harness.add_document(std::move(document));
    const QImage expected = over_white(window.document());
    const std::size_t before = undo_steps();

    harness.trigger(QStringLiteral("layer.merge_visible_in_place"));
    EXPECT_EQ(messages.taken().back(), QStringLiteral("Merged the visible layers"));
    EXPECT_EQ(undo_steps(), before + 1);
    const Document& after = window.document();
    // The result takes the place, name and id of the background, below the hidden layer that the
    // merge leaves alone.
    ASSERT_EQ(names(), (std::vector<std::string>{"Background", "Hidden"}));
    const Layer& merged = after.layers().front();
    EXPECT_EQ(merged.id(), 1u);
    EXPECT_EQ(after.active_layer_id(), std::optional<std::uint64_t>(1));
    EXPECT_EQ(merged.pixels().format().channel_count, 3);
    EXPECT_EQ(merged.pixels().format().depth, depth);
    EXPECT_TRUE(layer_locks_position(merged));
    EXPECT_TRUE(layer_locks_transparent_pixels(merged));
    // 257 is one 8-bit level on the 16-bit scale (65535 / 255), which leaves room for rounding at
    // 8 bits.
    EXPECT_LE(test::largest_rgba64_difference(test::flatten_rgba64(after), expected), 257);
    window.undo();
    EXPECT_EQ(window.document().layers().size(), 3u);
}

// The hidden layer sits inside a visible group, so the question has to come up for nested layers
// too. Blue has alpha 200, so white must show through in the flattened result.
TEST_P(MergeAtDepth, FlattenAsksAboutHiddenLayersAndKeepsTheDepth) {
    const BitDepth depth = GetParam();
    Document document(8, 6, with_bit_depth(PixelFormat::rgba8(), depth));
    document.add_layer(layer(1, "Blue", solid(8, 6, depth, 4, {0, 0, 255, 200})));
    Layer group(2, "Group", LayerKind::group);
    group.add_child(layer(3, "Hidden", solid(8, 6, depth, 4, {0, 255, 0, 255}), false));
    group.add_child(layer(4, "Red", solid(3, 3, depth, 4, {255, 0, 0, 255})));
    document.add_layer(std::move(group));
    document.set_active_layer(4);
    harness.add_document(std::move(document));
    // Gives the session an entry for group 2, which must be gone once flattening has removed that
    // group.
    window.session().collapsed_groups.insert(2);
    const QImage expected = over_white(window.document());
    const std::size_t before = undo_steps();

    // Makes a handler for the given button. The button is captured by value because the handler
    // runs after this call has returned.
    const auto answer = [](QMessageBox::StandardButton button) {
        return [button](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            EXPECT_EQ(box.text(), QStringLiteral("Discard hidden layers?"));
            box.button(button)->click();
        };
    };
    {
        // Lives in its own block so that it is destroyed before the second answerer is set up for
        // the same message box.
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("flattenDiscardHiddenMessageBox"), answer(QMessageBox::Cancel));
        harness.trigger(QStringLiteral("image.flatten"));
        EXPECT_TRUE(answers.all_answered());
    }
    EXPECT_EQ(undo_steps(), before);
    EXPECT_EQ(names(), (std::vector<std::string>{"Blue", "Group"}));

    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("flattenDiscardHiddenMessageBox"), answer(QMessageBox::Ok));
    harness.trigger(QStringLiteral("image.flatten"));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(messages.taken().back(), QStringLiteral("Flattened the image"));
    EXPECT_EQ(undo_steps(), before + 1);
    const Document& after = window.document();
    ASSERT_EQ(names(), std::vector<std::string>{"Background"});
    const Layer& flat = after.layers().front();
    // The document was RGBA, but the flat layer has no alpha channel; the bit depth stays.
    EXPECT_EQ(flat.pixels().format(), with_bit_depth(PixelFormat::rgb8(), depth));
    // Ids 1 to 4 are taken by the layers and the group, so the flat layer gets a new id instead of
    // reusing one of them.
    EXPECT_EQ(flat.id(), 5u);
    EXPECT_TRUE(layer_locks_position(flat));
    EXPECT_TRUE(window.session().collapsed_groups.empty());
    EXPECT_LE(test::largest_rgba64_difference(test::flatten_rgba64(after), expected), 257);

    // Now it is flat: nothing to do and no step.
    harness.trigger(QStringLiteral("image.flatten"));
    EXPECT_EQ(messages.taken().back(), QStringLiteral("The image is already flat"));
    EXPECT_EQ(undo_steps(), before + 1);
}

// The lambda supplies readable test name suffixes in place of the default indexes.
INSTANTIATE_TEST_SUITE_P(Depths, MergeAtDepth, ::testing::Values(BitDepth::u8, BitDepth::u16),
                         [](const auto& info) { return info.param == BitDepth::u8 ? "Bits8" : "Bits16"; });

// Goes through an empty document, too few visible layers, a hidden selection and an unattended
// run. The step count and names at the end cover the second document.
TEST_F(MergeWindow, RefusalsNameWhatIsMissingAndChangeNothing) {
    harness.add_document(Document(8, 6, PixelFormat::rgba8()));
    harness.trigger(QStringLiteral("image.flatten"));
    EXPECT_EQ(messages.taken().back(), QStringLiteral("No layers to flatten"));

    Document document(8, 6, PixelFormat::rgba8());
    document.add_layer(layer(1, "Only", solid(8, 6, BitDepth::u8, 4, {9, 9, 9, 255})));
    document.add_layer(layer(2, "Hidden", solid(8, 6, BitDepth::u8, 4, {9, 9, 9, 255}), false));
    document.set_active_layer(2);
    harness.add_document(std::move(document));
    const std::size_t before = undo_steps();
    // Empties the status bar, and the next line drops what was collected, so that the check below
    // sees only what the direct call reports.
    window.statusBar()->clearMessage();
    (void)messages.taken();
    // The merge action is disabled with one plain layer; the command itself says why.
    merge_visible_layers(window);
    // Searches the collected messages as one text, so the reason need not be the last one shown.
    EXPECT_TRUE(messages.taken().join('|').contains(QStringLiteral("Merge Visible needs at least two visible layers")));
    // The active layer is the hidden one, so the selection holds nothing visible.
    harness.trigger(QStringLiteral("layer.merge_selected_to_new"));
    EXPECT_EQ(messages.taken().back(), QStringLiteral("No visible selected layers to merge"));

    // Unattended, the question about hidden layers is not asked and nothing is flattened.
    window.set_unattended_automation(true);
    harness.trigger(QStringLiteral("image.flatten"));
    window.set_unattended_automation(false);
    EXPECT_EQ(undo_steps(), before);
    EXPECT_EQ(names(), (std::vector<std::string>{"Only", "Hidden"}));
}

// Only the active bottom layer is selected. The copy has to go directly above it and below Top,
// and both sources stay.
TEST_F(MergeWindow, MergeSelectedAddsAMergedCopyAboveTheFirstSelectedLayer) {
    Document document(8, 6, PixelFormat::rgba8());
    document.add_layer(layer(1, "Bottom", solid(8, 6, BitDepth::u8, 4, {0, 0, 255, 255})));
    document.add_layer(layer(2, "Top", solid(8, 6, BitDepth::u8, 4, {255, 0, 0, 255})));
    document.set_active_layer(1);
    harness.add_document(std::move(document));
    harness.trigger(QStringLiteral("layer.merge_selected_to_new"));
    EXPECT_EQ(messages.taken().back(), QStringLiteral("Merged the selected layers into a new layer"));
    ASSERT_EQ(names(), (std::vector<std::string>{"Bottom", "Bottom (merged)", "Top"}));
    const Layer& merged = window.document().layers()[1];
    EXPECT_EQ(window.document().active_layer_id(), std::optional<std::uint64_t>(merged.id()));
    // Channel 2 is blue and channel 0 is red. Zero red shows that the unselected Top did not get
    // into the copy.
    EXPECT_EQ(merged.pixels().pixel(2, 2)[2], 255);
    EXPECT_EQ(merged.pixels().pixel(2, 2)[0], 0);
}

// Each result is colour * a + 255 * (1 - a). For 200 with alpha 64 that is 50.2 + 191 = 241.2,
// stored as 241; for 0 with alpha 128 it is 127. With alpha 0 the hidden colour 1, 2, 3 must not
// show at all.
TEST(CompositeOntoWhite, TransparencyBecomesWhiteAndOpaqueColourStays) {
    PixelBuffer source(4, 1, PixelFormat::rgba8());
    const std::array<std::array<std::uint8_t, 4>, 4> cases{
        {{255, 0, 0, 128}, {200, 200, 200, 64}, {1, 2, 3, 0}, {10, 20, 30, 255}}};
    const std::array<std::array<std::uint8_t, 3>, 4> expected{
        {{255, 127, 127}, {241, 241, 241}, {255, 255, 255}, {10, 20, 30}}};
    for (int x = 0; x < 4; ++x) {
        std::copy(cases[x].begin(), cases[x].end(), source.pixel(x, 0));
    }
    const PixelBuffer out = composite_onto_white(source);
    ASSERT_EQ(out.format(), PixelFormat::rgb8());
    for (int x = 0; x < 4; ++x) {
        const std::uint8_t* p = out.pixel(x, 0);
        EXPECT_EQ((std::array<std::uint8_t, 3>{p[0], p[1], p[2]}), expected[x]) << x;
    }
    // An empty buffer must come back empty.
    EXPECT_EQ(composite_onto_white(PixelBuffer(0, 0, PixelFormat::rgba8())).width(), 0);
    // Input without an alpha channel is accepted as well, and 16-bit input stays 16-bit.
    const PixelBuffer rgb = composite_onto_white(solid(2, 2, BitDepth::u16, 3, {12, 34, 56, 255}));
    EXPECT_EQ(rgb.format(), PixelFormat::rgb16());
}

}  // namespace
}  // namespace velmor::ui
