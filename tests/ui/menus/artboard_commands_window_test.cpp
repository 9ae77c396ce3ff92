// The artboard menu commands on the real main window: Layer > Artboard...,
// Artboard from Group, Artboard from Layers, Convert Artboard to Group,
// Image > Fit Canvas to Artboards and Duplicate Layer of artboards, each one
// undo step, with their refusals.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>

#include <cstdint>
#include <string>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;

// Drives artboard commands through a window harness and checks the layers, canvas size, history
// and status messages they leave behind. A test builds a Document in memory with the helpers below
// and hands it to the fixture's open(), which moves it into a session and selects a layer; the
// command is then triggered by its action id. Where a command shows a dialog, the answer has to be
// registered before the trigger. Layers are tracked by id, or looked up by name once the command
// has run, since the ids stay usable after the document has moved.
std::uint64_t add_artboard(Document& document, const std::string& name, Rect bounds) {
    Layer board = make_artboard_group(document.allocate_layer_id(), name, bounds, ArtboardBackground::white, {});
    const std::uint64_t id = board.id();
    document.layers().push_back(std::move(board));
    return id;
}

// Adds a solid pixel layer on top-level, its buffer sized from the width and height of bounds and
// its position taken from x and y. The id is read before the layer is moved into the document,
// because the local object must not be relied on afterwards.
std::uint64_t add_pixels(Document& document, const std::string& name, Rect bounds) {
    Layer layer = test::placed_layer(document.allocate_layer_id(),
                                     test::solid_rgba8(bounds.width, bounds.height, 9, 9, 9), bounds.x, bounds.y);
    layer.set_name(name);
    const std::uint64_t id = layer.id();
    document.layers().push_back(std::move(layer));
    return id;
}

// Searches only the document's direct layers, not the children of groups, and returns the first
// match or null. The pointer refers into the document's own layer list, so look the layer up again
// after an edit or an undo instead of keeping it.
const Layer* top_level(const Document& document, const std::string& name) {
    for (const Layer& layer : document.layers()) {
        if (layer.name() == name) {
            return &layer;
        }
    }
    return nullptr;
}

// Shared setup for the tests. The member order matters: status is initialised from the status bar
// of harness's window, so harness has to be declared first, and it is then also destroyed last.
struct ArtboardCommands : testing::Test {
    // Takes the document by value and moves it into the harness; the returned session reference is
    // what tests must inspect from then on. With an id, that layer is made active in the document
    // and also selected in the layer list; with nullopt neither selection is touched.
    DocumentSession& open(Document document, std::optional<std::uint64_t> active) {
        if (active) {
            document.set_active_layer(*active);
        }
        DocumentSession& session = harness.add_document(std::move(document));
        if (active) {
            harness.window().select_layers_in_layer_list({*active}, *active, false);
        }
        return session;
    }
    // Hands over the messages collected so far. Tests also call it just to throw the result away,
    // so that an earlier message cannot satisfy the next check.
    [[nodiscard]] QStringList messages() { return status.taken(); }

    test::WindowHarness harness;
    test::StatusMessages status{harness.window().statusBar()};
};

TEST_F(ArtboardCommands, NewArtboardTakesTheDialogsChoiceBesideTheOthers) {
    Document document(300, 200, PixelFormat::rgba8());
    const std::uint64_t first = add_artboard(document, "Artboard 1", Rect{0, 0, 100, 100});
    DocumentSession& session = open(std::move(document), first);
    DialogAnswerer answers;
    // Only registers the answer; the lambda runs while the trigger further down has the dialog
    // open. Both must therefore stay in this order, and all_answered() afterwards proves that the
    // dialog really appeared.
    answers.expect(QStringLiteral("newArtboardDialog"), [](QWidget& widget) {
        auto& dialog = static_cast<QDialog&>(widget);
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("newArtboardNameEdit"));
        // The suggested name avoids the one already in use: "Artboard 1" exists, so 2 is offered.
        EXPECT_EQ(name->text(), QStringLiteral("Artboard 2"));
        // A preset writes its size into the boxes.
        auto* presets = dialog.findChild<QComboBox*>(QStringLiteral("newArtboardPresetCombo"));
        EXPECT_EQ(presets->itemText(0), QStringLiteral("Custom"));
        // The preset is found by its size data, so its place in the list and its visible text may
        // change. findData gives -1 when there is no match, which the assertion below stops on.
        const int social = presets->findData(QSize(1080, 1350));
        ASSERT_GE(social, 0);
        presets->setCurrentIndex(social);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the
        // signal is sent by hand to imitate the click.
        emit presets->activated(social);
        EXPECT_EQ(dialog.findChild<QSpinBox*>(QStringLiteral("newArtboardWidthSpin"))->value(), 1080);
        // Sizes typed after the preset must win, so the artboard is expected to be 200 x 150 and
        // not 1080 x 1350.
        dialog.findChild<QSpinBox*>(QStringLiteral("newArtboardWidthSpin"))->setValue(200);
        dialog.findChild<QSpinBox*>(QStringLiteral("newArtboardHeightSpin"))->setValue(150);
        auto* background = dialog.findChild<QComboBox*>(QStringLiteral("newArtboardBackgroundCombo"));
        background->setCurrentIndex(background->findData(QStringLiteral("black")));
        // The surrounding spaces are deliberate: the layer is later looked up as plain "Hero", so
        // the command has to trim the name.
        name->setText(QStringLiteral("  Hero "));
        dialog.accept();
    });
    const std::size_t before = session.history.undo_states.size();
    harness.trigger(QStringLiteral("layer.new_artboard"));
    ASSERT_TRUE(answers.all_answered());
    const Layer* hero = top_level(session.document, "Hero");
    ASSERT_NE(hero, nullptr);
    // The new artboard starts 100 px right of the existing one: that one ends at 0 + 100, so x is
    // 200, and the top edge stays at 0.
    EXPECT_EQ(hero->artboard()->bounds, (Rect{200, 0, 200, 150}));
    EXPECT_EQ(hero->artboard()->background, ArtboardBackground::black);
    // The canvas grows just enough to hold the new artboard: 200 + 200 = 400, up from 300.
    EXPECT_EQ(session.document.width(), 400);
    EXPECT_EQ(session.history.undo_states.size(), before + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("New artboard"));
    EXPECT_TRUE(messages().contains(QStringLiteral("Added artboard Hero")));
    // The accepted size is stored in the settings, and it is the typed size, not that of the
    // preset.
    EXPECT_EQ(harness.setting(QStringLiteral("tools/artboardWidth")).toInt(), 200);
    EXPECT_EQ(harness.setting(QStringLiteral("tools/artboardHeight")).toInt(), 150);
    ASSERT_TRUE(session.document.metadata().artboard_settings.has_value());
    // One undo has to take back both the layer and the wider canvas, which shows that they belong
    // to the same step.
    harness.window().undo();
    EXPECT_EQ(top_level(session.document, "Hero"), nullptr);
    EXPECT_EQ(session.document.width(), 300);
}

TEST_F(ArtboardCommands, ArtboardFromGroupMakesAPassThroughGroupNormal) {
    Document document(300, 200, PixelFormat::rgba8());
    Layer group(document.allocate_layer_id(), "Group", LayerKind::group);
    group.set_blend_mode(BlendMode::pass_through);
    // This child is the group's only content, so its rectangle, 20 x 30 at (10, 15), is what the
    // artboard's bounds are expected to become.
    group.add_child(test::placed_layer(document.allocate_layer_id(), test::solid_rgba8(20, 30, 1, 2, 3), 10, 15));
    const std::uint64_t group_id = group.id();
    document.layers().push_back(std::move(group));
    Layer empty(document.allocate_layer_id(), "Empty", LayerKind::group);
    const std::uint64_t empty_id = empty.id();
    document.layers().push_back(std::move(empty));
    const std::uint64_t pixels = add_pixels(document, "Pixels", Rect{0, 0, 5, 5});
    DocumentSession& session = open(std::move(document), group_id);

    harness.trigger(QStringLiteral("layer.artboard_from_group"));
    // The group is converted in place and keeps its id, so it can be found by the id taken before
    // the command.
    const Layer* made = session.document.find_layer(group_id);
    ASSERT_TRUE(made->artboard().has_value());
    EXPECT_EQ(made->artboard()->bounds, (Rect{10, 15, 20, 30}));
    EXPECT_EQ(made->blend_mode(), BlendMode::normal);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Artboard from group"));
    EXPECT_TRUE(messages().contains(QStringLiteral("Made Group an artboard")));

    harness.window().select_layers_in_layer_list({empty_id}, empty_id, false);
    harness.trigger(QStringLiteral("layer.artboard_from_group"));
    // An empty group has no content to measure, so the artboard takes the whole 300 x 200 canvas.
    EXPECT_EQ(session.document.find_layer(empty_id)->artboard()->bounds, (Rect{0, 0, 300, 200}));

    // An artboard, or a pixel layer, is refused.
    const std::size_t steps = session.history.undo_states.size();
    // group_id was turned into an artboard above, so it now stands for the artboard case, while
    // pixels stands for a layer that is no group.
    for (const std::uint64_t id : {group_id, pixels}) {
        harness.window().select_layers_in_layer_list({id}, id, false);
        (void)messages();
        harness.trigger(QStringLiteral("layer.artboard_from_group"));
        EXPECT_TRUE(messages().contains(QStringLiteral("Select a top-level group to turn into an artboard")));
    }
    // A refused command must not leave an empty step in the history.
    EXPECT_EQ(session.history.undo_states.size(), steps);
}

TEST_F(ArtboardCommands, ArtboardFromLayersPutsThemOnANewArtboardAroundThem) {
    Document document(300, 200, PixelFormat::rgba8());
    const std::uint64_t a = add_pixels(document, "A", Rect{10, 10, 20, 20});
    const std::uint64_t b = add_pixels(document, "B", Rect{50, 40, 10, 10});
    DocumentSession& session = open(std::move(document), b);
    // open() selects b alone, so the selection is widened here to both layers, with b still the
    // active one.
    harness.window().select_layers_in_layer_list({a, b}, b, false);
    DialogAnswerer answers;
    answers.expect(QStringLiteral("newArtboardDialog"), [](QWidget& widget) {
        auto& dialog = static_cast<QDialog&>(widget);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Artboard from Layers"));
        // The boxes start with the size of the union of both layers: A spans 10 to 30 both ways, B
        // spans 50 to 60 across and 40 to 50 down, so the union runs from (10, 10) to (60, 50),
        // which is 50 x 40.
        EXPECT_EQ(dialog.findChild<QSpinBox*>(QStringLiteral("newArtboardWidthSpin"))->value(), 50);
        EXPECT_EQ(dialog.findChild<QSpinBox*>(QStringLiteral("newArtboardHeightSpin"))->value(), 40);
        dialog.findChild<QLineEdit*>(QStringLiteral("newArtboardNameEdit"))->setText(QStringLiteral("Set"));
        dialog.accept();
    });
    harness.trigger(QStringLiteral("layer.artboard_from_layers"));
    ASSERT_TRUE(answers.all_answered());
    const Layer* board = top_level(session.document, "Set");
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->artboard()->bounds, (Rect{10, 10, 50, 40}));
    ASSERT_EQ(board->children().size(), 2u);
    // The layers are moved and not rebuilt: their ids are unchanged and they keep their order from
    // the document.
    EXPECT_EQ(board->children()[0].id(), a);
    EXPECT_EQ(board->children()[1].id(), b);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Artboard from layers"));
    // The size came from the layers, so it is not stored for new artboards.
    EXPECT_FALSE(harness.setting(QStringLiteral("tools/artboardWidth")).isValid());
    // Layers already on an artboard are refused.
    harness.window().select_layers_in_layer_list({a}, a, false);
    (void)messages();
    // Layer a is now a child of "Set", which is what makes the same command refuse it.
    harness.trigger(QStringLiteral("layer.artboard_from_layers"));
    EXPECT_TRUE(messages().contains(QStringLiteral("Artboard from Layers takes layers that are not on an artboard")));
}

TEST_F(ArtboardCommands, ConvertArtboardToGroupKeepsTheLayers) {
    Document document(300, 200, PixelFormat::rgba8());
    const std::uint64_t board = add_artboard(document, "Artboard 1", Rect{0, 0, 100, 100});
    // back() is the artboard only because it was the last layer added; adding "Pixels" before this
    // line would put the child in the wrong layer.
    document.layers().back().add_child(
        test::placed_layer(document.allocate_layer_id(), test::solid_rgba8(4, 4, 1, 1, 1), 3, 3));
    const std::uint64_t pixels = add_pixels(document, "Pixels", Rect{0, 0, 5, 5});
    DocumentSession& session = open(std::move(document), pixels);
    // The pixel layer is still the selected one here, so the first trigger tests the refusal.
    harness.trigger(QStringLiteral("layer.artboard_to_group"));
    EXPECT_TRUE(messages().contains(QStringLiteral("Select an artboard to turn into a group")));
    harness.window().select_layers_in_layer_list({board}, board, false);
    harness.trigger(QStringLiteral("layer.artboard_to_group"));
    // Converting removes only the artboard data. The layer keeps its id, its kind and its child,
    // so the same lookup works before and after, and after the undo as well.
    const Layer* group = session.document.find_layer(board);
    EXPECT_FALSE(group->artboard().has_value());
    EXPECT_EQ(group->kind(), LayerKind::group);
    EXPECT_EQ(group->children().size(), 1u);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Convert artboard to group"));
    harness.window().undo();
    EXPECT_TRUE(session.document.find_layer(board)->artboard().has_value());
}

TEST_F(ArtboardCommands, FitCanvasToArtboardsIgnoresTheBackgroundAndAddsNoMargin) {
    Document plain(300, 200, PixelFormat::rgba8());
    add_pixels(plain, "Pixels", Rect{0, 0, 5, 5});
    // This document has no artboards and serves only the refusal. The second document is opened in
    // the same window, and later triggers act on that one.
    open(std::move(plain), std::nullopt);
    harness.trigger(QStringLiteral("image.fit_canvas_to_artboards"));
    EXPECT_TRUE(messages().contains(QStringLiteral("The document has no artboards")));

    Document document(300, 200, PixelFormat::rgba8());
    add_pixels(document, "Background", Rect{0, 0, 300, 200});
    // The offset from the canvas corner is what makes the move visible: fitting shifts the
    // artboard from (50, 40) to (0, 0) and cuts the canvas to 100 x 80, although the pixel layer
    // below covers all 300 x 200.
    const std::uint64_t board = add_artboard(document, "Artboard 1", Rect{50, 40, 100, 80});
    DocumentSession& session = open(std::move(document), board);
    harness.trigger(QStringLiteral("image.fit_canvas_to_artboards"));
    EXPECT_EQ(session.document.width(), 100);
    EXPECT_EQ(session.document.height(), 80);
    EXPECT_EQ(session.document.find_layer(board)->artboard()->bounds, (Rect{0, 0, 100, 80}));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Fit canvas to artboards"));
    EXPECT_TRUE(messages().contains(QStringLiteral("Canvas is 100 x 80 px")));
    const std::size_t steps = session.history.undo_states.size();
    // Running the command again on a fitted canvas changes nothing, so it reports that and adds no
    // undo step.
    harness.trigger(QStringLiteral("image.fit_canvas_to_artboards"));
    EXPECT_TRUE(messages().contains(QStringLiteral("The canvas already fits the artboards")));
    EXPECT_EQ(session.history.undo_states.size(), steps);
}

TEST_F(ArtboardCommands, DuplicateLayerPlacesCopiedArtboardsBesideTheOthersInOneStep) {
    Document document(300, 200, PixelFormat::rgba8());
    const std::uint64_t a = add_artboard(document, "A", Rect{0, 0, 100, 100});
    document.layers().back().add_child(
        test::placed_layer(document.allocate_layer_id(), test::solid_rgba8(4, 4, 1, 1, 1), 10, 10));
    const std::uint64_t b = add_artboard(document, "B", Rect{150, 0, 50, 50});
    DocumentSession& session = open(std::move(document), b);
    harness.window().select_layers_in_layer_list({a, b}, b, false);
    const std::size_t before = session.history.undo_states.size();
    harness.trigger(QStringLiteral("layer.duplicate"));
    const Layer* a_copy = top_level(session.document, "A copy");
    const Layer* b_copy = top_level(session.document, "B copy");
    ASSERT_NE(a_copy, nullptr);
    ASSERT_NE(b_copy, nullptr);
    // Copies go to the right of everything present, 100 px apart. B ends at 150 + 50 = 200, so A's
    // copy starts at 300 and ends at 400, and B's copy starts at 500 and ends at 550, the new
    // canvas width.
    EXPECT_EQ(a_copy->artboard()->bounds, (Rect{300, 0, 100, 100}));
    // Children travel with their artboard: the copy lies 300 px further right, so the child moves
    // from x 10 to 310.
    EXPECT_EQ(a_copy->children().front().bounds(), (Rect{310, 10, 4, 4}));
    EXPECT_EQ(b_copy->artboard()->bounds, (Rect{500, 0, 50, 50}));
    EXPECT_EQ(session.document.width(), 550);
    EXPECT_EQ(session.history.undo_states.size(), before + 1);
    harness.window().undo();
    EXPECT_EQ(top_level(session.document, "A copy"), nullptr);
    EXPECT_EQ(session.document.width(), 300);
}

}  // namespace
}  // namespace velmor::ui
