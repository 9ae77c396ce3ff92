/*
 * Runs the Type menu's commands that turn text into shapes or a work path, flip text on its path
 * or replace text, each on a document built in memory. That document holds one layer for each
 * situation the commands must tell apart: pixels, a group, plain, locked and blank text, and text
 * on a path. Tests select layers by fixed ids, run a command by its key, and then compare the
 * status message, the undo history and the layers themselves. Layers are looked up again by id
 * after a command, since the command may have changed the document.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QStatusBar>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/vector/text_path.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "support/window_harness.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/session/document_session.h"
#include "ui/text/text_find_replace.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using Metadata = std::map<std::string, std::string>;

// The ids are fixed so that a test can name a layer before and after it is converted.
constexpr std::uint64_t kPixels = 1;
constexpr std::uint64_t kGroup = 2;
constexpr std::uint64_t kInGroup = 3;
constexpr std::uint64_t kPlain = 4;
constexpr std::uint64_t kLocked = 5;
constexpr std::uint64_t kBlank = 6;
constexpr std::uint64_t kOnPath = 7;
constexpr std::uint64_t kProtected = 8;

Layer text_layer(std::uint64_t id, const std::string& name, const std::string& text, Metadata extra = {}) {
    Layer layer(id, name, PixelBuffer(20, 10, PixelFormat::rgba8()));
    // The extra entries go in first, so the text, font, size and transform set below win if a key
    // appears in both.
    layer.metadata() = std::move(extra);
    layer.metadata()["velmor.text"] = text;
    layer.metadata()["velmor.text.font"] = "DejaVu Sans";
    layer.metadata()["velmor.text.size"] = "24";
    layer.metadata()["velmor.text.transform"] = "1 0 0 1 10 40";
    return layer;
}

std::string open_path_text(std::vector<std::pair<double, double>> points) {
    VectorPath path;
    PathSubpath subpath;
    for (const auto& [x, y] : points) {
        PathAnchor anchor;
        // Both handles lie on the anchor itself, which makes the segments straight.
        anchor.x = anchor.in_x = anchor.out_x = x;
        anchor.y = anchor.in_y = anchor.out_y = y;
        subpath.anchors.push_back(anchor);
    }
    path.subpaths.push_back(std::move(subpath));
    return serialize_vector_path(path);
}

Document text_document() {
    Document document(240, 120, PixelFormat::rgba8());
    document.add_layer(Layer(kPixels, "Pixels", PixelBuffer(8, 8, PixelFormat::rgba8())));
    Layer group(kGroup, "Group", LayerKind::group);
    // The child has to be added before the group is moved into the document. It lets tests reach
    // text through a selected group without selecting the text itself.
    group.children().push_back(text_layer(kInGroup, "Inside", "Grouped"));
    document.add_layer(std::move(group));
    document.add_layer(text_layer(kPlain, "Plain", "Hello"));
    Layer locked = text_layer(kLocked, "Locked", "Fixed");
    // Only the pixels are locked, which is enough for the conversion to refuse the layer.
    set_layer_locks_image_pixels(locked, true);
    document.add_layer(std::move(locked));
    document.add_layer(text_layer(kBlank, "Blank", ""));
    // The bend at (100, 30) gives the path a shape, so that a flipped path can be told from the
    // original.
    document.add_layer(text_layer(kOnPath, "On a path", "Along",
                                  {{"velmor.text.path", open_path_text({{0, 0}, {100, 30}, {200, 0}})}}));
    // This layer has a path as well, but with the protected entry beside it the flip command must
    // treat it as if it had none.
    document.add_layer(text_layer(kProtected, "Protected", "Kept",
                                  {{"velmor.text.path", open_path_text({{0, 0}, {50, 0}})},
                                   {"velmor.text.geometry_protected", ""}}));
    document.set_active_layer(kPlain);
    return document;
}

class TextConversionWindow : public ::testing::Test {
protected:
    TextConversionWindow() { harness_.add_document(text_document()); }

    MainWindow& window() { return harness_.window(); }
    Document& document() { return window().session().document; }
    // The last id becomes the active layer, so the order of the list matters and it must not be
    // empty.
    void select(const std::vector<std::uint64_t>& ids) { window().select_layers_in_layer_list(ids, ids.back(), false); }
    void run(const char* key) { run_menu_command(window(), key, false, nullptr); }
    QString status() { return window().statusBar()->currentMessage(); }
    std::size_t steps() { return window().session().history.undo_states.size(); }
    QString top_label() { return window().session().history.current_label; }
    bool is_text(std::uint64_t id) {
        const Layer* layer = document().find_layer(id);
        // False both for a layer that is not text and for an id that is no longer in the document.
        return layer != nullptr && layer_is_text(*layer);
    }

    test::WindowHarness harness_;
};

TEST_F(TextConversionWindow, ConvertToShapeTakesTheTextOfSelectedGroupsInOneStep) {
    const std::size_t before = steps();
    // The pixel layer is passed over and the group stands for the text inside it, so "Inside" and
    // "Plain" make the two conversions reported.
    select({kPixels, kGroup, kPlain});
    run("type.convert_to_shape");
    EXPECT_EQ(status(), "Converted 2 text layers to shapes.");
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(top_label(), "Convert to Shapes");
    for (const std::uint64_t id : {kInGroup, kPlain}) {
        const Layer* layer = document().find_layer(id);
        ASSERT_NE(layer, nullptr);
        EXPECT_FALSE(layer_is_text(*layer));
        EXPECT_TRUE(layer_has_vector_shape_marker(*layer));
    }
    EXPECT_FALSE(layer_has_vector_shape_marker(*document().find_layer(kPixels)));
    // Both conversions share one step, so a single undo must bring back both texts.
    window().undo();
    EXPECT_TRUE(is_text(kInGroup));
    EXPECT_TRUE(is_text(kPlain));

    // With just one text layer, the message and the undo label use the singular.
    select({kPlain});
    run("type.convert_to_shape");
    EXPECT_EQ(status(), "Converted the text layer to a shape.");
    EXPECT_EQ(top_label(), "Convert to Shape");
}

TEST_F(TextConversionWindow, ConversionFailuresShowOnlyWhenNothingSucceeded) {
    // Each row selects a single layer that the command can't use. A layer of the wrong kind gets
    // the general hint, while locked pixels and text without outlines have messages of their own.
    // Plain text is refused by the flip command because it follows no path.
    const struct {
        std::vector<std::uint64_t> selected;
        const char* command;
        const char* message;
    } cases[] = {
        {{kPixels}, "type.convert_to_shape", "Select a text layer first."},
        {{kPixels}, "type.create_work_path", "Select a text layer first."},
        {{kLocked}, "type.convert_to_shape", "Layer pixels are locked."},
        {{kBlank}, "type.convert_to_shape", "Could not convert \"Blank\" to a shape."},
        {{kBlank}, "type.create_work_path", "Could not outline \"Blank\"."},
        {{kPlain}, "type.flip_text_on_path", "Select a text layer first."},
        {{kProtected}, "type.flip_text_on_path", "Select a text layer first."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.message);
        // Read anew for each row, so a refusal that wrongly adds an undo step fails in its own
        // row.
        const std::size_t before = steps();
        select(c.selected);
        run(c.command);
        EXPECT_EQ(status(), c.message);
        EXPECT_EQ(steps(), before);
    }
    // Covers the two create_work_path rows together: a refused command must not leave an empty
    // work path behind.
    EXPECT_EQ(document().work_path(), nullptr);

    // A locked layer beside one that converts: only the conversion is told.
    select({kLocked, kPlain});
    // The locked layer is skipped without a word as long as another one converts. The message
    // counts one layer, not two.
    run("type.convert_to_shape");
    EXPECT_EQ(status(), "Converted the text layer to a shape.");
    EXPECT_TRUE(is_text(kLocked));
    EXPECT_FALSE(is_text(kPlain));
}

TEST_F(TextConversionWindow, CreateWorkPathJoinsTheOutlinesAndReplacesAnExistingWorkPath) {
    select({kPlain});
    run("type.create_work_path");
    EXPECT_EQ(status(), "Made a work path from the text.");
    EXPECT_EQ(top_label(), "Create work path");
    const DocumentPath* work = document().work_path();
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->name(), "Work Path");
    // The id and the number of subpaths are copied because the next command replaces the path,
    // after which the pointer is fetched again.
    const std::uint64_t id = work->id();
    const std::size_t one = work->path().subpaths.size();
    EXPECT_GT(one, 0u);
    // Unlike the conversion to shapes, making a work path leaves the text layer as it was.
    EXPECT_TRUE(is_text(kPlain));

    // The group adds the outlines of "Grouped" to those of "Hello", so there must be more subpaths
    // than before. The id stays the same and the document still has one path: the work path is
    // replaced, not joined by a second.
    select({kGroup, kPlain});
    run("type.create_work_path");
    work = document().work_path();
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->id(), id);
    EXPECT_EQ(work->name(), "Work Path");
    EXPECT_GT(work->path().subpaths.size(), one);
    EXPECT_EQ(document().paths().size(), 1u);

    // One undo returns to the first work path, not to a document without one.
    window().undo();
    ASSERT_NE(document().work_path(), nullptr);
    EXPECT_EQ(document().work_path()->path().subpaths.size(), one);
}

TEST_F(TextConversionWindow, FlippingTwiceGivesBackThePathAndRange) {
    const Layer* layer = document().find_layer(kOnPath);
    // Held by value, so it stays usable after the flips have changed the layer.
    const std::optional<TextPathFrame> first = text_path_frame_for_layer(*layer);
    ASSERT_TRUE(first.has_value());
    const std::size_t before = steps();
    select({kOnPath});
    run("type.flip_text_on_path");
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(top_label(), "Flip Text on Path");
    const std::optional<TextPathFrame> flipped = text_path_frame_for_layer(*document().find_layer(kOnPath));
    ASSERT_TRUE(flipped.has_value());
    // The paths are compared in their serialized form, which covers the anchors and their order.
    EXPECT_NE(serialize_vector_path(flipped->path), serialize_vector_path(first->path));

    // The layer is still selected from the first flip. Turning the path round twice must give back
    // the original direction, along with the same range of text on it.
    run("type.flip_text_on_path");
    const std::optional<TextPathFrame> back = text_path_frame_for_layer(*document().find_layer(kOnPath));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(serialize_vector_path(back->path), serialize_vector_path(first->path));
    EXPECT_DOUBLE_EQ(back->range.start, first->range.start);
    EXPECT_DOUBLE_EQ(back->range.end, first->range.end);
    // The document was built without this entry, so it was the command that wrote it; at() would
    // throw if it were absent.
    EXPECT_EQ(document().find_layer(kOnPath)->metadata().at("velmor.text.raster_status"), "velmor_raster");
}

TEST_F(TextConversionWindow, FlipTextOnPathIsEnabledOnlyForTextThatFollowsAPath) {
    // The Type menu's entry.
    auto* action = window().findChild<QAction*>(QStringLiteral("typeFlipTextOnPathAction"));
    ASSERT_NE(action, nullptr);
    for (const auto& [id, enabled] : std::vector<std::pair<std::uint64_t, bool>>{
             {kOnPath, true}, {kPlain, false}, {kProtected, false}, {kPixels, false}}) {
        SCOPED_TRACE(id);
        select({id});
        // Called directly so that the action matches the new selection at once, without waiting
        // for the window to update it.
        window().refresh_flip_text_on_path_action_state();
        EXPECT_EQ(action->isEnabled(), enabled);
    }
}

TEST_F(TextConversionWindow, ABatchOfHiddenEditsKeepsAMultiSelection) {
    // Plain comes last and so becomes the active layer, which is checked again at the end.
    select({kPixels, kLocked, kPlain});
    const std::vector<std::uint64_t> selected = window().selected_layer_ids();
    ASSERT_EQ(selected.size(), 3u);
    // The layers are counted, not the matches: "Hello" has two l's but counts once. "Along" is
    // changed without being selected, so the edit has to reach other layers and still leave the
    // selection and the active layer alone.
    const TextReplaceCounts counts =
        window().replace_text_in_layers("l", "L", {}, window().find_replace_text_layers(false), true);
    EXPECT_EQ(counts.layers, 2);  // "Hello" and "Along"
    EXPECT_EQ(top_label(), "Replace Text");
    EXPECT_EQ(document().find_layer(kPlain)->metadata().at("velmor.text"), "HeLLo");
    EXPECT_EQ(window().selected_layer_ids(), selected);
    EXPECT_EQ(document().active_layer_id(), std::optional<std::uint64_t>(kPlain));
}

}  // namespace
}  // namespace velmor::ui
