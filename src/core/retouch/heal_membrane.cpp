/*
 * Spreads colour offsets smoothly from known pixels over masked ones, and turns colours with alpha
 * into offsets and back. The solve uses a pyramid of halved levels: known values are averaged
 * downwards, the smallest level is relaxed at length, and each finer level starts from the result
 * of the coarser one. Offsets are three shorts per pixel, changed in place only where the mask is
 * non-zero. The fade works on the same layout and weakens offsets with their distance from the
 * mask's edge.
 */
#include "core/retouch/heal_membrane.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmor {

namespace {

// One level of the solver's pyramid; values have 16 fraction bits. Sums of
// values and the relaxation product need 64 bits: an offset of 32767 is
// already 2^31 in fixed point.
struct Level {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> interior;
    std::vector<std::int64_t> values;  // 3 per pixel
};

constexpr std::int64_t kRelaxation = 111411;  // about 1.7 in 16 fraction bits

// A block of up to four pixels becomes one, known as soon as one of them is. Only known values are
// then averaged, because the zeros of unknown pixels would pull the result down: 10 and 20 beside
// two unknown pixels give 15, not 7.
Level coarser(const Level& fine) {
    Level out;
    out.width = (fine.width + 1) / 2;
    out.height = (fine.height + 1) / 2;
    out.interior.assign(static_cast<std::size_t>(out.width) * out.height, 1);
    out.values.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            std::int64_t known_sum[3] = {0, 0, 0};
            std::int64_t all_sum[3] = {0, 0, 0};
            int known = 0;
            int covered = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const int fx = 2 * x + dx;
                    const int fy = 2 * y + dy;
                    if (fx >= fine.width || fy >= fine.height) {
                        continue;
                    }
                    const std::size_t i = static_cast<std::size_t>(fy) * fine.width + fx;
                    ++covered;
                    const bool is_known = fine.interior[i] == 0;
                    known += is_known ? 1 : 0;
                    for (int c = 0; c < 3; ++c) {
                        all_sum[c] += fine.values[i * 3 + c];
                        if (is_known) {
                            known_sum[c] += fine.values[i * 3 + c];
                        }
                    }
                }
            }
            const std::size_t o = static_cast<std::size_t>(y) * out.width + x;
            out.interior[o] = known > 0 ? 0 : 1;
            for (int c = 0; c < 3; ++c) {
                out.values[o * 3 + c] = known > 0 ? known_sum[c] / known : all_sum[c] / covered;
            }
        }
    }
    return out;
}

// Moves each unknown pixel towards the mean of its neighbours, in place, so later pixels in a
// sweep already see the new values. Known pixels never change.
void relax(Level& level, int sweeps) {
    const int w = level.width;
    const int h = level.height;
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                if (level.interior[i] == 0) {
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    std::int64_t sum = 0;
                    int count = 0;
                    const auto add = [&](int nx, int ny) {
                        // Neighbours outside the level are left out of the mean, so the border
                        // neither pulls towards zero nor fixes a value.
                        if (nx >= 0 && ny >= 0 && nx < w && ny < h) {
                            sum += level.values[(static_cast<std::size_t>(ny) * w + nx) * 3 + c];
                            ++count;
                        }
                    };
                    add(x - 1, y);
                    add(x + 1, y);
                    add(x, y - 1);
                    add(x, y + 1);
                    if (count == 0) {
                        continue;
                    }
                    std::int64_t& v = level.values[i * 3 + c];
                    const std::int64_t a = sum / count;
                    // Steps past the mean to converge faster: from 10 towards a mean of 20 the
                    // value goes to about 27. The factor must stay below 2, or the sweeps no
                    // longer settle.
                    v += ((a - v) * kRelaxation) >> 16;
                }
            }
        }
    }
}

[[nodiscard]] int clamp_offset(double value) {
    return static_cast<int>(std::clamp<long>(std::lround(value), -32767L, 32767L));
}

}  // namespace

// Brings each masked pixel close to the mean of its neighbours while the known offsets stay fixed.
// Incoming offsets of masked pixels are ignored and overwritten. A mask that is all zero or all
// set leaves offsets untouched, as there is nothing to fill or nothing to fill from.
void solve_heal_membrane(const unsigned char* mask, int width, int height, short* offsets) {
    if (width <= 0 || height <= 0 || mask == nullptr || offsets == nullptr) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::vector<Level> levels(1);
    Level& base = levels.front();
    base.width = width;
    base.height = height;
    base.interior.assign(mask, mask + count);
    base.values.assign(count * 3, 0);
    bool any_interior = false;
    bool any_known = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (mask[i] != 0) {
            any_interior = true;
            continue;
        }
        any_known = true;
        for (std::size_t c = 0; c < 3; ++c) {
            base.values[i * 3 + c] = static_cast<std::int64_t>(offsets[i * 3 + c]) * 65536;
        }
    }
    if (!any_interior || !any_known) {
        return;
    }
    // Halving stops at 64 pixels or a side under 3: 40 × 30 becomes 20 × 15, then 10 × 8, then 5 ×
    // 4.
    while (levels.back().height >= 3 && levels.back().width >= 3 &&
           static_cast<std::int64_t>(levels.back().width) * levels.back().height > 64) {
        levels.push_back(coarser(levels.back()));
    }
    for (std::size_t l = levels.size(); l-- > 0;) {
        Level& level = levels[l];
        if (l + 1 < levels.size()) {
            const Level& coarse = levels[l + 1];
            for (int y = 0; y < level.height; ++y) {
                for (int x = 0; x < level.width; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * level.width + x;
                    if (level.interior[i] == 0) {
                        continue;
                    }
                    const std::size_t j = static_cast<std::size_t>(std::min(y / 2, coarse.height - 1)) * coarse.width +
                                          static_cast<std::size_t>(std::min(x / 2, coarse.width - 1));
                    for (std::size_t c = 0; c < 3; ++c) {
                        level.values[i * 3 + c] = coarse.values[j * 3 + c];
                    }
                }
            }
        }
        // The smallest level has no coarser result to start from, so it gets 400 sweeps, against
        // 32 for levels that refine a copied one.
        relax(level, l + 1 == levels.size() ? 400 : 32);
    }
    // Growing the pyramid moved its levels: the finest is read afresh.
    const Level& finest = levels.front();
    for (std::size_t i = 0; i < count; ++i) {
        if (mask[i] == 0) {
            continue;
        }
        for (std::size_t c = 0; c < 3; ++c) {
            const std::int64_t v = finest.values[i * 3 + c];
            // Rounds halves away from zero on both sides, so neither sign is favoured: 2.5 becomes
            // 3 and -2.5 becomes -3.
            const std::int64_t rounded = v >= 0 ? (v + 32768) >> 16 : (v + 32767) >> 16;
            offsets[i * 3 + c] = static_cast<short>(std::clamp<std::int64_t>(rounded, -32768, 32767));
        }
    }
}

// Keeps offsets at full strength beside the mask's edge and lets them fall to zero about band
// pixels further in. Distance counts 3 per straight and 4 per diagonal step and is found in two
// passes. A band of 0 or less changes nothing.
void fade_heal_offsets_to_edge_band(const unsigned char* mask, int width, int height, short* offsets, int band) {
    if (band <= 0 || width <= 0 || height <= 0 || mask == nullptr || offsets == nullptr) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(width) * height;
    constexpr int kFar = 1 << 28;
    std::vector<int> distance(count);
    for (std::size_t i = 0; i < count; ++i) {
        distance[i] = mask[i] == 0 ? 0 : kFar;
    }
    const auto at = [&](int x, int y) -> int& { return distance[static_cast<std::size_t>(y) * width + x]; };
    const auto interior = [&](int x, int y) { return mask[static_cast<std::size_t>(y) * width + x] != 0; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!interior(x, y)) {
                continue;
            }
            // This pass runs down and to the right, so it uses only the left and upper neighbours
            // it has already visited; the second pass brings in the other four.
            int d = at(x, y);
            if (x > 0) {
                d = std::min(d, at(x - 1, y) + 3);
            }
            if (y > 0) {
                d = std::min(d, at(x, y - 1) + 3);
                if (x > 0) {
                    d = std::min(d, at(x - 1, y - 1) + 4);
                }
                if (x + 1 < width) {
                    d = std::min(d, at(x + 1, y - 1) + 4);
                }
            }
            // A known pixel stands outside the rectangle.
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
                d = std::min(d, 3);
            }
            at(x, y) = d;
        }
    }
    for (int y = height - 1; y >= 0; --y) {
        for (int x = width - 1; x >= 0; --x) {
            if (!interior(x, y)) {
                continue;
            }
            int d = at(x, y);
            if (x + 1 < width) {
                d = std::min(d, at(x + 1, y) + 3);
            }
            if (y + 1 < height) {
                d = std::min(d, at(x, y + 1) + 3);
                if (x + 1 < width) {
                    d = std::min(d, at(x + 1, y + 1) + 4);
                }
                if (x > 0) {
                    d = std::min(d, at(x - 1, y + 1) + 4);
                }
            }
            at(x, y) = d;
        }
    }
    const std::int64_t b = 3 * static_cast<std::int64_t>(band);
    for (std::size_t i = 0; i < count; ++i) {
        if (mask[i] == 0) {
            continue;
        }
        const std::int64_t d = distance[i] - 3;
        // A pixel right beside a known one has d = 0 and f = 256, the full offset. With band = 4,
        // b is 12: one pixel further in, d = 3 gives f = 9 * 256 / 12 = 192, and from d = 12 on
        // nothing is left.
        const std::int64_t f = d >= b ? 0 : (b - d) * 256 / b;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::int64_t of = static_cast<std::int64_t>(offsets[i * 3 + c]) * f;
            offsets[i * 3 + c] = static_cast<short>(of >= 0 ? (of + 128) >> 8 : -((128 - of) >> 8));
        }
    }
}

// Colours are weighted by alpha before the difference is taken, so a nearly transparent pixel's
// colour counts for little. With target 200 at alpha 255, source 100 at alpha 51 and scale 16, the
// colour offset is (51000 - 5100) / 255 * 16 = 2880 and the alpha offset 204 * 16 = 3264.
std::array<int, 4> heal_alpha_offsets(const std::array<float, 4>& target, const std::array<float, 4>& source,
                                      float scale) {
    const double k = scale;
    std::array<int, 4> out{};
    for (std::size_t c = 0; c < 3; ++c) {
        const double t = static_cast<double>(target[c]) * target[3];
        const double s = static_cast<double>(source[c]) * source[3];
        out[c] = clamp_offset((t - s) / 255.0 * k);
    }
    out[3] = clamp_offset((static_cast<double>(target[3]) - source[3]) * k);
    return out;
}

// Reverses heal_alpha_offsets and needs the same non-zero scale. The example there comes back: 100
// * 51 / 255 + 2880 / 16 = 200, at alpha 51 + 204 = 255.
std::array<float, 4> heal_with_alpha(const std::array<float, 4>& source, const short* offsets, short alpha_offset,
                                     float scale, bool unclamped) {
    const double k = scale;
    const double a = std::clamp(static_cast<double>(source[3]) + alpha_offset / k, 0.0, 255.0);
    // The colour is divided by a below, so full transparency leaves early and keeps the source
    // colour.
    if (a == 0.0) {
        return {source[0], source[1], source[2], 0.0f};
    }
    std::array<float, 4> out{};
    for (std::size_t c = 0; c < 3; ++c) {
        double v = (static_cast<double>(source[c]) * source[3] / 255.0 + offsets[c] / k) * 255.0 / a;
        // unclamped lifts only the upper limit; negative colours are cut to 0 either way.
        v = unclamped ? std::max(v, 0.0) : std::clamp(v, 0.0, 255.0);
        out[c] = static_cast<float>(v);
    }
    out[3] = static_cast<float>(a);
    return out;
}

}  // namespace velmor
