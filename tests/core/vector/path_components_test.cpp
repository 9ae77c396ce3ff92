/*
 * Checks the operations on path components, where a component is the set of subpaths that share a
 * group number and need not be adjacent. Rectangles with chosen groups and operations go through
 * extracting, appending, merging and splitting. The results are read back mainly as the list of
 * groups in path order, with boxes where tracing may move points slightly. Merge and split return
 * an empty optional when there is nothing to do, which differs from a result whose path is empty.
 */
#include "core/vector/path_components.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "vector_test_support.h"

namespace velmor {
namespace {

using namespace vector_test;

PathSubpath rect(double l, double t, double r, double b, std::int32_t group,
                 PathCombineOp op = PathCombineOp::unite) {
    PathSubpath s = sharp_polygon({{l, t}, {r, t}, {r, b}, {l, b}}, true, group);
    s.operation = op;
    return s;
}

// One entry per subpath in path order, repeats included, so a single comparison covers numbering,
// order and count.
std::vector<std::int32_t> groups_of(const VectorPath& p) {
    std::vector<std::int32_t> out;
    for (const PathSubpath& s : p.subpaths) {
        out.push_back(s.shape_group);
    }
    return out;
}

// The box of every anchor of the group's subpaths.
std::array<double, 4> group_box(const VectorPath& p, std::int32_t group) {
    // The box starts inside out, so the first anchor replaces all four values. A group without
    // anchors keeps these values and fails a box check clearly. Handles are not counted, which
    // suits straight-edged outlines.
    std::array<double, 4> b{1e9, 1e9, -1e9, -1e9};
    for (const PathSubpath& s : p.subpaths) {
        if (s.shape_group != group) {
            continue;
        }
        for (const PathAnchor& a : s.anchors) {
            b = {std::min(b[0], a.x), std::min(b[1], a.y), std::max(b[2], a.x), std::max(b[3], a.y)};
        }
    }
    return b;
}

// The default tolerance is a little wider than the 0.25 passed to the merges, so traced corners
// may be off by that much.
void expect_box(const std::array<double, 4>& got, const std::array<double, 4>& want, double tolerance = 0.3) {
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i], want[i], tolerance) << i;
    }
}

TEST(PathComponents, ExtractRemoveAppendAndRepair) {
    VectorPath path = path_of({rect(0, 0, 5, 5, 1), rect(10, 0, 15, 5, 2), rect(20, 0, 25, 5, 1)});
    path.path_fill_rule = 1;
    // The repeated number must not extract the component twice.
    const std::vector<std::int32_t> one{1, 1};
    const VectorPath ones = path_components(path, one);
    EXPECT_EQ(groups_of(ones), (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(ones.path_fill_rule, 1);
    EXPECT_EQ(groups_of(path_without_components(path, one)), (std::vector<std::int32_t>{2}));

    VectorPath empty;
    const std::map<std::int32_t, std::int32_t> from_zero = append_path_components(empty, path);
    // Appended groups are renumbered in order of first appearance, starting above the highest
    // group of the target, or at 0 when it is empty. With 6 present, 1 becomes 7 and 2 becomes 8,
    // and the later subpath of group 1 joins 7 again. The returned map goes from old to new
    // numbers.
    EXPECT_EQ(from_zero, (std::map<std::int32_t, std::int32_t>{{1, 0}, {2, 1}}));
    EXPECT_EQ(groups_of(empty), (std::vector<std::int32_t>{0, 1, 0}));
    VectorPath target = path_of({rect(0, 0, 1, 1, 6)});
    EXPECT_EQ(append_path_components(target, path), (std::map<std::int32_t, std::int32_t>{{1, 7}, {2, 8}}));
    EXPECT_EQ(groups_of(target), (std::vector<std::int32_t>{6, 7, 8, 7}));

    VectorPath cutting = path_of({rect(0, 0, 5, 5, 3, PathCombineOp::subtract), rect(1, 1, 2, 2, 4, PathCombineOp::subtract),
                                  rect(6, 6, 7, 7, 3, PathCombineOp::subtract)});
    // The first component is group 3, so its second subpath changes too although group 4 lies
    // between them. Group 4 keeps subtracting.
    make_first_component_paint(cutting);
    EXPECT_EQ(cutting.subpaths[0].operation, PathCombineOp::unite);
    EXPECT_EQ(cutting.subpaths[1].operation, PathCombineOp::subtract);
    EXPECT_EQ(cutting.subpaths[2].operation, PathCombineOp::unite);
    // The first subpath already unites, so nothing is changed, not even the subtracting subpath in
    // the same group.
    VectorPath painting = path_of({rect(0, 0, 5, 5, 3), rect(1, 1, 2, 2, 3, PathCombineOp::subtract)});
    const VectorPath before = painting;
    make_first_component_paint(painting);
    EXPECT_EQ(painting, before);
}

TEST(PathComponents, MergingTracesOverlappingComponents) {
    const VectorPath path = path_of({rect(0, 0, 40, 40, 9), rect(10, 10, 30, 30, 1), rect(20, 20, 50, 50, 1),
                                     rect(50, 20, 60, 30, 2)});
    // No subpath has group 7, so there is nothing to merge.
    EXPECT_FALSE(merge_path_components(path, std::vector<std::int32_t>{7}, 0.25));

    // A component fills even-odd: its two overlapping rectangles trace as an
    // outline and the hole where they overlap, together in place.
    const std::optional<MergeComponentsResult> single = merge_path_components(path, std::vector<std::int32_t>{1}, 0.25);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->group, 1);
    // The squares 10 to 30 and 20 to 50 overlap from 20 to 30, and that overlap is the hole, the
    // second subpath.
    EXPECT_EQ(single->subpath_count, 2u);
    EXPECT_EQ(groups_of(single->path), (std::vector<std::int32_t>{9, 1, 1, 2}));
    expect_box(group_box(single->path, 1), {10, 10, 50, 50});
    EXPECT_EQ(single->selected_groups, (std::vector<std::int32_t>{1}));
    EXPECT_TRUE(single->kept_groups.empty());

    // Group 2 touches group 1 along the edge x = 50: one cluster, one outline.
    const std::optional<MergeComponentsResult> touching =
        merge_path_components(path, std::vector<std::int32_t>{2, 1, 2}, 0.25);
    ASSERT_TRUE(touching);
    EXPECT_EQ(touching->group, 1);  // the first in path order, not in the caller's list
    EXPECT_EQ(touching->removed_groups, (std::vector<std::int32_t>{2}));
    EXPECT_EQ(touching->subpath_count, 2u);
    expect_box(group_box(touching->path, 1), {10, 10, 60, 50});
    EXPECT_TRUE(touching->kept_groups.empty());

    // Group 1 lies inside group 9 without touching it: containment joins them.
    const VectorPath nested = path_of({rect(0, 0, 40, 40, 9), rect(10, 10, 20, 20, 1)});
    const std::optional<MergeComponentsResult> inside = merge_path_components(nested, std::vector<std::int32_t>{9, 1}, 0.25);
    ASSERT_TRUE(inside);
    // The inner rectangle is swallowed by the union, so only the outer outline remains, under
    // group 9, which comes first in the path.
    EXPECT_EQ(inside->subpath_count, 1u);
    expect_box(group_box(inside->path, 9), {0, 0, 40, 40});
}

TEST(PathComponents, MergingApartComponentsKeepsTheirPoints) {
    const VectorPath path = path_of({rect(0, 0, 10, 10, 4), rect(50, 0, 60, 10, 5, PathCombineOp::subtract),
                                     rect(100, 0, 110, 10, 6)});
    const std::optional<MergeComponentsResult> r = merge_path_components(path, std::vector<std::int32_t>{4, 6}, 0.25);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kept_groups, (std::vector<std::int32_t>{4, 6}));
    ASSERT_EQ(r->path.subpaths.size(), 3u);
    // The rectangles are 90 apart and form separate clusters, so their anchors are carried over
    // exactly and not traced. The second one takes group 4 and moves up behind the first, ahead of
    // the unselected group 5.
    EXPECT_EQ(r->path.subpaths[0].anchors, path.subpaths[0].anchors);
    EXPECT_EQ(r->path.subpaths[1].anchors, path.subpaths[2].anchors);
    EXPECT_EQ(groups_of(r->path), (std::vector<std::int32_t>{4, 4, 5}));

    // A subtracting component alone in its cluster, after the first, goes.
    const std::optional<MergeComponentsResult> mixed =
        merge_path_components(path, std::vector<std::int32_t>{4, 5, 6}, 0.25);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->kept_groups, (std::vector<std::int32_t>{4, 6}));
    EXPECT_EQ(mixed->subpath_count, 2u);
    // Both numbers are gone from the path for different reasons: 5 was dropped with its outline,
    // while 6 lives on inside group 4.
    EXPECT_EQ(mixed->removed_groups, (std::vector<std::int32_t>{5, 6}));

    // Every component subtracts: they stay, as one subtracting component.
    const VectorPath cuts = path_of({rect(0, 0, 10, 10, 1, PathCombineOp::subtract),
                                     rect(50, 0, 60, 10, 2, PathCombineOp::subtract)});
    const std::optional<MergeComponentsResult> all = merge_path_components(cuts, std::vector<std::int32_t>{1, 2}, 0.25);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->subpath_count, 2u);
    for (const PathSubpath& s : all->path.subpaths) {
        EXPECT_EQ(s.operation, PathCombineOp::subtract);
        EXPECT_EQ(s.shape_group, 1);
    }

    // An intersecting component makes the whole selection one traced cluster.
    const VectorPath crossing = path_of({rect(0, 0, 10, 10, 1), rect(50, 0, 60, 10, 2, PathCombineOp::intersect)});
    const std::optional<MergeComponentsResult> traced =
        merge_path_components(crossing, std::vector<std::int32_t>{1, 2}, 0.25);
    // The merge succeeds even though its path is empty, so a caller must check the path as well as
    // the optional.
    ASSERT_TRUE(traced);
    EXPECT_TRUE(traced->kept_groups.empty());
    EXPECT_EQ(traced->subpath_count, 0u);  // nothing lies in both
    EXPECT_TRUE(traced->selected_groups.empty());
    EXPECT_TRUE(traced->path.subpaths.empty());
}

TEST(PathComponents, SplittingIntoSeparateOutlines) {
    const VectorPath three = path_of({rect(0, 0, 10, 10, 2), rect(20, 0, 30, 10, 2), rect(40, 0, 50, 10, 2),
                                      rect(0, 50, 5, 55, 7)});
    const std::optional<SplitComponentsResult> r = split_path_components(three, std::vector<std::int32_t>{2});
    ASSERT_TRUE(r);
    // The first outline keeps group 2 and the others get numbers above the highest in the path, 7.
    // The new components stay where the old one was, ahead of group 7.
    EXPECT_EQ(groups_of(r->path), (std::vector<std::int32_t>{2, 8, 9, 7}));
    EXPECT_EQ(r->split_groups, (std::vector<std::int32_t>{2}));
    EXPECT_EQ(r->new_groups, (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, 8}, {2, 9}}));
    EXPECT_EQ(r->selected_groups, (std::vector<std::int32_t>{2, 8, 9}));

    const VectorPath ring = path_of({rect(0, 0, 40, 40, 1), rect(10, 10, 30, 30, 1, PathCombineOp::subtract)});
    // A hole belongs to the outline around it, so a ring is one piece and can't be split.
    EXPECT_FALSE(split_path_components(ring, std::vector<std::int32_t>{1}));
    VectorPath island = ring;
    island.subpaths.push_back(rect(15, 15, 25, 25, 1));
    const std::optional<SplitComponentsResult> apart = split_path_components(island, std::vector<std::int32_t>{1});
    ASSERT_TRUE(apart);
    // The island inside the hole is a piece of its own and gets group 2, while the hole stays with
    // its outer outline.
    EXPECT_EQ(groups_of(apart->path), (std::vector<std::int32_t>{1, 1, 2}));
    EXPECT_EQ(apart->path.subpaths[1].operation, PathCombineOp::unite);  // the group's first operation

    const VectorPath touching = path_of({rect(0, 0, 10, 10, 1), rect(10, 0, 20, 10, 1)});
    // Sharing the edge x = 10 is enough to keep two outlines together.
    EXPECT_FALSE(split_path_components(touching, std::vector<std::int32_t>{1}));
    const VectorPath crossing = path_of({rect(0, 0, 10, 10, 3, PathCombineOp::intersect), rect(40, 0, 50, 10, 3)});
    // The rectangles lie apart, but a component that intersects is left whole, since its separate
    // pieces would each intersect in turn.
    EXPECT_FALSE(split_path_components(crossing, std::vector<std::int32_t>{3}));
    EXPECT_FALSE(split_path_components(three, std::vector<std::int32_t>{5}));
}

TEST(PathComponents, AComponentTooLargeToRelateIsNotSplit) {
    VectorPath many;
    // Counting up to and including the limit makes one subpath too many. The squares have side 1
    // and a pitch of 3, 200 to a row, so none touch and only their number can prevent the split.
    for (std::size_t i = 0; i <= kMaxSplitSubpaths; ++i) {
        const double x = static_cast<double>(i % 200) * 3.0;
        const double y = static_cast<double>(i / 200) * 3.0;
        many.subpaths.push_back(rect(x, y, x + 1, y + 1, 0));
    }
    EXPECT_FALSE(split_path_components(many, std::vector<std::int32_t>{0}));
    many.subpaths.resize(300);
    const std::optional<SplitComponentsResult> r = split_path_components(many, std::vector<std::int32_t>{0});
    ASSERT_TRUE(r);
    // One square keeps group 0 and the other 299 get new groups, which shows that the same layout
    // splits once it is small enough.
    EXPECT_EQ(r->selected_groups.size(), 300u);
}

}  // namespace
}  // namespace velmor
