/*
 * Runs the artboard operations on small documents: naming, hit testing, nesting by drag, creating
 * a board around layers, and fitting the canvas to the boards. A board is a group layer at the top
 * level that carries a record with its bounds, so its children and its rectangle are set
 * separately. Layers are stored bottom to top, and many expectations depend on that order.
 * Operations that can refuse return false or an empty optional.
 */
#include "core/edit/artboards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/edit/document_transform_fixtures.h"
#include "core/model/layer_locks.h"

namespace velmor {
namespace {

using test::coded_layer;
using test::group_of;

// Turns an ordinary group into a board by attaching the record. The children aren't fitted to the
// bounds, so a test can place them anywhere.
Layer board(std::uint64_t id, const char* name, Rect bounds, std::vector<Layer> children = {}) {
    Layer layer = group_of(id, name, std::move(children));
    LayerArtboard record;
    record.bounds = bounds;
    layer.set_artboard(record);
    return layer;
}

// Lists names from the bottom of the stack upwards, without looking inside groups, so it shows
// both the order and what has left a board.
std::vector<std::string> top_level_names(const Document& document) {
    std::vector<std::string> names;
    for (const Layer& layer : document.layers()) {
        names.push_back(layer.name());
    }
    return names;
}

TEST(ArtboardNames, TheNextNameCountsOnlyExactTopLevelNames) {
    struct Case {
        std::vector<const char*> names;
        const char* next;
    };
    // The next number is one above the highest found, starting from 1. Gaps aren't filled: 2 and 9
    // give 10. Leading zeros are accepted, so 007 gives 8, while a negative number can't pull the
    // result below 1.
    const Case cases[] = {
        {{}, "Artboard 1"},
        {{"Artboard 2", "Artboard 9"}, "Artboard 10"},
        {{"Artboard -4"}, "Artboard 1"},
        {{"Artboard 99999999999"}, "Artboard 1"},  // outside 32 bits
        {{"Artboard 3b", "artboard 5", "Artboard  6", "Artboard +7"}, "Artboard 1"},
        {{"Artboard 007"}, "Artboard 8"},
    };
    for (const Case& c : cases) {
        Document document(10, 10, PixelFormat::rgba8());
        std::uint64_t id = 1;
        for (const char* name : c.names) {
            // Even ids become boards and odd ids plain layers, so the rows also show that a plain
            // layer's name counts: Artboard 2 is a layer and Artboard 9 a board.
            document.add_layer(id % 2 == 0 ? board(id, name, Rect{0, 0, 5, 5})
                                           : coded_layer(id, name, Rect{0, 0, 1, 1}));
            ++id;
        }
        EXPECT_EQ(next_artboard_name(document), c.next);
    }
    // Names inside groups are not looked at.
    Document nested(10, 10, PixelFormat::rgba8());
    std::vector<Layer> inner;
    inner.push_back(coded_layer(2, "Artboard 40", Rect{0, 0, 1, 1}));
    nested.add_layer(group_of(1, "group", std::move(inner)));
    EXPECT_EQ(next_artboard_name(nested), "Artboard 1");
}

// The boards overlap between 50 and 100 on both axes, with Second on top because it was added
// later. The loose layer lies inside First's area but isn't its child, so position and ownership
// can be told apart.
Document two_boards() {
    Document document(300, 200, PixelFormat::rgba8());
    document.add_layer(coded_layer(1, "loose", Rect{10, 10, 20, 20}));
    std::vector<Layer> on_first;
    on_first.push_back(coded_layer(11, "on first", Rect{5, 5, 10, 10}));
    document.add_layer(board(10, "First", Rect{0, 0, 100, 100}, std::move(on_first)));
    document.add_layer(board(20, "Second", Rect{50, 50, 100, 100}));
    return document;
}

TEST(ArtboardQueries, PointsOwnersAndOrder) {
    const Document document = two_boards();
    const std::vector<const Layer*> boards = document_artboards(document);
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(boards[0]->id(), 20u);  // top-most first
    // This point lies on both boards, and the upper one wins.
    EXPECT_EQ(artboard_at(document, 60, 60)->id(), 20u);
    EXPECT_EQ(artboard_at(document, 10, 10)->id(), 10u);
    EXPECT_EQ(artboard_at(document, 150, 60), nullptr);  // the right border is outside
    EXPECT_EQ(artboard_owning_layer(document, 11)->id(), 10u);
    // A board counts as its own owner, so callers can pass the id of a board or of a layer on it.
    EXPECT_EQ(artboard_owning_layer(document, 10)->id(), 10u);
    EXPECT_EQ(artboard_owning_layer(document, 1), nullptr);
    EXPECT_EQ(top_level_ancestor_id(document, 11), 10u);
    EXPECT_EQ(top_level_ancestor_id(document, 1), 1u);
    EXPECT_EQ(artboard_union_bounds(document), (Rect{0, 0, 150, 150}));
    // The new board starts 100 to the right of the union's edge: 150 + 100 = 250. Its top is 50,
    // the top of Second, and not the union's 0.
    EXPECT_EQ(artboard_rect_beside(document, 30, 40), (Rect{250, 50, 30, 40}));
    // The same gap of 100 applies around a given rectangle. Side 2 places the board to the left,
    // at 0 - 100 - 30 = -130, and side 1 below it, at 10 + 100 = 110.
    EXPECT_EQ(artboard_rect_next_to(Rect{0, 0, 10, 10}, 2, 30, 40), (Rect{-130, 0, 30, 40}));
    EXPECT_EQ(artboard_rect_next_to(Rect{0, 0, 10, 10}, 1, 30, 40), (Rect{0, 110, 30, 40}));
}

TEST(ArtboardNesting, DragsNestAndUnnestUnlessLocked) {
    Document document = two_boards();
    // The loose layer dragged into the second board, the nested one out.
    std::vector<ArtboardNestMove> moves = artboard_nest_moves(document, {1, 11}, 100, 100);
    // The point (100, 100) is just outside First, whose right and bottom borders are exclusive,
    // and inside Second, so both layers are sent to board 20.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], (ArtboardNestMove{1, 20}));
    EXPECT_EQ(moves[1], (ArtboardNestMove{11, 20}));
    moves = artboard_nest_moves(document, {1, 11}, 200, 100);
    // No board lies under (200, 100). Layer 11 leaves its board, which an empty target expresses,
    // while layer 1 is already at the top level and so needs no move.
    EXPECT_EQ(moves, (std::vector<ArtboardNestMove>{{11, std::nullopt}}));
    moves.insert(moves.begin(), ArtboardNestMove{1, 20});
    ASSERT_TRUE(apply_artboard_nest_moves(document, moves));
    // The unnested layer lands directly above the board it left, not on top of the whole stack.
    EXPECT_EQ(top_level_names(document), (std::vector<std::string>{"First", "on first", "Second"}));
    EXPECT_EQ(document.layers()[2].children().back().name(), "loose");
    // A lock against nesting on the layer or on its board stops the move.
    Document locked = two_boards();
    set_layer_prevents_auto_nesting(*locked.find_layer(1), true);
    EXPECT_TRUE(artboard_nest_moves(locked, {1}, 100, 100).empty());
    // Board 99 doesn't exist in this document, so applying the move reports false.
    EXPECT_FALSE(apply_artboard_nest_moves(locked, {ArtboardNestMove{1, 99}}));
}

TEST(ArtboardCreation, LayersGoOntoANewBoardAroundThem) {
    Document document(300, 200, PixelFormat::rgba8());
    document.add_layer(coded_layer(1, "a", Rect{10, 10, 50, 50}));
    document.add_layer(coded_layer(2, "b", Rect{100, 20, 30, 30}));
    document.add_layer(board(3, "Artboard 4", Rect{200, 0, 50, 50}));
    // The ids are passed top layer first, but the children checked below keep their stacking
    // order, with "a" at the bottom.
    const std::optional<std::uint64_t> id = put_layers_on_new_artboard(document, {2, 1}, "");
    ASSERT_TRUE(id.has_value());
    const Layer& made = document.layers().back();
    EXPECT_EQ(made.id(), *id);
    EXPECT_EQ(made.name(), "Artboard 5");
    // The bounds are the union of both layers: x from 10 to 130 and y from 10 to 60.
    EXPECT_EQ(made.artboard()->bounds, (Rect{10, 10, 120, 50}));
    EXPECT_EQ(made.artboard()->background, ArtboardBackground::white);
    EXPECT_EQ(made.blend_mode(), BlendMode::normal);
    ASSERT_EQ(made.children().size(), 2u);
    EXPECT_EQ(made.children()[0].name(), "a");
    // Boards, layers on boards and a group with its own child are refused.
    for (const std::vector<std::uint64_t>& ids :
         {std::vector<std::uint64_t>{3}, std::vector<std::uint64_t>{1}, std::vector<std::uint64_t>{}}) {
        // The ids tried are a board, a layer that by now sits on the new board, and an empty list.
        // An unchanged count shows that a refusal adds no board.
        const std::size_t before = document.layers().size();
        EXPECT_FALSE(put_layers_on_new_artboard(document, ids, "x").has_value());
        EXPECT_EQ(document.layers().size(), before);
    }
    Document grouped(50, 50, PixelFormat::rgba8());
    std::vector<Layer> children;
    children.push_back(coded_layer(2, "child", Rect{0, 0, 1, 1}));
    grouped.add_layer(group_of(1, "group", std::move(children)));
    EXPECT_FALSE(put_layers_on_new_artboard(grouped, {1, 2}, "").has_value());
    // Layers without pixels give a board over the whole canvas.
    Document empty(40, 30, PixelFormat::rgba8());
    empty.add_layer(Layer(1, "empty", LayerKind::pixel));
    ASSERT_TRUE(put_layers_on_new_artboard(empty, {1}, "Board").has_value());
    EXPECT_EQ(empty.layers().back().artboard()->bounds, (Rect{0, 0, 40, 30}));
}

TEST(ArtboardCanvas, FittingAndGrowingMoveContentAndGuides) {
    Document document(100, 100, PixelFormat::rgba8());
    document.add_layer(board(1, "Artboard 1", Rect{-100, 0, 50, 40}));
    // Guide positions are in 32nds of a pixel, so this one is at x -90. Fitting shifts everything
    // by 100 and the guide must end at 10, keeping its place relative to the board.
    document.guides().push_back(DocumentGuide{GuideOrientation::vertical, 32 * -90});
    EXPECT_TRUE(artboard_canvas_would_grow(document));
    const std::optional<ArtboardCanvasOffset> fit = fit_canvas_to_artboards(document);
    ASSERT_TRUE(fit.has_value());
    // The offset is what was added to the content: the board's left edge at -100 moves to 0, and
    // the canvas shrinks to 50 x 40.
    EXPECT_EQ(fit->dx, 100);
    EXPECT_EQ(fit->dy, 0);
    EXPECT_EQ(document.width(), 50);
    EXPECT_EQ(document.height(), 40);
    EXPECT_EQ(document.layers()[0].artboard()->bounds, (Rect{0, 0, 50, 40}));
    EXPECT_EQ(document.guides()[0].position, 32 * 10);
    EXPECT_FALSE(fit_canvas_to_artboards(document).has_value());  // already fits

    Document grow(100, 100, PixelFormat::rgba8());
    grow.add_layer(coded_layer(5, "content", Rect{0, 0, 100, 100}));
    grow.add_layer(board(1, "Artboard 1", Rect{50, -20, 100, 50}));
    ASSERT_TRUE(grow_canvas_to_artboards(grow).has_value());
    // Growing joins the old canvas with the board instead of shrinking to the board. It spans x 0
    // to 150 and y -20 to 100, so it measures 150 x 120 and the content moves down by 20.
    EXPECT_EQ(grow.width(), 150);
    EXPECT_EQ(grow.height(), 120);
    EXPECT_EQ(grow.layers()[0].bounds(), (Rect{0, 20, 100, 100}));

    Document far(100, 100, PixelFormat::rgba8());
    far.add_layer(board(1, "Artboard 1", Rect{29990, 0, 20, 20}));
    // The board's right edge is at 29990 + 20 = 30010, past the limit of 30000. Growing is refused
    // and the canvas keeps its width.
    EXPECT_FALSE(artboard_canvas_within_limit(far));
    EXPECT_FALSE(grow_canvas_to_artboards(far).has_value());
    EXPECT_EQ(far.width(), 100);
    far.layers()[0].translate_artboard(-10, 0);
    EXPECT_TRUE(artboard_canvas_within_limit(far));  // exactly 30000 wide
}

TEST(ArtboardCanvas, TheExtentHoldsLooseVisibleContentButNotTheBackground) {
    Document document(100, 100, PixelFormat::rgba8());
    document.add_layer(coded_layer(1, "Background", Rect{0, 0, 100, 100}));
    document.add_layer(board(2, "Artboard 1", Rect{10, 10, 20, 20}));
    Layer hidden = coded_layer(3, "hidden", Rect{-50, -50, 10, 10});
    hidden.set_visible(false);
    document.add_layer(std::move(hidden));
    document.add_layer(coded_layer(4, "loose", Rect{40, 5, 10, 10}));
    // The board spans 10 to 30 on both axes, and the loose layer reaches x 50 and up to y 5, which
    // gives 40 x 25 from (10, 5). Counting the hidden layer would pull the corner to -50, and
    // counting the background would cover the whole canvas.
    EXPECT_EQ(artboard_document_extent(document), (Rect{10, 5, 40, 25}));
    // With no layers there is nothing to measure, so the result is empty rather than a zero-sized
    // rectangle.
    EXPECT_FALSE(artboard_document_extent(Document(5, 5, PixelFormat::rgba8())).has_value());
}

}  // namespace
}  // namespace velmor
