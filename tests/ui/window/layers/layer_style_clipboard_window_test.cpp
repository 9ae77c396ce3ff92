// Layer > Copy, Paste and Delete Layer Styles on the real window: a style
// copied in one document pastes into another with its patterns, takes the
// target's global light and skips the Background layer.

#include <gtest/gtest.h>

#include <QAction>
#include <QStatusBar>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/model/pattern_store.h"
#include "support/layer_fixtures.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/layer_style_clipboard.h"

namespace velmor::ui {
namespace {

// The overlay refers to its pattern by this id alone, so the same value must key the resource in
// the document's pattern store.
constexpr const char* kPattern = "test-pattern-stripes";

LayerStyle shadow_and_pattern() {
    LayerStyle style;
    LayerDropShadow shadow;
    shadow.enabled = true;
    // The shadow follows the document's light, so its own 30 degrees should give way to the
    // target's angle when the style is pasted.
    shadow.use_global_light = true;
    shadow.angle_degrees = 30.0f;
    style.drop_shadows.push_back(shadow);
    LayerPatternOverlay overlay;
    overlay.enabled = true;
    overlay.pattern_id = kPattern;
    style.pattern_overlays.push_back(overlay);
    return style;
}

Document source_document() {
    Document document(40, 30, PixelFormat::rgba8());
    Layer styled = test::placed_layer(1, test::solid_rgba8(10, 10, 200, 0, 0), 5, 5);
    styled.set_name("Styled");
    styled.layer_style() = shadow_and_pattern();
    document.add_layer(std::move(styled));
    PatternResource stripes;
    stripes.id = kPattern;
    stripes.name = "Stripes";
    stripes.pixels = test::solid_rgba8(4, 4, 0, 255, 0);
    // The style carries only the pattern's id. The pixels live in this store, which is why a paste
    // into another document has to bring the resource along.
    document.metadata().pattern_store.adopt(stripes);
    document.metadata().global_light = GlobalLight{30, 30};
    document.set_active_layer(1);
    return document;
}

Document target_document() {
    Document document(40, 30, PixelFormat::rgba8());
    PixelBuffer white(40, 30, PixelFormat::rgb8());
    // White, opaque RGB pixels, the name and the two locks below make up the Background that the
    // paste test expects to be skipped.
    std::fill(white.mutable_bytes().begin(), white.mutable_bytes().end(), std::uint8_t{255});
    Layer background(1, "Background", std::move(white));
    set_layer_locks_position(background, true);
    set_layer_locks_transparent_pixels(background, true);
    document.add_layer(std::move(background));
    for (std::uint64_t id : {2, 3}) {
        Layer layer = test::placed_layer(id, test::solid_rgba8(8, 8, 0, 0, 200), 10, 10);
        layer.set_name(id == 2 ? "A" : "B");
        document.add_layer(std::move(layer));
    }
    Layer off = test::placed_layer(4, test::solid_rgba8(8, 8, 0, 0, 200), 10, 10);
    off.set_name("Switched off");
    LayerStyle dormant = shadow_and_pattern();
    // Iterating by reference matters: a copy of each shadow would leave the stored ones enabled,
    // and layer 4 would count as having a live effect.
    for (LayerDropShadow& shadow : dormant.drop_shadows) {
        shadow.enabled = false;
    }
    // The overlay from shadow_and_pattern is enabled, so it has to go for the layer to be left
    // with nothing but a switched-off shadow.
    dormant.pattern_overlays.clear();
    off.layer_style() = dormant;
    document.add_layer(std::move(off));
    // The angle differs from the source's 30, so a pasted shadow at 150 shows that the target's
    // light was applied.
    document.metadata().global_light = GlobalLight{150, 30};
    document.set_active_layer(2);
    return document;
}

// Members are built in declaration order: the harness must come first because the window reference
// and the message recorder are both taken from it.
struct StyleClipboard : ::testing::Test {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::StatusMessages messages{window.statusBar()};

    // The name has to match an action's object name exactly, because findChild returns null
    // otherwise and the tests use the result directly.
    QAction* action(const char* name) { return window.findChild<QAction*>(QLatin1String(name)); }
    // Gives the newest of the recorded messages, or a null string when there are none, so a
    // comparison with an expected text then fails instead of reading past an empty list.
    QString last() {
        const QStringList texts = messages.taken();
        return texts.isEmpty() ? QString() : texts.back();
    }
    // The list must not be empty, since its first id is read with front(). The controls are
    // refreshed afterwards because the tests check straight away which actions are enabled.
    void select(const std::vector<std::uint64_t>& ids) {
        window.select_layers_in_layer_list(ids, ids.front(), false);
        window.refresh_layer_controls();
    }
};

TEST_F(StyleClipboard, APastedStyleBringsItsPatternsAndTakesTheTargetsLight) {
    harness.add_document(source_document(), QStringLiteral("Source"));
    window.refresh_layer_controls();
    ASSERT_TRUE(action("layerCopyStyleAction")->isEnabled());
    EXPECT_FALSE(action("layerPasteStyleAction")->isEnabled()) << "nothing copied yet";
    EXPECT_TRUE(action("layerDeleteStyleAction")->isEnabled());
    action("layerCopyStyleAction")->trigger();
    EXPECT_EQ(last(), QStringLiteral("Copied layer styles"));

    harness.add_document(target_document(), QStringLiteral("Target"));
    // The target must not know the pattern yet, or finding it after the paste would prove nothing.
    ASSERT_EQ(window.document().metadata().pattern_store.find(kPattern), nullptr);
    select({1, 2, 3});
    ASSERT_TRUE(action("layerPasteStyleAction")->isEnabled());
    // Taken once the target is the active document, so the count belongs to the history that the
    // paste extends.
    const std::size_t steps = window.session().history.undo_states.size();
    action("layerPasteStyleAction")->trigger();
    EXPECT_EQ(last(), QStringLiteral("Pasted layer styles to 2 layer(s)"));
    // Two layers change but the history grows by one, so a single undo covers the whole paste.
    EXPECT_EQ(window.session().history.undo_states.size(), steps + 1);
    const Document& after = window.document();
    EXPECT_TRUE(after.find_layer(1)->layer_style().empty()) << "the Background takes no style";
    for (std::uint64_t id : {2, 3}) {
        const LayerStyle& style = after.find_layer(id)->layer_style();
        ASSERT_EQ(style.drop_shadows.size(), 1u) << id;
        // The copied shadow said 30 degrees; 150 is the target's global light.
        EXPECT_FLOAT_EQ(style.drop_shadows.front().angle_degrees, 150.0f) << id;
        ASSERT_EQ(style.pattern_overlays.size(), 1u) << id;
        EXPECT_TRUE(window.session().expanded_fx_layers.count(id)) << id;
    }
    const PatternResource* pattern = after.metadata().pattern_store.find(kPattern);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->pixels.width(), 4);

    // The Background alone is refused.
    select({1});
    EXPECT_FALSE(action("layerPasteStyleAction")->isEnabled());
    // The action is disabled for this selection, so the function is called directly to reach its
    // own refusal and message.
    paste_layer_style_to_selected_layers(window);
    EXPECT_EQ(last(), QStringLiteral("The Background layer cannot have layer styles"));
}

TEST_F(StyleClipboard, DeleteSkipsLayersWhoseEffectsAreAllOff) {
    Document document = target_document();
    // Layer 2 gets live effects while layer 4 keeps its switched-off shadow, so the two can be
    // told apart in one selection.
    document.find_layer(2)->layer_style() = shadow_and_pattern();
    harness.add_document(std::move(document));
    select({4});
    EXPECT_FALSE(action("layerDeleteStyleAction")->isEnabled());
    const std::size_t steps = window.session().history.undo_states.size();
    // Called past the disabled action: the function itself must also leave the history alone when
    // there is no active effect to delete.
    delete_selected_layer_styles(window);
    EXPECT_EQ(window.session().history.undo_states.size(), steps);

    select({2, 4});
    ASSERT_TRUE(action("layerDeleteStyleAction")->isEnabled());
    action("layerDeleteStyleAction")->trigger();
    EXPECT_EQ(last(), QStringLiteral("Deleted layer styles from 1 layer(s)"));
    EXPECT_EQ(window.document().find_layer(2)->layer_style().effect_count(), 0u);
    // The switched-off shadow is still stored, so the skipped layer was left as it was and not
    // merely left out of the count.
    EXPECT_EQ(window.document().find_layer(4)->layer_style().drop_shadows.size(), 1u);
    // Several layers cannot be copied from.
    select({2, 3});
    EXPECT_FALSE(action("layerCopyStyleAction")->isEnabled());
}

}  // namespace
}  // namespace velmor::ui
