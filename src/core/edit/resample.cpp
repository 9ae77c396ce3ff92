/*
 * Scales a pixel buffer with two one-dimensional passes. A tap table is built for each axis;
 * needed source rows are then premultiplied, filtered along x into doubles, summed along y with
 * the vertical weights and turned back into stored samples. Filtered rows are kept while later
 * output rows still need them, which works because the starts in the tap tables never go
 * backwards. The plain driver walks the whole image on one thread, while the tiled one cuts the
 * output into independent blocks that share the read-only plan and borrow scratch memory under a
 * lock. Nearest skips the filtering and copies source pixels through the same kind of tap table.
 */
#include "core/edit/resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/edit/resample_rows_p.h"
#include "core/process/parallel_rows.h"

namespace velmor {

namespace {

// Runs parallel to kIds: parse_resample_method finds an index there and returns the entry at the
// same index here, so both must change together.
constexpr std::array<ResampleMethod, 6> kAllResampleMethods = {
    ResampleMethod::automatic, ResampleMethod::nearest,          ResampleMethod::bilinear,
    ResampleMethod::bicubic,   ResampleMethod::bicubic_smoother, ResampleMethod::bicubic_sharper,
};

// The order must also follow the enumerator values, because resample_method_id uses the value
// itself as the index.
constexpr std::array<std::string_view, 6> kIds = {"automatic", "nearest",         "bilinear",
                                                  "bicubic",   "bicubicSmoother", "bicubicSharper"};

// The tap table of one axis: output sample i reads counts[i] source samples
// from starts[i] with the weights in row i of `weights` (stride cells a row).
struct AxisWeights {
    // First source index of each run. Within an axis the starts never decrease as built, and both
    // drivers depend on that when they discard old rows.
    std::vector<int> starts;
    std::vector<int> counts;
    // Cells of a row past its count stay zero.
    std::vector<double> weights;
    // An upper bound on the counts, not the exact run length. For the vertical axis it also sets
    // the length of the ring of filtered rows, so no count may exceed it.
    int stride = 1;
};

// Works in source coordinates with pixel centres at half positions: output i is centred at (i +
// 0.5) * source / target. Reducing 4 samples to 2 gives a scale of 2 and centres at 1.0 and 3.0.
// Both sizes must be at least 1, which the callers check first.
AxisWeights build_axis_weights(int source, int target, const ResampleKernel& kernel) {
    AxisWeights axis;
    const auto n = static_cast<std::size_t>(target);
    axis.starts.resize(n);
    axis.counts.resize(n);
    const double scale = static_cast<double>(source) / static_cast<double>(target);
    // The box kernel has a support of 0, so it cannot go through the general path. It takes one
    // tap of weight 1 instead: from 5 samples to 2 the scale is 2.5 and the taps are floor(1.25) =
    // 1 and floor(3.75) = 3.
    if (kernel.kind == ResampleKernelKind::box) {
        axis.stride = 1;
        axis.weights.assign(n, 1.0);
        for (int i = 0; i < target; ++i) {
            const double at = std::floor((i + 0.5) * scale);
            axis.starts[static_cast<std::size_t>(i)] = static_cast<int>(std::clamp(at, 0.0, source - 1.0));
            axis.counts[static_cast<std::size_t>(i)] = 1;
        }
        return axis;
    }
    // When reducing, the kernel is stretched so that every source sample contributes and fine
    // detail is averaged rather than skipped. When enlarging, it keeps its own width.
    const double widen = std::max(scale, 1.0);
    const double radius = kernel.support * widen;
    // Rounding a run outwards at both ends gives at most ceil(2 * radius) + 1 samples, so this
    // leaves a spare cell. Reducing 8 to 2 with a support of 2 gives a radius of 8 and a stride of
    // 18.
    axis.stride = static_cast<int>(std::ceil(2.0 * radius)) + 2;
    axis.weights.assign(n * static_cast<std::size_t>(axis.stride), 0.0);
    for (int i = 0; i < target; ++i) {
        const double centre = (i + 0.5) * scale;
        int lo = static_cast<int>(std::max(std::floor(centre - radius), 0.0));
        int hi = static_cast<int>(std::min(std::ceil(centre + radius), static_cast<double>(source)));
        // Guarantees at least one tap, so that every output sample has a source to read.
        if (hi <= lo) {
            lo = static_cast<int>(std::clamp(std::floor(centre), 0.0, source - 1.0));
            hi = lo + 1;
        }
        // Bounds the run by the row's capacity, so the weights written below cannot spill into the
        // next output's row.
        const int end = std::min(lo + axis.stride, hi);
        double* row = axis.weights.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(axis.stride);
        double sum = 0.0;
        for (int j = 0; j < end - lo; ++j) {
            // The distance runs from the centre of source sample lo + j to the output centre, and
            // dividing by widen brings it back to the kernel's own units.
            row[j] = kernel.weight(std::fabs((lo + j + 0.5 - centre) / widen));
            sum += row[j];
        }
        // Written as a negated comparison so that a NaN sum lands here too. The run is then
        // replaced by a single full weight on the sample holding the centre, kept within the run,
        // which avoids a division by zero below.
        if (!(sum > 0.0)) {
            std::fill(row, row + (end - lo), 0.0);
            const double at = std::floor(centre);
            const int tap = at < lo ? 0 : static_cast<int>(std::min(at, end - 1.0)) - lo;
            row[tap] = 1.0;
            sum = 1.0;
        }
        // Makes the weights add up to 1, so flat areas keep their value even where the border cut
        // the run. Doubling 4 samples with the triangle, output 0 has its centre at 0.25 and raw
        // weights 0.75 and 0; dividing by 0.75 gives 1 and 0.
        for (int j = 0; j < end - lo; ++j) {
            row[j] /= sum;
        }
        axis.starts[static_cast<std::size_t>(i)] = lo;
        axis.counts[static_cast<std::size_t>(i)] = end - lo;
    }
    return axis;
}

// How the channels of a format are treated.
struct Layout {
    int channels = 0;
    bool alpha = false;  // the last channel, weighting the colour ones
    BitDepth depth = BitDepth::u8;
    // The sample value that stands for full scale at this depth. Alpha divided by it is a factor
    // of 0 to 1 for the integer depths.
    double full = 255.0;
    std::size_t pixel_bytes = 0;
};

// Alpha is recognised from the channel count alone. Four channels mean colour plus alpha for a
// three-colour model but plain colour for CMYK, which needs five to have alpha. With any other
// count, all channels are filtered independently.
Layout layout_of(PixelFormat format) {
    Layout layout;
    layout.channels = format.channel_count;
    const int colours = format.color_model == ColorMode::gray ? 1 : format.color_model == ColorMode::cmyk ? 4 : 3;
    layout.alpha = layout.channels == colours + 1;
    layout.depth = format.depth;
    layout.full = format.depth == BitDepth::u8 ? 255.0 : format.depth == BitDepth::u16 ? 65535.0 : 1.0;
    layout.pixel_bytes = bytes_per_pixel(format);
    return layout;
}

// Returns the value in the native scale of its depth, so 8-bit white is 255.0 and not 1.0.
// store_sample expects the same scale.
double load_sample(const std::uint8_t* pixel, BitDepth depth, int channel) noexcept {
    switch (depth) {
    case BitDepth::u8:
        return pixel[channel];
    case BitDepth::u16: {
        std::uint16_t value = 0;
        // Copied bytewise because the pixel pointer is a byte pointer with no promise of 16-bit
        // alignment; the float case does the same.
        std::memcpy(&value, pixel + static_cast<std::size_t>(channel) * 2, 2);
        return value;
    }
    case BitDepth::f32: {
        float value = 0.0f;
        std::memcpy(&value, pixel + static_cast<std::size_t>(channel) * 4, 4);
        return value;
    }
    }
    return 0.0;
}

// Stores one sample: integers rounded half away from zero and clamped.
void store_sample(std::uint8_t* pixel, const Layout& layout, int channel, double value) noexcept {
    switch (layout.depth) {
    case BitDepth::u8: {
        // The cubic kernels have negative weights, so sums next to hard edges can fall below 0 or
        // rise above 255. Clamping has to come before the cast, since converting an out-of-range
        // double to an integer is undefined.
        const double v = std::clamp(std::round(value), 0.0, 255.0);
        pixel[channel] = static_cast<std::uint8_t>(v);
        return;
    }
    case BitDepth::u16: {
        const auto v = static_cast<std::uint16_t>(std::clamp(std::round(value), 0.0, 65535.0));
        std::memcpy(pixel + static_cast<std::size_t>(channel) * 2, &v, 2);
        return;
    }
    case BitDepth::f32: {
        // Float samples are neither rounded nor clamped, so values above 1 survive. Alpha is
        // limited by store_row before it gets here.
        const auto v = static_cast<float>(value);
        std::memcpy(pixel + static_cast<std::size_t>(channel) * 4, &v, 4);
        return;
    }
    }
}

// Writes one output row from its filtered sums (premultiplied colour when
// the layout has alpha).
void store_row(std::uint8_t* out, const double* sums, int width, const Layout& layout) {
    // `out` and `sums` both begin at the first pixel to write, so the same function serves a whole
    // row or one tile of it.
    const int ch = layout.channels;
    for (int x = 0; x < width; ++x) {
        std::uint8_t* pixel = out + static_cast<std::size_t>(x) * layout.pixel_bytes;
        const double* cell = sums + static_cast<std::size_t>(x) * static_cast<std::size_t>(ch);
        if (!layout.alpha) {
            for (int c = 0; c < ch; ++c) {
                store_sample(pixel, layout, c, cell[c]);
            }
            continue;
        }
        const int a = ch - 1;
        double alpha = cell[a];
        // Integer alpha gets its clamp in store_sample, so only float needs one here. A NaN fails
        // the comparison and becomes 0.
        if (layout.depth == BitDepth::f32) {
            // A tiny or negative alpha would blow the colour up.
            alpha = alpha > 0.0 ? std::min(alpha, 1.0) : 0.0;
        }
        store_sample(pixel, layout, a, alpha);
        // Alpha is written first and read back, so that colour is divided by the rounded value a
        // reader will later multiply with. An 8-bit alpha sum of 127.6 is stored as 128, and a
        // premultiplied colour of 100 becomes 100 * 255 / 128 = 199.2, stored as 199. If alpha
        // rounds to 0, colour is set to 0 and the division is skipped.
        const double stored = load_sample(pixel, layout.depth, a);
        for (int c = 0; c < a; ++c) {
            store_sample(pixel, layout, c, stored > 0.0 ? cell[c] * layout.full / stored : 0.0);
        }
    }
}

// Reads just the starts of the two tables. Pixels move as raw bytes, so no sample is converted and
// the format's depth and alpha play no part.
PixelBuffer resample_nearest(const PixelBuffer& source, int width, int height, bool banded) {
    const ResampleKernel box = resample_kernel(ResampleMethod::nearest);
    const AxisWeights xs = build_axis_weights(source.width(), width, box);
    const AxisWeights ys = build_axis_weights(source.height(), height, box);
    PixelBuffer out(width, height, source.format());
    const std::size_t pixel = bytes_per_pixel(source.format());
    const std::size_t stride = out.stride_bytes();
    // Fetched once before any band runs; the bands then write through this pointer, each to its
    // own rows.
    std::uint8_t* bytes = out.mutable_bytes().data();
    const auto rows = [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* in = source.row(ys.starts[static_cast<std::size_t>(y)]).data();
            std::uint8_t* row = bytes + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                std::memcpy(row + static_cast<std::size_t>(x) * pixel,
                            in + static_cast<std::size_t>(xs.starts[static_cast<std::size_t>(x)]) * pixel, pixel);
            }
        }
    };
    // Both branches run the same lambda, whose result for a row depends on nothing but that row,
    // so the split cannot change the output.
    if (banded) {
        parallel_for_row_bands(height, 16, 64, rows);
    } else {
        rows(0, height);
    }
    return out;
}

// Columns [from, to) of source row r as native-scale doubles, colour
// premultiplied by alpha / full, at their own places of `out`.
void premultiplied_row(const PixelBuffer& source, int r, int from, int to, const Layout& layout, double* out) {
    // Cells outside the requested columns keep whatever an earlier call left there, so the range
    // must cover every tap that will be read.
    const std::uint8_t* in = source.row(r).data();
    const int ch = layout.channels;
    for (int x = from; x < to; ++x) {
        const std::uint8_t* pixel = in + static_cast<std::size_t>(x) * layout.pixel_bytes;
        double* cell = out + static_cast<std::size_t>(x) * static_cast<std::size_t>(ch);
        if (layout.alpha) {
            const double a = load_sample(pixel, layout.depth, ch - 1);
            // Weights colour by coverage: at 8 bits a colour of 200 with alpha 51 has a factor of
            // 0.2 and contributes 40.
            const double factor = a / layout.full;
            for (int c = 0; c < ch - 1; ++c) {
                cell[c] = load_sample(pixel, layout.depth, c) * factor;
            }
            // Alpha itself stays in native scale, which is what store_row divides by after
            // multiplying with `full`.
            cell[ch - 1] = a;
        } else {
            for (int c = 0; c < ch; ++c) {
                cell[c] = load_sample(pixel, layout.depth, c);
            }
        }
    }
}

// Filters output columns [from, to) of one premultiplied source row along x
// into out[(x − from) · channels …]. CH is the channel count, or 0 when it
// is only known at run time.
template <int CH>
void filter_row(const double* in, double* out, const AxisWeights& xs, int from, int to, int channels) {
    // An array of zero elements has no usable storage, so the run-time variant, which does not use
    // the array, gets one cell.
    constexpr std::size_t kCells = CH > 0 ? static_cast<std::size_t>(CH) : 1;
    const int ch = CH > 0 ? CH : channels;
    for (int x = from; x < to; ++x) {
        const auto i = static_cast<std::size_t>(x);
        const double* weights = xs.weights.data() + i * static_cast<std::size_t>(xs.stride);
        const double* taps = in + static_cast<std::size_t>(xs.starts[i]) * static_cast<std::size_t>(ch);
        double* cell = out + static_cast<std::size_t>(x - from) * static_cast<std::size_t>(ch);
        // Summing into a local array lets the compiler keep the totals in registers, because
        // writes to it cannot alter the taps or weights being read.
        std::array<double, kCells> sums{};
        if constexpr (CH > 0) {
            for (int j = 0; j < xs.counts[i]; ++j) {
                const double w = weights[j];
                for (int c = 0; c < CH; ++c) {
                    sums[static_cast<std::size_t>(c)] += taps[j * CH + c] * w;
                }
            }
            for (int c = 0; c < CH; ++c) {
                cell[c] = sums[static_cast<std::size_t>(c)];
            }
        } else {
            // This variant accumulates directly in the output, which is reused scratch still
            // holding an earlier row, so it must be cleared first.
            for (int c = 0; c < ch; ++c) {
                cell[c] = 0.0;
            }
            for (int j = 0; j < xs.counts[i]; ++j) {
                const double w = weights[j];
                for (int c = 0; c < ch; ++c) {
                    cell[c] += taps[j * ch + c] * w;
                }
            }
        }
    }
}

// Picks a loop with a fixed channel count where there is one. CMYK with alpha has five channels
// and takes the general loop.
void filter_row_any(const double* in, double* out, const AxisWeights& xs, int from, int to, int channels) {
    switch (channels) {
    case 1: filter_row<1>(in, out, xs, from, to, channels); return;
    case 2: filter_row<2>(in, out, xs, from, to, channels); return;
    case 3: filter_row<3>(in, out, xs, from, to, channels); return;
    case 4: filter_row<4>(in, out, xs, from, to, channels); return;
    default: filter_row<0>(in, out, xs, from, to, channels); return;
    }
}

// Everything both drivers need to know about a scaling job. It is not changed after filtered_plan
// returns, so blocks on different threads read it without locking.
struct FilteredPlan {
    Layout layout;
    AxisWeights xs;
    AxisWeights ys;
};

// Leaves out the taps of weight 0 at either end of every run. Each adds
// only a signed zero to finite sums, which an integer result cannot show;
// when enlarging twofold one tap in five is such a tap, where the kernel's
// edge at 2 falls inside the run. Runs must still start in order (the
// vertical pass keeps the rows it has filtered as it advances), which a
// zero of the kernel inside its support can break: such axes stay whole.
void drop_silent_end_taps(AxisWeights& axis) {
    // Works on a copy because the decision to give up can come at any output sample, and by then
    // earlier rows have already been shifted.
    AxisWeights trimmed = axis;
    for (std::size_t i = 0; i < trimmed.starts.size(); ++i) {
        double* row = trimmed.weights.data() + i * static_cast<std::size_t>(trimmed.stride);
        int lead = 0;
        int count = trimmed.counts[i];
        // Stops at one tap so that no run becomes empty. Doubling with a cubic, output 5 has its
        // centre at 2.75 and its run starts at sample 0, whose distance of 2.25 weighs nothing;
        // the run shrinks from five taps to four and starts at 1.
        while (count > 1 && row[lead] == 0.0) {
            ++lead;
            --count;
        }
        while (count > 1 && row[lead + count - 1] == 0.0) {
            --count;
        }
        // Readers take the weights from the beginning of the row, so the remaining ones move left
        // by as much as the start moves right. The stride stays as it was and still bounds the
        // counts.
        if (lead > 0) {
            std::copy(row + lead, row + lead + count, row);
            std::fill(row + count, row + trimmed.stride, 0.0);
        }
        trimmed.starts[i] += lead;
        trimmed.counts[i] = count;
        // Returning here discards the whole copy and leaves the axis untouched, including the rows
        // that trimmed well.
        if (i > 0 && trimmed.starts[i] < trimmed.starts[i - 1]) {
            return;
        }
    }
    axis = std::move(trimmed);
}

// Both drivers take their weights from here, which is one condition for their giving identical
// bytes.
FilteredPlan filtered_plan(const PixelBuffer& source, int width, int height, ResampleMethod method) {
    const ResampleMethod resolved =
        resolve_automatic_resample_method(method, source.width(), source.height(), width, height);
    // Nearest is handled before; whatever else arrives is a filter.
    ResampleKernel kernel = resample_kernel(resolved == ResampleMethod::nearest ? ResampleMethod::bicubic : resolved);
    // The axes share the kernel but each has its own reduction factor: going from 100 x 50 to 50 x
    // 100 stretches the kernel twofold along x and not at all along y.
    FilteredPlan plan{layout_of(source.format()), build_axis_weights(source.width(), width, kernel),
                      build_axis_weights(source.height(), height, kernel)};
    // Float samples may hold infinities, whose product with 0 is no zero.
    if (plan.layout.depth != BitDepth::f32) {
        drop_silent_end_taps(plan.xs);
        drop_silent_end_taps(plan.ys);
    }
    return plan;
}

// How the filtered scaler splits its output: tiles of `tile_columns`
// columns within bands of `band_rows` rows, taken by `workers` threads.
struct ResampleBlocks {
    int tile_columns = 1;
    int band_rows = 1;
    int workers = 1;
};

// Tiles whose ring of filtered rows stays in a core's own cache; bands of
// at most 64 rows, at least four blocks a worker; one worker below 64 rows
// (the hand-over would cost about what it saves).
ResampleBlocks resample_blocks(int width, int height, int ring, int channels) {
    // Enlarging RGBA with a cubic has a ring of 6 rows, so one column costs 6 * 4 * 8 = 192 bytes
    // and a tile may have 196608 / 192 = 1024 columns.
    constexpr std::size_t kRingBytes = std::size_t{192} << 10;
    const std::size_t row_bytes = static_cast<std::size_t>(std::max(ring, 1)) *
                                  static_cast<std::size_t>(std::max(channels, 1)) * sizeof(double);
    ResampleBlocks blocks;
    // The lower bound is itself limited to the width, because std::clamp requires its bounds in
    // order and an image can be narrower than 64 columns.
    blocks.tile_columns = std::clamp(static_cast<int>(kRingBytes / row_bytes), std::min(64, width), width);
    const int tiles = (width + blocks.tile_columns - 1) / blocks.tile_columns;
    blocks.workers = row_band_count(height, height, 32);
    // A band has to filter its first rows afresh even if the band above already did. With a single
    // worker nothing is gained by splitting, so one band takes the full height.
    if (blocks.workers < 2) {
        blocks.band_rows = height;
        return blocks;
    }
    // Solves for the band height that yields four blocks a worker, in 64 bits so the product
    // cannot overflow. With 1000 rows, 3 tiles and 8 workers it is 3000 / 32 = 93, lowered to 64;
    // with 200 rows and 1 tile it is 6, raised to 8.
    const long long per_worker = static_cast<long long>(height) * tiles / (4LL * blocks.workers);
    blocks.band_rows = static_cast<int>(std::clamp<long long>(per_worker, 8, 64));
    return blocks;
}

// The scratch of one block: the ring of filtered tile rows, one source row
// premultiplied, the vertical sums and the ring rows they read. A run makes
// at most one set a thread, however many blocks it has; kernels write before
// they read, so sets are not cleared between blocks.
struct ScratchSet {
    // Source row r lives in slot r % ring, and slots are a full tile apart even when the last tile
    // is narrower.
    std::vector<double> rows;
    // As wide as the whole source row and indexed by absolute source column, so the tap starts
    // apply without an offset.
    std::vector<double> premultiplied;
    std::vector<double> accumulator;
    // Points at the ring slots in tap order, which need not be their order in memory.
    std::vector<const double*> taps;
};

// A pool that grows on demand: a set is created when none is free and goes back for reuse when its
// lease ends. It must outlive its leases, which refer back to it.
class ScratchSets {
public:
    ScratchSets(std::size_t rows, std::size_t premultiplied, std::size_t accumulator, std::size_t taps)
        : sizes_{rows, premultiplied, accumulator, taps} {}

    class Lease {
    public:
        Lease(ScratchSets& sets, std::unique_ptr<ScratchSet> set) : sets_(sets), set_(std::move(set)) {}
        // Hands the set back however the block ends, including by an exception.
        ~Lease() {
            const std::lock_guard lock(sets_.mutex_);
            sets_.free_.push_back(std::move(set_));
        }
        // Two leases on one set would let two threads write the same scratch. Deleting the copy
        // also leaves the class without a move, so borrow can return it by value solely because a
        // temporary is constructed directly in the caller.
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        [[nodiscard]] ScratchSet& set() const noexcept { return *set_; }

    private:
        ScratchSets& sets_;
        std::unique_ptr<ScratchSet> set_;
    };

    [[nodiscard]] Lease borrow() {
        {
            const std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                std::unique_ptr<ScratchSet> set = std::move(free_.back());
                free_.pop_back();
                return Lease(*this, std::move(set));
            }
        }
        // Allocated after the lock is released, so threads starting together do not wait for each
        // other's allocations.
        auto set = std::make_unique<ScratchSet>();
        set->rows.resize(sizes_[0]);
        set->premultiplied.resize(sizes_[1]);
        set->accumulator.resize(sizes_[2]);
        set->taps.resize(sizes_[3]);
        return Lease(*this, std::move(set));
    }

private:
    // Element counts, not bytes, in the order rows, premultiplied, accumulator, taps; borrow reads
    // them by position.
    std::array<std::size_t, 4> sizes_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<ScratchSet>> free_;
};

}  // namespace

// The range is checked before the value is used as an index, so an enumerator cast from an
// arbitrary integer cannot read outside the table.
std::string_view resample_method_id(ResampleMethod method) noexcept {
    const auto value = static_cast<std::int32_t>(method);
    return value >= 1 && value <= 5 ? kIds[static_cast<std::size_t>(value)] : kIds[0];
}

std::optional<ResampleMethod> parse_resample_method(std::string_view text) noexcept {
    for (std::size_t i = 0; i < kIds.size(); ++i) {
        if (kIds[i] == text) {
            return kAllResampleMethods[i];
        }
    }
    return std::nullopt;
}

// The span refers to a constant with static lifetime, so callers may keep it.
std::span<const ResampleMethod> all_resample_methods() noexcept { return kAllResampleMethods; }

ResampleMethod resolve_automatic_resample_method(ResampleMethod method, int source_width, int source_height,
                                                 int target_width, int target_height) noexcept {
    if (method != ResampleMethod::automatic) {
        return method;
    }
    // Widened before multiplying: 65536 x 65536 is 2^32 and would not fit in 32 bits.
    const auto area = [](int w, int h) {
        return static_cast<std::uint64_t>(std::max(w, 0)) * static_cast<std::uint64_t>(std::max(h, 0));
    };
    const std::uint64_t before = area(source_width, source_height);
    const std::uint64_t after = area(target_width, target_height);
    // Areas decide, not sides. Going from 1000 x 1000 to 2000 x 500 leaves the area equal and gets
    // plain bicubic, although one axis grows and the other shrinks.
    if (after < before) {
        return ResampleMethod::bicubic_sharper;
    }
    return after > before ? ResampleMethod::bicubic_smoother : ResampleMethod::bicubic;
}

// Two cubic pieces that meet at |x| = 1. With B = 0 the weight is 1 at 0 and 0 at 1, so samples
// hit exactly are reproduced. With B = C = 1/3 it is 8/9 at 0 and 1/18 at 1, which still add up to
// 1 but soften the image slightly even at unchanged size.
double cubic_bc_weight(double x, double b, double c) noexcept {
    x = std::fabs(x);
    if (x < 1.0) {
        return ((12.0 - 9.0 * b - 6.0 * c) * x * x * x + (-18.0 + 12.0 * b + 6.0 * c) * x * x + (6.0 - 2.0 * b)) /
               6.0;
    }
    if (x < 2.0) {
        return ((-b - 6.0 * c) * x * x * x + (6.0 * b + 30.0 * c) * x * x + (-12.0 * b - 48.0 * c) * x +
                (8.0 * b + 24.0 * c)) /
               6.0;
    }
    return 0.0;
}

// The B = 0, C = 0.5 case of cubic_bc_weight multiplied out. Halfway between samples the four
// weights are -0.0625, 0.5625, 0.5625 and -0.0625, with a sum of 1.
double cubic_weight(double x) noexcept {
    x = std::fabs(x);
    if (x < 1.0) {
        return 1.5 * x * x * x - 2.5 * x * x + 1.0;
    }
    if (x < 2.0) {
        return -0.5 * x * x * x + 2.5 * x * x - 4.0 * x + 2.0;
    }
    return 0.0;
}

double triangle_weight(double x) noexcept {
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

// Expects a distance in kernel units, so callers divide by any stretching first. An unknown kind
// weighs nothing.
double ResampleKernel::weight(double x) const noexcept {
    switch (kind) {
    case ResampleKernelKind::box: return std::fabs(x) <= 0.5 ? 1.0 : 0.0;
    case ResampleKernelKind::triangle: return triangle_weight(x);
    case ResampleKernelKind::cubic: return cubic_bc_weight(x, cubic_b, cubic_c);
    }
    return 0.0;
}

// The values are kind, support, B and C in that order. The support must reach the point where the
// weight becomes 0, or the kernel would be cut short.
ResampleKernel resample_kernel(ResampleMethod method) noexcept {
    switch (method) {
    case ResampleMethod::nearest: return {ResampleKernelKind::box, 0.0, 0.0, 0.0};
    case ResampleMethod::bilinear: return {ResampleKernelKind::triangle, 1.0, 0.0, 0.0};
    case ResampleMethod::bicubic_smoother: return {ResampleKernelKind::cubic, 2.0, 1.0 / 3.0, 1.0 / 3.0};
    case ResampleMethod::bicubic_sharper: return {ResampleKernelKind::cubic, 2.0, 0.0, 0.75};
    default: return {ResampleKernelKind::cubic, 2.0, 0.0, 0.5};
    }
}

// Filters whole rows with simple loops that mirror the arithmetic of the tiled version step by
// step.
PixelBuffer resample_pixels_reference(const PixelBuffer& source, int width, int height, ResampleMethod method) {
    // Must precede the plan, which divides by the target sides and reads at least one source
    // sample.
    if (width < 1 || height < 1 || source.empty()) {
        return PixelBuffer(std::max(0, width), std::max(0, height), source.format());
    }
    if (method == ResampleMethod::nearest) {
        return resample_nearest(source, width, height, false);
    }
    const FilteredPlan plan = filtered_plan(source, width, height, method);
    const Layout& layout = plan.layout;
    const int ch = layout.channels;
    const auto cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(ch);
    PixelBuffer out(width, height, source.format());
    // Consecutive source rows already filtered along x, each with its source index, the oldest at
    // the front.
    std::deque<std::pair<int, std::vector<double>>> cache;
    std::vector<double> accumulator(cells);
    for (int y = 0; y < height; ++y) {
        const int first = plan.ys.starts[static_cast<std::size_t>(y)];
        const int count = plan.ys.counts[static_cast<std::size_t>(y)];
        // Rows above the current run can go for good, because later runs never start higher up.
        while (!cache.empty() && cache.front().first < first) {
            cache.pop_front();
        }
        // Continues after the newest row held, so overlapping runs do not filter a row twice.
        const int next = cache.empty() ? first : cache.back().first + 1;
        for (int r = next; r < first + count; ++r) {
            std::vector<double> row(cells, 0.0);
            const std::uint8_t* in = source.row(r).data();
            for (int x = 0; x < width; ++x) {
                const auto i = static_cast<std::size_t>(x);
                const double* weights = plan.xs.weights.data() + i * static_cast<std::size_t>(plan.xs.stride);
                double* cell = row.data() + i * static_cast<std::size_t>(ch);
                for (int j = 0; j < plan.xs.counts[i]; ++j) {
                    const double w = weights[j];
                    const std::uint8_t* p =
                        in + static_cast<std::size_t>(plan.xs.starts[i] + j) * layout.pixel_bytes;
                    // The factor is applied to the sample before the weight, just as
                    // premultiplied_row does ahead of the filter. Regrouping the product could
                    // change its last bits and break the byte-for-byte match.
                    if (layout.alpha) {
                        const double a = load_sample(p, layout.depth, ch - 1);
                        cell[ch - 1] += a * w;
                        for (int c = 0; c < ch - 1; ++c) {
                            cell[c] += load_sample(p, layout.depth, c) * (a / layout.full) * w;
                        }
                    } else {
                        for (int c = 0; c < ch; ++c) {
                            cell[c] += load_sample(p, layout.depth, c) * w;
                        }
                    }
                }
            }
            cache.emplace_back(r, std::move(row));
        }
        std::fill(accumulator.begin(), accumulator.end(), 0.0);
        const double* weights =
            plan.ys.weights.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(plan.ys.stride);
        for (int l = 0; l < count; ++l) {
            // The rows held are consecutive, so the distance from the front row's index is the
            // position in the deque.
            const std::vector<double>& row = cache[static_cast<std::size_t>(first + l - cache.front().first)].second;
            for (std::size_t k = 0; k < cells; ++k) {
                accumulator[k] += weights[l] * row[k];
            }
        }
        store_row(out.row(y).data(), accumulator.data(), width, layout);
    }
    return out;
}

// Produces the filtered image block by block. A block depends on the source and the plan but on no
// other block, so the blocks may run in any order.
PixelBuffer resample_pixels(const PixelBuffer& source, int width, int height, ResampleMethod method) {
    if (width < 1 || height < 1 || source.empty()) {
        return PixelBuffer(std::max(0, width), std::max(0, height), source.format());
    }
    if (method == ResampleMethod::nearest) {
        return resample_nearest(source, width, height, true);
    }
    const FilteredPlan plan = filtered_plan(source, width, height, method);
    const Layout& layout = plan.layout;
    const int ch = layout.channels;
    const auto source_cells = static_cast<std::size_t>(source.width()) * static_cast<std::size_t>(ch);
    PixelBuffer out(width, height, source.format());
    const std::size_t out_stride = out.stride_bytes();
    std::uint8_t* out_bytes = out.mutable_bytes().data();

    // Output rows go in bands, each band's columns in tiles, one block of the
    // shared queue per tile of a band. A block keeps a ring of the filtered
    // source rows its output rows need; the rows advance monotonically, so a
    // ring as long as the widest vertical tap run holds every row still
    // needed. Tiles keep that ring in a core's own cache: filtered rows of
    // the whole width were fetched from shared cache once per tap.
    const resample_detail::RowKernels& kernels = resample_detail::row_kernels();
    // Selects the dedicated 8-bit kernels. The alpha test matters: 8-bit CMYK also has four
    // channels but must not be premultiplied.
    const bool rgba8 = layout.depth == BitDepth::u8 && layout.alpha && ch == 4;
    // At least as long as any vertical run, so consecutive rows of one run never share a slot.
    const int ring = plan.ys.stride;
    const ResampleBlocks blocks = resample_blocks(width, height, ring, ch);
    const int tiles = (width + blocks.tile_columns - 1) / blocks.tile_columns;
    const int bands = (height + blocks.band_rows - 1) / blocks.band_rows;
    const auto tile_cells = static_cast<std::size_t>(blocks.tile_columns) * static_cast<std::size_t>(ch);
    ScratchSets scratch(static_cast<std::size_t>(ring) * tile_cells, source_cells, tile_cells,
                        static_cast<std::size_t>(ring));
    const auto block = [&](int index) {
        const ScratchSets::Lease lease = scratch.borrow();
        std::vector<double>& rows = lease.set().rows;
        std::vector<double>& premultiplied = lease.set().premultiplied;
        std::vector<double>& accumulator = lease.set().accumulator;
        std::vector<const double*>& taps = lease.set().taps;
        // Blocks are numbered along a band first: with 3 tiles, index 7 is band 2, tile 1.
        const int band = index / tiles;
        const int x0 = index % tiles * blocks.tile_columns;
        const int x1 = std::min(width, x0 + blocks.tile_columns);
        const int n = x1 - x0;
        const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(ch);
        // The source columns the tile's outputs read; tap runs advance with x.
        int s0 = plan.xs.starts[static_cast<std::size_t>(x0)];
        // Narrows premultiplication to the columns this tile's taps touch, which adjacent tiles
        // partly share.
        int s1 = s0;
        for (int x = x0; x < x1; ++x) {
            const auto i = static_cast<std::size_t>(x);
            s0 = std::min(s0, plan.xs.starts[i]);
            s1 = std::max(s1, plan.xs.starts[i] + plan.xs.counts[i]);
        }
        const int begin = band * blocks.band_rows;
        const int end = std::min(height, begin + blocks.band_rows);
        // Starts at the first row the band needs, with no reliance on what the borrowed ring held
        // before.
        int next = plan.ys.starts[static_cast<std::size_t>(begin)];
        for (int y = begin; y < end; ++y) {
            const int first = plan.ys.starts[static_cast<std::size_t>(y)];
            const int count = plan.ys.counts[static_cast<std::size_t>(y)];
            // Skips source rows that no remaining output row of the band reads.
            next = std::max(next, first);
            for (; next < first + count; ++next) {
                // Overwrites the slot of a row no longer needed. With a ring of 6 and runs 4 to 7
                // and then 5 to 8, only row 8 is new and it replaces row 2 in slot 2.
                double* filtered = rows.data() + static_cast<std::size_t>(next % ring) * tile_cells;
                // Both branches leave the pixels at their absolute columns, hence the offset added
                // to source and destination alike.
                if (rgba8) {
                    kernels.premultiply_rgba8(source.row(next).data() + static_cast<std::size_t>(s0) * 4, s1 - s0,
                                              premultiplied.data() + static_cast<std::size_t>(s0) * 4);
                } else {
                    premultiplied_row(source, next, s0, s1, layout, premultiplied.data());
                }
                // The tables are passed from column x0 on, so results land at the start of the
                // slot while the starts keep addressing absolute source columns.
                if (ch == 4) {
                    kernels.filter_four(premultiplied.data(), filtered, n, plan.xs.starts.data() + x0,
                                        plan.xs.counts.data() + x0,
                                        plan.xs.weights.data() +
                                            static_cast<std::size_t>(x0) * static_cast<std::size_t>(plan.xs.stride),
                                        plan.xs.stride);
                } else {
                    filter_row_any(premultiplied.data(), filtered, plan.xs, x0, x1, ch);
                }
            }
            // Puts the wrapped ring back in source order to match the weights: with a ring of 6, a
            // run of 4 from row 4 reads slots 4, 5, 0 and 1.
            for (int l = 0; l < count; ++l) {
                taps[static_cast<std::size_t>(l)] =
                    rows.data() + static_cast<std::size_t>((first + l) % ring) * tile_cells;
            }
            const double* weights =
                plan.ys.weights.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(plan.ys.stride);
            // Sums the cells this tile really has, since the last one may be narrower than its
            // slot.
            kernels.vertical(taps.data(), weights, count, accumulator.data(), cells);
            std::uint8_t* row = out_bytes + static_cast<std::size_t>(y) * out_stride +
                                static_cast<std::size_t>(x0) * layout.pixel_bytes;
            if (rgba8) {
                kernels.store_rgba8(accumulator.data(), n, row);
            } else {
                store_row(row, accumulator.data(), n, layout);
            }
        }
    };
    // Every block writes its own rectangle of the output, so the workers need no lock on the
    // pixels.
    parallel_for_row_blocks(bands * tiles, 1, blocks.workers, [&](int first, int last) {
        for (int index = first; index < last; ++index) {
            block(index);
        }
    });
    return out;
}

}  // namespace velmor
