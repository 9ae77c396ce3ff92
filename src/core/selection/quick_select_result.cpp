/*
 * Turns a solved grid cut into pixel runs, a bounding box and a mask of the pixels a brush stroke
 * adds or removes. Pixels of the working region are labelled from the old selection, the region's
 * edge, the stroke and the cut, in that order of priority. The labels may then be smoothed,
 * reduced to what connects to the stroke, and rid of holes before the runs are read off row by
 * row. Locks set during labelling protect the fixed pixels from the smoothing, which is also
 * offered alone as an in-place clean-up of a mask.
 */
#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/selection/quick_select_p.h"

namespace velmor {

namespace {

using Index = std::size_t;

// A set pixel counts twice, so it survives with 4 set neighbours and an unset one needs 6.
void majority_smooth(std::uint8_t* mask, int width, int height, Rect rect, const std::uint8_t* lock) {
    const Rect r = intersect_rect(rect, Rect::from_size(width, height));
    if (r.empty()) return;
    // Each pass writes here and copies back afterwards, so every pixel is judged on its
    // neighbours' values from before the pass and scan order has no influence.
    std::vector<std::uint8_t> next(static_cast<Index>(r.width) * static_cast<Index>(r.height));
    auto at = [&](int x, int y) {
        // Clamping repeats the border pixel for neighbours off the mask, so the vote there still
        // has the full weight of 10.
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return mask[static_cast<Index>(y) * static_cast<Index>(width) + static_cast<Index>(x)] != 0 ? 1 : 0;
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) {
                const Index i = static_cast<Index>(y) * static_cast<Index>(width) + static_cast<Index>(x);
                std::uint8_t value = mask[i];
                if (lock == nullptr || lock[i] == 0) {
                    int count = 2 * at(x, y);
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            if (dx != 0 || dy != 0) count += at(x + dx, y + dy);
                        }
                    }
                    // A set pixel with 3 set neighbours scores 2 + 3 = 5 and is cleared; with 4 it
                    // scores 6 and stays.
                    value = count >= 6 ? 255 : 0;
                }
                next[static_cast<Index>(y - r.y) * static_cast<Index>(r.width) + static_cast<Index>(x - r.x)] = value;
            }
        }
        for (int y = 0; y < r.height; ++y) {
            std::copy_n(next.data() + static_cast<Index>(y) * static_cast<Index>(r.width), r.width,
                        mask + static_cast<Index>(y + r.y) * static_cast<Index>(width) + static_cast<Index>(r.x));
        }
    }
}

// Depth-first 4-neighbour flood (right, left, below, above) over pixels `open` accepts.
template <typename Open>
void flood_from_stack(std::vector<std::int32_t>& stack, std::vector<std::uint8_t>& mark, int w, int h, Open open) {
    constexpr int kDx[4] = {1, -1, 0, 0};
    constexpr int kDy[4] = {0, 0, 1, -1};
    // The caller must mark its starting pixels before pushing them, as only the neighbours are
    // tested and marked here.
    while (!stack.empty()) {
        const std::int32_t index = stack.back();
        stack.pop_back();
        const int u = index % w;
        const int v = index / w;
        for (int k = 0; k < 4; ++k) {
            const int nu = u + kDx[k];
            const int nv = v + kDy[k];
            if (nu < 0 || nu >= w || nv < 0 || nv >= h) continue;
            const std::int32_t n = nv * w + nu;
            if (mark[static_cast<Index>(n)] != 0 || !open(static_cast<Index>(n))) continue;
            // Marking on push rather than on pop keeps a pixel from entering the stack twice.
            mark[static_cast<Index>(n)] = 1;
            stack.push_back(n);
        }
    }
}

}  // namespace

// Runs the two majority passes with no locks, so any pixel in the clipped rect may flip. A mask
// shorter than width × height is left untouched, since the smoothing indexes it without further
// checks.
void enhance_selection_edge(std::vector<std::uint8_t>& mask, int width, int height, Rect rect) {
    if (width <= 0 || height <= 0) return;
    if (mask.size() < static_cast<Index>(width) * static_cast<Index>(height)) return;
    majority_smooth(mask.data(), width, height, rect, nullptr);
}

// The region must lie inside the image, because its coordinates index the selection and stroke
// directly. The graph must already be solved, with one node per cell of 2^shift pixels a side,
// numbered from the region's corner. An empty region, or no pixel left to change, returns the
// default result.
QuickSelectResult build_quick_select_result(int width, int height, const std::uint8_t* selection,
                                            const std::uint8_t* stroke, Rect seed_box, Rect region, int shift,
                                            int grid_width, const detail::GridMaxflow& graph, bool subtract,
                                            bool enhance_edge) {
    QuickSelectResult result;
    const Rect w = region;
    if (w.empty()) return result;
    const Index n = static_cast<Index>(w.width) * static_cast<Index>(w.height);
    std::vector<std::uint8_t> label(n, 0);
    std::vector<std::uint8_t> lock(n, 0);
    auto image_index = [&](int x, int y) {
        return static_cast<Index>(y) * static_cast<Index>(width) + static_cast<Index>(x);
    };
    auto selected = [&](Index i) { return selection != nullptr && selection[i] != 0; };
    // Adding may touch only unselected pixels and subtracting only selected ones; the result never
    // holds a pixel that fails this.
    auto changeable = [&](Index i) { return subtract ? selected(i) : !selected(i); };

    for (int v = 0; v < w.height; ++v) {
        const int y = w.y + v;
        for (int u = 0; u < w.width; ++u) {
            const int x = w.x + u;
            const Index i = image_index(x, y);
            const Index local = static_cast<Index>(v) * static_cast<Index>(w.width) + static_cast<Index>(u);
            // Sides that coincide with the image border are exempt, so a selection can still run
            // up to the edge of the picture.
            const bool edge = (x == w.x && w.x > 0) || (y == w.y && w.y > 0) ||
                              (x == w.x + w.width - 1 && w.x + w.width < width) ||
                              (y == w.y + w.height - 1 && w.y + w.height < height);
            const bool first_rule = subtract ? !selected(i) : selected(i);
            if (first_rule) {
                // When adding, old selection pixels are labelled set so the flood below can cross
                // them to new areas beyond; they are dropped again when the final map is built.
                label[local] = subtract ? 0 : 255;
                lock[local] = 1;
            } else if (edge) {
                label[local] = 0;
                lock[local] = 1;
            } else if (stroke[i] != 0) {
                label[local] = 255;
                lock[local] = 1;
            } else {
                // With shift 2 and a grid 10 cells wide, the pixel u = 9, v = 5 falls in cell (2,
                // 1), which is node 1 * 10 + 2 = 12.
                const int node = (v >> shift) * grid_width + (u >> shift);
                label[local] = graph.is_source_side(node) ? 255 : 0;
            }
        }
    }
    // With shift above 0 the labels come in square blocks, so they are smoothed even if the caller
    // did not ask for it.
    if (enhance_edge || shift > 0) majority_smooth(label.data(), w.width, w.height, Rect::from_size(w.width, w.height),
                                                   lock.data());

    std::vector<std::int32_t> stack;
    stack.reserve(1024);
    std::vector<std::uint8_t> reached(n, 0);
    const Rect box = intersect_rect(seed_box, w);
    for (int y = box.y; y < box.y + box.height; ++y) {
        for (int x = box.x; x < box.x + box.width; ++x) {
            const Index i = image_index(x, y);
            if (stroke[i] == 0 || !changeable(i)) continue;
            const auto local = static_cast<std::int32_t>((y - w.y) * w.width + (x - w.x));
            // A stroke pixel on a locked region edge has label 0 and must not start a flood.
            if (label[static_cast<Index>(local)] == 0 || reached[static_cast<Index>(local)] != 0) continue;
            reached[static_cast<Index>(local)] = 1;
            stack.push_back(local);
        }
    }
    flood_from_stack(stack, reached, w.width, w.height, [&](Index local) { return label[local] != 0; });

    auto image_of_local = [&](Index local) {
        const int u = static_cast<int>(local % static_cast<Index>(w.width));
        const int v = static_cast<int>(local / static_cast<Index>(w.width));
        return image_index(w.x + u, w.y + v);
    };
    std::vector<std::uint8_t> final_map(n, 0);
    for (Index local = 0; local < n; ++local) {
        if (reached[local] != 0 && changeable(image_of_local(local))) final_map[local] = 1;
    }

    // Holes are found by elimination: unset pixels that a flood from the region's perimeter cannot
    // reach are enclosed. The flood has no diagonal steps, so a gap open only at a corner counts
    // as closed.
    std::vector<std::uint8_t> outside(n, 0);
    auto seed_outside = [&](int u, int v) {
        const auto local = static_cast<std::int32_t>(v * w.width + u);
        if (final_map[static_cast<Index>(local)] != 0 || outside[static_cast<Index>(local)] != 0) return;
        outside[static_cast<Index>(local)] = 1;
        stack.push_back(local);
    };
    for (int v = 0; v < w.height; ++v) {
        if (v == 0 || v == w.height - 1) {
            for (int u = 0; u < w.width; ++u) seed_outside(u, v);
        } else {
            seed_outside(0, v);
            seed_outside(w.width - 1, v);
        }
    }
    // The earlier flood ran until the stack was empty, so it holds nothing but the perimeter
    // pixels here.
    flood_from_stack(stack, outside, w.width, w.height, [&](Index local) { return final_map[local] == 0; });
    for (Index local = 0; local < n; ++local) {
        // An enclosed patch of old selection fails the changeable test when adding and stays out
        // of the result.
        if (final_map[local] == 0 && outside[local] == 0 && changeable(image_of_local(local))) final_map[local] = 1;
    }

    int min_x = 0;
    int max_x = 0;
    int min_y = 0;
    int max_y = 0;
    for (int v = 0; v < w.height; ++v) {
        const std::uint8_t* row = final_map.data() + static_cast<Index>(v) * static_cast<Index>(w.width);
        int u = 0;
        while (u < w.width) {
            if (row[u] == 0) {
                ++u;
                continue;
            }
            const int first = u;
            while (u < w.width && row[u] != 0) ++u;
            // Both ends are inclusive, hence the - 1: u already stands one past the last set
            // pixel.
            const QuickSelectRun run{w.y + v, w.x + first, w.x + u - 1};
            if (result.runs.empty()) {
                min_x = run.x_first;
                max_x = run.x_last;
                min_y = run.y;
            }
            min_x = std::min(min_x, run.x_first);
            max_x = std::max(max_x, run.x_last);
            // Rows are scanned downwards, so the latest run has the largest y and the first run
            // fixed the smallest.
            max_y = run.y;
            result.runs.push_back(run);
        }
    }
    if (result.runs.empty()) return result;
    result.bounds = Rect{min_x, min_y, max_x - min_x + 1, max_y - min_y + 1};
    result.mask.assign(static_cast<Index>(result.bounds.width) * static_cast<Index>(result.bounds.height), 0);
    for (const QuickSelectRun& run : result.runs) {
        std::uint8_t* row = result.mask.data() +
                            static_cast<Index>(run.y - min_y) * static_cast<Index>(result.bounds.width);
        std::fill(row + (run.x_first - min_x), row + (run.x_last - min_x + 1), std::uint8_t{255});
    }
    return result;
}

}  // namespace velmor
