/*
 * Fills the hole in a private crop of the image by repeatedly choosing a pixel on the hole's edge,
 * asking the exemplar search for a matching patch and copying its pixels into the unknown part.
 * Fill holds the state shared by these steps: the colours, the remaining hole, the confidence of
 * each pixel and the list of front pixels with their priorities. Each copy changes the hole, so
 * priorities around it are recomputed before the next choice. The caller's image is written after
 * the last hole pixel is filled, so an early return leaves it as it was.
 */
#include "core/retouch/exemplar_inpaint.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "core/retouch/exemplar_search.h"

namespace velmor {
namespace {

// Working state of one run, in crop coordinates. The vectors are filled by exemplar_inpaint, and
// pixels, hole and priority must be set before update is called. A priority of -1 means the pixel
// is not on the front; front pixels have 0 or more.
class Fill {
public:
    Fill(int W, int H, int P) : W_(W), H_(H), P_(P), h_(P / 2) {}

    int W_;
    int H_;
    int P_;
    int h_;
    // Half-open bounds of the hole rectangle within the crop; update ignores pixels outside them.
    int rx0_ = 0;
    int rx1_ = 0;
    int ry0_ = 0;
    int ry1_ = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> hole;
    // 255 for pixels known at the start, 0 for unfilled ones, and the patch's average for filled
    // ones.
    std::vector<std::uint8_t> confidence;
    std::vector<std::int32_t> distance;
    std::vector<std::int64_t> priority;
    std::vector<std::int32_t> front;
    // Number of entries in front whose priority has dropped to -1 but which are still listed.
    std::int64_t stale = 0;

    [[nodiscard]] bool inside(int x, int y) const noexcept { return x >= 0 && y >= 0 && x < W_ && y < H_; }
    [[nodiscard]] std::size_t at(int x, int y) const noexcept { return static_cast<std::size_t>(y) * W_ + x; }
    // Outside the crop a pixel is neither known nor a hole: this returns false and hole_flag
    // returns 0, so the border adds no confidence and no hole direction.
    [[nodiscard]] bool known(int x, int y) const noexcept { return inside(x, y) && hole[at(x, y)] == 0; }
    [[nodiscard]] int hole_flag(int x, int y) const noexcept { return inside(x, y) ? hole[at(x, y)] : 0; }
    [[nodiscard]] int luminance(int x, int y) const noexcept {
        const std::uint8_t* p = pixels.data() + at(x, y) * 4;
        // The weights sum to 256, so the result stays within 0..255.
        return (77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8;
    }

    // Chessboard steps from each hole pixel to the nearest pixel known at the start.
    void build_distance() {
        distance.assign(static_cast<std::size_t>(W_) * H_, 0);
        std::vector<std::uint8_t> seen(distance.size(), 0);
        std::deque<std::int32_t> queue;
        // Every known pixel starts the breadth-first walk at distance 0, so the first visit to a
        // hole pixel is along a shortest path. With no known pixel the queue is empty and all
        // distances stay 0.
        for (std::size_t i = 0; i < hole.size(); ++i) {
            if (hole[i] == 0) {
                seen[i] = 1;
                queue.push_back(static_cast<std::int32_t>(i));
            }
        }
        while (!queue.empty()) {
            const std::int32_t i = queue.front();
            queue.pop_front();
            const int x = i % W_;
            const int y = i / W_;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!inside(x + dx, y + dy) || seen[at(x + dx, y + dy)] != 0) {
                        continue;
                    }
                    seen[at(x + dx, y + dy)] = 1;
                    distance[at(x + dx, y + dy)] = distance[static_cast<std::size_t>(i)] + 1;
                    queue.push_back(static_cast<std::int32_t>(at(x + dx, y + dy)));
                }
            }
        }
    }

    // Re-evaluates one pixel after its surroundings changed: it joins the front, leaves it, or
    // gets a new priority.
    void update(int x, int y) {
        // This also guards the array access below, since the caller's refresh window can extend
        // beyond the crop.
        if (x < rx0_ || x >= rx1_ || y < ry0_ || y >= ry1_) {
            return;
        }
        const std::size_t p = at(x, y);
        // The front uses the four direct neighbours; a hole pixel touching known pixels only
        // diagonally is not on it yet.
        const bool on_front =
            hole[p] != 0 && (known(x - 1, y) || known(x + 1, y) || known(x, y - 1) || known(x, y + 1));
        if (!on_front) {
            // The list entry stays and is only marked, which avoids searching the list; compact
            // removes it later.
            if (priority[p] >= 0) {
                priority[p] = -1;
                ++stale;
            }
            return;
        }
        // Known pixels never become holes again, so a pixel leaves the front only by being filled
        // and is listed at most once.
        if (priority[p] < 0) {
            front.push_back(static_cast<std::int32_t>(p));
        }
        std::int64_t c = 0;
        int gx = 0;
        int gy = 0;
        // Starting below zero lets a flat patch with zero gradient be accepted; on equal strength
        // the first pixel scanned wins.
        std::int64_t strongest = -1;
        for (int qy = y - h_; qy <= y + h_; ++qy) {
            for (int qx = x - h_; qx <= x + h_; ++qx) {
                if (!known(qx, qy)) {
                    continue;
                }
                c += confidence[at(qx, qy)];
                // Central differences need all four neighbours known, otherwise the old colours
                // under the hole would produce false edges.
                if (!known(qx - 1, qy) || !known(qx + 1, qy) || !known(qx, qy - 1) || !known(qx, qy + 1)) {
                    continue;
                }
                const int ix = luminance(qx + 1, qy) - luminance(qx - 1, qy);
                const int iy = luminance(qx, qy + 1) - luminance(qx, qy - 1);
                const std::int64_t strength = static_cast<std::int64_t>(ix) * ix + static_cast<std::int64_t>(iy) * iy;
                if (strength > strongest) {
                    strongest = strength;
                    gx = ix;
                    gy = iy;
                }
            }
        }
        // The differences of hole flags on opposite sides, each -3..3, give a vector pointing into
        // the hole.
        const int nx = hole_flag(x + 1, y - 1) + hole_flag(x + 1, y) + hole_flag(x + 1, y + 1) -
                       hole_flag(x - 1, y - 1) - hole_flag(x - 1, y) - hole_flag(x - 1, y + 1);
        const int ny = hole_flag(x - 1, y + 1) + hole_flag(x, y + 1) + hole_flag(x + 1, y + 1) -
                       hole_flag(x - 1, y - 1) - hole_flag(x, y - 1) - hole_flag(x + 1, y - 1);
        // The cross product is large when an edge runs into the hole. With gradient (200, 0) and
        // the hole below, ny is 3 and the term is (600 >> 4) + 64 = 101; with the hole to the
        // right it is 64. The constant keeps flat areas ranked by confidence.
        const std::int64_t data =
            (std::llabs(static_cast<std::int64_t>(gx) * ny - static_cast<std::int64_t>(gy) * nx) >> 4) + 64;
        priority[p] = data * c;
    }

    // The front pixel filled next, or -1.
    [[nodiscard]] std::int32_t select() const noexcept {
        std::int32_t chosen = -1;
        for (const std::int32_t i : front) {
            const std::int64_t value = priority[static_cast<std::size_t>(i)];
            if (value < 0) {
                continue;
            }
            if (chosen < 0) {
                chosen = i;
                continue;
            }
            const std::int64_t best = priority[static_cast<std::size_t>(chosen)];
            const std::int32_t d = distance[static_cast<std::size_t>(i)];
            const std::int32_t best_d = distance[static_cast<std::size_t>(chosen)];
            // Ties go to the pixel nearer the original edge, then to the lower index, so the
            // choice does not depend on the order of the list.
            if (value > best || (value == best && (d < best_d || (d == best_d && i < chosen)))) {
                chosen = i;
            }
        }
        return chosen;
    }

    void compact() {
        // Rebuilds only when more than half the entries are stale, which spreads the cost: with 10
        // entries, 5 stale ones stay and 6 trigger it.
        if (stale * 2 <= static_cast<std::int64_t>(front.size())) {
            return;
        }
        std::erase_if(front, [&](std::int32_t i) { return priority[static_cast<std::size_t>(i)] < 0; });
        stale = 0;
    }
};

}  // namespace

ExemplarInpaintResult exemplar_inpaint(std::uint8_t* pixels, int width, int height, const std::uint8_t* mask, Rect rect,
                                       const ExemplarInpaintOptions& options,
                                       const std::function<void(std::int64_t, std::int64_t)>& progress) {
    if (pixels == nullptr || mask == nullptr || width <= 0 || height <= 0 || rect.width <= 0 || rect.height <= 0) {
        return {};
    }
    // Setting the low bit makes the side odd so that the patch has a centre pixel: 8 becomes 9,
    // and 0 becomes 1 and then 3.
    const int P = std::max(3, options.patch_size | 1);
    const int h = P / 2;
    const int margin = std::max(options.search_radius, h + 1);
    // Room for a patch centred a full margin away from the hole. Patch 9 and radius 48 give h = 4
    // and 52 pixels on each side, clipped to the image.
    const long long grow = static_cast<long long>(margin) + h;
    const long long ox = std::max(0LL, rect.x - grow);
    const long long oy = std::max(0LL, rect.y - grow);
    const long long W = std::min<long long>(width, static_cast<long long>(rect.x) + rect.width + grow) - ox;
    const long long H = std::min<long long>(height, static_cast<long long>(rect.y) + rect.height + grow) - oy;
    // The grown rectangle misses the image entirely, so the result is reported as not filled.
    if (W <= 0 || H <= 0) {
        return {};
    }
    Fill fill(static_cast<int>(W), static_cast<int>(H), P);
    const auto count = static_cast<std::size_t>(W * H);
    // Padding so whole 16-byte blocks of a patch row never read past the buffer.
    fill.pixels.assign(count * 4 + static_cast<std::size_t>((4 * P + 15) / 16 * 16), 0);
    for (long long y = 0; y < H; ++y) {
        std::memcpy(fill.pixels.data() + static_cast<std::size_t>(y * W) * 4,
                    pixels + (static_cast<std::size_t>(oy + y) * width + static_cast<std::size_t>(ox)) * 4,
                    static_cast<std::size_t>(W) * 4);
    }
    fill.hole.assign(count, 0);
    fill.confidence.assign(count, 255);
    std::int64_t total = 0;
    for (int r = 0; r < rect.height; ++r) {
        for (int c = 0; c < rect.width; ++c) {
            if (mask[static_cast<std::size_t>(r) * rect.width + c] == 0) {
                continue;
            }
            const long long x = rect.x - ox + c;
            const long long y = rect.y - oy + r;
            // Mask bytes beyond the image are skipped, so total counts only pixels that can be
            // filled and remaining can reach zero.
            if (x < 0 || y < 0 || x >= W || y >= H) {
                continue;
            }
            fill.hole[fill.at(static_cast<int>(x), static_cast<int>(y))] = 1;
            fill.confidence[fill.at(static_cast<int>(x), static_cast<int>(y))] = 0;
            ++total;
        }
    }
    if (total == 0) {
        return {true, false, 0};
    }
    std::int64_t remaining = total;

    std::vector<std::uint8_t> exclusion;
    const Rect& ex = options.exclude_rect;
    if (options.exclude_mask != nullptr && ex.width >= 1 && ex.height >= 1) {
        exclusion.assign(count, 0);
        for (int r = 0; r < ex.height; ++r) {
            for (int c = 0; c < ex.width; ++c) {
                const long long x = ex.x - ox + c;
                const long long y = ex.y - oy + r;
                if (x >= 0 && y >= 0 && x < W && y < H &&
                    options.exclude_mask[static_cast<std::size_t>(r) * ex.width + c] != 0) {
                    exclusion[fill.at(static_cast<int>(x), static_cast<int>(y))] = 1;
                }
            }
        }
    }
    // Built before the loop, so the tables describe the hole as it was at the start, not as it
    // shrinks.
    const ExemplarSearchTables tables =
        build_exemplar_search_tables(fill.W_, fill.H_, h, fill.hole, exclusion, options.single_threaded);
    // Must run before the first patch is copied, because filled pixels would otherwise count as
    // known.
    fill.build_distance();
    fill.rx0_ = static_cast<int>(std::max(0LL, rect.x - ox));
    fill.rx1_ = static_cast<int>(std::min(W, static_cast<long long>(rect.x) + rect.width - ox));
    fill.ry0_ = static_cast<int>(std::max(0LL, rect.y - oy));
    fill.ry1_ = static_cast<int>(std::min(H, static_cast<long long>(rect.y) + rect.height - oy));
    // Everything starts off the front, so the first update of each front pixel adds it to the
    // list.
    fill.priority.assign(count, -1);
    for (int y = fill.ry0_; y < fill.ry1_; ++y) {
        for (int x = fill.rx0_; x < fill.rx1_; ++x) {
            fill.update(x, y);
        }
    }

    // A row of P pixels rounded up to whole 16-byte blocks: 9 pixels take 36 bytes and get 48.
    const int stride = (P + 3) / 4 * 16;
    std::vector<std::uint8_t> colours(static_cast<std::size_t>(stride) * P);
    std::vector<std::uint8_t> masks(colours.size());
    const ExemplarSearchSettings settings{margin, options.distance_weight, options.variation,   options.single_threaded,
                                          width,  static_cast<int>(ox),    static_cast<int>(oy)};
    std::int64_t patches = 0;
    // Each pass fills at least the chosen centre, which is a hole pixel, so the loop ends.
    while (remaining > 0) {
        if (options.cancel && options.cancel->load()) {
            return {false, true, patches};
        }
        fill.compact();
        const std::int32_t index = fill.select();
        // Hole pixels remain but none touches a known one, as when the mask covers the whole
        // image.
        if (index < 0) {
            return {false, false, patches};
        }
        ExemplarTarget target;
        target.cx = index % fill.W_;
        target.cy = index / fill.W_;
        // The patch is clipped to the crop with inclusive bounds, so it may be smaller than P and
        // off centre.
        target.px0 = std::max(0, target.cx - h);
        target.px1 = std::min(fill.W_ - 1, target.cx + h);
        target.py0 = std::max(0, target.cy - h);
        target.py1 = std::min(fill.H_ - 1, target.cy + h);
        // Slots for hole pixels and for the clipped part are not written below, so they must not
        // keep data from the previous patch.
        std::fill(colours.begin(), colours.end(), 0);
        std::fill(masks.begin(), masks.end(), 0);
        std::int64_t sum = 0;
        for (int y = target.py0; y <= target.py1; ++y) {
            for (int x = target.px0; x <= target.px1; ++x) {
                const std::size_t i = fill.at(x, y);
                sum += fill.confidence[i];
                if (fill.hole[i] != 0) {
                    continue;
                }
                const std::size_t offset = static_cast<std::size_t>(y - target.py0) * stride + (x - target.px0) * 4;
                std::memcpy(colours.data() + offset, fill.pixels.data() + i * 4, 4);
                std::memset(masks.data() + offset, 0xff, 4);
                ++target.known;
            }
        }
        const std::int64_t area = std::max<std::int64_t>(
            1, static_cast<std::int64_t>(target.px1 - target.px0 + 1) * (target.py1 - target.py0 + 1));
        // Unfilled pixels add 0 to the sum, so confidence falls as filling moves inward: 45 of 81
        // pixels at 255 give 141. It is computed before the copy, which overwrites these
        // confidences.
        const auto patch_confidence = static_cast<std::uint8_t>(std::clamp<std::int64_t>(sum / area, 0, 255));
        target.colours = colours.data();
        target.masks = masks.data();
        target.stride = stride;
        const auto source = find_exemplar_source(tables, fill.pixels.data(), target, settings);
        if (!source) {
            return {false, false, patches};
        }
        // Shift from target to source; the copy relies on the returned centre keeping the shifted
        // box inside the crop.
        const int sx = source->first - target.cx;
        const int sy = source->second - target.cy;
        for (int y = target.py0; y <= target.py1; ++y) {
            for (int x = target.px0; x <= target.px1; ++x) {
                const std::size_t i = fill.at(x, y);
                // Known pixels keep their colour and confidence; the source supplies only what is
                // missing.
                if (fill.hole[i] == 0) {
                    continue;
                }
                std::memcpy(fill.pixels.data() + i * 4, fill.pixels.data() + fill.at(x + sx, y + sy) * 4, 4);
                fill.hole[i] = 0;
                fill.confidence[i] = patch_confidence;
                --remaining;
            }
        }
        // Filled pixels lie up to h from the centre, and a priority depends on pixels up to h + 1
        // away, because gradients read one neighbour further. Together that is 2h + 1 = P, and the
        // window covers it with one pixel to spare.
        for (int y = target.cy - P - 1; y <= target.cy + P + 1; ++y) {
            for (int x = target.cx - P - 1; x <= target.cx + P + 1; ++x) {
                fill.update(x, y);
            }
        }
        if (progress) {
            progress(total - remaining, total);
        }
        ++patches;
    }
    // Reached only with no hole pixel left. Just the masked pixels inside the image are written
    // back, so the rest of the caller's buffer is not touched.
    for (int r = 0; r < rect.height; ++r) {
        for (int c = 0; c < rect.width; ++c) {
            const long long x = static_cast<long long>(rect.x) + c;
            const long long y = static_cast<long long>(rect.y) + r;
            if (mask[static_cast<std::size_t>(r) * rect.width + c] == 0 || x < 0 || y < 0 || x >= width ||
                y >= height) {
                continue;
            }
            std::memcpy(pixels + (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4,
                        fill.pixels.data() + fill.at(static_cast<int>(x - ox), static_cast<int>(y - oy)) * 4, 4);
        }
    }
    return {true, false, patches};
}

}  // namespace velmor
