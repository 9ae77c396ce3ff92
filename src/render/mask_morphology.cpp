/*
 * Turns float mask planes into distances, dilated masks and expanded masks. The exact transform
 * runs a one-dimensional parabola envelope down the columns and then along the rows, both split
 * over threads by for_each_line_chunk, and the row pass needs the whole column pass finished. The
 * chamfer path finds a strength for each connected component, seeds its distance and strength
 * planes from the mask, sweeps them forwards and backwards through relax_distance, and the
 * expansion then turns both planes into coverage. Nothing is kept between calls: scratch buffers
 * belong to the caller or to one chunk.
 */
#include "render/mask_morphology.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

#include "core/color/blend_maths.h"
#include "core/process/worker_threads.h"

namespace velmor::render_detail {

namespace {

// Cost of a diagonal step against 1 for a straight one. A pixel 3 across and 1 down from its
// source gets 2 + 1.4142 = 3.4142, where the true distance is 3.1623.
constexpr float kChamferDiagonal = 1.4142135f;
// Half of kEdtUnreached. A squared distance at or above it can only come from an unseeded start
// value, so the row pass leaves such pixels at -1 in the nearest plane.
constexpr float kNearestUnreached = 5e19f;

// Per-task line buffers of the exact transform.
struct Scratch {
    // The length must cover the longer side of the plane, since columns and rows share the
    // buffers' size. The bounds need one entry more, because a limit is written after the last
    // parabola too.
    explicit Scratch(int length, bool with_argmin)
        : in(static_cast<std::size_t>(length), 0.0f),
          out(static_cast<std::size_t>(length), 0.0f),
          apex(static_cast<std::size_t>(length), 0),
          bounds(static_cast<std::size_t>(length) + 1, 0.0),
          argmin(with_argmin ? static_cast<std::size_t>(length) : 0, 0) {}
    std::vector<float> in;
    std::vector<float> out;
    // Positions of the parabolas on the envelope, left to right; entry k is the lowest one between
    // bounds k and k + 1.
    std::vector<int> apex;
    std::vector<double> bounds;
    std::vector<int> argmin;
};

}  // namespace

// Keeps a queue of indices whose values fall strictly from front to back, so the front is the
// window's maximum. Each index is pushed once, which makes the cost linear in the width whatever
// the radius. Radius 1 over {3, 1, 2} gives {3, 3, 2}.
void max_filter_row(const std::vector<float>& src, float* out, std::vector<int>& deque, int width, int row,
                    int radius) {
    const float* line = src.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    deque.clear();
    // The front moves forward instead of erasing, so entries before it are dead until the next
    // clear.
    std::size_t front = 0;
    int next = 0;
    for (int x = 0; x < width; ++x) {
        const int last = std::min(x + radius, width - 1);
        for (; next <= last; ++next) {
            // An older value that is no larger can go: the newer one stays in the window longer.
            // Equal values are dropped as well, which keeps the order strict.
            while (deque.size() > front && line[deque.back()] <= line[next]) {
                deque.pop_back();
            }
            deque.push_back(next);
        }
        while (deque.size() > front && deque[front] < x - radius) {
            ++front;
        }
        // With a radius of 0 or more the window holds x itself, so the queue has an entry here.
        out[x] = deque.size() > front ? line[deque[front]] : 0.0f;
    }
}

// Builds the disc from horizontal runs: each row offset dy adds the sliding maximum of one source
// row, and the result is the largest of them. It starts at 0, so negative samples do not survive.
std::vector<float> dilate_mask(const std::vector<float>& src, int width, int height, int radius) {
    if (radius < 1) {
        return src;
    }
    std::vector<float> result(src.size(), 0.0f);
    std::vector<float> row(static_cast<std::size_t>(std::max(width, 0)));
    std::vector<int> deque;
    for (int dy = -radius; dy <= radius; ++dy) {
        // Half-width of the disc at this offset, the root of radius² − dy². Radius 5 and dy 3 give
        // sqrt(8 × 2) = 4; at dy = ±5 only the centre column is left.
        const int g = static_cast<int>(
            std::floor(std::sqrt(static_cast<float>(static_cast<long long>(radius + dy) * (radius - dy)))));
        for (int y = 0; y < height; ++y) {
            const int sy = y + dy;
            if (sy < 0 || sy >= height) {
                continue;
            }
            max_filter_row(src, row.data(), deque, width, sy, g);
            float* dst = result.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int x = 0; x < width; ++x) {
                dst[x] = std::max(dst[x], row[static_cast<std::size_t>(x)]);
            }
        }
    }
    return result;
}

// The first loop builds the envelope in v and z, the second reads it off from left to right, both
// in linear time. v needs n entries and z n + 1. For f = {0, 4, 0} the middle parabola is dropped
// and d becomes {0, 1, 0}.
void squared_distance_transform_1d(const float* f, float* d, int* v, double* z, int n, int* argmin) {
    if (n <= 0) {
        return;
    }
    int k = 0;
    v[0] = 0;
    // The outer limits lie far beyond any crossing, even one between a seed and an unreached
    // sample of 1e20.
    z[0] = -1e30;
    z[1] = 1e30;
    for (int q = 1; q < n; ++q) {
        const double fq = static_cast<double>(f[q]) + static_cast<double>(q) * q;
        double s = 0.0;
        for (;;) {
            const int p = v[k];
            // Where the parabolas of p and q cross. With f = {0, 4, 0}, q = 1 meets p = 0 at 2.5;
            // q = 2 meets p = 1 at −0.5, and after that one is removed, p = 0 at 1.
            s = (fq - (static_cast<double>(f[p]) + static_cast<double>(p) * p)) / (2.0 * q - 2.0 * p);
            // A crossing at or before the start of the last parabola means it is nowhere the
            // lowest, so it goes and the one before is tried. The first has no predecessor and
            // stays.
            if (s <= z[k] && k > 0) {
                --k;
                continue;
            }
            break;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = 1e30;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        // The strict comparison keeps the left parabola on a tie, so the seed with the lower index
        // wins.
        while (z[k + 1] < q) {
            ++k;
        }
        const float diff = static_cast<float>(q - v[k]);
        d[q] = diff * diff + f[v[k]];
        if (argmin != nullptr) {
            argmin[q] = v[k];
        }
    }
}

// Squared distances split by axis: the column pass leaves the squared vertical distance, which the
// row pass takes as parabola height. For a seed at (0, 0), the column pass puts 16 at (0, 4) and
// the row pass 9 + 16 = 25 at (3, 4). An empty plane leaves both vectors untouched.
void exact_squared_distance_transform(std::vector<float>& plane, int width, int height,
                                      std::vector<std::int32_t>* nearest) {
    if (width < 1 || height < 1) {
        return;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t count = w * static_cast<std::size_t>(height);
    const int length = std::max(width, height);
    const bool with_nearest = nearest != nullptr;
    std::vector<std::int32_t> column_result;
    if (with_nearest) {
        column_result.assign(count, 0);
        nearest->assign(count, -1);
    }
    const std::int64_t pixels = static_cast<std::int64_t>(count);
    // Each chunk has its own Scratch and its own columns, so no two threads write the same
    // element.
    for_each_line_chunk(width, pixels, [&](int first, int end) {
        Scratch s(length, with_nearest);
        for (int x = first; x < end; ++x) {
            for (int y = 0; y < height; ++y) {
                s.in[static_cast<std::size_t>(y)] = plane[static_cast<std::size_t>(y) * w + x];
            }
            squared_distance_transform_1d(s.in.data(), s.out.data(), s.apex.data(), s.bounds.data(), height,
                                          with_nearest ? s.argmin.data() : nullptr);
            for (int y = 0; y < height; ++y) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                plane[i] = s.out[static_cast<std::size_t>(y)];
                if (with_nearest) {
                    // Row of the nearest seed within this column. In a column without seeds it
                    // means nothing, and the reach test of the row pass keeps it out of the
                    // result.
                    column_result[i] = s.argmin[static_cast<std::size_t>(y)];
                }
            }
        }
    });
    // Every row reads all columns, so this pass relies on for_each_line_chunk having joined its
    // threads before it returned.
    for_each_line_chunk(height, pixels, [&](int first, int end) {
        Scratch s(length, with_nearest);
        for (int y = first; y < end; ++y) {
            float* row = plane.data() + static_cast<std::size_t>(y) * w;
            std::copy(row, row + width, s.in.begin());
            squared_distance_transform_1d(s.in.data(), s.out.data(), s.apex.data(), s.bounds.data(), width,
                                          with_nearest ? s.argmin.data() : nullptr);
            std::copy(s.out.begin(), s.out.begin() + width, row);
            if (!with_nearest) {
                continue;
            }
            for (int x = 0; x < width; ++x) {
                if (row[x] < kNearestUnreached) {
                    // The winning column, whose stored row completes the index: width 10, column 2
                    // and row 3 give 32.
                    const int xn = s.argmin[static_cast<std::size_t>(x)];
                    (*nearest)[static_cast<std::size_t>(y) * w + x] =
                        xn + width * column_result[static_cast<std::size_t>(y) * w + xn];
                }
            }
        }
    });
}

void exact_squared_distance_transform(std::vector<float>& plane, int width, int height) {
    exact_squared_distance_transform(plane, width, height, nullptr);
}

// fn gets half-open ranges that together cover each line once, and must bear being called from
// several threads at once. The call returns only when all started chunks are done.
void for_each_line_chunk(int lines, std::int64_t pixels, const std::function<void(int, int)>& fn) {
    if (lines <= 0) {
        return;
    }
    // A plane below 262144 pixels stays on the calling thread; 512 × 512 is exactly that many and
    // goes on to the split.
    if (pixels < 0x40000) {
        fn(0, lines);
        return;
    }
    const int workers = max_blocking_fanout_workers(std::min(hardware_worker_threads(), 16));
    // Each worker must have at least 64 lines, so fewer than 128 lines are not split at all.
    int n = std::min(lines / 64, workers);
    if (n <= 1) {
        fn(0, lines);
        return;
    }
    n = std::min(n, 16);
    // Rounded up, so there are at most n chunks and each finds its slot in failures. 1000 lines
    // for 15 workers give 14 chunks of 67 and one of 62.
    const int chunk = (lines + n - 1) / n;
    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> failures;
    threads.reserve(static_cast<std::size_t>(n));
    // Sized before the first thread starts: each thread writes only its own slot, so neither a
    // lock nor a reallocation comes into play.
    failures.resize(static_cast<std::size_t>(n));
    // Chunks whose thread cannot be started run here once the others are going.
    int unstarted = lines;
    for (int i = 0, first = 0; first < lines; ++i, first += chunk) {
        const int end = std::min(lines, first + chunk);
        try {
            threads.emplace_back([&fn, &failures, i, first, end] {
                try {
                    // An exception leaving a thread function would end the process, so it is
                    // stored for the caller to rethrow.
                    fn(first, end);
                } catch (...) {
                    failures[static_cast<std::size_t>(i)] = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            unstarted = first;
            break;
        }
    }
    std::exception_ptr here;
    // Held back until after the joins, because unwinding past a thread that is still joinable
    // would call std::terminate.
    try {
        for (int first = unstarted; first < lines; first += chunk) {
            fn(first, std::min(lines, first + chunk));
        }
    } catch (...) {
        here = std::current_exception();
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Chunks are looked at in line order and the caller's own come last, so the failure of the
    // lowest chunk is the one reported and later ones are dropped.
    for (std::size_t i = 0; i < threads.size(); ++i) {
        if (failures[i]) {
            std::rethrow_exception(failures[i]);
        }
    }
    if (here) {
        std::rethrow_exception(here);
    }
}

void relax_distance(float& distance, float& strength, float candidate_distance, float candidate_strength) noexcept {
    if (candidate_strength <= 0.0f) {
        return;
    }
    // The tolerance of 0.001 treats paths that differ only by rounding as equally long. A source
    // of strength 0.9 at 2.0005 replaces one of 0.4 at 2.0, and the distance becomes 2.0005.
    if (distance > candidate_distance + 0.001f ||
        (std::fabs(candidate_distance - distance) <= 0.001f && candidate_strength > strength)) {
        distance = candidate_distance;
        strength = candidate_strength;
    }
}

// Flood fill with a stack of its own, so a large component does not deepen the call stack. One row
// of {0.2, 0.9, 0, 0.4} becomes {0.9, 0.9, 0, 0.4}; strengths are clamped to 0..1.
std::vector<float> layer_style_source_strengths(const std::vector<float>& mask, int width, int height) {
    const std::size_t count = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    std::vector<float> result(count, 0.0f);
    std::vector<char> visited(count, 0);
    std::vector<std::size_t> stack;
    stack.reserve(256);
    std::vector<std::size_t> component;
    const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    for (std::size_t start = 0; start < count; ++start) {
        if (visited[start] != 0 || !(mask[start] > 0.0f)) {
            continue;
        }
        component.clear();
        float strongest = 0.0f;
        visited[start] = 1;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t p = stack.back();
            stack.pop_back();
            component.push_back(p);
            strongest = std::max(strongest, clamp_unit(mask[p]));
            const int px = static_cast<int>(p % w);
            const int py = static_cast<int>(p / w);
            for (int ny = py - 1; ny <= py + 1; ++ny) {
                for (int nx = px - 1; nx <= px + 1; ++nx) {
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) {
                        continue;
                    }
                    const std::size_t q = static_cast<std::size_t>(ny) * w + static_cast<std::size_t>(nx);
                    if (visited[q] == 0 && mask[q] > 0.0f) {
                        // Marked when pushed, not when popped, so a pixel with several neighbours
                        // in the component enters the stack once.
                        visited[q] = 1;
                        stack.push_back(q);
                    }
                }
            }
        }
        for (const std::size_t p : component) {
            result[p] = strongest;
        }
    }
    return result;
}

void chamfer_distance_and_strengths(const std::vector<float>& mask, int width, int height,
                                    std::vector<float>& distance, std::vector<float>& strength,
                                    const std::vector<float>* source_strengths) {
    const std::size_t count = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    std::vector<float> own;
    const std::vector<float>* sources = source_strengths;
    // Strengths of another size cannot be matched to the pixels, so they are replaced by the
    // component strengths.
    if (sources == nullptr || sources->size() != mask.size()) {
        own = layer_style_source_strengths(mask, width, height);
        sources = &own;
    }
    // Pixels that no source reaches keep 1e20 and strength 0.
    distance.assign(count, 1e20f);
    strength.assign(count, 0.0f);
    for (std::size_t i = 0; i < count; ++i) {
        if (mask[i] > 0.0f) {
            distance[i] = 0.0f;
            strength[i] = clamp_unit((*sources)[i]);
        }
    }
    const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    // Pulls the path through neighbour q into p. A source whose given strength is 0 keeps distance
    // 0 but spreads nothing.
    const auto relax = [&](std::size_t p, std::size_t q, float weight) {
        if (strength[q] <= 0.0f) {
            return;
        }
        relax_distance(distance[p], strength[p], distance[q] + weight, strength[q]);
    };
    // Forward sweep: left and upper neighbours were already relaxed in this pass, so a path can
    // travel right and down across the whole plane in one go.
    for (int y = 0; y < height; ++y) {
        const std::size_t r = static_cast<std::size_t>(y) * w;
        if (y == 0) {
            for (int x = 1; x < width; ++x) {
                relax(r + x, r + x - 1, 1.0f);
            }
            continue;
        }
        const std::size_t up = r - w;
        relax(r, up, 1.0f);
        if (width > 1) {
            relax(r, up + 1, kChamferDiagonal);
        }
        for (int x = 1; x < width; ++x) {
            relax(r + x, r + x - 1, 1.0f);
            relax(r + x, up + x, 1.0f);
            relax(r + x, up + x - 1, kChamferDiagonal);
            if (x + 1 < width) {
                relax(r + x, up + x + 1, kChamferDiagonal);
            }
        }
    }
    // Backward sweep in the mirrored order, for paths leading left and up. With a seed at (2, 2),
    // pixel (0, 1) is first reached here, at 2.4142.
    for (int y = height - 1; y >= 0; --y) {
        const std::size_t r = static_cast<std::size_t>(y) * w;
        if (y == height - 1) {
            for (int x = width - 2; x >= 0; --x) {
                relax(r + x, r + x + 1, 1.0f);
            }
            continue;
        }
        const std::size_t down = r + w;
        for (int x = width - 1; x >= 0; --x) {
            if (x < width - 1) {
                relax(r + x, r + x + 1, 1.0f);
            }
            relax(r + x, down + x, 1.0f);
            if (x < width - 1) {
                relax(r + x, down + x + 1, kChamferDiagonal);
            }
            if (x > 0) {
                relax(r + x, down + x - 1, kChamferDiagonal);
            }
        }
    }
}

// A counting sort by squared length: count, sum up, then place. Offsets of equal length keep their
// scan order. A negative radius counts as 0 and gives the single offset (0, 0); coordinates are
// stored in 16 bits, which bounds the radius at 32767.
RingOffsets ring_offsets(int radius) {
    RingOffsets rings;
    const int r = std::max(radius, 0);
    const std::size_t buckets = static_cast<std::size_t>(r) * static_cast<std::size_t>(r) + 2;
    rings.ring_start.assign(buckets, 0);
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            const int k = dx * dx + dy * dy;
            if (k <= r * r) {
                // Counted one entry higher, so that the running sum turns counts into start
                // positions. Radius 1 gives {0, 1, 5}: the centre, then four neighbours.
                ++rings.ring_start[static_cast<std::size_t>(k) + 1];
            }
        }
    }
    for (std::size_t k = 1; k < buckets; ++k) {
        rings.ring_start[k] += rings.ring_start[k - 1];
    }
    const std::size_t total = rings.ring_start[buckets - 1];
    rings.dx.resize(total);
    rings.dy.resize(total);
    rings.distance.resize(total);
    // Write positions are a copy, since placing the offsets advances them while ring_start must
    // keep the starts.
    std::vector<std::uint32_t> next(rings.ring_start.begin(), rings.ring_start.end() - 1);
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            const int k = dx * dx + dy * dy;
            if (k > r * r) {
                continue;
            }
            const std::uint32_t slot = next[static_cast<std::size_t>(k)]++;
            rings.dx[slot] = static_cast<std::int16_t>(dx);
            rings.dy[slot] = static_cast<std::int16_t>(dy);
            rings.distance[slot] = std::sqrt(static_cast<double>(k));
        }
    }
    return rings;
}

void expand_layer_style_mask_in_place(std::vector<float>& mask, int width, int height,
                                      const std::vector<float>* source_strengths, float radius, float scale) {
    if (!(radius > 0.0f) || mask.empty()) {
        return;
    }
    std::vector<float> distance;
    std::vector<float> strength;
    chamfer_distance_and_strengths(mask, width, height, distance, strength, source_strengths);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        // A source pixel has distance 0 and rises to its carried strength. With radius 3, scale 1
        // and strength 0.8, distance 3 still gives 0.8, 3.4142 gives 0.47 and 4 gives 0.
        mask[i] = std::max(mask[i], strength[i] * clamp_unit(radius + 1.0f - distance[i] / scale));
    }
}

}  // namespace velmor::render_detail
