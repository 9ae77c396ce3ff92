/*
 * Finds levels that stretch the tonal range, from a histogram or from colour samples, and turns
 * them into byte tables. The histogram route is one scan whose record goes to auto_levels_lut. The
 * colour route depends on its order: extreme samples fill counts and sums per level,
 * resolve_points turns these into shadow, highlight and stretch tables, midtone samples pass
 * through those tables into the neutral buckets, and curves or luts read the outcome. Both the
 * clip threshold and the gathering limit derive from sample_count, which only the extreme pass
 * raises.
 */
#include "filters/kernels/auto_levels.h"

#include "core/adjust/levels_curves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmor {

namespace {

// A thousandth of the samples, but at least 1: 5000 samples give 5 and 500 give 1.
std::uint64_t clip_threshold(std::uint64_t n) { return std::max<std::uint64_t>(n / 1000, 1); }
// A tenth of the samples, at least 1, so that a small image still gathers something.
std::uint64_t gather_limit(std::uint64_t n) { return std::max<std::uint64_t>(n / 10, 1); }

struct ClipPoints {
    int lo;
    int hi;
};

// The first bins from each end past which more than t samples lie, the high
// one at least two bins above the low one.
template <typename Count>
std::optional<ClipPoints> clip_points(const std::array<Count, 256>& histogram, std::uint64_t t) {
    std::uint64_t sum = 0;
    int lo = -1;
    for (int i = 0; i <= 254; ++i) {
        sum += histogram[static_cast<std::size_t>(i)];
        // The comparison is strict, so exactly t samples may be cut off. With t = 1, a lone sample
        // in bin 0 is passed over and lo becomes the next occupied bin.
        if (sum > t) {
            lo = i;
            break;
        }
    }
    // The high point must be at least lo + 2, so 253 is the last low point that leaves room for
    // one.
    if (lo < 0 || lo > 253) {
        return std::nullopt;
    }
    sum = 0;
    for (int i = 255; i >= lo + 2; --i) {
        sum += histogram[static_cast<std::size_t>(i)];
        if (sum > t) {
            return ClipPoints{lo, i};
        }
    }
    return std::nullopt;
}

std::uint8_t round_to_byte(double v) {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(v), 0, 255));
}

// Narrowing to float before rounding matters next to a half: 127.49999999 becomes 127.5 as a float
// and rounds to 128, where round_to_byte gives 127.
std::uint8_t round_single_to_byte(double v) {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(static_cast<float>(v)), 0, 255));
}

double unit_clamp(double v) { return std::clamp(v, 0.0, 1.0); }

// The mean colour of at most `limit` samples from the buckets walked in
// `order`, buckets beyond `bucket` fading out over 12 levels; false when
// nothing was gathered.
bool gather_colour(const std::array<std::uint64_t, 256>& counts, const std::array<AutoColorAnalysis::Sums, 256>& sums,
                   int start, int bucket, int step, std::uint64_t limit, std::array<double, 3>& colour) {
    std::array<double, 3> accum{};
    double weight_sum = 0.0;
    std::uint64_t taken = 0;
    for (int v = start; v >= 0 && v <= 255; v += step) {
        const std::uint64_t q = counts[static_cast<std::size_t>(v)];
        if (q != 0) {
            // The last level may be used in part. With a limit of 10, 8 samples taken and 4 in
            // this level, k is 2 and half of the level's sums is added.
            const std::uint64_t k = std::min(limit - taken, q);
            const int beyond = (v - bucket) * step;  // levels past the bucket, in walking direction
            // The weight falls from 1 at the bucket to 5/6 one level beyond, 1/2 at five levels
            // and 5/17 at twelve.
            const double w = beyond <= 0 ? 1.0 : 5.0 / (beyond + 5.0);
            for (std::size_t c = 0; c < 3; ++c) {
                accum[c] += static_cast<double>(k) / static_cast<double>(q) * w *
                            static_cast<double>(sums[static_cast<std::size_t>(v)][c]);
            }
            weight_sum += w * static_cast<double>(k);
            taken += k;
        }
        if (taken >= limit || v == bucket + 12 * step) {
            break;
        }
    }
    // Without this check an empty walk would divide by zero below.
    if (!(weight_sum > 0.0)) {
        return false;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        colour[c] = accum[c] / weight_sum;
    }
    return true;
}

}  // namespace

std::optional<LevelsRecord> auto_levels_clip_scan(const std::array<std::uint32_t, 256>& histogram,
                                                  std::uint64_t sample_count) noexcept {
    const std::optional<ClipPoints> points = clip_points(histogram, clip_threshold(sample_count));
    if (!points) {
        return std::nullopt;
    }
    // Gamma 100 and the full output range leave the stretch between the two clip points as the
    // only change.
    return LevelsRecord{points->lo, points->hi, 100, 0, 255};
}

ByteTable auto_levels_lut(LevelsRecord record) noexcept {
    const LevelsRecord r = clamp_levels_record(record);
    ByteTable table{};
    for (int i = 0; i < 256; ++i) {
        // Black 50 and white 150 place an input of 100 at x = 0.5; inputs outside that range are
        // held at 0 or 1.
        const double x = unit_clamp(static_cast<double>(i - r.black_input) / static_cast<double>(r.white_input - r.black_input));
        const double y = levels_gamma_curve(x, r.gamma_percent / 100.0) * (r.white_output - r.black_output) + r.black_output;
        table[static_cast<std::size_t>(i)] = round_single_to_byte(y);
    }
    return table;
}

ByteTable auto_levels_identity_lut() noexcept {
    ByteTable table{};
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    return table;
}

// Files the whole colour under two levels, its smallest and its largest component. The sample (10,
// 20, 30) adds all three components to min_sums[10] and to max_sums[30], so that resolve_points
// can later average complete colours instead of separate channels.
void AutoColorAnalysis::add_extreme_sample(const std::uint8_t* rgb) noexcept {
    const std::uint8_t mn = std::min({rgb[0], rgb[1], rgb[2]});
    const std::uint8_t mx = std::max({rgb[0], rgb[1], rgb[2]});
    for (std::size_t c = 0; c < 3; ++c) {
        ++channel_histograms[c][rgb[c]];
        min_sums[mn][c] += rgb[c];
        max_sums[mx][c] += rgb[c];
    }
    ++min_counts[mn];
    ++max_counts[mx];
    ++sample_count;
}

bool AutoColorAnalysis::resolve_points() noexcept {
    // Cleared before any early return, so that after a false answer no channel is enabled and luts
    // gives identity tables. The neutral buckets restart too, because they depend on the stretches
    // about to be made.
    channel_enabled = {};
    neutral_counts = {};
    neutral_sums = {};
    const std::uint64_t n = sample_count;
    if (n == 0) {
        return false;
    }
    const std::uint64_t t = clip_threshold(n);
    const std::uint64_t limit = gather_limit(n);
    // Walks from one end to the first level where at least t samples have been met. A walk that
    // runs off the table ends at -1 or 256, which the clamp brings back to a valid index.
    const auto bucket_from = [t](const std::array<std::uint64_t, 256>& counts, int start, int step) {
        std::uint64_t sum = 0;
        int v = start;
        for (; v >= 0 && v <= 255; v += step) {
            sum += counts[static_cast<std::size_t>(v)];
            if (sum >= t) {
                break;
            }
        }
        return std::clamp(v, 0, 255);
    };
    std::array<double, 3> high{};
    std::array<double, 3> low{};
    // The highlight is averaged from the samples with the largest minimum, the shadow from those
    // with the smallest maximum. Pure red (255, 0, 0) has a minimum of 0 and so does not pass for
    // a highlight.
    if (!gather_colour(min_counts, min_sums, 255, bucket_from(min_counts, 255, -1), -1, limit, high) ||
        !gather_colour(max_counts, max_sums, 0, bucket_from(max_counts, 0, 1), 1, limit, low)) {
        return false;
    }
    std::array<double, 3> d{};
    bool any = false;
    for (std::size_t c = 0; c < 3; ++c) {
        d[c] = high[c] - low[c];
        // A difference of at least 1 also keeps the divisions by d[c] below away from zero; clip
        // points are sought for enabled channels only.
        channel_enabled[c] = d[c] >= 1.0;
        any = any || channel_enabled[c];
    }
    if (!any) {
        return false;
    }
    std::array<std::optional<ClipPoints>, 3> clips;
    for (std::size_t c = 0; c < 3; ++c) {
        if (channel_enabled[c]) {
            clips[c] = clip_points(channel_histograms[c], t);
        }
    }
    // One factor serves all three channels, so the highlight moves along the line from low through
    // high until it reaches the furthest upper clip point, and does not move back. With low 20,
    // high 200 and a clip point of 245 the factor is 225 / 180 = 1.25, which puts the highlight at
    // 245.
    double k_high = 1.0;
    for (std::size_t c = 0; c < 3; ++c) {
        if (clips[c]) {
            k_high = std::max(k_high, (clips[c]->hi - low[c]) / d[c]);
        }
    }
    for (std::size_t c = 0; c < 3; ++c) {
        highlight[c] = low[c] + k_high * d[c];
    }
    // The shadow is extended the same way, measured from the finished highlight, so this loop has
    // to follow the one above. With highlight 245, low 20 and a lower clip point of 11 the factor
    // is 234 / 225 = 1.04 and the shadow lands on 11.
    double k_low = 1.0;
    for (std::size_t c = 0; c < 3; ++c) {
        if (clips[c]) {
            k_low = std::max(k_low, (highlight[c] - clips[c]->lo) / (highlight[c] - low[c]));
        }
    }
    for (std::size_t c = 0; c < 3; ++c) {
        shadow[c] = highlight[c] - k_low * (highlight[c] - low[c]);
        for (int i = 0; i < 256; ++i) {
            // A disabled channel keeps its values, since its shadow and highlight may coincide and
            // the division would fail.
            stretch_luts[c][static_cast<std::size_t>(i)] =
                channel_enabled[c] ? round_to_byte(unit_clamp((i - shadow[c]) / (highlight[c] - shadow[c])) * 255.0)
                                   : static_cast<std::uint8_t>(i);
        }
    }
    return true;
}

void AutoColorAnalysis::add_midtone_sample(const std::uint8_t* rgb) noexcept {
    // Reads the stretch tables, so resolve_points must have answered true first.
    const std::array<int, 3> mapped{stretch_luts[0][rgb[0]], stretch_luts[1][rgb[1]], stretch_luts[2][rgb[2]]};
    const int mx = std::max({mapped[0], mapped[1], mapped[2]});
    const int mn = std::min({mapped[0], mapped[1], mapped[2]});
    // Low scores mean little colour and a brightness near the middle. A mapped sample (120, 130,
    // 128) scores 52 * 10 + 32 * 5 = 680 and goes to bucket 52. The cut at 3327 is what keeps the
    // index in range, as 3327 / 13 is 255.
    const int score = 52 * (mx - mn) + 32 * std::abs(mx + mn - 255);
    if (score > 3327) {
        return;
    }
    const auto bucket = static_cast<std::size_t>(score / 13);
    ++neutral_counts[bucket];
    for (std::size_t c = 0; c < 3; ++c) {
        neutral_sums[bucket][c] += static_cast<std::uint64_t>(mapped[c]);
    }
}

std::array<AutoColorLevels, 3> AutoColorAnalysis::curves() const noexcept {
    std::array<AutoColorLevels, 3> levels{};
    for (std::size_t c = 0; c < 3; ++c) {
        if (channel_enabled[c]) {
            levels[c] = {true, shadow[c], highlight[c], 100};
        }
    }
    // The gammas balance the three channels against each other, so they are computed only when
    // every channel is stretched; otherwise gamma stays at 100.
    if (!(channel_enabled[0] && channel_enabled[1] && channel_enabled[2])) {
        return levels;
    }
    const std::uint64_t t = clip_threshold(sample_count);
    const std::uint64_t limit = gather_limit(sample_count);
    std::uint64_t neutral = 0;
    for (const std::uint64_t q : neutral_counts) {
        neutral += q;
    }
    if (neutral < t) {
        return levels;
    }
    std::array<double, 3> accum{};
    std::uint64_t taken = 0;
    // Walks from the most neutral bucket upwards and stops at a tenth of all samples, taking only
    // a share of the bucket that crosses the limit.
    for (std::size_t b = 0; b < 256 && taken < limit; ++b) {
        const std::uint64_t q = neutral_counts[b];
        if (q == 0) {
            continue;
        }
        const std::uint64_t k = std::min(limit - taken, q);
        for (std::size_t c = 0; c < 3; ++c) {
            accum[c] += static_cast<double>(k) / static_cast<double>(q) * static_cast<double>(neutral_sums[b][c]);
        }
        taken += k;
    }
    if (taken == 0) {
        return levels;
    }
    std::array<double, 3> logs{};
    for (std::size_t c = 0; c < 3; ++c) {
        const double mean = accum[c] / static_cast<double>(taken) / 255.0;
        // A mean of 0 has no finite logarithm, and a mean of 1 has logarithm 0, which would make
        // common zero and the division below invalid.
        if (!(mean > 0.0 && mean < 1.0)) {
            return levels;
        }
        logs[c] = std::log(mean);
    }
    // The logarithms are all negative here, so common is their geometric mean with the sign
    // restored. Logarithms of -0.5, -1 and -2 give common = -1 and gammas of 50, 100 and 200: the
    // brighter a channel's midtones, the lower its gamma.
    const double common = -std::cbrt(-logs[0] * logs[1] * logs[2]);
    for (std::size_t c = 0; c < 3; ++c) {
        levels[c].gamma_percent = static_cast<std::int32_t>(std::clamp<long>(std::lround(logs[c] / common * 100.0), 10, 999));
    }
    return levels;
}

std::array<ByteTable, 3> AutoColorAnalysis::luts() const noexcept {
    const std::array<AutoColorLevels, 3> levels = curves();
    std::array<ByteTable, 3> tables{};
    for (std::size_t c = 0; c < 3; ++c) {
        if (!levels[c].enabled) {
            tables[c] = auto_levels_identity_lut();
            continue;
        }
        for (int i = 0; i < 256; ++i) {
            // Black and white stay fractional here. They differ by about 1 or more in an enabled
            // channel, because both factors in resolve_points are at least 1.
            const double x = unit_clamp((i - levels[c].black) / (levels[c].white - levels[c].black));
            tables[c][static_cast<std::size_t>(i)] =
                round_single_to_byte(levels_gamma_curve(x, levels[c].gamma_percent / 100.0) * 255.0);
        }
    }
    return tables;
}

}  // namespace velmor
