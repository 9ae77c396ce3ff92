// New layers and folders on the real main window: names, places, the
// Background rules and one undo step each; refusals and a failed allocation
// leave the document and its history as they were.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStatusBar>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/window/new_layer_dialog.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Adds layers and folders through the real main window and compares the resulting stack as one
// line of names, bottom first. Each case builds a small document with fixed ids, opens it through
// the fixture and then runs one window command. The fixture's helpers read whichever document is
// current, so the undo count is taken after opening and again after the command. A successful
// command adds exactly one step, while a refused one must leave both the count and the stack
// alone.
Layer pixel(std::uint64_t id, const char* name, int size = 8, PixelFormat format = PixelFormat::rgba8()) {
    return Layer(id, name, PixelBuffer(size, size, format));
}

// A true Background: opaque RGB, position locked, the canvas's bounds.
Layer background(std::uint64_t id) {
    // The format without alpha is part of what makes a Background, together with the position lock
    // set next.
    Layer layer = pixel(id, "Background", 8, PixelFormat::rgb8());
    layer.set_lock_flags(kLayerLockPosition);
    return layer;
}

// Children are added in the given order, so the first one is the lowest.
Layer group(std::uint64_t id, const char* name, std::vector<Layer> children) {
    Layer folder(id, name, LayerKind::group);
    for (Layer& child : children) {
        folder.add_child(std::move(child));
    }
    return folder;
}

// Names bottom first, a group's children in braces.
std::string names(const std::vector<Layer>& layers) {
    // Recurses into groups, so an empty group shows as "H{}" and a filled one as "G{g1 g2}". The
    // space is put before each name but the first of its list.
    std::string out;
    for (const Layer& layer : layers) {
        out += (out.empty() ? "" : " ") + layer.name();
        if (layer.kind() == LayerKind::group) {
            out += "{" + names(layer.children()) + "}";
        }
    }
    return out;
}

struct LayerAdding : ::testing::Test {
    test::WindowHarness harness;
    // Initialized from `harness`, which therefore has to stay declared above it.
    MainWindow& window = harness.window();

    // Opens one more document in the same window, which lets a loop start each case afresh.
    // Without an id the active layer is cleared, so the case does not depend on a selection the
    // document already carries.
    DocumentSession& open(Document document, std::optional<std::uint64_t> active = std::nullopt) {
        if (active) {
            document.set_active_layer(*active);
        } else {
            document.clear_active_layer();
        }
        return harness.add_document(std::move(document));
    }
    // Reads the current session on each call, so a count from before `open` belongs to another
    // document.
    [[nodiscard]] std::size_t steps() { return window.session().history.undo_states.size(); }
    [[nodiscard]] QString status() { return window.statusBar()->currentMessage(); }
    // Needs an active layer, since neither the id nor the lookup is checked. After a successful
    // add it is the new layer.
    [[nodiscard]] const Layer& active() { return *window.document().find_layer(*window.document().active_layer_id()); }
};

TEST_F(LayerAdding, NewLayersTakeTheirNamesAndPlaces) {
    struct Case {
        const char* description;
        std::vector<std::uint64_t> ids;  // pixel layers 1.. named "Layer <id>"; 9 is a Background
        std::optional<std::uint64_t> active;
        bool below;
        const char* stack;
    };
    // The expected numbers fit a search that starts at the layer count plus one. With layers 1 and
    // 3 that is 3, which is taken, so the new one is "Layer 4" and the gap at 2 stays.
    const Case cases[] = {
        {"empty document", {}, std::nullopt, false, "Layer 1"},
        {"over a Background", {9}, 9, false, "Background Layer 2"},
        {"below the Background goes above it", {9}, 9, true, "Background Layer 2"},
        {"the first free number", {1, 3}, 3, false, "Layer 1 Layer 3 Layer 4"},
        {"above the active layer", {1, 2, 3}, 2, false, "Layer 1 Layer 2 Layer 4 Layer 3"},
        {"below the active layer", {1, 2, 3}, 2, true, "Layer 1 Layer 4 Layer 2 Layer 3"},
        {"no active layer: on top", {1, 2}, std::nullopt, true, "Layer 1 Layer 2 Layer 3"},
    };
    for (const Case& c : cases) {
        Document document(8, 8, PixelFormat::rgba8());
        for (const std::uint64_t id : c.ids) {
            document.add_layer(id == 9 ? background(9) : pixel(id, ("Layer " + std::to_string(id)).c_str()));
        }
        open(std::move(document), c.active);
        const std::size_t before = steps();
        // Null settings ask for the plain layer: generated name, normal blending and no fill.
        window.add_layer(nullptr, c.below);
        EXPECT_EQ(names(window.document().layers()), c.stack) << c.description;
        EXPECT_EQ(steps(), before + 1) << c.description;
        EXPECT_EQ(window.session().history.current_label, QStringLiteral("New layer")) << c.description;
        const Layer& added = active();
        EXPECT_EQ(added.bounds(), (Rect{0, 0, 8, 8})) << c.description;
        EXPECT_EQ(added.pixels().format().channel_count, 4) << c.description;
        EXPECT_EQ(added.blend_mode(), BlendMode::normal) << c.description;
        // The fourth byte is the first pixel's alpha, so the new layer starts out transparent.
        EXPECT_EQ(added.pixels().data()[3], 0) << c.description;
    }
}

TEST_F(LayerAdding, NewLayersAndFoldersFollowThePanelSelection) {
    struct Case {
        const char* description;
        int command;  // 0 layer above, 1 layer below, 2 folder
        const char* stack;
    };
    // Rows of layers 4 and 2 selected, 2 active.
    const Case cases[] = {
        {"above goes over the topmost selected row", 0, "Layer 1 Layer 2 Layer 3 Layer 4 Layer 6 Layer 5"},
        {"below stays under the active layer", 1, "Layer 1 Layer 6 Layer 2 Layer 3 Layer 4 Layer 5"},
        {"a folder takes the selected rows", 2, "Layer 1 Layer 3 Folder 1{Layer 2 Layer 4} Layer 5"},
    };
    for (const Case& c : cases) {
        Document document(8, 8, PixelFormat::rgba8());
        for (std::uint64_t id = 1; id <= 5; ++id) {
            document.add_layer(pixel(id, ("Layer " + std::to_string(id)).c_str()));
        }
        open(std::move(document), 2);
        // The list gives rows topmost first, so 4 comes before 2. Layer 2 is the active one, which
        // makes "above the selection" and "above the active layer" different places.
        window.select_layers_in_layer_list({4, 2}, 2, false);
        ASSERT_EQ(window.selected_layer_ids(), (std::vector<std::uint64_t>{4, 2})) << c.description;
        // The three commands use the selection differently: above goes over row 4, below goes
        // under active row 2, and the folder takes row 4's place and gathers 2 and 4 in stack
        // order.
        if (c.command == 2) {
            window.create_layer_folder();
        } else {
            window.add_layer(nullptr, c.command == 1);
        }
        EXPECT_EQ(names(window.document().layers()), c.stack) << c.description;
    }
}

TEST_F(LayerAdding, ALayerAddedBelowAClippedLayerJoinsItsClippingGroup) {
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(pixel(1, "Base"));
    Layer clipped = pixel(2, "Clipped");
    clipped.set_clipped(true);
    document.add_layer(std::move(clipped));
    open(std::move(document), 2);
    window.add_layer(nullptr, true);
    EXPECT_EQ(names(window.document().layers()), "Base Layer 3 Clipped");
    // Unclipped, the new layer would sit between the two and become the base of "Clipped" itself.
    EXPECT_TRUE(active().clipped());
    // Below the base it starts no clipping.
    window.document().set_active_layer(1);
    window.add_layer(nullptr, true);
    EXPECT_EQ(names(window.document().layers()), "Layer 4 Base Layer 3 Clipped");
    // At the bottom there is nothing to clip to, and "Base" must remain the base of its own group.
    EXPECT_FALSE(active().clipped());
}

TEST_F(LayerAdding, SettingsGiveTheNameModeClipAndFillAtTheDocumentDepth) {
    struct Case {
        BitDepth depth;
        // Selects the fill: 0 gives full white, 1 black and 2 the middle value.
        int neutral;
        // The middle value at 16 bits is 32768, half of 65536, and not the 8-bit value repeated in
        // both bytes (128 * 257 = 32896).
        std::uint16_t expected;  // the first sample
    };
    const Case cases[] = {
        {BitDepth::u8, 2, 128},
        {BitDepth::u8, 0, 255},
        {BitDepth::u16, 2, 32768},
        {BitDepth::u16, 1, 0},
    };
    for (const Case& c : cases) {
        // Document, base layer and new layer share this format, so the added layer must follow the
        // document's depth.
        const PixelFormat format = with_bit_depth(PixelFormat::rgba8(), c.depth);
        Document document(4, 4, format);
        document.add_layer(pixel(1, "Base", 4, format));
        open(std::move(document), 1);
        NewLayerSettings settings;
        settings.name = QStringLiteral("Tone");
        settings.blend_mode = BlendMode::overlay;
        settings.opacity = 0.5f;
        settings.color_label = 4;
        settings.clip_to_layer_below = true;
        settings.neutral_fill = c.neutral;
        window.add_layer(&settings, false);
        const Layer& added = active();
        EXPECT_EQ(added.name(), "Tone");
        EXPECT_EQ(added.blend_mode(), BlendMode::overlay);
        EXPECT_FLOAT_EQ(added.opacity(), 0.5f);
        EXPECT_EQ(added.color_label(), 4);
        EXPECT_TRUE(added.clipped());
        EXPECT_EQ(added.pixels().format(), format);
        const std::uint8_t* bytes = added.pixels().data().data();
        const std::uint16_t first =
            c.depth == BitDepth::u8 ? bytes[0] : *reinterpret_cast<const std::uint16_t*>(bytes);
        // At 16 bits the alpha starts at byte 6, after three samples of two bytes each.
        const std::uint16_t alpha =
            c.depth == BitDepth::u8 ? bytes[3] : *reinterpret_cast<const std::uint16_t*>(bytes + 6);
        EXPECT_EQ(first, c.expected) << c.neutral;
        // A filled layer is opaque, unlike the transparent one added without settings.
        EXPECT_EQ(alpha, c.depth == BitDepth::u8 ? 255 : 65535);
    }
}

TEST_F(LayerAdding, AFailedAllocationOrTheEditLockLeavesNoStep) {
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(pixel(1, "Base"));
    open(std::move(document), 1);
    const std::size_t before = steps();
    // Replaces the allocator for the whole class, not for one window, so it has to be put back
    // before any other layer is added.
    MainWindow::set_layer_pixels_allocator_for_testing(
        [](int, int, PixelFormat) -> PixelBuffer { throw std::bad_alloc(); });
    window.add_layer(nullptr, false);
    MainWindow::set_layer_pixels_allocator_for_testing({});
    // The allocation fails before a step is recorded, and the window turns the exception into a
    // status message.
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(names(window.document().layers()), "Base");
    EXPECT_EQ(status(), QStringLiteral("Not enough memory to add a layer of this size."));
    {
        // The lock lasts as long as this named object, so the block's end is what allows edits
        // again.
        const MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        window.add_layer(nullptr, false);
        // Both commands are tried under the lock, and neither may add a step or change the stack.
        window.create_layer_folder_from_layers({1});
    }
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(names(window.document().layers()), "Base");
    // With the allocator back, the same call works.
    window.add_layer(nullptr, false);
    EXPECT_EQ(names(window.document().layers()), "Base Layer 2");
}

// L0 .. L4 on top level, G {g1, g2}, H {h1}.
Document folder_document() {
    Document document(8, 8, PixelFormat::rgba8());
    // Ids run one ahead of the names: id 2 is L1 and id 4 is L3. Keep this in mind when reading
    // the cases.
    for (std::uint64_t id = 1; id <= 5; ++id) {
        document.add_layer(pixel(id, ("L" + std::to_string(id - 1)).c_str()));
    }
    std::vector<Layer> inside;
    inside.push_back(pixel(11, "g1"));
    inside.push_back(pixel(12, "g2"));
    document.add_layer(group(10, "G", std::move(inside)));
    std::vector<Layer> other;
    other.push_back(pixel(21, "h1"));
    document.add_layer(group(20, "H", std::move(other)));
    return document;
}

TEST_F(LayerAdding, FoldersTakeThePlaceOfTheTopmostChosenLayer) {
    struct Case {
        std::vector<std::uint64_t> ids;  // topmost first, as the list gives them
        const char* stack;
    };
    // Chosen layers keep their stack order inside the folder. {4, 2} puts L1 and L3 where L3 was.
    // {21, 11} takes h1 and g1 out of their groups into a folder on top, leaving "H{}" behind;
    // only the empty list gives an empty folder.
    const Case cases[] = {
        {{4, 2}, "L0 L2 Folder 1{L1 L3} L4 G{g1 g2} H{h1}"},
        {{12, 11}, "L0 L1 L2 L3 L4 G{Folder 1{g1 g2}} H{h1}"},
        // Layers of two lists, or none: an empty folder on top.
        {{21, 11}, "L0 L1 L2 L3 L4 G{g2} H{} Folder 1{g1 h1}"},
        {{}, "L0 L1 L2 L3 L4 G{g1 g2} H{h1} Folder 1{}"},
        // A listed layer inside a listed group counts once, with the group.
        {{10, 12}, "L0 L1 L2 L3 L4 Folder 1{G{g1 g2}} H{h1}"},
    };
    for (const Case& c : cases) {
        // A new document for each case, so the folder is "Folder 1" every time.
        open(folder_document(), 1);
        const std::size_t before = steps();
        window.create_layer_folder_from_layers(c.ids);
        EXPECT_EQ(names(window.document().layers()), c.stack);
        EXPECT_EQ(active().name(), "Folder 1");
        // Folders start in pass-through mode, not in normal as new layers do.
        EXPECT_EQ(active().blend_mode(), BlendMode::pass_through);
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(window.session().history.current_label, QStringLiteral("New folder"));
        EXPECT_EQ(status(), QStringLiteral("Created folder"));
    }
    // The next folder's name skips the one taken.
    window.create_layer_folder_from_layers({});
    EXPECT_EQ(active().name(), "Folder 2");
}

TEST_F(LayerAdding, TheBackgroundAndArtboardsStayOutOfFolders) {
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(background(1));
    Layer board = group(2, "Board", {});
    LayerArtboard record;
    record.bounds = Rect{0, 0, 4, 4};
    // The record is what turns an ordinary group into an artboard.
    board.set_artboard(record);
    document.add_layer(std::move(board));
    document.add_layer(pixel(3, "Top"));
    open(std::move(document), 3);
    const std::size_t before = steps();
    // One barred layer refuses the whole request; layer 3 is not put into a folder by itself.
    window.create_layer_folder_from_layers({1, 3});
    EXPECT_EQ(status(), QStringLiteral("The Background layer cannot go inside a folder"));
    // Artboards are tested first, whatever the order.
    window.create_layer_folder_from_layers({1, 2});
    EXPECT_EQ(status(), QStringLiteral("An artboard cannot go inside a folder"));
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(names(window.document().layers()), "Background Board{} Top");

    // A reorder that lifts the Background is refused; one that keeps it is not.
    std::vector<Layer> lifted = window.document().layers();
    // Swaps the Background to the top of a copied stack. The window judges the proposed order and
    // its own document stays as it is.
    std::swap(lifted[0], lifted[2]);
    // True means refused, and the reason goes to the status bar as a side effect.
    EXPECT_TRUE(window.refuse_background_stack_change(lifted));
    EXPECT_EQ(status(), QStringLiteral("The Background layer stays at the bottom of the stack"));
    std::vector<Layer> kept = window.document().layers();
    std::swap(kept[1], kept[2]);
    EXPECT_FALSE(window.refuse_background_stack_change(kept));
    // A stack without the Background counts as a change to it as well, so an empty one is refused.
    EXPECT_TRUE(window.refuse_background_stack_change({}));
}

TEST_F(LayerAdding, LayerFromBackgroundReleasesOnlyARealBackground) {
    Document document(8, 8, PixelFormat::rgba8());
    Layer base = background(1);
    // Sets all three locks to show which ones the release removes.
    base.set_lock_flags(kLayerLockPosition | kLayerLockImagePixels | kLayerLockTransparentPixels);
    document.add_layer(std::move(base));
    open(std::move(document), 1);
    EXPECT_TRUE(window.layer_is_document_background(1));
    EXPECT_FALSE(window.can_edit_layer_styles());
    const std::size_t before = steps();
    window.layer_from_background();
    const Layer& released = *window.document().find_layer(1);
    EXPECT_EQ(released.name(), "Layer 0");
    // The position and transparency locks go, while the pixel lock was set separately and stays.
    EXPECT_EQ(released.lock_flags(), kLayerLockImagePixels);
    // The pixels are not converted. The layer is still three-channel and at the bottom, so it is
    // the missing position lock that stops it from being the Background.
    EXPECT_EQ(released.pixels().format().channel_count, 3);
    EXPECT_EQ(window.document_background_layer(), nullptr);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Layer from Background"));
    EXPECT_TRUE(window.can_edit_layer_styles());
    // A bottom layer with alpha is no Background: nothing happens.
    window.layer_from_background();
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(LayerAdding, TheNewLayerDialogNamesTheLayerAndAnswersNothingUnattended) {
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(pixel(1, "Base"));
    open(std::move(document), 1);
    test::DialogAnswerer answers;
    // Registered beforehand, because `add_layer_with_dialog` returns only after the dialog has
    // been answered.
    answers.expect(QStringLiteral("newLayerDialog"), [](QWidget& dialog) {
        // The spaces around the name must not reach the layer, which is expected to be called
        // "Sketch".
        dialog.findChild<QLineEdit*>(QStringLiteral("newLayerNameEdit"))->setText(QStringLiteral("  Sketch  "));
        static_cast<QDialog&>(dialog).accept();
    });
    window.add_layer_with_dialog();
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(names(window.document().layers()), "Base Sketch");
    const std::size_t before = steps();
    window.set_unattended_automation(true);
    // No answer is registered for this call. In unattended mode it must come back without waiting
    // for one and without adding a layer.
    window.add_layer_with_dialog();
    window.set_unattended_automation(false);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(names(window.document().layers()), "Base Sketch");
}

}  // namespace
}  // namespace velmor::ui
