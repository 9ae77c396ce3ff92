/*
 * Finds the centre of a fully known patch that resembles a target patch most. Tables built
 * beforehand tell where valid centres lie and where the nearest known pixels are. Each search
 * scores a window around the target, adds windows further out when valid centres are scarce, and
 * falls back to a coarse grid over the whole area. The windows share one running index, which
 * settles ties, makes parallel bands give the same result, and is turned back into a position at
 * the end. With variation on, a repeatable pick among near-best centres replaces the best one.
 */
#include "core/retouch/exemplar_search.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>

#include "core/process/thread_start.h"
#include "core/process/worker_pool.h"
#include "core/process/worker_threads.h"

namespace velmor {
namespace {

// Stands for a rejected cost and for a missing index. As the starting bound it lets the first
// valid centre through whatever it costs.
constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
// Below this many valid centres near the target, windows toward the nearest known pixels join the search.
constexpr std::int64_t kEnoughLocalCentres = 4096;
constexpr std::int64_t kBandedGridSize = 4095;

// A grid of candidate centres with inclusive ends. base is the index of its first centre, so the
// windows of one search are numbered without a gap. With x0 = 5, x1 = 16 and step 4, cols() is 11
// / 4 + 1 = 3, for columns 5, 9 and 13.
struct Window {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    int step = 1;
    std::int64_t base = 0;

    [[nodiscard]] int cols() const noexcept { return (x1 - x0) / step + 1; }
    [[nodiscard]] int rows() const noexcept { return (y1 - y0) / step + 1; }
    [[nodiscard]] std::int64_t size() const noexcept { return static_cast<std::int64_t>(cols()) * rows(); }
};

struct Candidate {
    std::int64_t cost = kNone;
    std::int64_t index = kNone;
};

// The lower index wins a tie, so the result does not depend on the order in which bands or windows
// are merged.
void merge(Candidate& best, const Candidate& other) noexcept {
    if (other.cost < best.cost || (other.cost == best.cost && other.index < best.index)) {
        best = other;
    }
}

// Both ends are inclusive and must lie inside the table's area; the + 1 steps past the zero row
// and column that summed_area puts in front.
std::int64_t box_sum(const std::vector<std::int32_t>& table, int width, int x0, int y0, int x1, int y1) noexcept {
    const auto stride = static_cast<std::size_t>(width) + 1;
    const auto at = [&](int x, int y) {
        return static_cast<std::int64_t>(table[static_cast<std::size_t>(y) * stride + x]);
    };
    return at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0);
}

std::vector<std::int32_t> summed_area(int width, int height, const std::vector<std::uint8_t>& flags) {
    const auto stride = static_cast<std::size_t>(width) + 1;
    std::vector<std::int32_t> table(stride * (static_cast<std::size_t>(height) + 1), 0);
    for (int y = 0; y < height; ++y) {
        std::int32_t row = 0;
        for (int x = 0; x < width; ++x) {
            row += flags[static_cast<std::size_t>(y) * width + x] != 0 ? 1 : 0;
            table[(y + 1) * stride + x + 1] = table[y * stride + x + 1] + row;
        }
    }
    return table;
}

class Search {
public:
    Search(const ExemplarSearchTables& tables, const std::uint8_t* pixels, const ExemplarTarget& target,
           const ExemplarSearchSettings& settings)
        : t_(tables), pixels_(pixels), target_(target), s_(settings) {}

    // Cost of the centre (x, y), or kNone once it passes `bound`.
    [[nodiscard]] std::int64_t cost(int x, int y, std::int64_t bound) const noexcept {
        std::int64_t total =
            static_cast<std::int64_t>(s_.distance_weight) * (std::abs(x - target_.cx) + std::abs(y - target_.cy));
        const int rows = target_.py1 - target_.py0 + 1;
        for (int r = 0; r < rows; ++r) {
            const std::size_t start = static_cast<std::size_t>(target_.py0 + y - target_.cy + r) * t_.width +
                                      static_cast<std::size_t>(target_.px0 + x - target_.cx);
            const std::uint8_t* source = pixels_ + start * 4;
            const std::uint8_t* colours = target_.colours + static_cast<std::size_t>(r) * target_.stride;
            const std::uint8_t* masks = target_.masks + static_cast<std::size_t>(r) * target_.stride;
            std::int64_t row = 0;
            for (int i = 0; i < target_.stride; ++i) {
                row += std::abs(static_cast<int>(colours[i]) - static_cast<int>(source[i])) & masks[i];
            }
            total += row;
            // A cost equal to the bound still passes. With >=, a tie could be lost depending on
            // which thread lowered the bound first, and the lowest index would no longer be sure
            // to win.
            if (total > bound) {
                return kNone;
            }
        }
        return total;
    }

    // Visits the valid centres of grid rows [r0, r1) in index order.
    template <typename Visit>
    void traverse(const Window& w, int r0, int r1, Visit&& visit) const {
        const int cols = w.cols();
        for (int r = r0; r < r1; ++r) {
            const int y = w.y0 + r * w.step;
            const std::int32_t* next = t_.next_valid.data() + static_cast<std::size_t>(y) * t_.width;
            int x = w.x0;
            while (x <= w.x1) {
                const int v = next[x];
                if (v > w.x1) {
                    break;
                }
                if (v == x) {
                    visit(x, y, w.base + static_cast<std::int64_t>(r) * cols + (x - w.x0) / w.step);
                    x += w.step;
                } else {
                    // Jumps to the first grid column at or after v: with x0 = 10, step 4 and v =
                    // 15 that is 15 + 3 = 18. The outer remainder leaves a v already on the grid
                    // where it is.
                    x = v + (w.step - ((v - w.x0) % w.step)) % w.step;
                }
            }
        }
    }

    [[nodiscard]] Candidate evaluate_rows(const Window& w, int r0, int r1) const {
        Candidate local;
        traverse(w, r0, r1, [&](int x, int y, std::int64_t index) {
            // The bands share bound_, so a good match in one cuts the work in the others. Relaxed
            // order is enough, since a stale, higher value only makes the scoring run longer.
            const std::int64_t c = cost(x, y, bound_.load(std::memory_order_relaxed));
            if (c == kNone || c >= local.cost) {
                return;
            }
            local = {c, index};
            std::int64_t stored = bound_.load(std::memory_order_relaxed);
            // A failed exchange reloads stored, and the loop ends once another thread has set a
            // bound at least as low, so the bound only falls.
            while (c < stored && !bound_.compare_exchange_weak(stored, c, std::memory_order_relaxed)) {
            }
        });
        return local;
    }

    [[nodiscard]] std::int64_t count_rows(const Window& w, int r0, int r1, std::int64_t threshold) const {
        std::int64_t count = 0;
        traverse(w, r0, r1, [&](int x, int y, std::int64_t) { count += cost(x, y, threshold) != kNone ? 1 : 0; });
        return count;
    }

    // Runs `work` over the window's rows, in bands on threads of their own when it is large.
    template <typename T, typename Work, typename Unite>
    void over_bands(const Window& w, Work&& work, Unite&& unite) const {
        const int rows = w.rows();
        const int n = t_.workers;
        if (s_.single_threaded || n < 2 || w.size() <= kBandedGridSize || rows < 2 * n) {
            unite(work(0, rows));
            return;
        }
        // The process pool runs the bands: starting threads for every target costs more than the search.
        const int band = (rows + n - 1) / n;
        // Rounding the band height up can leave fewer bands than workers: 17 rows for 8 workers
        // make bands of 3 rows, so 6 bands, the last with 2 rows.
        const int bands = (rows + band - 1) / band;
        std::vector<T> results(static_cast<std::size_t>(bands));
        run_worker_tasks(bands, [&](int i) {
            // Each task writes only its own slot, so the bands need no lock; the results are
            // united afterwards on the calling thread.
            results[static_cast<std::size_t>(i)] = work(i * band, std::min(rows, (i + 1) * band));
        });
        for (const T& result : results) {
            unite(result);
        }
    }

    [[nodiscard]] Candidate evaluate(const Window& w) const {
        Candidate best;
        over_bands<Candidate>(
            w, [&](int r0, int r1) { return evaluate_rows(w, r0, r1); }, [&](const Candidate& c) { merge(best, c); });
        return best;
    }

    [[nodiscard]] std::int64_t count(const Window& w, std::int64_t threshold) const {
        std::int64_t total = 0;
        over_bands<std::int64_t>(
            w, [&](int r0, int r1) { return count_rows(w, r0, r1, threshold); }, [&](std::int64_t c) { total += c; });
        return total;
    }

    // Returns nothing when no valid centre was reached. It may run only once per Search, because
    // bound_ is never reset and would carry over.
    [[nodiscard]] std::optional<std::pair<int, int>> run() {
        const int W = t_.width;
        const int H = t_.height;
        const int h = t_.half;
        const int m = s_.margin;
        const int cx = target_.cx;
        const int cy = target_.cy;
        std::vector<Window> windows;
        std::int64_t next_base = 0;
        const auto add = [&](int x0, int x1, int y0, int y1, int step) {
            if (x0 > x1 || y0 > y1) {
                return;
            }
            Window w{x0, y0, x1, y1, step, next_base};
            // Each window starts numbering where the last one ended, so earlier windows win ties.
            next_base += w.size();
            windows.push_back(w);
        };
        const Window local{
            std::max(h, cx - m), std::max(h, cy - m), std::min(W - 1 - h, cx + m), std::min(H - 1 - h, cy + m), 1, 0};
        add(local.x0, local.x1, local.y0, local.y1, 1);
        const int ax0 = std::max(0, cx - m);
        const int ax1 = std::min(W - 1, cx + m);
        const int ay0 = std::max(0, cy - m);
        const int ay1 = std::min(H - 1, cy + m);
        if (ax0 > ax1 || ay0 > ay1 || t_.valid_count(ax0, ay0, ax1, ay1) < kEnoughLocalCentres) {
            const std::size_t i = static_cast<std::size_t>(cy) * W + cx;
            const int left = t_.known_left[i];
            const int right = t_.known_right[i];
            const int up = t_.known_up[i];
            const int down = t_.known_down[i];
            // A window is added only when the known pixel lies beyond the local one, so no centre
            // is numbered twice. With cx = 500, m = 80 and left = 300 it spans columns 220 to 300,
            // clipped to centres whose patch fits.
            if (left >= 0 && cx - left > m) {
                add(std::max(left - m, h), std::min(left, W - 1 - h), local.y0, local.y1, 1);
            }
            if (right >= 0 && right - cx > m) {
                add(std::max(right, h), std::min(right + m, W - 1 - h), local.y0, local.y1, 1);
            }
            if (up >= 0 && cy - up > m) {
                add(local.x0, local.x1, std::max(up - m, h), std::min(up, H - 1 - h), 1);
            }
            if (down >= 0 && down - cy > m) {
                add(local.x0, local.x1, std::max(down, h), std::min(down + m, H - 1 - h), 1);
            }
        }
        Candidate best;
        for (const Window& w : windows) {
            merge(best, evaluate(w));
        }
        // No valid centre was met, as the first one met is always accepted. Every fourth row and
        // column of the whole area is tried instead; the step check below tells whether add() took
        // that window.
        if (best.index == kNone) {
            add(h, W - 1 - h, h, H - 1 - h, 4);
            if (windows.empty() || windows.back().step != 4) {
                return std::nullopt;
            }
            merge(best, evaluate(windows.back()));
            if (best.index == kNone) {
                return std::nullopt;
            }
        }
        std::int64_t chosen = best.index;
        if (s_.variation > 0) {
            chosen = pick(windows, best);
        }
        // Bases rise in list order, so the last one not above chosen owns it. An offset of 65 in a
        // window of 30 columns and step 4 is column 5 of row 2, or (x0 + 20, y0 + 8).
        const Window* holder = &windows.front();
        for (const Window& w : windows) {
            if (w.base <= chosen) {
                holder = &w;
            }
        }
        const std::int64_t offset = chosen - holder->base;
        const int cols = holder->cols();
        return std::make_pair(holder->x0 + static_cast<int>(offset % cols) * holder->step,
                              holder->y0 + static_cast<int>(offset / cols) * holder->step);
    }

private:
    // Counts the centres within a cost threshold per window, draws a number from the target's
    // image position and the variation setting, and walks the window holding that number again to
    // find its centre. Nothing random enters, so the same input repeats the same pick.
    [[nodiscard]] std::int64_t pick(const std::vector<Window>& windows, const Candidate& best) const {
        // The margin is an eighth of the best cost but at least 8 * known, so a perfect match can
        // still leave a choice: cost 2400 with known = 50 gives 2400 + max(300, 400) = 2800.
        const std::int64_t threshold = best.cost + std::max(best.cost / 8, 8 * target_.known);
        std::vector<std::int64_t> counts;
        std::uint64_t total = 0;
        for (const Window& w : windows) {
            counts.push_back(count(w, threshold));
            total += static_cast<std::uint64_t>(counts.back());
        }
        const std::int64_t position = static_cast<std::int64_t>(s_.origin_x + target_.cx) +
                                      static_cast<std::int64_t>(s_.origin_y + target_.cy) * s_.image_width;
        std::uint64_t z = static_cast<std::uint64_t>(position) ^
                          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(s_.variation)) << 40);
        z += 0x9E3779B97F4A7C15ULL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        // Scales the upper 32 bits to the range 0 to total - 1: a total of 10 and an upper half of
        // 0x80000000 give 5.
        std::uint64_t j = (std::max<std::uint64_t>(total, 1) * (z >> 32)) >> 32;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const auto here = static_cast<std::uint64_t>(counts[i]);
            if (j >= here) {
                j -= here;
                continue;
            }
            std::int64_t found = best.index;
            std::uint64_t seen = 0;
            bool done = false;
            // Must use the same threshold and index order as the count, or the j-th centre might
            // not exist. traverse cannot be stopped early, so done turns the later visits into
            // no-ops.
            traverse(windows[i], 0, windows[i].rows(), [&](int x, int y, std::int64_t index) {
                if (done || cost(x, y, threshold) == kNone) {
                    return;
                }
                if (seen++ == j) {
                    found = index;
                    done = true;
                }
            });
            return found;
        }
        return best.index;
    }

    const ExemplarSearchTables& t_;
    const std::uint8_t* pixels_;
    const ExemplarTarget& target_;
    const ExemplarSearchSettings& s_;
    // Lowest cost met so far, lowered by const methods on several threads, hence mutable and
    // atomic.
    mutable std::atomic<std::int64_t> bound_{kNone};
};

}  // namespace

std::int64_t ExemplarSearchTables::valid_count(int x0, int y0, int x1, int y1) const noexcept {
    return box_sum(valid_sum, width, x0, y0, x1, y1);
}

ExemplarSearchTables build_exemplar_search_tables(int width, int height, int half,
                                                  const std::vector<std::uint8_t>& holes,
                                                  const std::vector<std::uint8_t>& exclusion, bool single_threaded) {
    ExemplarSearchTables t;
    t.width = width;
    t.height = height;
    t.half = half;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::vector<std::uint8_t> bad(count);
    for (std::size_t i = 0; i < count; ++i) {
        bad[i] = (holes[i] != 0 || (!exclusion.empty() && exclusion[i] != 0)) ? 1 : 0;
    }
    const std::vector<std::int32_t> bad_sum = summed_area(width, height, bad);
    std::vector<std::uint8_t> valid(count, 0);
    for (int y = half; y <= height - 1 - half; ++y) {
        for (int x = half; x <= width - 1 - half; ++x) {
            // A centre is valid when its whole square of side 2 * half + 1 holds no hole and no
            // excluded pixel.
            valid[static_cast<std::size_t>(y) * width + x] =
                box_sum(bad_sum, width, x - half, y - half, x + half, y + half) == 0 ? 1 : 0;
        }
    }
    const std::int32_t sentinel = width;
    // Filled from right to left, so each column inherits the valid one after it: width 6 with
    // valid columns 2 and 4 gives 2, 2, 2, 4, 4, 6. Rows too near the top or bottom for a patch
    // keep the sentinel throughout.
    t.next_valid.assign(count, sentinel);
    for (int y = half; y <= height - 1 - half; ++y) {
        std::int32_t last = sentinel;
        for (int x = width - 1; x >= 0; --x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            if (valid[i] != 0) {
                last = x;
            }
            t.next_valid[i] = last;
        }
    }
    t.valid_sum = summed_area(width, height, valid);
    // Walks every row (or column) one way, handing each pixel the last known position passed.
    const auto nearest_known = [&](bool along_rows, bool backward) {
        std::vector<std::int32_t> out(count, -1);
        const int lines = along_rows ? height : width;
        const int length = along_rows ? width : height;
        for (int line = 0; line < lines; ++line) {
            int seen = -1;
            for (int step = 0; step < length; ++step) {
                const int at = backward ? length - 1 - step : step;
                const std::size_t i = along_rows ? static_cast<std::size_t>(line) * width + at
                                                 : static_cast<std::size_t>(at) * width + line;
                // Stored before seen is updated, so a known pixel gets the one before it and not
                // itself.
                out[i] = seen;
                if (holes[i] == 0) {
                    seen = at;
                }
            }
        }
        return out;
    };
    t.known_left = nearest_known(true, false);
    t.known_right = nearest_known(true, true);
    t.known_up = nearest_known(false, false);
    t.known_down = nearest_known(false, true);
    int hw = hardware_worker_threads();
    hw = hw < 2 ? 1 : hw;
    // A single worker makes over_bands run everything on the calling thread.
    t.workers = single_threaded ? 1 : std::max(1, band_thread_workers(std::min(hw, 16)));
    return t;
}

std::optional<std::pair<int, int>> find_exemplar_source(const ExemplarSearchTables& tables,
                                                        const std::uint8_t* window_pixels, const ExemplarTarget& target,
                                                        const ExemplarSearchSettings& settings) {
    Search search(tables, window_pixels, target, settings);
    return search.run();
}

}  // namespace velmor
