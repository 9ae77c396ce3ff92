/*
 * These tests drive the operations that cut, join, close, merge and delete parts of a vector path
 * by anchor index. Each test builds subpaths with line_of, calls one operation and checks the
 * optional result: the new path, the selection in the new numbering, and the shape groups that
 * changed. Anchor x values encode the starting index, so order_of can show how an edit cut,
 * rotated or reversed a subpath. A request that cannot be carried out must come back empty, and
 * those refusals are checked beside the successes.
 */
#include "core/vector/path_point_editing.h"

#include <gtest/gtest.h>

#include <vector>

#include "vector_test_support.h"

namespace velmor {
namespace {

using namespace vector_test;

// Anchor i sits at (10·i, tag) with handles one unit either side in x, so
// every anchor and every retraction can be told apart.
PathAnchor tagged(int i, double tag = 0.0) {
    const double x = 10.0 * i;
    // The smooth flag starts out true, so in_retracted and out_retracted, which both need it
    // false, cannot pass on an anchor the edit left alone.
    return {x, tag, x - 1.0, tag, x + 1.0, tag, true};
}

// The tag is the shared y of the whole line, which tells apart anchors of different subpaths that
// have the same index.
PathSubpath line_of(int n, bool closed, std::int32_t group = 0, double tag = 0.0) {
    PathSubpath s;
    for (int i = 0; i < n; ++i) {
        s.anchors.push_back(tagged(i, tag));
    }
    s.closed = closed;
    s.shape_group = group;
    return s;
}

// The original anchor indices along a subpath, read back from x.
std::vector<int> order_of(const PathSubpath& s) {
    std::vector<int> out;
    for (const PathAnchor& a : s.anchors) {
        // Adding 0.5 before the cast rounds to the nearest index. The result means something only
        // for anchors still at their starting x; a merged anchor at 16.67 would read as 2.
        out.push_back(static_cast<int>(a.x / 10.0 + 0.5));
    }
    return out;
}

// The comparison is exact on purpose: a retracted handle must be a copy of the anchor's own
// coordinates, not merely close to them.
bool in_retracted(const PathAnchor& a) { return a.in_x == a.x && a.in_y == a.y && !a.smooth; }
bool out_retracted(const PathAnchor& a) { return a.out_x == a.x && a.out_y == a.y && !a.smooth; }

TEST(PathPointEditing, BreakingOpenAndClosedSubpaths) {
    const VectorPath five = path_of({line_of(5, false, 7)});
    // Breaking at an interior anchor duplicates it: 0 to 4 becomes 0, 1, 2 and 2, 3, 4. Only the
    // two handles facing the cut are retracted, and both copies end up selected.
    const std::optional<PathPointEditResult> r = break_path_at_points(five, {{0, 2}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->path.subpaths.size(), 2u);
    EXPECT_EQ(order_of(r->path.subpaths[0]), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(order_of(r->path.subpaths[1]), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(out_retracted(r->path.subpaths[0].anchors[2]));
    EXPECT_TRUE(in_retracted(r->path.subpaths[1].anchors[0]));
    EXPECT_EQ(r->path.subpaths[0].anchors[0], tagged(0));
    EXPECT_EQ(r->path.subpaths[1].anchors[2], tagged(4));
    EXPECT_EQ(r->selection, (PathPointSet{{0, 2}, {1, 0}}));
    EXPECT_EQ(r->changed_groups, (std::vector<std::int32_t>{7}));
    EXPECT_FALSE(r->path.subpaths[1].closed);
    EXPECT_EQ(r->path.subpaths[1].shape_group, 7);
    EXPECT_EQ(five, path_of({line_of(5, false, 7)}));  // the input is untouched

    // The ends of an open subpath have nothing on one side to split off, so breaking there is
    // refused.
    EXPECT_FALSE(break_path_at_points(five, {{0, 0}}));
    EXPECT_FALSE(break_path_at_points(five, {{0, 4}}));
    // None of these names an anchor: 9 is past the last one, there is no subpath 3, and -1 is
    // negative.
    EXPECT_FALSE(break_path_at_points(five, {{0, 9}, {3, 1}, {-1, 0}}));
    EXPECT_FALSE(break_path_at_points(path_of({line_of(1, true)}), {{0, 0}}));

    const VectorPath square = path_of({line_of(4, true, 2)});
    // One break opens a closed subpath without dividing it. The ring is rotated to start at the
    // broken anchor and ends on its copy, so four anchors become five and the selection is 0 and
    // 4.
    const std::optional<PathPointEditResult> once = break_path_at_points(square, {{0, 1}});
    ASSERT_TRUE(once);
    ASSERT_EQ(once->path.subpaths.size(), 1u);
    EXPECT_EQ(order_of(once->path.subpaths[0]), (std::vector<int>{1, 2, 3, 0, 1}));
    EXPECT_TRUE(in_retracted(once->path.subpaths[0].anchors.front()));
    EXPECT_TRUE(out_retracted(once->path.subpaths[0].anchors.back()));
    EXPECT_EQ(once->selection, (PathPointSet{{0, 0}, {0, 4}}));
    // Two breaks give two pieces, and the second runs across the old closing segment, from 3
    // through 0 to 1.
    const std::optional<PathPointEditResult> twice = break_path_at_points(square, {{0, 1}, {0, 3}});
    ASSERT_TRUE(twice);
    ASSERT_EQ(twice->path.subpaths.size(), 2u);
    EXPECT_EQ(order_of(twice->path.subpaths[0]), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(order_of(twice->path.subpaths[1]), (std::vector<int>{3, 0, 1}));
}

TEST(PathPointEditing, BreakingSeveralSubpathsRenumbersTheSelection) {
    const VectorPath path = path_of({line_of(5, false, 1), line_of(3, false, 2, 50), line_of(3, true, 3, 90)});
    // The first subpath becomes outputs 0 and 1, the second becomes 2 and 3, and the untouched
    // ring moves from index 2 to 4. The expected selection uses these output indices, not the ones
    // passed in.
    const std::optional<PathPointEditResult> r = break_path_at_points(path, {{0, 2}, {1, 1}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->path.subpaths.size(), 5u);
    EXPECT_EQ(order_of(r->path.subpaths[0]), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(order_of(r->path.subpaths[1]), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(order_of(r->path.subpaths[2]), (std::vector<int>{0, 1}));
    EXPECT_EQ(order_of(r->path.subpaths[3]), (std::vector<int>{1, 2}));
    EXPECT_EQ(r->path.subpaths[4], path.subpaths[2]);
    EXPECT_EQ(r->selection, (PathPointSet{{0, 2}, {1, 0}, {2, 1}, {3, 0}}));
    // The comparison depends on order: group 2, from the later subpath, is listed before group 1.
    EXPECT_EQ(r->changed_groups, (std::vector<std::int32_t>{2, 1}));
}

TEST(PathPointEditing, JoiningEndPoints) {
    // Two ends of one open subpath.
    PathSubpath loop = line_of(2, false, 4);
    // The last argument forces a merge of the two ends. Here that would leave a single anchor, so
    // it is refused, while the same pair can be closed without merging.
    EXPECT_FALSE(join_path_end_points(path_of({loop}), {0, 0}, {0, 1}, true));
    const std::optional<PathPointEditResult> closed = join_path_end_points(path_of({loop}), {0, 1}, {0, 0}, false);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->path.subpaths[0].closed);
    EXPECT_EQ(closed->path.subpaths[0].anchors.size(), 2u);
    EXPECT_EQ(closed->selection, (PathPointSet{{0, 0}, {0, 1}}));
    loop.anchors[1].x = 0.005;
    EXPECT_FALSE(join_path_end_points(path_of({loop}), {0, 0}, {0, 1}, false));  // they coincide: a merge, refused

    PathSubpath ring = line_of(4, false, 4);
    // The last anchor lies 0.004 from the first, near enough to weld even though no merge is
    // forced. The weld sits at the midpoint, x = 0.002, and anchor 0's outgoing handle shifts with
    // it from 1 to 1.002.
    ring.anchors[3] = {0.004, 0, 0.004 - 1, 0, 0.004 + 1, 0, true};
    const std::optional<PathPointEditResult> welded = join_path_end_points(path_of({ring}), {0, 0}, {0, 3}, false);
    ASSERT_TRUE(welded);
    ASSERT_EQ(welded->path.subpaths[0].anchors.size(), 3u);
    EXPECT_TRUE(near_point(point(welded->path.subpaths[0].anchors[0]), {0.002, 0}));
    EXPECT_TRUE(near_point(out_point(welded->path.subpaths[0].anchors[0]), {1.002, 0}));
    EXPECT_EQ(welded->selection, (PathPointSet{{0, 0}}));

    // Anchor 0 of subpath 1 with anchor 0 of subpath 0: subpath 0 turns round.
    PathSubpath first = line_of(3, false, 5, 0);
    first.operation = PathCombineOp::subtract;
    const PathSubpath second = line_of(2, false, 6, 100);
    const VectorPath two = path_of({first, second, line_of(2, true, 9)});
    // The ends are 100 apart, so both anchors stay and a new segment links them, giving 3 + 2 = 5
    // anchors. The result takes the place, operation and group of the lower-numbered subpath,
    // although the other one is named first.
    const std::optional<PathPointEditResult> joined = join_path_end_points(two, {1, 0}, {0, 0}, false);
    ASSERT_TRUE(joined);
    ASSERT_EQ(joined->path.subpaths.size(), 2u);
    const PathSubpath& j = joined->path.subpaths[0];
    EXPECT_EQ(order_of(j), (std::vector<int>{2, 1, 0, 0, 1}));
    EXPECT_EQ(j.anchors[3].y, 100);
    EXPECT_EQ(j.operation, PathCombineOp::subtract);
    EXPECT_EQ(j.shape_group, 5);
    EXPECT_FALSE(j.closed);
    EXPECT_TRUE(near_point(out_point(j.anchors[0]), {19, 0}));  // reversed: handles swapped
    EXPECT_TRUE(out_retracted(j.anchors[2]));
    EXPECT_TRUE(in_retracted(j.anchors[3]));
    // The selection is the two anchors on either side of the new segment.
    EXPECT_EQ(joined->selection, (PathPointSet{{0, 2}, {0, 3}}));
    EXPECT_EQ(joined->changed_groups, (std::vector<std::int32_t>{5, 6}));
    // The second subpath has been absorbed, so the closed one after it moves down from index 2 to
    // 1.
    EXPECT_EQ(joined->path.subpaths[1], two.subpaths[2]);

    // A forced merge ignores the distance: (20, 0) and (10, 100) meet at (15, 50), and 3 + 2
    // anchors become 4.
    const std::optional<PathPointEditResult> forced = join_path_end_points(two, {0, 2}, {1, 1}, true);
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->path.subpaths[0].anchors.size(), 4u);
    EXPECT_TRUE(near_point(point(forced->path.subpaths[0].anchors[2]), {15, 50}));
    EXPECT_EQ(forced->selection, (PathPointSet{{0, 2}}));

    EXPECT_FALSE(join_path_end_points(two, {0, 1}, {1, 0}, false));  // interior anchor
    EXPECT_FALSE(join_path_end_points(two, {0, 0}, {2, 0}, false));  // closed subpath
    // An anchor cannot be joined to itself, and in the next call subpath 5 does not exist.
    EXPECT_FALSE(join_path_end_points(two, {0, 0}, {0, 0}, false));
    EXPECT_FALSE(join_path_end_points(two, {0, 0}, {5, 0}, false));
}

TEST(PathPointEditing, ClosingOpenSubpaths) {
    // Two anchors are too few here, although join_path_end_points does close such a subpath.
    EXPECT_FALSE(close_open_subpaths(path_of({line_of(2, false)}), {{0, 0}}));
    PathSubpath three = line_of(3, false, 1);
    // The ends are 0.003 apart, but welding them would leave only two anchors. The subpath is
    // closed with all three kept and the handles at the seam retracted.
    three.anchors[2] = {0.003, 0, 0, 0, 0, 0, false};
    // Naming the middle anchor is enough: a point only picks out its subpath, and the selection
    // returned is the two ends.
    const std::optional<PathPointEditResult> kept = close_open_subpaths(path_of({three}), {{0, 1}});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->path.subpaths[0].anchors.size(), 3u);
    EXPECT_TRUE(kept->path.subpaths[0].closed);
    EXPECT_TRUE(in_retracted(kept->path.subpaths[0].anchors[0]));
    EXPECT_EQ(kept->selection, (PathPointSet{{0, 0}, {0, 2}}));

    PathSubpath four = line_of(4, false, 1);
    // With four anchors the weld goes ahead, as three remain. The incoming handle comes from the
    // last anchor and moves with it: -3 + (0.002 - 0.004) = -3.002. The outgoing handle comes from
    // the first: 1 + 0.002 = 1.002.
    four.anchors[3] = {0.004, 0, -3, 0, 5, 0, false};
    const VectorPath both = path_of({four, line_of(3, false, 2, 40), line_of(4, true, 3)});
    // The third subpath is already closed, so naming it changes nothing and adds neither its
    // points nor its group to the result.
    const std::optional<PathPointEditResult> r = close_open_subpaths(both, {{1, 0}, {0, 2}, {2, 1}});
    ASSERT_TRUE(r);
    const PathSubpath& merged = r->path.subpaths[0];
    ASSERT_EQ(merged.anchors.size(), 3u);
    EXPECT_TRUE(near_point(point(merged.anchors[0]), {0.002, 0}));
    EXPECT_TRUE(near_point(in_point(merged.anchors[0]), {-3 - 0.002, 0}));
    EXPECT_TRUE(near_point(out_point(merged.anchors[0]), {1.002, 0}));
    EXPECT_TRUE(r->path.subpaths[1].closed);
    EXPECT_EQ(r->path.subpaths[2], both.subpaths[2]);
    EXPECT_EQ(r->selection, (PathPointSet{{0, 0}, {0, 2}, {1, 0}, {1, 2}}));
    EXPECT_EQ(r->changed_groups, (std::vector<std::int32_t>{1, 2}));
}

TEST(PathPointEditing, MergingRunsOfAnchors) {
    const VectorPath open = path_of({line_of(5, false, 3)});
    // The centroid of x = 10, 20 and 30 is 20. The merged anchor takes its incoming handle from
    // the first anchor of the run and its outgoing one from the last.
    const std::optional<PathPointEditResult> middle = merge_path_points(open, {{0, 1}, {0, 2}, {0, 3}});
    ASSERT_TRUE(middle);
    const PathSubpath& m = middle->path.subpaths[0];
    ASSERT_EQ(m.anchors.size(), 3u);
    EXPECT_EQ(m.anchors[0], tagged(0));
    EXPECT_TRUE(near_point(point(m.anchors[1]), {20, 0}));
    EXPECT_TRUE(near_point(in_point(m.anchors[1]), {19, 0}));  // anchor 1's handle, moved to the centroid
    EXPECT_TRUE(near_point(out_point(m.anchors[1]), {21, 0}));  // anchor 3's
    EXPECT_FALSE(m.anchors[1].smooth);
    EXPECT_EQ(m.anchors[2], tagged(4));
    EXPECT_EQ(middle->selection, (PathPointSet{{0, 1}}));
    EXPECT_EQ(middle->changed_groups, (std::vector<std::int32_t>{3}));

    const VectorPath closed = path_of({line_of(5, true)});
    // On a closed subpath the run 4, 0, 1 is contiguous across the seam, so it starts at anchor 4.
    // That anchor's incoming handle moves from 39 by 50/3 - 40, to 50/3 - 1. The merged anchor
    // becomes index 0, followed by the old 2 and 3.
    const std::optional<PathPointEditResult> wrap = merge_path_points(closed, {{0, 4}, {0, 0}, {0, 1}});
    ASSERT_TRUE(wrap);
    ASSERT_EQ(wrap->path.subpaths[0].anchors.size(), 3u);
    EXPECT_TRUE(near_point(point(wrap->path.subpaths[0].anchors[0]), {(40.0 + 0 + 10) / 3, 0}, 1e-9));
    EXPECT_TRUE(near_point(in_point(wrap->path.subpaths[0].anchors[0]), {(50.0 / 3) - 1, 0}, 1e-9));
    EXPECT_EQ(order_of(wrap->path.subpaths[0]).back(), 3);
    EXPECT_EQ(wrap->path.subpaths[0].anchors[1], tagged(2));
    EXPECT_EQ(wrap->selection, (PathPointSet{{0, 0}}));

    // Anchors 0 and 2 are not neighbours in an open line. In the closed triangle below they are,
    // through the closing segment, and they merge at (0 + 20) / 2 = 10.
    EXPECT_FALSE(merge_path_points(open, {{0, 0}, {0, 2}}));
    const std::optional<PathPointEditResult> neighbours = merge_path_points(path_of({line_of(3, true)}), {{0, 0}, {0, 2}});
    ASSERT_TRUE(neighbours);
    ASSERT_EQ(neighbours->path.subpaths[0].anchors.size(), 2u);
    EXPECT_TRUE(near_point(point(neighbours->path.subpaths[0].anchors[0]), {10, 0}));
    EXPECT_EQ(neighbours->path.subpaths[0].anchors[1], tagged(1));

    // Merging every anchor of a subpath would collapse it to one point, so it is refused whether
    // the subpath is open or closed.
    EXPECT_FALSE(merge_path_points(open, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}));
    EXPECT_FALSE(merge_path_points(closed, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}));
    EXPECT_FALSE(merge_path_points(open, {{0, 1}}));
    // Points in two subpaths merge only as a pair of ends; three points spread over both are
    // refused.
    EXPECT_FALSE(merge_path_points(path_of({line_of(5, false), line_of(3, false)}), {{0, 1}, {1, 1}, {1, 2}}));
    EXPECT_FALSE(merge_path_points(open, {{0, 1}, {0, 7}}));

    // Two end points of different subpaths weld however far apart they are.
    const std::optional<PathPointEditResult> far =
        merge_path_points(path_of({line_of(2, false, 0, 0), line_of(2, false, 1, 900)}), {{0, 1}, {1, 0}});
    ASSERT_TRUE(far);
    ASSERT_EQ(far->path.subpaths.size(), 1u);
    EXPECT_EQ(far->path.subpaths[0].anchors.size(), 3u);
    // This is the midpoint of (10, 0) and (0, 900).
    EXPECT_TRUE(near_point(point(far->path.subpaths[0].anchors[1]), {5, 450}));
}

TEST(PathPointEditing, SegmentsBetweenPointsAndTheirDeletion) {
    const VectorPath closed = path_of({line_of(4, true, 8)});
    const PathPointSet all{{0, 0}, {0, 1}, {0, 2}, {0, 3}};
    // A segment is named by the anchor it starts from, so points and segments share one set type.
    // Segment 3 of the ring runs from anchor 3 back to 0; an open line of four has no such
    // segment.
    EXPECT_EQ(path_segments_between_points(closed, all), all);
    const VectorPath open = path_of({line_of(4, false)});
    EXPECT_EQ(path_segments_between_points(open, all), (PathPointSet{{0, 0}, {0, 1}, {0, 2}}));
    // A segment counts only when both of its ends are selected, which leaves just 2 to 3. The
    // point in the absent subpath 4 is ignored.
    EXPECT_EQ(path_segments_between_points(open, {{0, 0}, {0, 2}, {0, 3}, {4, 0}}), (PathPointSet{{0, 2}}));
    EXPECT_EQ(path_segments_between_points(path_of({line_of(1, true)}), {{0, 0}}), PathPointSet{});

    // Deleting a segment opens the ring at that gap: the path starts at 2, just after it, and ends
    // at 1. Unlike a break, no anchor is duplicated.
    const std::optional<PathPointEditResult> one = delete_path_segments(closed, {{0, 1}});
    ASSERT_TRUE(one);
    ASSERT_EQ(one->path.subpaths.size(), 1u);
    EXPECT_EQ(order_of(one->path.subpaths[0]), (std::vector<int>{2, 3, 0, 1}));
    EXPECT_FALSE(one->path.subpaths[0].closed);
    EXPECT_TRUE(in_retracted(one->path.subpaths[0].anchors.front()));
    EXPECT_TRUE(out_retracted(one->path.subpaths[0].anchors.back()));
    EXPECT_TRUE(one->selection.empty());
    EXPECT_EQ(one->changed_groups, (std::vector<std::int32_t>{8}));

    // The gaps after 1 and after 3 leave two pieces of two anchors each.
    const std::optional<PathPointEditResult> two = delete_path_segments(closed, {{0, 1}, {0, 3}});
    ASSERT_TRUE(two);
    ASSERT_EQ(two->path.subpaths.size(), 2u);
    EXPECT_EQ(order_of(two->path.subpaths[0]), (std::vector<int>{2, 3}));
    EXPECT_EQ(order_of(two->path.subpaths[1]), (std::vector<int>{0, 1}));

    const VectorPath pair = path_of({line_of(2, false), line_of(3, false, 1, 30)});
    // Removing the only segment leaves two lone anchors. Both are dropped, so the subpath
    // disappears and the next one takes index 0.
    const std::optional<PathPointEditResult> gone = delete_path_segments(pair, {{0, 0}});
    ASSERT_TRUE(gone);
    ASSERT_EQ(gone->path.subpaths.size(), 1u);
    EXPECT_EQ(gone->path.subpaths[0], pair.subpaths[1]);

    const std::optional<PathPointEditResult> inner = delete_path_segments(open, {{0, 1}});
    ASSERT_TRUE(inner);
    ASSERT_EQ(inner->path.subpaths.size(), 2u);
    EXPECT_EQ(inner->path.subpaths[0].anchors[0], tagged(0));  // the subpath's own end keeps its handle
    EXPECT_TRUE(out_retracted(inner->path.subpaths[0].anchors[1]));
    EXPECT_EQ(inner->path.subpaths[1].anchors[1], tagged(3));

    // Segment 3 would start at the last anchor of an open line, so it does not exist; nor do
    // segment -1 and subpath 2.
    EXPECT_FALSE(delete_path_segments(open, {{0, 3}, {0, -1}, {2, 0}}));
    EXPECT_FALSE(delete_path_segments(path_of({line_of(1, false)}), {{0, 0}}));
}

}  // namespace
}  // namespace velmor
