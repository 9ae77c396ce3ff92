/*
 * Compresses sixteen RGBA texels into a 16-byte BC7 block, using modes 6, 1, 5 and 7. Mode 6 is
 * fitted first, and the others are tried only while the squared error stays above a threshold; the
 * candidate with the lowest error is kept. Every candidate is built from fit_subset, which picks
 * endpoints along the principal axis, quantises them, assigns indices and refines the endpoints by
 * least squares. write_mode then adjusts the winner to the anchor rule and writes its fields in
 * the order the decoder reads them. The quantisation tables are the only shared state and do not
 * change once built.
 */
#include "formats/dds/dds_bc7_tables_p.h"
#include "formats/dds/dds_bits_p.h"
#include "formats/dds/dds_encode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace velmor::dds {

using namespace detail;

namespace {

using Texels = int[16][4];

// With `shared`, both endpoints of a subset have the same p-bit; with `each`, they are chosen
// independently. try_endpoints derives its number of trials from this: 1, 2 or 4.
enum class Pbits { none, shared, each };

// How one subset's endpoints are stored: bits per colour and alpha value
// (alpha 0: the mode has none and decodes 255), p-bits, index bits.
struct Storage {
    // Widths leave out the p-bit: mode 6 stores 7 bits and decodes 8.
    int color_bits;
    int alpha_bits;
    Pbits pbits;
    int index_bits;
    bool opaque = false;  // p-bits of 1 only, so that alpha decodes 255
};

// These must agree with the rows of kBc7Modes. The fit uses the widths given here while write_mode
// takes its widths from that table, so a mismatch would write values cut short or misplaced.
constexpr Storage kMode1{6, 0, Pbits::shared, 3};
constexpr Storage kMode5Color{7, 0, Pbits::none, 2};
// Mode 5 alpha is fitted on its own over channel 3, hence no colour bits.
constexpr Storage kMode5Alpha{0, 8, Pbits::none, 2};
constexpr Storage kMode6{7, 7, Pbits::each, 4};
constexpr Storage kMode6Opaque{7, 7, Pbits::each, 4, true};
constexpr Storage kMode7{5, 5, Pbits::each, 2};

// The stored value of `bits` bits (plus p-bit `p` when `with_pbit`) whose
// 8-bit expansion lies nearest to v, for every v, built once per process.
struct QuantTables {
    // [bits][pbit + 1][v]: pbit index 0 means no p-bit.
    std::array<std::array<std::array<std::uint8_t, 256>, 3>, 9> stored{};

    // Only the widths BC7 stores: 4 to 8 bits, a p-bit included (expand_to_8
    // is not defined below 4).
    QuantTables() noexcept {
        for (int bits = 4; bits <= 8; ++bits) {
            for (int p = -1; p <= 1; ++p) {
                const int total = p < 0 ? bits : bits + 1;
                // Eight bits plus a p-bit would make nine, which expand_to_8 does not widen; those
                // entries stay 0 and are not looked up.
                if (total > 8) {
                    continue;
                }
                for (int v = 0; v < 256; ++v) {
                    int best = 0;
                    int best_error = std::numeric_limits<int>::max();
                    for (int q = 0; q < (1 << bits); ++q) {
                        const int raw = p < 0 ? q : (q << 1 | p);
                        const int error = std::abs(expand_to_8(raw, total) - v);
                        // The strict comparison keeps the lowest q on a tie. With 7 bits and p-bit
                        // 1, v = 128 lies between 127 (q = 63) and 129 (q = 64), so 63 is stored.
                        if (error < best_error) {
                            best_error = error;
                            best = q;
                        }
                    }
                    stored[static_cast<std::size_t>(bits)][static_cast<std::size_t>(p + 1)]
                          [static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(best);
                }
            }
        }
    }
};

const QuantTables& quant_tables() noexcept {
    // A function-local static is built on the first call, and C++ makes concurrent first callers
    // wait until it is complete.
    static const QuantTables tables;
    return tables;
}

// `stored` and `pbit` are what goes into the block; `decoded` is what a decoder would make of
// them, and errors are measured against that.
struct Endpoints {
    int stored[2][4] = {};  // values as written, without p-bits
    int pbit[2] = {0, 0};
    int decoded[2][4] = {};
};

// One subset fitted: its endpoints, an index per member and the squared error.
struct SubsetFit {
    // Indices run by position in Members, not by texel number; write_mode maps them back. The
    // error starts at the maximum so that the first real fit replaces it.
    Endpoints ends;
    int indices[16] = {};
    std::int64_t error = std::numeric_limits<std::int64_t>::max();
};

// Texel numbers in ascending order; entries from `count` on are uninitialised.
struct Members {
    int texel[16];
    int count = 0;
};

// Least squares can place an endpoint outside 0 to 255. Clamping before rounding keeps the result
// a valid index into the quantisation tables.
int clamp_byte(float v) noexcept { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 255.0f))); }

// Endpoints quantised with the given p-bits over channels [c0, c1); other
// channels decode 255.
Endpoints quantise(const float ends[2][4], const Storage& s, int c0, int c1, int p0, int p1) noexcept {
    const QuantTables& tables = quant_tables();
    Endpoints out;
    out.pbit[0] = p0;
    out.pbit[1] = p1;
    for (int e = 0; e < 2; ++e) {
        const int p = e == 0 ? p0 : p1;
        for (int c = 0; c < 4; ++c) {
            const int bits = c < 3 ? s.color_bits : s.alpha_bits;
            // Channels outside the range keep a stored value of 0 and take no part in the error.
            if (c < c0 || c >= c1 || bits == 0) {
                out.decoded[e][c] = 255;
                continue;
            }
            const int v = clamp_byte(ends[e][c]);
            const bool with_pbit = s.pbits != Pbits::none;
            // The p-bit is settled before the lookup because it is the low bit of every channel of
            // the endpoint: the best q depends on it. Index 0 of the second dimension is the table
            // without a p-bit, so p-bits 0 and 1 map to 1 and 2.
            const int q = tables.stored[static_cast<std::size_t>(bits)][static_cast<std::size_t>(with_pbit ? p + 1 : 0)]
                                       [static_cast<std::size_t>(v)];
            out.stored[e][c] = q;
            out.decoded[e][c] = with_pbit ? expand_to_8(q << 1 | p, bits + 1) : expand_to_8(q, bits);
        }
    }
    return out;
}

// Nearest palette entry of every member over channels [c0, c1); the summed
// squared error. The palette lies close to the line between the endpoints,
// so each member's projection onto it names the entry, checked against its
// two neighbours.
std::int64_t assign_indices(const Texels& px, const Members& m, const Endpoints& ends, int index_bits, int c0,
                            int c1, int* indices) noexcept {
    const int levels = 1 << index_bits;
    const int* weights = weights_for(index_bits);
    int palette[16][4];
    // The palette uses the decoder's own interpolate and weights, so the error measured here is
    // the one the decoded block will have over these channels.
    for (int k = 0; k < levels; ++k) {
        for (int c = c0; c < c1; ++c) {
            palette[k][c] = interpolate(ends.decoded[0][c], ends.decoded[1][c], weights[k]);
        }
    }
    float direction[4] = {};
    float length2 = 0.0f;
    for (int c = c0; c < c1; ++c) {
        direction[c] = static_cast<float>(ends.decoded[1][c] - ends.decoded[0][c]);
        length2 += direction[c] * direction[c];
    }
    // Scales the projection so that the second endpoint lands on levels - 1. Equal endpoints would
    // divide by zero; with scale 0 every member gets index 0, which is right because all palette
    // entries are then the same.
    const float scale = length2 > 0.0f ? static_cast<float>(levels - 1) / length2 : 0.0f;
    std::int64_t total = 0;
    for (int i = 0; i < m.count; ++i) {
        const int* x = px[m.texel[i]];
        float t = 0.0f;
        for (int c = c0; c < c1; ++c) {
            t += static_cast<float>(x[c] - ends.decoded[0][c]) * direction[c];
        }
        // With one channel, endpoints 0 and 255 and 4-bit indices, x = 100 projects to 5.88, so
        // the guess is 6. The entries for 5, 6 and 7 are 84, 104 and 120, and 6 wins with an error
        // of 16. The neighbours are checked because the weights are not quite evenly spaced and
        // the entries are rounded.
        const int guess = std::clamp(static_cast<int>(std::lround(t * scale)), 0, levels - 1);
        int best = guess;
        int best_error = std::numeric_limits<int>::max();
        for (int k = std::max(0, guess - 1); k <= std::min(levels - 1, guess + 1); ++k) {
            int error = 0;
            for (int c = c0; c < c1; ++c) {
                const int d = x[c] - palette[k][c];
                error += d * d;
            }
            if (error < best_error) {
                best_error = error;
                best = k;
            }
        }
        indices[i] = best;
        total += best_error;
    }
    return total;
}

// Tries every p-bit choice for the endpoints and keeps the best.
void try_endpoints(const Texels& px, const Members& m, const float ends[2][4], const Storage& s, int c0, int c1,
                   SubsetFit& best) noexcept {
    const int choices = s.pbits == Pbits::none ? 1 : s.pbits == Pbits::shared ? 2 : 4;
    for (int choice = 0; choice < choices; ++choice) {
        // Bit 0 of the choice is the first endpoint's p-bit and bit 1 the second's, so choice 2
        // means p0 = 0 and p1 = 1.
        const int p0 = choice & 1;
        const int p1 = s.pbits == Pbits::shared ? p0 : (choice >> 1) & 1;
        // With p-bit 0 a 7-bit alpha reaches at most 127 * 2 = 254, so an opaque fit accepts just
        // the choice where both p-bits are 1.
        if (s.opaque && (p0 == 0 || p1 == 0)) {
            continue;
        }
        SubsetFit fit;
        fit.ends = quantise(ends, s, c0, c1, p0, p1);
        fit.error = assign_indices(px, m, fit.ends, s.index_bits, c0, c1, fit.indices);
        // `best` carries over from earlier calls, so another set of endpoints can only lower its
        // error.
        if (fit.error < best.error) {
            best = fit;
        }
    }
}

// Mean and principal axis of the members over channels [c0, c1).
void principal_axis(const Texels& px, const Members& m, int c0, int c1, float* mean, float* axis) noexcept {
    for (int c = 0; c < 4; ++c) {
        mean[c] = 0.0f;
        axis[c] = 0.0f;
    }
    for (int i = 0; i < m.count; ++i) {
        for (int c = c0; c < c1; ++c) {
            mean[c] += static_cast<float>(px[m.texel[i]][c]);
        }
    }
    // Needs at least one member. This holds for every two-subset partition, as no entry of
    // kPartitions2 is 0 or 0xFFFF.
    for (int c = c0; c < c1; ++c) {
        mean[c] /= static_cast<float>(m.count);
    }
    float cov[4][4] = {};
    for (int i = 0; i < m.count; ++i) {
        float d[4] = {};
        for (int c = c0; c < c1; ++c) {
            d[c] = static_cast<float>(px[m.texel[i]][c]) - mean[c];
        }
        for (int a = c0; a < c1; ++a) {
            for (int b = c0; b < c1; ++b) {
                cov[a][b] += d[a] * d[b];
            }
        }
    }
    // Power iteration from the row of the largest variance.
    int start = c0;
    for (int c = c0; c < c1; ++c) {
        if (cov[c][c] > cov[start][start]) {
            start = c;
        }
    }
    // All members have the same colour: the axis stays zero, and fit_subset then puts both
    // endpoints on the mean.
    if (cov[start][start] <= 0.0f) {
        return;
    }
    float v[4] = {};
    for (int c = c0; c < c1; ++c) {
        // This row has a positive diagonal entry, so the start vector is not zero. Repeated
        // multiplication by the covariance turns it towards the direction of greatest spread.
        v[c] = cov[start][c];
    }
    for (int iteration = 0; iteration < 8; ++iteration) {
        float next[4] = {};
        float length = 0.0f;
        for (int a = c0; a < c1; ++a) {
            for (int b = c0; b < c1; ++b) {
                next[a] += cov[a][b] * v[b];
            }
            // Dividing by the largest component in each round keeps the values from growing out of
            // range; the true unit length is set once, after the loop.
            length = std::max(length, std::abs(next[a]));
        }
        if (length <= 0.0f) {
            break;
        }
        for (int c = c0; c < c1; ++c) {
            v[c] = next[c] / length;
        }
    }
    float norm = 0.0f;
    for (int c = c0; c < c1; ++c) {
        norm += v[c] * v[c];
    }
    norm = std::sqrt(norm);
    if (norm > 0.0f) {
        for (int c = c0; c < c1; ++c) {
            axis[c] = v[c] / norm;
        }
    }
}

// Endpoints that minimise the squared error for the given indices; false
// when every member has the same weight.
bool least_squares(const Texels& px, const Members& m, const int* indices, int index_bits, int c0, int c1,
                   float ends[2][4]) noexcept {
    // Models each member as u * end0 + t * end1 with u = 1 - t, and solves the 2x2 normal
    // equations per channel. Two members at weights 0 and 64 give aa = bb = 1 and ab = 0, so the
    // endpoints become those two texels.
    const int* weights = weights_for(index_bits);
    float aa = 0.0f, ab = 0.0f, bb = 0.0f;
    float xa[4] = {}, xb[4] = {};
    for (int i = 0; i < m.count; ++i) {
        const float t = static_cast<float>(weights[indices[i]]) / 64.0f;
        const float u = 1.0f - t;
        aa += u * u;
        ab += u * t;
        bb += t * t;
        for (int c = c0; c < c1; ++c) {
            const float x = static_cast<float>(px[m.texel[i]][c]);
            xa[c] += u * x;
            xb[c] += t * x;
        }
    }
    // The determinant is zero when all weights are equal, as the members then fix just one point
    // on the line. `ends` is left untouched in that case.
    const float det = aa * bb - ab * ab;
    if (std::abs(det) < 1e-4f) {
        return false;
    }
    for (int c = c0; c < c1; ++c) {
        ends[0][c] = (bb * xa[c] - ab * xb[c]) / det;
        ends[1][c] = (aa * xb[c] - ab * xa[c]) / det;
    }
    return true;
}

// Fits one subset over channels [c0, c1). The first endpoints are the extreme projections of the
// members onto the principal axis; up to two rounds then alternate between solving endpoints for
// the current indices and choosing new indices for those endpoints.
SubsetFit fit_subset(const Texels& px, const Members& m, const Storage& s, int c0, int c1) noexcept {
    float mean[4];
    float axis[4];
    principal_axis(px, m, c0, c1, mean, axis);
    // Both start at 0, the projection of the mean, so low <= 0 <= high holds and a zero axis
    // yields two equal endpoints.
    float low = 0.0f;
    float high = 0.0f;
    for (int i = 0; i < m.count; ++i) {
        float t = 0.0f;
        for (int c = c0; c < c1; ++c) {
            t += (static_cast<float>(px[m.texel[i]][c]) - mean[c]) * axis[c];
        }
        low = std::min(low, t);
        high = std::max(high, t);
    }
    float ends[2][4] = {};
    for (int c = c0; c < c1; ++c) {
        ends[0][c] = mean[c] + low * axis[c];
        ends[1][c] = mean[c] + high * axis[c];
    }
    SubsetFit best;
    try_endpoints(px, m, ends, s, c0, c1, best);
    for (int round = 0; round < 2 && best.error > 0; ++round) {
        if (!least_squares(px, m, best.indices, s.index_bits, c0, c1, ends)) {
            break;
        }
        const std::int64_t before = best.error;
        try_endpoints(px, m, ends, s, c0, c1, best);
        // try_endpoints replaces `best` only for a lower error, so an equal error means the
        // indices did not change. Another round would solve for the same endpoints again.
        if (best.error >= before) {
            break;
        }
    }
    return best;
}

// Squared error of alpha against 255, for modes that store none.
std::int64_t opaque_alpha_error(const Texels& px, const Members& m) noexcept {
    std::int64_t error = 0;
    for (int i = 0; i < m.count; ++i) {
        const int d = 255 - px[m.texel[i]][3];
        error += d * d;
    }
    return error;
}

// With one subset, all 16 texels are members and position equals texel number; write_mode relies
// on this for the mode 5 alpha indices.
Members members_of(int subsets, int partition, int subset) noexcept {
    Members m;
    for (int i = 0; i < 16; ++i) {
        if (subset_of(subsets, partition, i) == subset) {
            m.texel[m.count++] = i;
        }
    }
    return m;
}

// Sums of a set of texels over `channels`: count, values and products.
struct Moments {
    float n = 0.0f;
    float sum[4] = {};
    float product[4][4] = {};

    void add(const int* x, int channels, float sign) noexcept {
        n += sign;
        for (int a = 0; a < channels; ++a) {
            sum[a] += sign * static_cast<float>(x[a]);
            // Only the upper triangle is kept, and residual mirrors it. The sums are whole numbers
            // of at most 16 * 255 * 255 = 1040400, which a float holds exactly, so best_partitions
            // can subtract one subset from the total without loss.
            for (int b = a; b < channels; ++b) {
                product[a][b] += sign * static_cast<float>(x[a] * x[b]);
            }
        }
    }

    // The squared error left off the principal axis: the covariance's trace
    // less its largest eigenvalue (by power iteration).
    [[nodiscard]] float residual(int channels) const noexcept {
        // An empty set or a single texel lies on a line exactly.
        if (n <= 1.0f) {
            return 0.0f;
        }
        float cov[4][4];
        float trace = 0.0f;
        for (int a = 0; a < channels; ++a) {
            for (int b = a; b < channels; ++b) {
                // The products are not divided by n, so the result is a total squared error rather
                // than a mean. That is why the residuals of two subsets can simply be added.
                cov[a][b] = cov[b][a] = product[a][b] - sum[a] * sum[b] / n;
            }
            trace += cov[a][a];
        }
        float v[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float lambda = 0.0f;
        for (int iteration = 0; iteration < 3; ++iteration) {
            float next[4] = {};
            float length = 0.0f;
            for (int a = 0; a < channels; ++a) {
                for (int b = 0; b < channels; ++b) {
                    next[a] += cov[a][b] * v[b];
                }
                length = std::max(length, std::abs(next[a]));
            }
            // The product with v vanished, as it does for a subset of one colour, so there is no
            // eigenvalue to take off the trace.
            if (length <= 0.0f) {
                return trace;
            }
            for (int a = 0; a < channels; ++a) {
                v[a] = next[a] / length;
            }
            lambda = length;
        }
        // The Rayleigh quotient of the last vector is the eigenvalue estimate.
        float vv = 0.0f;
        float vcv = 0.0f;
        for (int a = 0; a < channels; ++a) {
            vv += v[a] * v[a];
            for (int b = 0; b < channels; ++b) {
                vcv += v[a] * cov[a][b] * v[b];
            }
        }
        lambda = vv > 0.0f ? vcv / vv : lambda;
        // Rounding can push the difference slightly below zero.
        return std::max(0.0f, trace - lambda);
    }
};

// The `count` two-subset partitions that leave the least error off each
// subset's principal axis.
void best_partitions(const Texels& px, int channels, int* out, int count) noexcept {
    // The sums over the whole block are taken once. For each partition only subset 1 is summed,
    // and subset 0 follows by subtraction.
    Moments all;
    for (int i = 0; i < 16; ++i) {
        all.add(px[i], channels, 1.0f);
    }
    std::array<std::pair<float, int>, 64> scores{};
    for (int p = 0; p < 64; ++p) {
        Moments second;
        for (int i = 0; i < 16; ++i) {
            if (((kPartitions2[p] >> i) & 1) != 0) {
                second.add(px[i], channels, 1.0f);
            }
        }
        Moments first = all;
        first.n -= second.n;
        for (int a = 0; a < channels; ++a) {
            first.sum[a] -= second.sum[a];
            for (int b = a; b < channels; ++b) {
                first.product[a][b] -= second.product[a][b];
            }
        }
        // Pairs compare by score and then by partition number, so equal scores go to the lower
        // number. The score leaves out quantisation; it only picks which partitions get a full
        // fit.
        scores[static_cast<std::size_t>(p)] = {first.residual(channels) + second.residual(channels), p};
    }
    std::partial_sort(scores.begin(), scores.begin() + count, scores.end());
    for (int i = 0; i < count; ++i) {
        out[i] = scores[static_cast<std::size_t>(i)].second;
    }
}

// One fitted mode: endpoints and indices per subset.
struct ModeFit {
    int mode = -1;
    int partition = 0;
    SubsetFit subsets[2];
    Members members[2];
    SubsetFit alpha;  // mode 5 only
    std::int64_t error = std::numeric_limits<std::int64_t>::max();
};

// Also serves mode 6, which has one subset and ignores the partition.
ModeFit fit_partitioned(const Texels& px, int mode, int partition, const Storage& s, bool has_alpha_channel) {
    ModeFit fit;
    fit.mode = mode;
    fit.partition = partition;
    const int subsets = kBc7Modes[mode].subsets;
    // The field starts at the largest value, so it must be cleared before errors are added or the
    // sum would overflow.
    fit.error = 0;
    for (int k = 0; k < subsets; ++k) {
        fit.members[k] = members_of(subsets, partition, k);
        fit.subsets[k] = fit_subset(px, fit.members[k], s, 0, has_alpha_channel ? 4 : 3);
        fit.error += fit.subsets[k].error;
        // A mode without alpha decodes 255, and its fit looked at colour only. Adding the alpha
        // error makes it comparable with modes that store alpha; otherwise it would win on
        // transparent blocks by ignoring them.
        if (!has_alpha_channel) {
            fit.error += opaque_alpha_error(px, fit.members[k]);
        }
    }
    return fit;
}

// Colour and alpha each get their own endpoints and indices, so alpha may vary independently of
// colour. The two fits cover separate channels, so their errors add up to the block's error.
ModeFit fit_mode5(const Texels& px) {
    ModeFit fit;
    fit.mode = 5;
    fit.members[0] = members_of(1, 0, 0);
    fit.subsets[0] = fit_subset(px, fit.members[0], kMode5Color, 0, 3);
    fit.alpha = fit_subset(px, fit.members[0], kMode5Alpha, 3, 4);
    fit.error = fit.subsets[0].error + fit.alpha.error;
    return fit;
}

// Swaps a subset's endpoints when its anchor index has its top bit set, as
// the anchor stores one bit less.
void fix_anchor(SubsetFit& fit, const Members& m, int anchor_texel, int index_bits, int c0, int c1) noexcept {
    const int levels = 1 << index_bits;
    int anchor = 0;
    for (int i = 0; i < m.count; ++i) {
        // Indices are held by member position, so the anchor's texel number has to be translated
        // first.
        if (m.texel[i] == anchor_texel) {
            anchor = i;
        }
    }
    // An index below half the levels has a clear top bit and can be stored as it is.
    if (fit.indices[anchor] < levels / 2) {
        return;
    }
    // The weight tables are symmetric (weights k and levels - 1 - k add up to 64), so swapping
    // endpoints and mirroring indices decodes to the same texels. With 4 bits, anchor index 12
    // becomes 3. `decoded` keeps its old order and must not be used after this.
    for (int c = c0; c < c1; ++c) {
        std::swap(fit.ends.stored[0][c], fit.ends.stored[1][c]);
    }
    std::swap(fit.ends.pbit[0], fit.ends.pbit[1]);
    for (int i = 0; i < m.count; ++i) {
        fit.indices[i] = levels - 1 - fit.indices[i];
    }
}

void write_mode(ModeFit& fit, std::uint8_t* out) {
    const Bc7Mode& m = kBc7Modes[fit.mode];
    const int subsets = m.subsets;
    for (int k = 0; k < subsets; ++k) {
        // Has to run before any bit is written, as it changes endpoints, p-bits and indices
        // together. Mode 5 keeps alpha in a separate fit with its own anchor, so its colour pass
        // stops at channel 3.
        fix_anchor(fit.subsets[k], fit.members[k], anchor_of(subsets, fit.partition, k), m.index_bits, 0,
                   m.alpha_bits > 0 && fit.mode != 5 ? 4 : 3);
    }
    if (fit.mode == 5) {
        fix_anchor(fit.alpha, fit.members[0], 0, m.index2_bits, 3, 4);
    }
    BlockBitWriter bits;
    // The mode is written as that many zero bits followed by a one: mode 6 writes 64 in 7 bits.
    bits.write(1u << fit.mode, fit.mode + 1);
    bits.write(static_cast<std::uint32_t>(fit.partition), m.partition_bits);
    bits.write(0, m.rotation_bits);
    bits.write(0, m.selector_bits);
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < subsets; ++k) {
            for (int e = 0; e < 2; ++e) {
                bits.write(static_cast<std::uint32_t>(fit.subsets[k].ends.stored[e][c]), m.color_bits);
            }
        }
    }
    if (m.alpha_bits > 0) {
        for (int k = 0; k < subsets; ++k) {
            const SubsetFit& source = fit.mode == 5 ? fit.alpha : fit.subsets[k];
            for (int e = 0; e < 2; ++e) {
                bits.write(static_cast<std::uint32_t>(source.ends.stored[e][3]), m.alpha_bits);
            }
        }
    }
    if (m.endpoint_pbits != 0) {
        for (int k = 0; k < subsets; ++k) {
            bits.write(static_cast<std::uint32_t>(fit.subsets[k].ends.pbit[0]), 1);
            bits.write(static_cast<std::uint32_t>(fit.subsets[k].ends.pbit[1]), 1);
        }
    } else if (m.shared_pbits != 0) {
        // One bit per subset is enough, because try_endpoints gave both endpoints the same p-bit.
        for (int k = 0; k < subsets; ++k) {
            bits.write(static_cast<std::uint32_t>(fit.subsets[k].ends.pbit[0]), 1);
        }
    }
    int by_texel[16] = {};
    for (int k = 0; k < subsets; ++k) {
        for (int i = 0; i < fit.members[k].count; ++i) {
            // The block stores indices in texel order, while the fits hold them subset by subset.
            by_texel[fit.members[k].texel[i]] = fit.subsets[k].indices[i];
        }
    }
    for (int t = 0; t < 16; ++t) {
        const int subset = subset_of(subsets, fit.partition, t);
        const bool anchor = anchor_of(subsets, fit.partition, subset) == t;
        bits.write(static_cast<std::uint32_t>(by_texel[t]), m.index_bits - (anchor ? 1 : 0));
    }
    if (fit.mode == 5) {
        for (int t = 0; t < 16; ++t) {
            bits.write(static_cast<std::uint32_t>(fit.alpha.indices[t]), m.index2_bits - (t == 0 ? 1 : 0));
        }
    }
    // The fields of the modes used here fill the block exactly; for mode 1 that is 2 + 6 + 72 + 2
    // + 46 = 128 bits.
    bits.store(out);
}

void keep_better(ModeFit& best, ModeFit&& candidate) {
    // A tie keeps the earlier candidate.
    if (candidate.error < best.error) {
        best = std::move(candidate);
    }
}

// A block whose mode 6 error stays within this (a mean squared error of 1
// per channel) is kept without trying the partitioned modes.
constexpr std::int64_t kGoodEnough = 64;

}  // namespace

void encode_bc7_block(const std::uint8_t* block, std::uint8_t* out) noexcept {
    (void)quant_tables();
    Texels px;
    bool has_alpha = false;
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 4; ++c) {
            px[i][c] = block[i * 4 + c];
        }
        has_alpha = has_alpha || block[i * 4 + 3] != 255;
    }
    // An opaque block must decode opaque: a reopened texture would otherwise
    // gain an alpha channel.
    ModeFit best = fit_partitioned(px, 6, 0, has_alpha ? kMode6 : kMode6Opaque, true);
    if (best.error > kGoodEnough) {
        int partitions[3];
        // Mode 1 stores no alpha, so its partitions are ranked by colour alone; mode 7 below ranks
        // them on all four channels.
        best_partitions(px, 3, partitions, 3);
        for (const int p : partitions) {
            keep_better(best, fit_partitioned(px, 1, p, kMode1, false));
        }
    }
    // An opaque block stops with mode 6 or mode 1, the latter decoding alpha as 255. Blocks with
    // alpha go on only if mode 1 did not already bring the error down far enough.
    if (has_alpha && best.error > kGoodEnough) {
        keep_better(best, fit_mode5(px));
        int partitions[2];
        best_partitions(px, 4, partitions, 2);
        for (const int p : partitions) {
            keep_better(best, fit_partitioned(px, 7, p, kMode7, true));
        }
    }
    write_mode(best, out);
}

}  // namespace velmor::dds
