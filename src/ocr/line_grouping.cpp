/*
 * Builds text blocks by linking pairs of lines that lie stacked next to each other and taking the
 * connected sets of those links. Each box is first turned into along and across extents, so
 * horizontal and vertical lines go through the same tests. Links are dropped where a line stacks
 * with two lines of one row, and lines that still share a row inside a set are split off alone.
 * finish_block turns an index set into a Block, and sort_blocks fixes the final order. Index lists
 * must be ascending until finish_block reorders them, because the lookups are binary searches and
 * merges.
 */
#include "ocr/line_grouping.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace velmor::ocr {

namespace {

using Index = std::uint64_t;

// "Along" is the reading direction and "across" the direction in which lines follow each other: x
// and y for a horizontal line, y and x for a vertical one.
struct Extents {
    double along_start = 0.0;
    double along_end = 0.0;
    double across_start = 0.0;
    double across_end = 0.0;

    [[nodiscard]] double thickness() const { return across_end - across_start; }
    [[nodiscard]] double length() const { return along_end - along_start; }
    [[nodiscard]] double centre() const { return (across_start + across_end) / 2.0; }
};

// A box at x 10, y 20, 100 wide and 30 high gives along 10 to 110 and across 20 to 50 when
// horizontal, and the two ranges swapped when vertical. The line's angle is not applied.
[[nodiscard]] Extents extents_of(const Line& line) {
    const Box& b = line.box;
    if (line.vertical) {
        return {b.y, b.y + b.height, b.x, b.x + b.width};
    }
    return {b.x, b.x + b.width, b.y, b.y + b.height};
}

// Counts the bytes outside 0x80 to 0xBF, the UTF-8 continuation bytes, which gives one per
// character of valid text. The cast is needed because char may be signed, and a negative value
// would pass the first comparison.
[[nodiscard]] std::size_t code_points(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 || byte > 0xBF;
    }));
}

// Length ÷ characters for a line of at least 4 characters, else 0.
[[nodiscard]] double character_width(const Line& line, const Extents& e) {
    const std::size_t count = code_points(line.text);
    return count >= 4 ? e.length() / static_cast<double>(count) : 0.0;
}

// Whether the two lines can be neighbours in one paragraph; swapping them gives the same answer.
// The negated comparisons, such as !(x <= 2.0), also turn away NaN.
[[nodiscard]] bool stacks(const Line& a, const Line& b, const Extents& ea, const Extents& eb) {
    if (a.vertical != b.vertical || !(std::fabs(a.angle) <= 2.0) || !(std::fabs(b.angle) <= 2.0)) {
        return false;
    }
    const double tmin = std::min(ea.thickness(), eb.thickness());
    const double tmax = std::max(ea.thickness(), eb.thickness());
    if (!(tmin > 0.0)) {
        return false;
    }
    // Similar character widths are second evidence of equal type size, so thicknesses may then
    // differ down to a ratio of 0.45 instead of 0.7. Thicknesses 20 and 30 (0.67) pass only if
    // both lines have at least 4 characters and their widths reach a ratio of 0.7.
    const double wa = character_width(a, ea);
    const double wb = character_width(b, eb);
    if (wa > 0.0 && wb > 0.0) {
        if (tmin < 0.45 * tmax || std::min(wa, wb) < 0.7 * std::max(wa, wb)) {
            return false;
        }
    } else if (tmin < 0.7 * tmax) {
        return false;
    }
    const double d = std::fabs(ea.centre() - eb.centre());
    if (!(0.5 * tmin <= d && d <= (tmax + tmin) * 2.2 * 0.5)) {
        return false;
    }
    // Negative when the lines lie clear of each other along the reading direction, which fails the
    // test. Measuring against the shorter length lets a short last line join a long one.
    const double overlap = std::min(ea.along_end, eb.along_end) - std::max(ea.along_start, eb.along_start);
    return overlap >= 0.5 * std::min(ea.length(), eb.length());
}

// Only the across ranges count: the gap between the lines and their angles play no part, so lines
// at opposite ends of a page are row neighbours too.
[[nodiscard]] bool same_row(const Line& a, const Line& b, const Extents& ea, const Extents& eb) {
    if (a.vertical != b.vertical) {
        return false;
    }
    const double tmin = std::min(ea.thickness(), eb.thickness());
    if (!(tmin > 0.0)) {
        return false;
    }
    const double overlap = std::min(ea.across_end, eb.across_end) - std::max(ea.across_start, eb.across_start);
    return overlap >= 0.5 * tmin;
}

[[nodiscard]] bool contains(const std::vector<Index>& sorted, Index value) {
    return std::binary_search(sorted.begin(), sorted.end(), value);
}

// Walks both lists together and advances the smaller value, so both must be ascending or a shared
// value could be passed over.
[[nodiscard]] bool intersects(const std::vector<Index>& a, const std::vector<Index>& b) {
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i == *j) {
            return true;
        }
        if (*i < *j) {
            ++i;
        } else {
            ++j;
        }
    }
    return false;
}

// Union-find with path halving; every set's root is its smallest member.
[[nodiscard]] std::vector<std::vector<Index>> connected_sets(const std::vector<Index>& members,
                                                             const std::vector<std::pair<Index, Index>>& edges) {
    // Holds positions within members, not line indices, so members may be any ascending subset.
    // Both ends of each edge must be in it, since lower_bound does not tell a missing value from a
    // found one.
    std::vector<Index> parent(members.size());
    std::iota(parent.begin(), parent.end(), Index{0});
    const auto position = [&](Index line) {
        return static_cast<Index>(std::lower_bound(members.begin(), members.end(), line) - members.begin());
    };
    const auto find = [&](Index x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    for (const auto& [a, b] : edges) {
        const Index ra = find(position(a));
        const Index rb = find(position(b));
        if (ra != rb) {
            parent[std::max(ra, rb)] = std::min(ra, rb);
        }
    }
    std::vector<std::vector<Index>> sets;
    // members.size() marks a root that has no set yet. Going through the positions upwards makes
    // each set ascending, which callers need for contains and for reading the lowest index with
    // front().
    std::vector<Index> set_of_root(members.size(), members.size());
    for (Index i = 0; i < members.size(); ++i) {
        const Index root = find(i);
        if (set_of_root[root] == members.size()) {
            set_of_root[root] = sets.size();
            sets.emplace_back();
        }
        sets[set_of_root[root]].push_back(members[i]);
    }
    return sets;
}

// Takes a copy because it sorts. The empty case arises for the pitches of a one-line block and
// gives the spacing of 0.
[[nodiscard]] double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Needs at least one value, as both iterators are dereferenced unchecked.
[[nodiscard]] double spread(const std::vector<double>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return *high - *low;
}

[[nodiscard]] Block finish_block(const Result& result, std::vector<Index> indices) {
    Block block;
    // Must come before the sort: front() is still the lowest index here, and key reads
    // block.vertical. An empty index list is not allowed.
    block.vertical = result.lines[indices.front()].vertical;
    const auto key = [&](Index i) {
        const Extents e = extents_of(result.lines[i]);
        // Twice the centre sorts like the centre itself. Negating it for vertical text puts the
        // rightmost column first, and the stable sort leaves equal centres in index order.
        const double twice_centre = 2.0 * e.across_start + e.thickness();
        return block.vertical ? -twice_centre : twice_centre;
    };
    std::stable_sort(indices.begin(), indices.end(), [&](Index a, Index b) { return key(a) < key(b); });
    std::vector<double> thicknesses;
    std::vector<double> starts;
    std::vector<double> centres;
    std::vector<double> ends;
    std::vector<double> pitches;
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const Line& line = result.lines[indices[k]];
        const Extents e = extents_of(line);
        thicknesses.push_back(e.thickness());
        starts.push_back(e.along_start);
        centres.push_back((e.along_start + e.along_end) / 2.0);
        ends.push_back(e.along_end);
        if (k > 0) {
            pitches.push_back(std::fabs(e.centre() - extents_of(result.lines[indices[k - 1]]).centre()));
        }
        const Box& b = line.box;
        if (k == 0) {
            left = b.x;
            top = b.y;
            right = b.x + b.width;
            bottom = b.y + b.height;
        } else {
            left = std::min(left, b.x);
            top = std::min(top, b.y);
            right = std::max(right, b.x + b.width);
            bottom = std::max(bottom, b.y + b.height);
        }
    }
    block.box = Box{left, top, right - left, bottom - top};
    block.line_height = median(thicknesses);
    block.line_spacing = median(pitches);
    if (indices.size() > 1) {
        // The edge or centre that varies least decides, and ties fall back to start. Lines
        // spanning 0 to 100 and 20 to 80 give s 20, m 0, e 20, so centre; lines spanning 0 to 100
        // and 40 to 100 give s 40, m 20, e 0, so end.
        const double s = spread(starts);
        const double m = spread(centres);
        const double e = spread(ends);
        if (s > m && e >= m) {
            block.alignment = 1;
        } else if (s > e && m > e) {
            block.alignment = 2;
        }
    }
    block.lines = std::move(indices);
    return block;
}

void sort_blocks(std::vector<Block>& blocks) {
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
        if (a.vertical != b.vertical) {
            return !a.vertical;
        }
        if (!a.vertical) {
            return a.box.y != b.box.y ? a.box.y < b.box.y : a.box.x < b.box.x;
        }
        // Vertical blocks compare right edges, because reading begins at the right. Blocks that
        // tie on both keys stay in the order they were made.
        const double ra = a.box.x + a.box.width;
        const double rb = b.box.x + b.box.width;
        return ra != rb ? ra > rb : a.box.y < b.box.y;
    });
}

}  // namespace

std::vector<Block> group_lines_into_blocks(const Result& result) {
    const std::size_t n = result.lines.size();
    std::vector<Block> blocks;
    if (n == 0) {
        return blocks;
    }
    std::vector<Extents> extents;
    extents.reserve(n);
    for (const Line& line : result.lines) {
        extents.push_back(extents_of(line));
    }
    std::vector<std::pair<Index, Index>> edges;
    std::vector<std::vector<Index>> row_neighbours(n);
    for (Index i = 0; i < n; ++i) {
        for (Index j = i + 1; j < n; ++j) {
            const Line& a = result.lines[i];
            const Line& b = result.lines[j];
            if (stacks(a, b, extents[i], extents[j])) {
                edges.emplace_back(i, j);
            }
            if (same_row(a, b, extents[i], extents[j])) {
                row_neighbours[i].push_back(j);
                row_neighbours[j].push_back(i);
            }
        }
    }
    // Filled from all edges before any is dropped, so the filter below gives the same result in
    // whatever order it examines them.
    std::vector<std::vector<Index>> stack_neighbours(n);
    for (const auto& [a, b] : edges) {
        stack_neighbours[a].push_back(b);
        stack_neighbours[b].push_back(a);
    }
    for (Index i = 0; i < n; ++i) {
        std::sort(row_neighbours[i].begin(), row_neighbours[i].end());
        std::sort(stack_neighbours[i].begin(), stack_neighbours[i].end());
    }
    // A line that spans below two side-by-side lines joins neither of them.
    std::vector<std::pair<Index, Index>> kept;
    for (const auto& [a, b] : edges) {
        if (!intersects(row_neighbours[a], stack_neighbours[b]) &&
            !intersects(row_neighbours[b], stack_neighbours[a])) {
            kept.emplace_back(a, b);
        }
    }
    std::vector<Index> all(n);
    std::iota(all.begin(), all.end(), Index{0});
    for (const std::vector<Index>& set : connected_sets(all, kept)) {
        std::vector<Index> on_rows;
        std::vector<Index> rest;
        for (const Index line : set) {
            // Two lines of one row can still land in the same set through a chain of other lines.
            // Row neighbours outside the set do not matter.
            const bool has_row_neighbour = std::any_of(row_neighbours[line].begin(), row_neighbours[line].end(),
                                                       [&](Index other) { return contains(set, other); });
            (has_row_neighbour ? on_rows : rest).push_back(line);
        }
        if (on_rows.empty()) {
            blocks.push_back(finish_block(result, set));
            continue;
        }
        // Taking out the row lines can cut a chain, so the rest is connected anew: if 0 and 2 hung
        // together only through 1, they become separate blocks.
        std::vector<std::pair<Index, Index>> inner;
        for (const auto& [a, b] : kept) {
            if (contains(rest, a) && contains(rest, b)) {
                inner.emplace_back(a, b);
            }
        }
        if (!rest.empty()) {
            for (const std::vector<Index>& group : connected_sets(rest, inner)) {
                blocks.push_back(finish_block(result, group));
            }
        }
        for (const Index line : on_rows) {
            blocks.push_back(finish_block(result, {line}));
        }
    }
    sort_blocks(blocks);
    return blocks;
}

// A single line gives its own thickness as line_height, with spacing and alignment 0. After
// sorting, the blocks follow position on the page, not the order of Result::lines.
std::vector<Block> lines_as_blocks(const Result& result) {
    std::vector<Block> blocks;
    blocks.reserve(result.lines.size());
    for (Index i = 0; i < result.lines.size(); ++i) {
        blocks.push_back(finish_block(result, {i}));
    }
    sort_blocks(blocks);
    return blocks;
}

}  // namespace velmor::ocr
