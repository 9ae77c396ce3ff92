/*
 * Checks the arithmetic that aligns layer rectangles to a reference and spreads them evenly
 * between the outermost ones. Both functions take plain rectangles and return one offset per
 * rectangle in input order, so no document is needed. Rectangles that can't take part still get a
 * zero offset, which keeps the result lined up with the input. The text ids of the edges and modes
 * are checked as well, including values outside the enums.
 */
#include "core/edit/layer_alignment.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace velmor {
namespace {

using Offsets = std::vector<AlignmentOffset>;

TEST(LayerAlignment, IdsRoundTripAndOutOfRangeValuesReadLeft) {
    EXPECT_EQ(align_edge_id(static_cast<AlignEdge>(9)), "left");
    EXPECT_EQ(distribute_mode_id(DistributeMode::vspacing), "vspacing");
    EXPECT_EQ(distribute_mode_id(static_cast<DistributeMode>(8)), "left");
    // Goes through the six edge values 0 to 5, so each id must be distinct and must parse back to
    // the value it came from.
    for (std::uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(align_edge_from_id(align_edge_id(static_cast<AlignEdge>(i))), static_cast<AlignEdge>(i));
    }
    // Ids match exactly: case and hyphens count, and a spacing mode that is valid for distributing
    // is refused as an edge.
    for (const std::string_view wrong : {"Left", "h-center", "center", "hspacing"}) {
        EXPECT_FALSE(align_edge_from_id(wrong).has_value()) << wrong;
    }
    EXPECT_EQ(distribute_mode_from_id("hspacing"), DistributeMode::hspacing);
    EXPECT_TRUE(distribute_mode_is_horizontal(DistributeMode::hspacing));
    EXPECT_FALSE(distribute_mode_is_horizontal(DistributeMode::vcenter));
}

TEST(LayerAlignment, AlignMovesOneAxisRoundingHalvesAwayFromZero) {
    struct Case {
        const char* name;
        std::vector<Rect> rects;
        Rect reference;
        AlignEdge edge;
        Offsets expected;
    };
    // A move is the reference's edge or centre minus the rectangle's. The first rectangle has its
    // centre at 12.5 and the reference at 50, so 37.5 becomes 38. Vertically, a centre at 4
    // against 2.5 gives -1.5, which becomes -2, so rounding is symmetric around zero. The axis
    // that isn't aligned stays 0.
    const Case cases[] = {
        {"centres 37.5 and 28 to 50",
         {{10, 0, 5, 5}, {20, 0, 4, 4}},
         {0, 0, 100, 100},
         AlignEdge::hcenter,
         {{38, 0}, {28, 0}}},
        {"vcenter 2.5 from 1", {{0, 0, 3, 2}}, {0, 0, 5, 5}, AlignEdge::vcenter, {{0, 2}}},
        {"a move of -1.5 rounds to -2", {{0, 3, 3, 2}}, {0, 0, 5, 5}, AlignEdge::vcenter, {{0, -2}}},
        {"right edges", {{10, 10, 20, 5}, {0, 0, 5, 5}}, {0, 0, 100, 50}, AlignEdge::right, {{70, 0}, {95, 0}}},
        {"bottom edges", {{3, 10, 2, 5}}, {0, 0, 100, 50}, AlignEdge::bottom, {{0, 35}}},
        {"an empty rectangle stays", {{5, 5, 0, 3}, {5, 5, 2, 2}}, {0, 0, 10, 10}, AlignEdge::left, {{0, 0}, {-5, 0}}},
        {"an empty reference moves nothing", {{5, 5, 2, 2}}, {0, 0, 0, 10}, AlignEdge::top, {{0, 0}}},
        {"an empty list", {}, {0, 0, 10, 10}, AlignEdge::left, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compute_align_deltas(c.rects, c.reference, c.edge), c.expected) << c.name;
    }
}

TEST(LayerAlignment, DistributeKeepsTheOutermostAndEvensTheRest) {
    struct Case {
        const char* name;
        std::vector<Rect> rects;
        DistributeMode mode;
        Offsets expected;
    };
    // Edge modes space the chosen edge evenly: 0 and 100 stay and the middle one goes to 50, a
    // move of 40. Spacing modes even out the gaps instead: three widths of 10 in a span of 100
    // leave 70, so each gap is 35, the middle one starts at 45 and moves by 30. Crowded rectangles
    // get a negative gap, (20 - 30) / 2 = -5. Fewer than three non-empty rectangles leave nothing
    // to move, and equal edges are ordered by input, which gives the tied ones targets 0, 30 and
    // 60.
    const Case cases[] = {
        {"left edges 0, 10, 100",
         {{0, 0, 5, 5}, {10, 0, 5, 5}, {100, 0, 5, 5}},
         DistributeMode::left,
         {{0, 0}, {40, 0}, {0, 0}}},
        {"in any input order",
         {{100, 0, 5, 5}, {0, 0, 5, 5}, {10, 0, 5, 5}},
         DistributeMode::left,
         {{0, 0}, {0, 0}, {40, 0}}},
        {"two rectangles", {{0, 0, 5, 5}, {50, 0, 5, 5}}, DistributeMode::left, {{0, 0}, {0, 0}}},
        {"three, one empty",
         {{0, 0, 5, 5}, {10, 0, 0, 5}, {100, 0, 5, 5}},
         DistributeMode::left,
         {{0, 0}, {0, 0}, {0, 0}}},
        {"ties keep their input order",
         {{0, 0, 5, 5}, {0, 0, 5, 5}, {0, 0, 5, 5}, {90, 0, 5, 5}},
         DistributeMode::left,
         {{0, 0}, {30, 0}, {60, 0}, {0, 0}}},
        {"bottom edges 10, 30, 100",
         {{0, 0, 5, 10}, {0, 20, 5, 10}, {0, 90, 5, 10}},
         DistributeMode::bottom,
         {{0, 0}, {0, 25}, {0, 0}}},
        {"a target of 52.5 rounds up",
         {{0, 0, 5, 10}, {0, 0, 5, 5}, {0, 90, 5, 10}},
         DistributeMode::bottom,
         {{0, 43}, {0, 0}, {0, 0}}},
        {"hspacing gap 35",
         {{0, 0, 10, 5}, {15, 0, 10, 5}, {90, 0, 10, 5}},
         DistributeMode::hspacing,
         {{0, 0}, {30, 0}, {0, 0}}},
        {"overlapping: a negative gap",
         {{0, 0, 10, 5}, {2, 0, 10, 5}, {10, 0, 10, 5}},
         DistributeMode::hspacing,
         {{0, 0}, {3, 0}, {0, 0}}},
        {"vspacing",
         {{0, 0, 5, 10}, {0, 40, 5, 20}, {0, 70, 5, 10}},
         DistributeMode::vspacing,
         {{0, 0}, {0, -10}, {0, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compute_distribute_deltas(c.rects, c.mode), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace velmor
