/*
 * Extracts, removes, appends, merges and splits the components of a path, a component being the
 * subpaths that share a shape group number. Merging and splitting flatten outlines, round them to
 * an integer grid and compare them exactly, then collect related ones in a union-find whose
 * clusters keep path order. Merging traces each cluster of several groups into new fitted curves
 * and gives everything the first selected group's number. Splitting keeps the original curves and
 * only renumbers them. Most operations return a new path, but appending and turning the first
 * component into paint change the path they are given.
 */
#include "core/vector/path_components.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

#include "core/vector/curve_fitting.h"
#include "core/vector/fill_boundary.h"
#include "core/vector/fill_rasterizer.h"

namespace velmor {
namespace {

using GroupSet = std::set<std::int32_t>;

// A position in 1/256 pixel. Integers make the side-of-line tests exact, so touching outlines are
// not missed through floating-point rounding.
struct GridPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// Far beyond any coordinate the rasteriser draws, and small enough that the
// 128-bit cross products below stay exact.
constexpr double kGridLimit = 9.0e15;

std::int64_t to_grid(double v) noexcept {
    const double scaled = v * 256.0;
    if (!std::isfinite(scaled)) {
        // A value that is not finite falls to the origin, since llround has no defined result for
        // it. The clamp below serves the same end for huge values. 1.5 pixels becomes 384.
        return 0;
    }
    return std::llround(std::clamp(scaled, -kGridLimit, kGridLimit));
}

// Both bounds are inclusive. The default, with max below min, stands for an outline without
// points.
struct Box {
    std::int64_t min_x = 0;
    std::int64_t min_y = 0;
    std::int64_t max_x = -1;
    std::int64_t max_y = -1;
};

bool boxes_overlap(const Box& a, const Box& b) noexcept {
    // Boxes that share only an edge or a corner count as overlapping, because outlines that merely
    // touch must still reach the exact edge test. Callers skip outlines without loops first, as a
    // default box has no meaning here.
    return a.max_x >= b.min_x && b.max_x >= a.min_x && a.max_y >= b.min_y && b.max_y >= a.min_y;
}

Box edge_box(GridPoint p, GridPoint q) noexcept {
    return {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
}

bool in_box(const Box& b, GridPoint p) noexcept {
    return p.x >= b.min_x && p.x <= b.max_x && p.y >= b.min_y && p.y <= b.max_y;
}

// Loops are closed implicitly: the last point joins the first without being repeated. The box
// surrounds all loops together.
struct ComponentOutline {
    std::vector<std::vector<GridPoint>> loops;
    Box box;
};

ComponentOutline outline_of(const std::vector<std::vector<std::pair<double, double>>>& polylines) {
    ComponentOutline out;
    bool first = true;
    for (const auto& polyline : polylines) {
        std::vector<GridPoint> loop;
        loop.reserve(polyline.size());
        for (const auto& [x, y] : polyline) {
            const GridPoint p{to_grid(x), to_grid(y)};
            // The flag spans all polylines, so the box is started once, by the first point found,
            // and an empty polyline before it does no harm.
            if (first) {
                out.box = {p.x, p.y, p.x, p.y};
                first = false;
            } else {
                out.box = {std::min(out.box.min_x, p.x), std::min(out.box.min_y, p.y), std::max(out.box.max_x, p.x),
                           std::max(out.box.max_y, p.y)};
            }
            loop.push_back(p);
        }
        out.loops.push_back(std::move(loop));
    }
    return out;
}

int orient_sign(GridPoint a, GridPoint b, GridPoint c) noexcept {
    // The cross product of ab and ac. Differences can reach 1.8e16, so a product can reach about
    // 3.2e32, far above what 64 bits hold. With y down, 1 means that c lies clockwise from ab on
    // screen: a = (0, 0), b = (1, 0), c = (0, 1) gives 1.
    const __int128 v = static_cast<__int128>(b.x - a.x) * (c.y - a.y) - static_cast<__int128>(b.y - a.y) * (c.x - a.x);
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

bool edges_meet(GridPoint p, GridPoint q, GridPoint c, GridPoint d) noexcept {
    const int o1 = orient_sign(p, q, c);
    const int o2 = orient_sign(p, q, d);
    const int o3 = orient_sign(c, d, p);
    const int o4 = orient_sign(c, d, q);
    // A proper crossing: each edge has its ends strictly on opposite sides of the other.
    if (o1 * o2 < 0 && o3 * o4 < 0) {
        return true;
    }
    const Box pq = edge_box(p, q);
    const Box cd = edge_box(c, d);
    // What is left is contact at an end or an overlap along one line. A zero sign puts the point
    // on the infinite line, and the box test then puts it on the edge itself. For (0, 0)–(10, 0)
    // and (5, 0)–(5, 8), o1 is 0 and c lies in the first edge's box, so they meet.
    return (o1 == 0 && in_box(pq, c)) || (o2 == 0 && in_box(pq, d)) || (o3 == 0 && in_box(cd, p)) ||
           (o4 == 0 && in_box(cd, q));
}

// Some edge of a meets some edge of b (closing edges included).
bool outlines_touch(const ComponentOutline& a, const ComponentOutline& b) {
    for (const std::vector<GridPoint>& la : a.loops) {
        for (std::size_t i = 0; i < la.size(); ++i) {
            const GridPoint p = la[i];
            const GridPoint q = la[(i + 1) % la.size()];
            // Checking each edge of a against the whole box of b avoids the inner loops for edges
            // that are far away. An outline lying wholly inside the other is not reported here, so
            // callers test for that with point_inside.
            if (!boxes_overlap(edge_box(p, q), b.box)) {
                continue;
            }
            for (const std::vector<GridPoint>& lb : b.loops) {
                for (std::size_t j = 0; j < lb.size(); ++j) {
                    if (edges_meet(p, q, lb[j], lb[(j + 1) % lb.size()])) {
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

// Even-odd over every loop together; horizontal edges never count.
bool point_inside(GridPoint pt, const ComponentOutline& o) noexcept {
    bool inside = false;
    for (const std::vector<GridPoint>& loop : o.loops) {
        if (loop.empty()) {
            continue;
        }
        GridPoint a = loop.back();
        for (const GridPoint& b : loop) {
            // True when the edge spans the point's height, with its smaller y included and its
            // larger y excluded. A vertex passed by two edges going the same way is thus counted
            // once, not twice.
            if ((pt.y < a.y) == (b.y <= pt.y)) {
                const __int128 cross = static_cast<__int128>(a.y - b.y) * (pt.x - a.x) +
                                       static_cast<__int128>(b.x - a.x) * (pt.y - a.y);
                // Flips for edges to the right of the point. For the square (0, 0) to (10, 10) and
                // the point (5, 5), the left edge does not flip and the right edge does, so the
                // point is inside. A point exactly on an edge may fall either way depending on the
                // edge's direction, so callers look for contact first.
                if ((a.y >= b.y) != (cross > 0)) {
                    inside = !inside;
                }
            }
            a = b;
        }
    }
    return inside;
}

// Disjoint sets over indices 0 to n − 1, in which the root of a set is its smallest member.
struct UnionFind {
    std::vector<std::size_t> parent;
    explicit UnionFind(std::size_t n) : parent(n) {
        for (std::size_t i = 0; i < n; ++i) {
            parent[i] = i;
        }
    }
    std::size_t root(std::size_t i) {
        while (parent[i] != i) {
            // Each step links a node to its grandparent, which shortens later searches without
            // changing any root.
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    }
    void join(std::size_t a, std::size_t b) {
        const std::size_t ra = root(a);
        const std::size_t rb = root(b);
        if (ra != rb) {
            // The smaller root wins, which keeps the root the smallest member. clusters() relies
            // on this for its order.
            parent[std::max(ra, rb)] = std::min(ra, rb);
        }
    }
    // Sets ordered by their smallest member, members in index order.
    std::vector<std::vector<std::size_t>> clusters() {
        std::vector<std::vector<std::size_t>> out;
        // Maps a root to its position in the output; SIZE_MAX marks a set not met yet.
        std::vector<std::size_t> slot(parent.size(), SIZE_MAX);
        for (std::size_t i = 0; i < parent.size(); ++i) {
            const std::size_t r = root(i);
            if (slot[r] == SIZE_MAX) {
                slot[r] = out.size();
                out.emplace_back();
            }
            out[slot[r]].push_back(i);
        }
        return out;
    }
};

// The first subpath's operation stands for the whole group in this code. The pointer refers into
// the path and is valid only while its subpaths stay unchanged; it is null when the group is
// absent.
const PathSubpath* first_subpath(const VectorPath& path, std::int32_t group) {
    for (const PathSubpath& s : path.subpaths) {
        if (s.shape_group == group) {
            return &s;
        }
    }
    return nullptr;
}

// The selected groups in the order in which the path first shows them, whatever order the caller
// gave. Numbers that the path does not hold drop out.
std::vector<std::int32_t> distinct_selected(const VectorPath& path, const GroupSet& selected) {
    std::vector<std::int32_t> out;
    GroupSet seen;
    for (const PathSubpath& s : path.subpaths) {
        if (selected.contains(s.shape_group) && seen.insert(s.shape_group).second) {
            out.push_back(s.shape_group);
        }
    }
    return out;
}

// True for an empty list, so the caller must rule that out first.
bool all_groups_subtract(const VectorPath& path, std::span<const std::int32_t> groups) {
    return std::all_of(groups.begin(), groups.end(), [&](std::int32_t g) {
        const PathSubpath* first = first_subpath(path, g);
        return first != nullptr && first->operation == PathCombineOp::subtract;
    });
}

std::vector<PathSubpath> traced_components(const VectorPath& path, std::span<const std::int32_t> groups,
                                           bool all_subtract, double tolerance) {
    VectorPath combined;
    for (const std::int32_t g : groups) {
        for (const PathSubpath& s : path.subpaths) {
            if (s.shape_group == g) {
                PathSubpath copy = s;
                // A group at the start has nothing before it to act on, so it is traced as paint.
                // When every group subtracts, all are united to get the outline of the combined
                // cut; place_merged_component gives the subtract operation back afterwards.
                if (all_subtract || g == groups.front()) {
                    copy.operation = PathCombineOp::unite;
                }
                combined.subpaths.push_back(std::move(copy));
            }
        }
    }
    const PathFitOptions options{.tolerance = tolerance,
                                 .corner_angle = 45.0,
                                 .key_point_tangents = false,
                                 .straighten_flat_segments = true,
                                 .max_iterations = 8};
    std::vector<PathSubpath> pieces;
    for (const auto& contour : vector_path_fill_contours(combined)) {
        std::vector<FitPoint> points;
        points.reserve(contour.size());
        for (const auto& [x, y] : contour) {
            points.push_back({x, y});
        }
        PathSubpath fitted = fit_closed_loop(points, options);
        // A loop fitted to fewer than two anchors is left out, so a tiny contour can vanish from
        // the result.
        if (fitted.anchors.size() >= 2) {
            fitted.closed = true;
            pieces.push_back(std::move(fitted));
        }
    }
    return pieces;
}

MergeComponentsResult place_merged_component(const VectorPath& path, std::span<const std::int32_t> selected,
                                             std::vector<PathSubpath> pieces) {
    MergeComponentsResult result;
    // Needs a non-empty selection in path order, as distinct_selected returns it: the first entry
    // gives the merged component its number, operation and place.
    result.group = selected.front();
    const PathSubpath* first = first_subpath(path, result.group);
    const PathCombineOp op = first != nullptr ? first->operation : PathCombineOp::unite;
    for (PathSubpath& piece : pieces) {
        piece.shape_group = result.group;
        piece.operation = op;
    }
    const GroupSet chosen(selected.begin(), selected.end());
    result.path.path_fill_rule = path.path_fill_rule;
    result.path.initial_fill_rule = path.initial_fill_rule;
    bool placed = false;
    for (const PathSubpath& s : path.subpaths) {
        if (!chosen.contains(s.shape_group)) {
            result.path.subpaths.push_back(s);
        } else if (!placed) {
            // All pieces go in where the first selected subpath stood, and later selected subpaths
            // are dropped. Unselected subpaths keep their order around them.
            placed = true;
            result.path.subpaths.insert(result.path.subpaths.end(), pieces.begin(), pieces.end());
        }
    }
    result.subpath_count = pieces.size();
    result.removed_groups.assign(selected.begin() + 1, selected.end());
    // When tracing leaves nothing, the group no longer exists in the new path, so nothing is
    // reported as selected.
    if (!pieces.empty()) {
        result.selected_groups = {result.group};
    }
    return result;
}

// The pieces of one component: members that touch, and holes with the
// outline around them. One piece when the members are too many to relate.
std::vector<std::vector<std::size_t>> split_members(const std::vector<const PathSubpath*>& members) {
    const std::size_t n = members.size();
    // Relating members takes a test for each pair and n × n bits of memory, which this limit
    // bounds.
    if (n > kMaxSplitSubpaths) {
        std::vector<std::size_t> all(n);
        for (std::size_t i = 0; i < n; ++i) {
            all[i] = i;
        }
        return {all};
    }
    std::vector<ComponentOutline> outlines;
    outlines.reserve(n);
    for (const PathSubpath* m : members) {
        std::vector<std::pair<double, double>> points = flatten_subpath_polyline(*m);
        std::vector<std::vector<std::pair<double, double>>> loops;
        if (!points.empty()) {
            loops.push_back(std::move(points));
        }
        outlines.push_back(outline_of(loops));
    }
    UnionFind uf(n);
    // A bit matrix in which bit i·n + j says that member i contains member j. The size is rounded
    // up to whole words: 10 members need 100 bits, so 2 words.
    std::vector<std::uint64_t> contains((n * n + 63) / 64, 0);
    const auto bit = [&](std::size_t i, std::size_t j) { return i * n + j; };
    const auto set_contains = [&](std::size_t i, std::size_t j) {
        contains[bit(i, j) / 64] |= std::uint64_t{1} << (bit(i, j) % 64);
    };
    const auto has = [&](std::size_t i, std::size_t j) {
        return (contains[bit(i, j) / 64] >> (bit(i, j) % 64)) & 1U;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const ComponentOutline& a = outlines[i];
        // A member without points relates to nothing and ends as a piece of its own.
        if (a.loops.empty()) {
            continue;
        }
        for (std::size_t j = i + 1; j < n; ++j) {
            const ComponentOutline& b = outlines[j];
            if (b.loops.empty()) {
                continue;
            }
            if (boxes_overlap(a.box, b.box) && outlines_touch(a, b)) {
                uf.join(i, j);
                // Touching members are already joined, so no containment is recorded for them and
                // they do not count in each other's depth.
                continue;
            }
            // The outlines do not meet here, so one point of b settles whether all of b lies
            // inside a. Fewer than 3 points enclose no area.
            if (a.loops[0].size() >= 3 && point_inside(b.loops[0][0], a)) {
                set_contains(i, j);
            } else if (b.loops[0].size() >= 3 && point_inside(a.loops[0][0], b)) {
                set_contains(j, i);
            }
        }
    }
    std::vector<std::size_t> depth(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            // The depth of j is the number of members around it.
            depth[j] += has(i, j);
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        // As in even-odd filling, an odd depth is a hole and an even depth is an outline that
        // starts a piece. With A around B around C the depths are 0, 1 and 2, so B joins A while C
        // stands alone: two pieces.
        if (depth[j] % 2 == 0) {
            continue;
        }
        std::optional<std::size_t> innermost;
        for (std::size_t i = 0; i < n; ++i) {
            // Of the members around j, the deepest is the one directly around it. Joining an outer
            // one instead would tie the hole to the wrong outline.
            if (has(i, j) && (!innermost || depth[i] > depth[*innermost])) {
                innermost = i;
            }
        }
        if (innermost) {
            uf.join(*innermost, j);
        }
    }
    return uf.clusters();
}

}  // namespace

VectorPath path_components(const VectorPath& path, std::span<const std::int32_t> groups) {
    const GroupSet chosen(groups.begin(), groups.end());
    VectorPath out;
    out.path_fill_rule = path.path_fill_rule;
    out.initial_fill_rule = path.initial_fill_rule;
    for (const PathSubpath& s : path.subpaths) {
        // Order, operations and group numbers stay as they are, so the extracted components still
        // combine with each other in the same sequence.
        if (chosen.contains(s.shape_group)) {
            out.subpaths.push_back(s);
        }
    }
    return out;
}

VectorPath path_without_components(const VectorPath& path, std::span<const std::int32_t> groups) {
    const GroupSet chosen(groups.begin(), groups.end());
    VectorPath out = path;
    std::erase_if(out.subpaths, [&](const PathSubpath& s) { return chosen.contains(s.shape_group); });
    return out;
}

std::map<std::int32_t, std::int32_t> append_path_components(VectorPath& target, const VectorPath& source) {
    std::map<std::int32_t, std::int32_t> renumbered;
    // Numbers start from the target's next free one, so appended components cannot fuse with those
    // already there.
    std::int32_t next = target.next_shape_group();
    // Copies are collected before the target is touched, so the source is not changed while it is
    // read, even if both are the same path.
    std::vector<PathSubpath> added;
    added.reserve(source.subpaths.size());
    for (const PathSubpath& s : source.subpaths) {
        // Only the first subpath of a group takes a new number, and the rest reuse it. Source
        // groups 4, 4, 7 with 3 as the next number give 4 → 3 and 7 → 4. The counter stops at
        // INT32_MAX, because going past it would overflow.
        auto [it, fresh] = renumbered.try_emplace(s.shape_group, next);
        if (fresh && next < INT32_MAX) {
            ++next;
        }
        PathSubpath copy = s;
        copy.shape_group = it->second;
        added.push_back(std::move(copy));
    }
    target.subpaths.insert(target.subpaths.end(), std::make_move_iterator(added.begin()),
                           std::make_move_iterator(added.end()));
    return renumbered;
}

std::optional<MergeComponentsResult> merge_path_components(const VectorPath& path,
                                                           std::span<const std::int32_t> groups, double tolerance) {
    const GroupSet chosen(groups.begin(), groups.end());
    const std::vector<std::int32_t> distinct = distinct_selected(path, chosen);
    if (distinct.empty()) {
        return std::nullopt;
    }
    const bool all_subtract = all_groups_subtract(path, distinct);
    // An intersecting subpath acts on everything combined before it, so the selection cannot be
    // divided into independent clusters and is traced as a whole.
    const bool intersects = std::any_of(path.subpaths.begin(), path.subpaths.end(), [&](const PathSubpath& s) {
        return s.operation == PathCombineOp::intersect && chosen.contains(s.shape_group);
    });
    if (distinct.size() == 1 || intersects) {
        return place_merged_component(path, distinct, traced_components(path, distinct, all_subtract, tolerance));
    }

    std::vector<ComponentOutline> outlines;
    outlines.reserve(distinct.size());
    for (const std::int32_t g : distinct) {
        VectorPath alone;
        alone.path_fill_rule = path.path_fill_rule;
        for (const PathSubpath& s : path.subpaths) {
            if (s.shape_group == g) {
                PathSubpath copy = s;
                // Each group is outlined as if it painted, so a subtracting group is represented
                // by the area it cuts.
                copy.operation = PathCombineOp::unite;
                alone.subpaths.push_back(std::move(copy));
            }
        }
        std::vector<std::vector<std::pair<double, double>>> contours = vector_path_fill_contours(alone);
        // Contours of one or two points enclose nothing and would only add false contacts.
        std::erase_if(contours, [](const auto& c) { return c.size() < 3; });
        outlines.push_back(outline_of(contours));
    }
    const std::size_t n = outlines.size();
    UnionFind uf(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const ComponentOutline& a = outlines[i];
            const ComponentOutline& b = outlines[j];
            // Groups already linked through a third one need no further geometry test.
            if (uf.root(i) == uf.root(j) || a.loops.empty() || b.loops.empty() || !boxes_overlap(a.box, b.box)) {
                continue;
            }
            // Finds a group lying inside another without touching it. Every loop is tried, since a
            // group can have several separate contours and only one may be inside. The even-odd
            // test leaves a disc in the hole of a ring unrelated to the ring.
            const auto first_inside = [](const ComponentOutline& inner, const ComponentOutline& outer) {
                return std::any_of(inner.loops.begin(), inner.loops.end(), [&](const std::vector<GridPoint>& loop) {
                    return !loop.empty() && point_inside(loop.front(), outer);
                });
            };
            if (outlines_touch(a, b) || first_inside(a, b) || first_inside(b, a)) {
                uf.join(i, j);
            }
        }
    }
    const std::vector<std::vector<std::size_t>> clusters = uf.clusters();
    if (clusters.size() == 1) {
        return place_merged_component(path, distinct, traced_components(path, distinct, all_subtract, tolerance));
    }

    std::vector<PathSubpath> pieces;
    std::vector<std::int32_t> kept;
    for (const std::vector<std::size_t>& cluster : clusters) {
        // Members are in path order, because clusters lists indices in order and distinct follows
        // the path. Tracing depends on this, as subtraction acts on what came before.
        std::vector<std::int32_t> members;
        for (const std::size_t i : cluster) {
            members.push_back(distinct[i]);
        }
        if (!all_subtract) {
            // Components that only cut, with nothing painted before them in
            // their cluster, would cut nothing: they go.
            while (!members.empty() && members.front() != distinct.front()) {
                const PathSubpath* first = first_subpath(path, members.front());
                if (first == nullptr || first->operation != PathCombineOp::subtract) {
                    break;
                }
                members.erase(members.begin());
            }
        }
        if (members.empty()) {
            continue;
        }
        // A group related to no other keeps its own anchors; tracing would replace them with
        // fitted ones.
        if (members.size() == 1) {
            kept.push_back(members.front());
            for (const PathSubpath& s : path.subpaths) {
                if (s.shape_group == members.front()) {
                    pieces.push_back(s);
                }
            }
        } else {
            std::vector<PathSubpath> traced = traced_components(path, members, all_subtract, tolerance);
            pieces.insert(pieces.end(), std::make_move_iterator(traced.begin()), std::make_move_iterator(traced.end()));
        }
    }
    // Kept and traced pieces alike receive the first group's number and operation, so the separate
    // clusters become one component.
    MergeComponentsResult result = place_merged_component(path, distinct, std::move(pieces));
    // These are numbers from the input path, naming the groups whose curves came through unfitted.
    result.kept_groups = std::move(kept);
    return result;
}

std::optional<SplitComponentsResult> split_path_components(const VectorPath& path,
                                                           std::span<const std::int32_t> groups) {
    const GroupSet chosen(groups.begin(), groups.end());
    SplitComponentsResult result;
    result.path.path_fill_rule = path.path_fill_rule;
    result.path.initial_fill_rule = path.initial_fill_rule;
    std::int32_t next = path.next_shape_group();
    GroupSet processed;
    for (const PathSubpath& s : path.subpaths) {
        const std::int32_t g = s.shape_group;
        if (!chosen.contains(g)) {
            result.path.subpaths.push_back(s);
            continue;
        }
        // Cannot be null, since s itself belongs to the group.
        const PathSubpath* first = first_subpath(path, g);
        // Intersecting groups pass through in place, because separate pieces would each intersect
        // what lies below instead of doing so together.
        if (first->operation == PathCombineOp::intersect) {
            result.path.subpaths.push_back(s);
            continue;
        }
        // The first subpath of a group writes out the whole group, so later ones are skipped.
        // Scattered subpaths of one group thereby come together at the first one's place.
        if (!processed.insert(g).second) {
            continue;
        }
        std::vector<const PathSubpath*> members;
        for (const PathSubpath& m : path.subpaths) {
            if (m.shape_group == g) {
                members.push_back(&m);
            }
        }
        const std::vector<std::vector<std::size_t>> pieces = split_members(members);
        if (pieces.size() <= 1) {
            for (const PathSubpath* m : members) {
                result.path.subpaths.push_back(*m);
            }
            continue;
        }
        result.split_groups.push_back(g);
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            std::int32_t number = g;
            // The first piece keeps the old number; it is the one holding the group's first
            // subpath. If group 2 falls into three pieces and 5 is next, the pieces become 2, 5
            // and 6, and new_groups gets (2, 5) and (2, 6).
            if (k > 0) {
                number = next;
                if (next < INT32_MAX) {
                    ++next;
                }
                result.new_groups.emplace_back(g, number);
            }
            result.selected_groups.push_back(number);
            for (const std::size_t i : pieces[k]) {
                PathSubpath copy = *members[i];
                copy.shape_group = number;
                // Each piece is now a component of its own, so all its subpaths take the operation
                // that stood for the old group.
                copy.operation = first->operation;
                result.path.subpaths.push_back(std::move(copy));
            }
        }
    }
    // The rebuilt path is given up when no group came apart, so the caller can leave its own path
    // untouched.
    if (result.split_groups.empty()) {
        return std::nullopt;
    }
    return result;
}

void make_first_component_paint(VectorPath& path) {
    // Only a subtracting first subpath triggers the change; any other operation leaves the path
    // alone.
    if (path.subpaths.empty() || path.subpaths.front().operation != PathCombineOp::subtract) {
        return;
    }
    const std::int32_t g = path.subpaths.front().shape_group;
    for (PathSubpath& s : path.subpaths) {
        // Every subpath of the group changes, including those further down the path, so that the
        // component keeps a single operation.
        if (s.shape_group == g) {
            s.operation = PathCombineOp::unite;
        }
    }
}

}  // namespace velmor
