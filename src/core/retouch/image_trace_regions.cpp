// Label clean-up, connected regions and hole nesting of the image tracer.

#include <algorithm>
#include <array>
#include <numeric>

#include "core/retouch/image_trace_stages.h"
#include "core/retouch/palette_lut.h"

namespace velmor::image_trace_detail {
namespace {

// One entry of a small component's border tally: how many pixel edges face this label. Untraced
// neighbours are tallied under label -1, because remove_speckles weighs them against the traced
// ones.
struct Neighbor {
    std::int32_t label = -1;
    std::int64_t count = 0;
};

// Needs a label that indexes the palette; -1 would become a huge index. Comparing keys instead of
// labels makes a tie depend on the colours and not on their order in the palette.
std::uint32_t label_key(const LabelMap& map, std::int32_t label) noexcept {
    return palette_color_key(map.palette[static_cast<std::size_t>(label)]);
}

}  // namespace

// Gives each traced pixel the label that is most frequent in its 3 x 3 window, itself included.
// Votes are read from map.labels and written to a separate vector, so a changed pixel does not
// influence the ones after it. Untraced pixels neither vote nor change, and at the picture's edge
// the window is simply smaller.
bool apply_majority_filter(LabelMap& map, const CancelQuery& cancel) {
    const int w = map.width;
    const int h = map.height;
    // The fill value is also the result for untraced pixels, which the loop skips.
    std::vector<std::int32_t> out(map.labels.size(), -1);
    for (int y = 0; y < h; ++y) {
        if (y % 64 == 0 && cancel()) {
            return false;
        }
        for (int x = 0; x < w; ++x) {
            const std::size_t index = static_cast<std::size_t>(y) * w + x;
            const std::int32_t centre = map.labels[index];
            if (centre == -1) {
                continue;
            }
            // Nine slots are enough because the window holds at most nine pixels. Slots from
            // `distinct` upwards hold no vote yet.
            std::array<std::int32_t, 9> labels{};
            std::array<int, 9> counts{};
            int distinct = 0;
            for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy) {
                for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
                    const std::int32_t label = map.labels[static_cast<std::size_t>(yy) * w + xx];
                    if (label == -1) {
                        continue;
                    }
                    int slot = 0;
                    while (slot < distinct && labels[slot] != label) {
                        ++slot;
                    }
                    if (slot == distinct) {
                        labels[distinct] = label;
                        counts[distinct] = 0;
                        ++distinct;
                    }
                    ++counts[slot];
                }
            }
            std::int32_t best = -1;
            int best_count = 0;
            bool centre_is_best = false;
            for (int i = 0; i < distinct; ++i) {
                if (counts[i] > best_count) {
                    best = labels[i];
                    best_count = counts[i];
                    centre_is_best = labels[i] == centre;
                } else if (counts[i] == best_count) {
                    // A tie that involves the centre's label keeps the centre, whichever order the
                    // labels were met in. With three votes each for A, the centre's label and B,
                    // the flag is set at the second entry and survives the third. Between two
                    // other labels the smaller colour key wins.
                    if (labels[i] == centre || centre_is_best) {
                        centre_is_best = true;
                    } else {
                        if (label_key(map, labels[i]) < label_key(map, best)) {
                            best = labels[i];
                        }
                        centre_is_best = false;
                    }
                }
            }
            // The flag decides here because `best` may still name the label that the centre tied
            // with.
            out[index] = centre_is_best ? centre : best;
        }
    }
    map.labels = std::move(out);
    return true;
}

// Relabels components smaller than `smallest_size` after their surroundings, in up to eight
// passes. Several passes are needed because neighbouring speckles are all decided from the same
// state: they can exchange labels, or merge into an area that is still too small. Cancelling is
// checked between passes, so the changes of finished passes remain in the map.
void remove_speckles(LabelMap& map, std::int64_t smallest_size, const CancelQuery& cancel) {
    const int w = map.width;
    const int h = map.height;
    for (int pass = 0; pass < 8; ++pass) {
        if (cancel()) {
            return;
        }
        const ComponentMap components = label_components(map);
        // Maps a component id to its position in `small`, or -1 if the component is large enough
        // to stay. `neighbors` and `decided` share these positions.
        std::vector<std::int32_t> small_index(components.components.size(), -1);
        std::vector<std::int32_t> small;
        for (std::size_t c = 0; c < components.components.size(); ++c) {
            if (components.components[c].size < smallest_size) {
                small_index[c] = static_cast<std::int32_t>(small.size());
                small.push_back(static_cast<std::int32_t>(c));
            }
        }
        if (small.empty()) {
            return;
        }
        std::vector<std::vector<Neighbor>> neighbors(small.size());
        // Counts one edge towards a label and adds the entry on first contact, so a label occurs
        // at most once in a list. The final tie-break below relies on that.
        auto touch = [&](std::size_t list, std::int32_t label) {
            for (Neighbor& n : neighbors[list]) {
                if (n.label == label) {
                    ++n.count;
                    return;
                }
            }
            neighbors[list].push_back({label, 1});
        };
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t index = static_cast<std::size_t>(y) * w + x;
                const std::int32_t id = components.ids[index];
                if (id == -1 || small_index[static_cast<std::size_t>(id)] == -1) {
                    continue;
                }
                const auto list = static_cast<std::size_t>(small_index[static_cast<std::size_t>(id)]);
                // The same four directions as in label_components. Edges are counted, not pixels:
                // a lone pixel inside the picture has four, and a neighbour in a notch is counted
                // once for every side it shares. Sides on the picture's border do not count.
                const std::array<std::pair<int, int>, 4> steps{{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
                for (const auto& [dx, dy] : steps) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) {
                        continue;
                    }
                    const std::size_t n = static_cast<std::size_t>(ny) * w + nx;
                    // A side neighbour with another id also has another label, otherwise both
                    // pixels would be one component. A component's own label is therefore never
                    // among its candidates.
                    if (components.ids[n] != id) {
                        touch(list, map.labels[n]);
                    }
                }
            }
        }
        std::vector<std::int32_t> decided(small.size());
        bool changed = false;
        for (std::size_t s = 0; s < small.size(); ++s) {
            const std::int32_t own = components.components[static_cast<std::size_t>(small[s])].label;
            decided[s] = own;
            // No neighbours means that the component fills the whole picture, so there is nothing
            // to merge it into and it keeps its label.
            if (neighbors[s].empty()) {
                continue;
            }
            std::int64_t total = 0;
            std::int64_t untraced = 0;
            std::int64_t best = 0;
            for (const Neighbor& n : neighbors[s]) {
                total += n.count;
                if (n.label == -1) {
                    untraced += n.count;
                } else {
                    best = std::max(best, n.count);
                }
            }
            // A speckle with at least half of its edges on untraced pixels becomes untraced too: 2
            // of 4 edges is enough, 1 of 4 is not. Past this test `best` is above zero.
            if (2 * untraced >= total || best <= 0) {
                decided[s] = -1;
            } else {
                const RgbColor colour = map.palette[static_cast<std::size_t>(own)];
                const Neighbor* chosen = nullptr;
                std::uint32_t chosen_distance = 0;
                for (const Neighbor& n : neighbors[s]) {
                    // Labels with less than a quarter of the longest contact are no candidates,
                    // however close their colour. With a longest contact of 12 edges, 2 edges are
                    // too few and 3 are enough. The label with the longest contact passes, so
                    // `chosen` is set after the loop.
                    if (n.label == -1 || n.count * 4 < best) {
                        continue;
                    }
                    const std::uint32_t d =
                        weighted_color_distance(colour, map.palette[static_cast<std::size_t>(n.label)]);
                    // The nearest colour wins, then the longer contact, then the lower label.
                    // Labels are unique in the list, so the choice does not depend on its order.
                    const bool better =
                        chosen == nullptr || d < chosen_distance ||
                        (d == chosen_distance &&
                         (n.count > chosen->count || (n.count == chosen->count && n.label < chosen->label)));
                    if (better) {
                        chosen = &n;
                        chosen_distance = d;
                    }
                }
                decided[s] = chosen->label;
            }
            changed = changed || decided[s] != own;
        }
        // This is reached only when the one small component has no neighbours; further passes
        // would find the same state.
        if (!changed) {
            return;
        }
        // Labels are written only after all decisions are made, since the ids and tallies describe
        // the map as it was at the start of the pass.
        for (std::size_t i = 0; i < map.labels.size(); ++i) {
            const std::int32_t id = components.ids[i];
            if (id != -1 && small_index[static_cast<std::size_t>(id)] != -1) {
                map.labels[i] = decided[static_cast<std::size_t>(small_index[static_cast<std::size_t>(id)])];
            }
        }
    }
}

// Flood fill over side neighbours with equal labels; pixels that touch only at a corner stay
// separate. Ids follow the row order of each component's first pixel. An explicit stack is used
// because a component can be as large as the picture, which recursion could not survive.
ComponentMap label_components(const LabelMap& map) {
    const int w = map.width;
    const int h = map.height;
    ComponentMap result;
    result.ids.assign(map.labels.size(), -1);
    // Pixels as (x, y): no division per popped pixel.
    std::vector<std::pair<int, int>> stack;
    for (int sy = 0; sy < h; ++sy) {
        for (int sx = 0; sx < w; ++sx) {
            const std::size_t start = static_cast<std::size_t>(sy) * w + sx;
            const std::int32_t label = map.labels[start];
            if (label == -1 || result.ids[start] != -1) {
                continue;
            }
            const auto id = static_cast<std::int32_t>(result.components.size());
            std::int64_t size = 0;
            // Pixels get their id when pushed, not when popped. That way none is pushed twice and
            // `size` counts each pixel once.
            result.ids[start] = id;
            stack.emplace_back(sx, sy);
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                ++size;
                auto visit = [&](int nx, int ny) {
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) {
                        return;
                    }
                    const std::size_t n = static_cast<std::size_t>(ny) * w + nx;
                    if (result.ids[n] == -1 && map.labels[n] == label) {
                        result.ids[n] = id;
                        stack.emplace_back(nx, ny);
                    }
                };
                visit(x + 1, y);
                visit(x - 1, y);
                visit(x, y + 1);
                visit(x, y - 1);
            }
            // The id was taken from the vector's length before the fill, so appending exactly one
            // entry here keeps ids equal to indices.
            result.components.push_back({label, size});
        }
    }
    return result;
}

// Inclusive bounds per palette label, across all components that share it. The boxes start
// inverted, so the first pixel sets all four sides, and a label without pixels keeps its maxima at
// -1.
std::vector<LabelBounds> label_bounds(const LabelMap& map) {
    std::vector<LabelBounds> bounds(map.palette.size(), LabelBounds{map.width, map.height, -1, -1});
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            const std::int32_t label = map.labels[static_cast<std::size_t>(y) * map.width + x];
            if (label < 0) {
                continue;
            }
            LabelBounds& b = bounds[static_cast<std::size_t>(label)];
            b.min_x = std::min(b.min_x, x);
            b.min_y = std::min(b.min_y, y);
            b.max_x = std::max(b.max_x, x);
            b.max_y = std::max(b.max_y, y);
        }
    }
    return bounds;
}

// Finds for each component the smallest hole around it and the component that owns this hole.
// Every hole is flooded from its seed, stopping at the owner's pixels and the loop's bounds, and
// the components met on the way are enclosed by it. Depths follow once all parents are known.
Nesting compute_nesting(const LabelMap& map, const ComponentMap& components, const std::vector<TracedLoop>& loops) {
    const std::size_t count = components.components.size();
    Nesting nesting;
    nesting.parent.assign(count, -1);
    // The maximum stands for "in no hole". Any real hole is smaller, and such components sort to
    // the front below.
    nesting.enclosing_area.assign(count, std::numeric_limits<std::int64_t>::max());
    nesting.depth.assign(count, 0);
    const int w = map.width;
    const int h = map.height;
    // Stamps hold the number of the last hole that reached an entry, so nothing has to be cleared
    // between holes. Numbers start at 1, which leaves 0 for entries not yet reached.
    std::vector<std::uint32_t> pixel_stamp(map.labels.size(), 0);
    std::vector<std::uint32_t> component_stamp(count, 0);
    std::uint32_t hole = 0;
    std::vector<std::size_t> stack;
    std::vector<std::int32_t> enclosed;
    for (const TracedLoop& loop : loops) {
        if (!loop.is_hole) {
            continue;
        }
        ++hole;
        const std::int32_t owner = loop.component;
        const int bx0 = loop.bounds.x;
        const int by0 = loop.bounds.y;
        const int bx1 = loop.bounds.x + loop.bounds.width - 1;
        const int by1 = loop.bounds.y + loop.bounds.height - 1;
        if (loop.seed_x < 0 || loop.seed_y < 0 || loop.seed_x >= w || loop.seed_y >= h) {
            continue;
        }
        enclosed.clear();
        std::int64_t filled = 0;
        const std::size_t seed = static_cast<std::size_t>(loop.seed_y) * w + loop.seed_x;
        pixel_stamp[seed] = hole;
        stack.push_back(seed);
        while (!stack.empty()) {
            const std::size_t p = stack.back();
            stack.pop_back();
            ++filled;
            const std::int32_t id = components.ids[p];
            // Untraced pixels add to the hole's area and are passed through, but they have no
            // component to list.
            if (id != -1 && component_stamp[static_cast<std::size_t>(id)] != hole) {
                component_stamp[static_cast<std::size_t>(id)] = hole;
                enclosed.push_back(id);
            }
            const int x = static_cast<int>(p % static_cast<std::size_t>(w));
            const int y = static_cast<int>(p / static_cast<std::size_t>(w));
            // Eight directions, because components are joined by sides only: where two of the
            // owner's pixels touch just at a corner, the hole continues diagonally between them.
            for (int ny = y - 1; ny <= y + 1; ++ny) {
                for (int nx = x - 1; nx <= x + 1; ++nx) {
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || nx < bx0 || nx > bx1 || ny < by0 || ny > by1) {
                        continue;
                    }
                    const std::size_t n = static_cast<std::size_t>(ny) * w + nx;
                    if (pixel_stamp[n] == hole || components.ids[n] == owner) {
                        continue;
                    }
                    pixel_stamp[n] = hole;
                    stack.push_back(n);
                }
            }
        }
        for (const std::int32_t id : enclosed) {
            const auto c = static_cast<std::size_t>(id);
            // The smallest hole wins. Say A has a hole of 100 pixels with ring B in it, and B has
            // a hole of 9 pixels with C in it. C is reached from both holes and keeps 9 and B; B
            // is reached only from the first and gets A.
            if (nesting.enclosing_area[c] > filled) {
                nesting.enclosing_area[c] = filled;
                nesting.parent[c] = owner;
            }
        }
    }
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Larger holes come first so that a parent's depth is known before its children need it. If
    // the parent lies in a hole itself, that hole also contains the parent's own pixels and is
    // thus larger. In the example above the depths become 0, 1 and 2.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return nesting.enclosing_area[a] > nesting.enclosing_area[b];
    });
    for (const std::size_t c : order) {
        const std::int32_t parent = nesting.parent[c];
        nesting.depth[c] = parent == -1 ? 0 : nesting.depth[static_cast<std::size_t>(parent)] + 1;
    }
    return nesting;
}

}  // namespace velmor::image_trace_detail
