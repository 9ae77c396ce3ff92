/*
 * Applies point edits by building a changed copy of the path; references are checked against the
 * input first, and nullopt comes back when nothing applies. Breaking and deleting share one route:
 * indices are collected per subpath, cut_subpaths walks them from the last subpath to the first,
 * cut_open_run splits each subpath into open runs, and replace_subpath puts the runs in place and
 * renumbers the selection. A closed subpath is first rotated into an open one that starts at a
 * cut. Joining, closing and merging rewrite the anchor lists directly and carry handles along with
 * any anchor they move.
 */
#include "core/vector/path_point_editing.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace velmor {
namespace {

constexpr double kCoincide = 0.01;

using IndexSet = std::set<std::int32_t>;

bool valid_ref(const VectorPath& path, PathPointRef p) noexcept {
    // The subpath index has to pass both of its tests before it is used to look up the anchor
    // list, so the order of these conditions matters.
    return p.first >= 0 && p.second >= 0 && static_cast<std::size_t>(p.first) < path.subpaths.size() &&
           static_cast<std::size_t>(p.second) < path.subpaths[static_cast<std::size_t>(p.first)].anchors.size();
}

std::int32_t anchor_count(const PathSubpath& s) noexcept { return static_cast<std::int32_t>(s.anchors.size()); }

const PathSubpath& subpath_at(const VectorPath& path, std::int32_t s) {
    return path.subpaths[static_cast<std::size_t>(s)];
}

bool coincide(const PathAnchor& a, const PathAnchor& b) noexcept { return std::hypot(a.x - b.x, a.y - b.y) < kCoincide; }

// A handle placed on its own anchor no longer bends the segment on that side. The smooth flag is
// cleared with it, since the two handles no longer form one line through the anchor.
void retract_in(PathAnchor& a) noexcept {
    a.in_x = a.x;
    a.in_y = a.y;
    a.smooth = false;
}

void retract_out(PathAnchor& a) noexcept {
    a.out_x = a.x;
    a.out_y = a.y;
    a.smooth = false;
}

// The pair as one anchor at their midpoint, keeping a's incoming and b's
// outgoing handle; a comes first along the resulting path.
PathAnchor merged_anchor(const PathAnchor& a, const PathAnchor& b) noexcept {
    // Each handle moves by the same amount as its anchor, so its length and direction survive.
    // With a.x = 10 and b.x = 20, mx is 15: an incoming handle at 8 moves to 13 and an outgoing
    // one at 24 moves to 19.
    const double mx = (a.x + b.x) / 2.0;
    const double my = (a.y + b.y) / 2.0;
    return {mx, my, a.in_x + (mx - a.x), a.in_y + (my - a.y), b.out_x + (mx - b.x), b.out_y + (my - b.y), false};
}

// Reversing the order alone would distort the curves: the handle that faced the next anchor now
// faces the previous one, so the two handles of each anchor must trade places as well.
void reverse_subpath(PathSubpath& s) {
    std::reverse(s.anchors.begin(), s.anchors.end());
    for (PathAnchor& a : s.anchors) {
        std::swap(a.in_x, a.out_x);
        std::swap(a.in_y, a.out_y);
    }
}

// With four anchors and k = 2 the order becomes 2, 3, 0, 1. The segment from anchor k - 1 to
// anchor k is lost by this, so a caller that wants to keep it has to append anchor k again.
PathSubpath rotated_open(const PathSubpath& s, std::int32_t k) {
    PathSubpath out = s;
    out.closed = false;
    const std::size_t n = s.anchors.size();
    for (std::size_t i = 0; i < n; ++i) {
        out.anchors[i] = s.anchors[(static_cast<std::size_t>(k) + i) % n];
    }
    return out;
}

// Open runs of the subpath's anchors, cut after each break anchor (which
// also starts the next run) and across each deleted segment. Ends a cut made
// lose their outward handles; with `cut_ends` the subpath's own two ends count
// as cut too.
std::vector<PathSubpath> cut_open_run(const PathSubpath& s, const IndexSet& breaks, const IndexSet& deleted,
                                      bool cut_ends) {
    std::vector<PathSubpath> runs;
    // Starting from a full copy gives each run the subpath's other fields, such as its shape
    // group.
    PathSubpath current = s;
    current.closed = false;
    current.anchors.clear();
    bool cut_before = cut_ends;
    const auto emit = [&](bool retract_last) {
        // A single anchor has no segment and is dropped. This is what happens to an anchor between
        // two neighbouring deleted segments.
        if (current.anchors.size() > 1) {
            if (cut_before) {
                retract_in(current.anchors.front());
            }
            if (retract_last) {
                retract_out(current.anchors.back());
            }
            runs.push_back(current);
        }
        current.anchors.clear();
    };
    const std::int32_t n = anchor_count(s);
    for (std::int32_t i = 0; i < n; ++i) {
        current.anchors.push_back(s.anchors[static_cast<std::size_t>(i)]);
        if (i == n - 1) {
            break;
        }
        // Anchor 0 has nothing before it to cut off. Five anchors with a break at 2 give the runs
        // 0 1 2 and 2 3 4, so the break anchor is pushed twice. From here on cut_before stays
        // true, because each later run begins at a cut.
        if (i != 0 && breaks.contains(i)) {
            emit(true);
            current.anchors.push_back(s.anchors[static_cast<std::size_t>(i)]);
            cut_before = true;
        }
        // Here the anchor is not pushed again, which leaves the segment out: with segment 1
        // deleted, four anchors fall into 0 1 and 2 3.
        if (deleted.contains(i)) {
            emit(true);
            cut_before = true;
        }
    }
    // The last run ends at the subpath's own last anchor, which keeps its outward handle unless
    // the caller counts that end as cut.
    emit(cut_ends);
    return runs;
}

// Puts the runs in the place of subpath s, moving the selection on later
// subpaths along and dropping what was selected on s.
void replace_subpath(PathPointEditResult& result, std::int32_t s, std::vector<PathSubpath> runs) {
    // Later subpaths move by this much: three runs in place of one give 2, a single run gives 0,
    // and no runs at all give -1, as the subpath then disappears.
    const auto shift = static_cast<std::int32_t>(runs.size()) - 1;
    PathPointSet renumbered;
    for (const PathPointRef& p : result.selection) {
        if (p.first < s) {
            renumbered.insert(p);
        } else if (p.first > s) {
            renumbered.insert({p.first + shift, p.second});
        }
    }
    result.selection = std::move(renumbered);
    std::vector<PathSubpath>& list = result.path.subpaths;
    const auto at = list.begin() + s;
    // Erasing invalidates the old iterator, so the insertion has to use the returned one, which
    // marks the place the subpath had.
    const auto after = list.erase(at);
    list.insert(after, std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.end()));
}

// A search through the vector, rather than a set, keeps the groups in the order they were first
// touched.
void add_group(std::vector<std::int32_t>& groups, std::int32_t g) {
    if (std::find(groups.begin(), groups.end(), g) == groups.end()) {
        groups.push_back(g);
    }
}

PathPointEditResult copy_of(const VectorPath& path) { return {path, {}, {}}; }

// The indices other than `skip`, counted from `start` on a ring of n.
IndexSet rebased(const IndexSet& indices, std::int32_t skip, std::int32_t start, std::int32_t n) {
    IndexSet out;
    for (const std::int32_t i : indices) {
        if (i != skip) {
            // Adding n first keeps the left side of the modulo from going negative. With n = 5 and
            // start = 3, index 1 becomes (1 + 5 - 3) % 5 = 3.
            out.insert((i + n - start) % n);
        }
    }
    return out;
}

// Replaces each listed subpath by the runs `cut` makes of it, from the last
// subpath down so that earlier indices stay put; `cut_ends` names the points
// to select on the runs, placed from subpath s on.
template <typename Cut, typename Ends>
std::optional<PathPointEditResult> cut_subpaths(const VectorPath& path,
                                                const std::map<std::int32_t, IndexSet>& by_subpath, Cut&& cut,
                                                Ends&& cut_ends) {
    if (by_subpath.empty()) {
        return std::nullopt;
    }
    PathPointEditResult result = copy_of(path);
    for (auto it = by_subpath.rbegin(); it != by_subpath.rend(); ++it) {
        const std::int32_t s = it->first;
        // Read from the input, because subpaths in the result are being replaced. With cuts on
        // subpaths 1 and 3, subpath 3 goes first, so index 1 still means the same subpath in both
        // when its turn comes.
        const PathSubpath& subpath = subpath_at(path, s);
        std::vector<PathSubpath> runs = cut(subpath, it->second);
        add_group(result.changed_groups, subpath.shape_group);
        // The ends must be worked out before the runs are moved away, and inserted only after
        // replace_subpath, which would otherwise drop those on s and shift those on the runs after
        // it.
        const PathPointSet ends = cut_ends(s, subpath, runs);
        replace_subpath(result, s, std::move(runs));
        result.selection.insert(ends.begin(), ends.end());
    }
    return result;
}

}  // namespace

std::optional<PathPointEditResult> break_path_at_points(const VectorPath& path, const PathPointSet& points) {
    std::map<std::int32_t, IndexSet> by_subpath;
    for (const PathPointRef& p : points) {
        if (!valid_ref(path, p)) {
            continue;
        }
        const PathSubpath& s = subpath_at(path, p.first);
        const std::int32_t n = anchor_count(s);
        // Leaving out the ends of open subpaths means that each run has at least two anchors, so
        // cut_open_run drops none and run i really lands at subpath s + i, as cut_ends assumes.
        if (n >= 2 && (s.closed || (p.second > 0 && p.second < n - 1))) {
            by_subpath[p.first].insert(p.second);
        }
    }
    const auto cut = [](const PathSubpath& subpath, const IndexSet& breaks) {
        if (!subpath.closed) {
            return cut_open_run(subpath, breaks, {}, false);
        }
        const std::int32_t first = *breaks.begin();
        PathSubpath opened = rotated_open(subpath, first);
        // Repeating the first break anchor at the end keeps the segment that leads back to it.
        // Four anchors broken at 1 and 3 open as 1 2 3 0 1, index 3 is rebased to 2, and the runs
        // are 1 2 3 and 3 0 1.
        opened.anchors.push_back(subpath.anchors[static_cast<std::size_t>(first)]);
        return cut_open_run(opened, rebased(breaks, first, first, anchor_count(subpath)), {}, true);
    };
    // The ends the cuts made; an open subpath's own two ends stay unselected.
    const auto cut_ends = [](std::int32_t s, const PathSubpath& subpath, const std::vector<PathSubpath>& runs) {
        PathPointSet ends;
        const auto k = static_cast<std::int32_t>(runs.size());
        for (std::int32_t i = 0; i < k; ++i) {
            if (subpath.closed || i != 0) {
                ends.insert({s + i, 0});
            }
            if (subpath.closed || i != k - 1) {
                ends.insert({s + i, anchor_count(runs[static_cast<std::size_t>(i)]) - 1});
            }
        }
        return ends;
    };
    return cut_subpaths(path, by_subpath, cut, cut_ends);
}

std::optional<PathPointEditResult> join_path_end_points(const VectorPath& path, PathPointRef a, PathPointRef b,
                                                        bool merge) {
    if (a == b || !valid_ref(path, a) || !valid_ref(path, b)) {
        return std::nullopt;
    }
    // Ordering the pair makes the result independent of the argument order and guarantees that,
    // for two subpaths, the one that is kept has the lower index.
    const PathPointRef first = std::min(a, b);
    const PathPointRef second = std::max(a, b);
    for (const PathPointRef& end : {first, second}) {
        const PathSubpath& s = subpath_at(path, end.first);
        const std::int32_t n = anchor_count(s);
        if (s.closed || n < 2 || (end.second != 0 && end.second != n - 1)) {
            return std::nullopt;
        }
    }
    PathPointEditResult result = copy_of(path);
    if (first.first == second.first) {
        const std::int32_t s = first.first;
        PathSubpath joined = subpath_at(path, s);
        const std::int32_t n = anchor_count(joined);
        if (merge || coincide(joined.anchors.front(), joined.anchors.back())) {
            // Merging the ends of a two-anchor subpath would leave one anchor and no segment, so
            // the edit is refused.
            if (n <= 2) {
                return std::nullopt;
            }
            // Going round the closed path, the last anchor comes just before the first. It is
            // therefore passed first and supplies the incoming handle.
            joined.anchors.front() = merged_anchor(joined.anchors.back(), joined.anchors.front());
            joined.anchors.pop_back();
            result.selection = {{s, 0}};
        } else {
            retract_in(joined.anchors.front());
            retract_out(joined.anchors.back());
            result.selection = {{s, 0}, {s, n - 1}};
        }
        joined.closed = true;
        result.changed_groups = {joined.shape_group};
        result.path.subpaths[static_cast<std::size_t>(s)] = std::move(joined);
        return result;
    }

    const std::int32_t f = first.first;
    const std::int32_t t = second.first;
    PathSubpath joined = subpath_at(path, f);
    // The joined end must be the last anchor of this subpath and the first anchor of the tail, so
    // either one is reversed when its chosen end is on the wrong side.
    if (first.second == 0) {
        reverse_subpath(joined);
    }
    PathSubpath tail = subpath_at(path, t);
    if (second.second == anchor_count(tail) - 1) {
        reverse_subpath(tail);
    }
    const std::int32_t nf = anchor_count(joined);
    if (merge || coincide(joined.anchors.back(), tail.anchors.front())) {
        joined.anchors.back() = merged_anchor(joined.anchors.back(), tail.anchors.front());
        joined.anchors.insert(joined.anchors.end(), tail.anchors.begin() + 1, tail.anchors.end());
        result.selection = {{f, nf - 1}};
    } else {
        // With both facing handles retracted, the segment that bridges the gap is straight.
        retract_out(joined.anchors.back());
        retract_in(tail.anchors.front());
        joined.anchors.insert(joined.anchors.end(), tail.anchors.begin(), tail.anchors.end());
        result.selection = {{f, nf - 1}, {f, nf}};
    }
    result.changed_groups = {joined.shape_group};
    // The joined subpath keeps the group of the first one. The tail's group is reported too,
    // because it has lost a subpath.
    add_group(result.changed_groups, tail.shape_group);
    result.path.subpaths[static_cast<std::size_t>(f)] = std::move(joined);
    // This comes after the write to f and cannot disturb it, since t is greater than f.
    result.path.subpaths.erase(result.path.subpaths.begin() + t);
    return result;
}

std::optional<PathPointEditResult> close_open_subpaths(const VectorPath& path, const PathPointSet& points) {
    // A set, so that a subpath named by several points is closed only once.
    IndexSet subpaths;
    for (const PathPointRef& p : points) {
        if (valid_ref(path, p)) {
            const PathSubpath& s = subpath_at(path, p.first);
            if (!s.closed && anchor_count(s) >= 3) {
                subpaths.insert(p.first);
            }
        }
    }
    if (subpaths.empty()) {
        return std::nullopt;
    }
    PathPointEditResult result = copy_of(path);
    for (const std::int32_t s : subpaths) {
        PathSubpath& sub = result.path.subpaths[static_cast<std::size_t>(s)];
        PathAnchor& head = sub.anchors.front();
        const PathAnchor last = sub.anchors.back();
        // Three anchors with coincident ends are closed without merging, since folding them would
        // leave only two.
        if (coincide(head, last) && sub.anchors.size() >= 4) {
            const double mx = (head.x + last.x) / 2.0;
            const double my = (head.y + last.y) / 2.0;
            // The new value is built completely from the old head before it is assigned. It equals
            // merged_anchor(last, head), with the last anchor giving the incoming handle.
            head = {mx, my, last.in_x + (mx - last.x), last.in_y + (my - last.y), head.out_x + (mx - head.x),
                    head.out_y + (my - head.y), false};
            sub.anchors.pop_back();
        } else {
            retract_in(head);
            retract_out(sub.anchors.back());
        }
        sub.closed = true;
        add_group(result.changed_groups, sub.shape_group);
        result.selection.insert({s, 0});
        result.selection.insert({s, anchor_count(sub) - 1});
    }
    return result;
}

std::optional<PathPointEditResult> merge_path_points(const VectorPath& path, const PathPointSet& points) {
    // Welding is tried first, so the two ends of an open subpath close it instead of failing the
    // contiguity test below. When it does not apply, for example to neighbours on a closed
    // subpath, the pair is treated as a run.
    if (points.size() == 2) {
        if (std::optional<PathPointEditResult> welded =
                join_path_end_points(path, *points.begin(), *std::next(points.begin()), true)) {
            return welded;
        }
    }
    if (points.size() < 2 || !valid_ref(path, *points.begin())) {
        return std::nullopt;
    }
    const std::int32_t s = points.begin()->first;
    IndexSet chosen;
    for (const PathPointRef& p : points) {
        if (!valid_ref(path, p) || p.first != s) {
            return std::nullopt;
        }
        chosen.insert(p.second);
    }
    const PathSubpath& subpath = subpath_at(path, s);
    const std::int32_t n = anchor_count(subpath);
    const auto k = static_cast<std::int32_t>(chosen.size());
    if (k < 2 || k > n) {
        return std::nullopt;
    }
    std::optional<std::int32_t> start;
    if (subpath.closed) {
        // The run starts at the chosen anchor whose predecessor is not chosen. With n = 5 and
        // anchors 0 and 4, anchor 0 is passed over because 4 is chosen, and the start is 4. If all
        // anchors are chosen, no start exists.
        for (const std::int32_t i : chosen) {
            if (!chosen.contains((i - 1 + n) % n)) {
                start = i;
                break;
            }
        }
    } else {
        start = *chosen.begin();
    }
    if (!start) {
        return std::nullopt;
    }
    // The k indices from the start on must all be chosen. As exactly k are chosen, this proves
    // that there is one run without gaps.
    for (std::int32_t j = 0; j < k; ++j) {
        std::int32_t index = *start + j;
        if (subpath.closed) {
            index %= n;
        } else if (index >= n) {
            return std::nullopt;
        }
        if (!chosen.contains(index)) {
            return std::nullopt;
        }
    }
    if (k == n) {
        return std::nullopt;
    }
    // Reads the input, so clearing the copy's anchors below loses nothing. The modulo carries a
    // run on a closed subpath past the last anchor.
    const auto at = [&](std::int32_t i) -> const PathAnchor& {
        return subpath.anchors[static_cast<std::size_t>(i % n)];
    };
    double cx = 0.0;
    double cy = 0.0;
    for (std::int32_t j = 0; j < k; ++j) {
        cx += at(*start + j).x / k;
        cy += at(*start + j).y / k;
    }
    const PathAnchor& head = at(*start);
    const PathAnchor& tail = at(*start + k - 1);
    const PathAnchor merged{cx,
                            cy,
                            head.in_x + (cx - head.x),
                            head.in_y + (cy - head.y),
                            tail.out_x + (cx - tail.x),
                            tail.out_y + (cy - tail.y),
                            false};
    PathPointEditResult result = copy_of(path);
    PathSubpath& edited = result.path.subpaths[static_cast<std::size_t>(s)];
    edited.anchors.clear();
    // The numbering of a closed subpath restarts at the merged anchor: with n = 5 and a run of 4
    // and 0, the result is merged, 1, 2, 3. An open subpath keeps its order, so the merged anchor
    // stays at the start index.
    if (subpath.closed) {
        edited.anchors.push_back(merged);
        for (std::int32_t j = 0; j < n - k; ++j) {
            edited.anchors.push_back(at(*start + k + j));
        }
        result.selection = {{s, 0}};
    } else {
        edited.anchors.assign(subpath.anchors.begin(), subpath.anchors.begin() + *start);
        edited.anchors.push_back(merged);
        edited.anchors.insert(edited.anchors.end(), subpath.anchors.begin() + *start + k, subpath.anchors.end());
        result.selection = {{s, *start}};
    }
    result.changed_groups = {subpath.shape_group};
    return result;
}

PathPointSet path_segments_between_points(const VectorPath& path, const PathPointSet& points) {
    PathPointSet segments;
    for (const PathPointRef& p : points) {
        if (!valid_ref(path, p)) {
            continue;
        }
        const PathSubpath& s = subpath_at(path, p.first);
        const std::int32_t n = anchor_count(s);
        // The last anchor of an open subpath is excluded because the modulo would wrap to anchor 0
        // and report a closing segment that does not exist.
        if (n >= 2 && (s.closed || p.second != n - 1) && points.contains({p.first, (p.second + 1) % n})) {
            segments.insert(p);
        }
    }
    return segments;
}

std::optional<PathPointEditResult> delete_path_segments(const VectorPath& path, const PathPointSet& segments) {
    std::map<std::int32_t, IndexSet> by_subpath;
    for (const PathPointRef& g : segments) {
        if (g.first < 0 || static_cast<std::size_t>(g.first) >= path.subpaths.size()) {
            continue;
        }
        const PathSubpath& s = subpath_at(path, g.first);
        const std::int32_t n = anchor_count(s);
        if (n >= 2 && g.second >= 0 && g.second < (s.closed ? n : n - 1)) {
            by_subpath[g.first].insert(g.second);
        }
    }
    const auto cut = [](const PathSubpath& subpath, const IndexSet& deleted) {
        if (!subpath.closed) {
            return cut_open_run(subpath, {}, deleted, false);
        }
        // Opened right after the first deleted segment, which is thereby gone.
        const std::int32_t n = anchor_count(subpath);
        const std::int32_t first = *deleted.begin();
        // With four anchors and segments 1 and 3 deleted, m is 2, the opened order is 2 3 0 1 and
        // segment 3 is rebased to 1, which gives the runs 2 3 and 0 1. Both outer ends were made
        // by the first deletion, hence cut_ends is true.
        const std::int32_t m = (first + 1) % n;
        return cut_open_run(rotated_open(subpath, m), {}, rebased(deleted, first, m, n), true);
    };
    const auto no_ends = [](std::int32_t, const PathSubpath&, const std::vector<PathSubpath>&) { return PathPointSet{}; };
    return cut_subpaths(path, by_subpath, cut, no_ends);
}

}  // namespace velmor
