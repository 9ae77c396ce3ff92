/*
 * Decodes the channels of layer records into pixel buffers, native colour planes and masks, in two
 * phases. Preparation walks the reader in file order, rejects sizes the stored bytes cannot
 * account for, charges shared budgets and keeps a row source per channel. Decoding then splits the
 * prepared records into row tasks that run on several workers, with buffers made by separate
 * set-up tasks just ahead of them. A LayerChannelPlan, made once from the mode and depth, steers
 * both phases. Layers before the first failing record are returned along with that record's error;
 * deep CMYK, Lab and some gray pixels need finish_deep_layer_pixels afterwards.
 */
#include "formats/psd/layer_channels.h"

#include "core/model/sample_access.h"
#include "formats/psd/channel_compression_p.h"
#include "formats/psd/channel_decode.h"
#include "formats/psd/color_mode_conversion.h"
#include "formats/psd/header.h"
#include "formats/psd/parallel_tasks_p.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <utility>

namespace velmor::psd {

namespace {

constexpr std::uint64_t kMaxChannelPixels = std::uint64_t{1} << 36;
// The bound is applied whatever the compression code is. Raw data and run-length rows expand far
// less than this, so for them it is merely a loose first test.
constexpr std::uint64_t kDeflateMaxRatio = 1032;
constexpr const char* kTruncated = "PSD layer channel data is truncated";
constexpr const char* kOutOfMemory = "There is not enough memory available to open this file.";

// The same four modes for which is_source_color_channel accepts channel 0 alone. Their single
// sample is spread over R, G and B, so channels 1 and 2 must not be taken for colours.
bool gray_like(std::uint16_t mode) noexcept {
    return mode == 0 || mode == 1 || mode == 2 || mode == 8;
}

// Whether compressed data of `length` bytes (code included) can hold
// `bytes` decoded bytes at deflate's largest ratio.
bool plausible(std::uint64_t pixels, std::uint64_t bytes, std::uint64_t length) noexcept {
    if (pixels > kMaxChannelPixels) {
        return false;
    }
    if (pixels == 0) {
        return true;
    }
    // The length includes the 2-byte compression code, so callers must have ruled out lengths
    // below 2 or this wraps. A 100 x 100 channel of 8-bit samples needs 10,000 bytes: 9 data bytes
    // reach only 9,288, so the smallest length that passes is 12.
    const std::uint64_t data = length - 2;
    if (data == 0) {
        return false;
    }
    // The product below would wrap for such a length. Data that long can hold more than the capped
    // pixel count could ask for, so the answer is already known.
    if (data > std::numeric_limits<std::uint64_t>::max() / kDeflateMaxRatio) {
        return true;
    }
    return data * kDeflateMaxRatio >= bytes;
}

// A rectangle with a negative side counts as empty; without the clamp the conversion to unsigned
// would make it enormous.
std::uint64_t pixels_of(const Rect& rect) noexcept {
    return std::uint64_t(std::max(rect.width, 0)) * std::uint64_t(std::max(rect.height, 0));
}

// An overflowing product becomes the largest value, so a later comparison with a budget sees it as
// too much instead of as a small wrapped number.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return a * b;
}

std::size_t deep_bytes(BitDepth depth) noexcept {
    return depth == BitDepth::f32 ? 4 : 2;
}

// Charges the bytes the record's buffers would take beyond canvas-sized
// ones; records within the canvas cost nothing.
void charge_off_canvas(const LayerRecord& record, const LayerChannelPlan& plan, LayerDecodeBudget& budget) {
    // An 8-bit CMYK record with captured planes comes to 14 bytes per pixel: 4 + 2 here, 4 for the
    // ink rows and 4 for the native planes. A 16-bit RGB record with deep pixels comes to 16: 4 +
    // 4 here and 8 for the deep buffer.
    std::uint64_t per_pixel = 4 + plan.bytes_per_sample * 2;  // 8-bit buffer and one channel in flight
    if (plan.keep_deep_pixels) {
        per_pixel += 4 * deep_bytes(plan.deep_depth);
    }
    if (plan.color_mode == 4) {
        per_pixel += 4;
    }
    if (plan.capture_native_planes || plan.convert_deep_color_planes) {
        per_pixel += 4 * plan.bytes_per_sample;
    }
    const std::uint64_t mask_per_pixel = 2 + (plan.read_deep_samples ? 2 * plan.bytes_per_sample : 0);
    // Only the pixel count matters, not the position. On a canvas of 1000 x 1000 a layer of 1200 x
    // 1000 is charged for 200,000 pixels, wherever it lies.
    const auto excess = [&](std::uint64_t pixels) {
        return pixels > budget.canvas_pixels ? pixels - budget.canvas_pixels : 0;
    };
    std::uint64_t cost = saturating_mul(excess(pixels_of(record.bounds)), per_pixel);
    if (record.mask) {
        const std::uint64_t masks = excess(pixels_of(record.mask->rect)) +
                                    (record.mask->real ? excess(pixels_of(record.mask->real->rect)) : 0);
        cost = std::max(cost, cost + saturating_mul(masks, mask_per_pixel));
    }
    // The comparison comes before the subtraction because the budget is unsigned. It is shared by
    // the records, so many moderately oversized layers can exhaust it just as one huge layer can.
    if (cost > budget.off_canvas_bytes_left) {
        throw std::runtime_error(kOutOfMemory);
    }
    budget.off_canvas_bytes_left -= cost;
}

LayerMask make_mask(const Rect& rect, PixelBuffer pixels, std::uint8_t default_color, bool disabled) {
    LayerMask mask;
    mask.bounds = rect;
    mask.pixels = std::move(pixels);
    mask.default_color = default_color;
    mask.disabled = disabled;
    // Density and feather are not among the arguments; a mask made here starts with these fixed
    // values.
    mask.density = 255;
    mask.feather = 0.0;
    return mask;
}

}  // namespace

// Small files still get 1 GiB of off-canvas room: 1 MiB available would give 256 MiB and is
// raised, while 10 MiB gives 2.5 GiB. Negative canvas sides count as 0, which makes every layer
// pixel off-canvas.
LayerDecodeBudget make_layer_decode_budget(std::uint64_t available, int canvas_width, int canvas_height) noexcept {
    LayerDecodeBudget budget;
    budget.off_canvas_bytes_left = std::max<std::uint64_t>(std::uint64_t{1} << 30, saturating_mul(available, 256));
    budget.canvas_pixels = std::uint64_t(std::max(canvas_width, 0)) * std::uint64_t(std::max(canvas_height, 0));
    return budget;
}

LayerChannelPlan make_layer_channel_plan(std::uint16_t color_mode, std::uint16_t depth, bool psb, bool keep_deep,
                                         const CmykColorConverter& converter) {
    LayerChannelPlan plan;
    plan.color_mode = color_mode;
    plan.depth = depth;
    plan.psb = psb;
    // Any depth other than 16 and 32 counts as one byte per sample.
    plan.bytes_per_sample = depth == 16 ? 2 : depth == 32 ? 4 : 1;
    plan.deep_depth = depth == 32 ? BitDepth::f32 : BitDepth::u16;
    plan.read_deep_samples = keep_deep && (depth == 16 || depth == 32);
    const bool gray = gray_like(color_mode);
    const bool has_gray_transform = converter.gray_transform != nullptr;
    // Deep pixels are kept for RGB at both depths, for every mode at 16 bits, and at 32 bits for
    // gray modes without a gray transform. A 32-bit CMYK file therefore decodes to 8-bit pixels
    // even though read_deep_samples is set.
    plan.keep_deep_pixels = plan.read_deep_samples &&
                            (color_mode == 3 || depth == 16 || (gray && depth == 32 && !has_gray_transform));
    // For these modes the deep buffer first receives unconverted samples. finish_deep_layer_pixels
    // later computes the real RGB from the native planes, which is why feeds_native_plane also
    // looks at this flag.
    plan.convert_deep_color_planes = plan.read_deep_samples && depth == 16 &&
                                     (color_mode == 4 || color_mode == 9 || (gray && has_gray_transform));
    // Native planes are captured at 8 bits whether or not deep samples are wanted, but at 16 bits
    // only together with them. RGB, bitmap and indexed files capture none.
    plan.capture_native_planes = (depth == 8 || (plan.read_deep_samples && depth == 16)) &&
                                 (color_mode == 4 || color_mode == 9 || color_mode == 1 || color_mode == 8);
    return plan;
}

// Checks one record and sets up its channels without decoding rows. Records must be passed in file
// order, since their channel data follow one another in the reader. The prepared channels keep
// spans obtained from that reader, so its bytes have to stay available until decoding is over.
PreparedLayerChannels prepare_layer_channels(BigEndianReader& reader, const LayerRecord& record,
                                             const LayerChannelPlan& plan, LayerDecodeBudget& budget,
                                             std::size_t* damaged_rows) {
    const std::uint16_t mode = plan.color_mode;
    const int w = std::max(record.bounds.width, 0);
    const int h = std::max(record.bounds.height, 0);
    const std::uint64_t n = std::uint64_t(w) * std::uint64_t(h);
    // This cannot overflow: both sides are at most 2^31 - 1, so even 4 bytes per sample stay just
    // below 2^64.
    const std::uint64_t bytes = n * plan.bytes_per_sample;

    // 1. Presence.
    std::uint64_t total = 0;
    for (const LayerChannelInfo& channel : record.channels) {
        // Capping each term stops an absurd length from wrapping the sum back to a small number,
        // and comparing after every addition keeps the running total within the bytes left.
        total += std::min<std::uint64_t>(channel.length, std::uint64_t{1} << 62);
        if (total > reader.remaining()) {
            throw std::runtime_error(kTruncated);
        }
    }

    // 2. Plausibility of the whole record.
    PreparedLayerChannels prepared;
    prepared.width = w;
    prepared.height = h;
    bool passes = false;
    for (const LayerChannelInfo& channel : record.channels) {
        // The sign test has to come before the cast, since a negative id would turn into a large
        // unsigned channel number.
        if (channel.id >= 0 && is_source_color_channel(static_cast<std::uint16_t>(channel.id), mode)) {
            prepared.has_color = true;
        }
        if (channel.id == kChannelTransparency) {
            prepared.has_transparency = true;
        }
        // One plausible channel is enough for the record to pass. Mask channels do not count,
        // because their size follows the mask's own rectangle and says nothing about the layer's.
        // The length test protects the subtraction inside plausible.
        if (channel.id != kChannelUserMask && channel.id != kChannelRealUserMask && channel.length >= 2 &&
            plausible(n, bytes, channel.length)) {
            passes = true;
        }
    }
    if (!passes) {
        // A record whose channels cannot account for its area, for example because they are all
        // empty, may still be decoded at the cost of a shared allowance. A 100 x 100 layer of
        // 8-bit samples uses up 10,000 bytes of it, so a few such layers pass but an endless
        // series of huge ones does not.
        if (n <= kMaxChannelPixels && budget.expansion_allowance >= bytes) {
            budget.expansion_allowance -= bytes;
        } else {
            throw std::runtime_error(kTruncated);
        }
    }
    // 3. Memory beyond the canvas. This is charged while nothing has been allocated for the record
    // yet.
    charge_off_canvas(record, plan, budget);

    // 4. The channels' checks; decoding waits until every record has passed.
    for (const LayerChannelInfo& channel : record.channels) {
        // A channel without even a compression code has no data to read, and its planes keep their
        // defaults.
        if (channel.length == 0) {
            continue;
        }
        if (channel.length == 1) {
            throw std::runtime_error("Invalid PSD layer channel length");
        }
        if (channel.length > reader.remaining()) {
            throw std::runtime_error(kTruncated);
        }
        // The whole channel is taken from the reader at once and parsed through sub. The reader
        // therefore stands at the next channel whichever of the exits below is used.
        const std::span<const std::uint8_t> stored = reader.read_span(static_cast<std::size_t>(channel.length));
        BigEndianReader sub(stored);
        const std::uint16_t compression = sub.read_u16();
        const std::int16_t id = channel.id;

        Rect size = Rect::from_size(w, h);
        std::vector<PreparedChannel>* list = &prepared.pixel_channels;
        if (id == kChannelRealUserMask) {
            // Without a rectangle for the real mask its rows have no known size, so the channel is
            // dropped.
            if (!record.mask || !record.mask->real || compression > 3) {
                continue;
            }
            size = record.mask->real->rect;
            list = &prepared.real_masks;
        } else {
            if (compression > 3) {
                continue;
            }
            // A user mask channel in a record without mask data stays in the pixel list at the
            // layer's size. Its rows are read there and discarded, since target_plane knows no
            // place for them.
            if (id == kChannelUserMask && record.mask) {
                size = record.mask->rect;
                list = &prepared.user_masks;
            }
        }
        const int cw = std::max(size.width, 0);
        const int ch = std::max(size.height, 0);
        const std::uint64_t n_channel = std::uint64_t(cw) * std::uint64_t(ch);
        const std::uint64_t bytes_channel = n_channel * plan.bytes_per_sample;
        const std::uint64_t data_length = channel.length - 2;
        // The record as a whole has passed, so one implausible channel costs just its own rows: it
        // is left out and its height is added to the damage count.
        if (!plausible(n_channel, bytes_channel, channel.length)) {
            if (damaged_rows != nullptr) {
                *damaged_rows += std::size_t(ch);
            }
            continue;
        }
        // Raw samples are stored at their full size, so a shortage is certain before any row is
        // read, and it fails the record instead of just dropping the channel.
        if (compression == 0 && data_length < bytes_channel) {
            throw std::runtime_error(kTruncated);
        }

        PreparedChannel prepared_channel;
        prepared_channel.id = id;
        prepared_channel.color = id >= 0 && is_source_color_channel(static_cast<std::uint16_t>(id), mode);
        prepared_channel.width = cw;
        prepared_channel.height = ch;
        prepared_channel.stored = stored;
        ChannelDecodeInfo info;
        info.depth = plan.depth;
        info.color_channel = prepared_channel.color;
        info.compressed_length = data_length;
        // sub stands just after the compression code here. A failure while the row source is being
        // set up drops the channel in the same way as an implausible length.
        try {
            prepared_channel.rows = ChannelRows::read(sub, compression, cw, ch, plan.psb, info, damaged_rows);
        } catch (const std::runtime_error&) {
            if (damaged_rows != nullptr) {
                *damaged_rows += std::size_t(ch);
            }
            continue;
        }
        list->push_back(std::move(prepared_channel));
    }
    return prepared;
}

namespace {

// Rows of one band hold about this many pixels: enough bands to keep every
// worker busy, few enough that their bookkeeping stays small.
constexpr std::size_t kBandPixels = std::size_t{1} << 16;

// Position of the channel's sample within an RGBA pixel. The result is -1 for masks, for extra
// channels and for id 3, so the fourth CMYK ink never lands in a pixel directly.
int target_plane(std::int16_t id) noexcept {
    if (id >= 0 && id <= 2) {
        return id;
    }
    return id == kChannelTransparency ? 3 : -1;
}

// Whether the channel's samples become native plane [id].
bool feeds_native_plane(const PreparedChannel& channel, const LayerChannelPlan& plan) noexcept {
    // color is set only for ids from 0 up, and ids above 3 are refused here, so a channel that
    // passes can index the four planes directly.
    if (!channel.color || channel.id > 3) {
        return false;
    }
    // With deep pixels the planes carry samples at the file's depth; without them only 8-bit files
    // fill planes. A 32-bit file fills none, as neither flag is set for it.
    if (plan.keep_deep_pixels) {
        return plan.convert_deep_color_planes || plan.capture_native_planes;
    }
    return plan.depth == 8 && plan.capture_native_planes;
}

// Where a record's rows go: storage taken once, before any band runs, so
// that bands of one record write disjoint rows without touching the buffers'
// bookkeeping.
struct PixelTargets {
    std::uint8_t* pixels = nullptr;  // 8-bit, null when not made
    std::size_t channels = 0;
    std::uint8_t* deep = nullptr;
    std::size_t deep_pixel_bytes = 0;
    std::size_t deep_sample_bytes = 0;
    std::size_t deep_channels = 0;
    std::array<std::uint8_t*, 4> native{};
    std::size_t native_sample_bytes = 1;
    std::vector<std::uint8_t> deep_white;  // one opaque white pixel of the deep buffer
};

// data points into pixels, so tasks can write rows without going through the buffer object.
struct MaskTarget {
    PixelBuffer pixels;
    std::uint8_t* data = nullptr;
    // Cleared when a ZIP stream fails, so that the half-filled mask is left out of the layer.
    bool decoded = true;
};

// targets holds raw pointers into out. Whatever reallocates a buffer of out has to refresh the
// matching pointer, as size_native_planes does.
struct RecordWork {
    DecodedLayerPixels out;
    PixelTargets targets;
    std::vector<MaskTarget> user_masks;
    std::vector<MaskTarget> real_masks;
};

// A worker's rows, grown as needed and kept between bands.
struct RowScratch {
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> row8;
    std::array<std::vector<std::uint8_t>, 4> planes;  // one row of R, G, B and A
    std::array<std::vector<std::uint8_t>, 4> cmyk;
    std::vector<std::uint8_t> gray;
};

// Buffers are not cleared and may hold rows of another record. Callers must overwrite the part
// they use, or assign instead where old bytes would show.
void grow(std::vector<std::uint8_t>& bytes, std::size_t size) {
    if (bytes.size() < size) {
        bytes.resize(size);
    }
}

// The native planes that the channels not skipped feed, sized; the others empty.
void size_native_planes(RecordWork& work, const PreparedLayerChannels& prepared, const std::vector<bool>& skipped,
                        const LayerChannelPlan& plan) {
    PixelTargets& t = work.targets;
    const std::size_t n = std::size_t(prepared.width) * std::size_t(prepared.height);
    for (std::size_t id = 0; id < 4; ++id) {
        bool fed = false;
        for (std::size_t c = 0; c < prepared.pixel_channels.size(); ++c) {
            const PreparedChannel& channel = prepared.pixel_channels[c];
            // skipped runs parallel to pixel_channels. With two channels of the same id the plane
            // stays fed as long as one of them is not skipped.
            fed = fed || (!skipped[c] && std::size_t(channel.id) == id && feeds_native_plane(channel, plan));
        }
        std::vector<std::uint8_t>& plane = work.out.native_planes[id];
        // This also runs between two attempts at a record. A plane that has lost its last channel
        // is freed, while one of the right size is kept as it is, because the next attempt
        // rewrites all its rows.
        if (!fed) {
            plane.clear();
            plane.shrink_to_fit();
        } else if (plane.size() != n * t.native_sample_bytes) {
            plane.assign(n * t.native_sample_bytes, 0);
        }
        // Set again on every call, since a plane may have been freed or newly allocated above.
        t.native[id] = fed ? plane.data() : nullptr;
    }
}

void set_up_record(RecordWork& work, const PreparedLayerChannels& prepared, const LayerChannelPlan& plan) {
    const int w = prepared.width;
    const int h = prepared.height;
    DecodedLayerPixels& out = work.out;
    PixelTargets& t = work.targets;
    out.has_transparency = prepared.has_transparency;
    // An alpha channel is also made when the record has no colour channel at all, even if it has
    // no transparency channel either.
    const PixelFormat format =
        (prepared.has_transparency || !prepared.has_color) ? PixelFormat::rgba8() : PixelFormat::rgb8();
    // The 8-bit buffer is left out only when deep pixels are kept and the caller did not ask for
    // both. t.pixels then stays null, which the row functions test before writing.
    if (prepared.eight_bit_pixels || !plan.keep_deep_pixels) {
        out.pixels = PixelBuffer(w, h, format);
        t.pixels = out.pixels.data().data();
        t.channels = format.channel_count;
    }
    if (plan.keep_deep_pixels) {
        const PixelFormat deep_format = with_bit_depth(format, plan.deep_depth);
        out.deep = PixelBuffer(w, h, deep_format);
        t.deep = out.deep->data().data();
        t.deep_pixel_bytes = bytes_per_pixel(deep_format);
        t.deep_sample_bytes = bytes_per_channel(deep_format.depth);
        t.deep_channels = deep_format.channel_count;
        if (prepared.has_transparency) {
            // One opaque pixel is encoded here in the deep format, whatever its depth, and
            // decode_pixel_rows copies its bytes as the default for each pixel. The four floats
            // fit because has_transparency selected an RGBA format above.
            PixelBuffer white(1, 1, deep_format);
            const std::vector<float> opaque(4, 255.0f);
            store_rgba_row(white, 0, 0, 1, deep_domain_for(plan.deep_depth), opaque);
            t.deep_white.assign(white.data().begin(), white.data().end());
        }
    }
    t.native_sample_bytes = plan.keep_deep_pixels ? plan.bytes_per_sample : 1;
    size_native_planes(work, prepared, std::vector<bool>(prepared.pixel_channels.size(), false), plan);

    const auto set_up_masks = [&](const std::vector<PreparedChannel>& channels, std::vector<MaskTarget>& masks) {
        masks.resize(channels.size());
        for (std::size_t i = 0; i < channels.size(); ++i) {
            // Mask depth follows read_deep_samples, not keep_deep_pixels. A 32-bit CMYK layer with
            // deep samples thus has float masks beside 8-bit pixels.
            const PixelFormat mask_format = plan.read_deep_samples
                                                ? with_bit_depth(PixelFormat::gray8(), plan.deep_depth)
                                                : PixelFormat::gray8();
            masks[i].pixels = PixelBuffer(channels[i].width, channels[i].height, mask_format);
            masks[i].data = masks[i].pixels.data().data();
        }
    };
    set_up_masks(prepared.user_masks, work.user_masks);
    set_up_masks(prepared.real_masks, work.real_masks);
}

// The state a ZIP channel left behind, undone before its record is decoded again without it.
void clear_pixel_targets(RecordWork& work) {
    // Clearing whole buffers is possible because a record with a ZIP pixel channel has one pixel
    // task and no other task writes here. Native planes are left to size_native_planes, and
    // default alpha is written again at the start of the next attempt.
    if (!work.out.pixels.empty()) {
        std::span<std::uint8_t> data = work.out.pixels.data();
        std::fill(data.begin(), data.end(), std::uint8_t{0});
    }
    if (work.out.deep && !work.out.deep->empty()) {
        std::span<std::uint8_t> data = work.out.deep->data();
        std::fill(data.begin(), data.end(), std::uint8_t{0});
    }
}

struct RowContext {
    const PreparedLayerChannels& prepared;
    const PixelTargets& targets;
    const LayerChannelPlan& plan;
    const CmykColorConverter& converter;
    const GrayToRgbLevels& gray_levels;
};

// One decoded row of samples at the file's depth into every target it feeds.
void place_channel_row(const RowContext& context, const PreparedChannel& channel, std::size_t y,
                       std::span<const std::uint8_t> row, RowScratch& scratch) {
    const PixelTargets& t = context.targets;
    const LayerChannelPlan& plan = context.plan;
    const std::size_t w = std::size_t(context.prepared.width);
    const bool gray = gray_like(plan.color_mode);
    const std::int16_t id = channel.id;
    const int target = target_plane(id);
    if (w == 0) {
        return;
    }
    if (t.deep != nullptr) {
        std::uint8_t* deep_row = t.deep + y * w * t.deep_pixel_bytes;
        // A gray sample goes into R, G and B alike. In a 16-bit RGBA pixel of 8 bytes the three
        // copies start at bytes 0, 2 and 4.
        if (gray && id == 0) {
            for (std::size_t c = 0; c < 3; ++c) {
                copy_samples_swapping_order(deep_row + c * t.deep_sample_bytes, t.deep_pixel_bytes, row.data(),
                                            t.deep_sample_bytes, w, t.deep_sample_bytes);
            }
        } else if (target >= 0 && std::size_t(target) < t.deep_channels && (target == 3 || !gray)) {
            // Extra channels 1 and 2 of a gray file are kept out by the condition above. CMYK and
            // Lab samples do arrive here unconverted, and finish_deep_layer_pixels replaces them
            // later.
            copy_samples_swapping_order(deep_row + std::size_t(target) * t.deep_sample_bytes, t.deep_pixel_bytes,
                                        row.data(), t.deep_sample_bytes, w, t.deep_sample_bytes);
        }
    }
    // Native planes take the row byte for byte, so 16-bit samples keep the order they had in the
    // row, unlike the swapped ones in the deep buffer.
    if (id >= 0 && id <= 3 && t.native[std::size_t(id)] != nullptr && feeds_native_plane(channel, plan)) {
        const std::size_t row_bytes = w * t.native_sample_bytes;
        std::memcpy(t.native[std::size_t(id)] + y * row_bytes, row.data(), row_bytes);
    }
    if (t.pixels == nullptr) {
        return;
    }

    const std::uint8_t* row8 = row.data();
    // 8-bit rows are used where they are. Deeper rows are converted into scratch, with the colour
    // flag telling colour samples from alpha and other channels.
    if (plan.bytes_per_sample != 1) {
        convert_samples_to_8bit(row.data(), scratch.row8.data(), w, plan.depth, channel.color);
        row8 = scratch.row8.data();
    }
    std::uint8_t* pixels = t.pixels + y * w * t.channels;
    // Inks and gray values are parked in scratch because their RGB depends on the complete row;
    // convert_row_colors finishes it after the last channel.
    if (plan.color_mode == 4 && id >= 0 && id <= 3) {
        std::memcpy(scratch.cmyk[std::size_t(id)].data(), row8, w);
    } else if (gray && id == 0) {
        std::memcpy(scratch.gray.data(), row8, w);
    } else if ((plan.color_mode == 4 || gray) && id == kChannelTransparency) {
        // A transparency channel in the list means has_transparency was set, so the pixels have
        // four channels and the fixed step of 4 holds.
        for (std::size_t x = 0; x < w; ++x) {
            pixels[x * 4 + 3] = row8[x];
        }
    } else if (plan.color_mode != 4 && !gray && target >= 0 && std::size_t(target) < t.channels) {
        // Lab components are also written straight into the pixel, as if they were R, G and B, and
        // are converted in place afterwards.
        for (std::size_t x = 0; x < w; ++x) {
            pixels[x * t.channels + std::size_t(target)] = row8[x];
        }
    }
}

// The colours of one 8-bit row once every channel has been placed.
void convert_row_colors(const RowContext& context, std::size_t y, bool gray_decoded, RowScratch& scratch) {
    const PixelTargets& t = context.targets;
    const std::uint16_t mode = context.plan.color_mode;
    const std::size_t w = std::size_t(context.prepared.width);
    std::uint8_t* pixels = t.pixels + y * w * t.channels;
    // An ink that is missing or was skipped still holds the zeros decode_pixel_rows put into its
    // row.
    if (mode == 4) {
        convert_cmyk_pixels_to_rgb(pixels, t.channels, scratch.cmyk[0].data(), scratch.cmyk[1].data(),
                                   scratch.cmyk[2].data(), scratch.cmyk[3].data(), w,
                                   context.converter.cmyk_transform);
    } else if (gray_like(mode) && gray_decoded) {
        // Without a decoded gray channel the scratch row could hold values of another record, so
        // the condition above leaves the pixel colours alone in that case.
        convert_gray_pixels_to_rgb(pixels, t.channels, scratch.gray.data(), w, context.gray_levels);
        // The ramp is indexed with the original gray sample, not with the level-adjusted RGB it
        // replaces: a sample of 128 takes entry 128. Alpha is not touched.
        if (context.converter.duotone_ramp != nullptr) {
            for (std::size_t x = 0; x < w; ++x) {
                const RgbColor& color = (*context.converter.duotone_ramp)[scratch.gray[x]];
                std::uint8_t* pixel = pixels + x * t.channels;
                pixel[0] = color.r;
                pixel[1] = color.g;
                pixel[2] = color.b;
            }
        }
    } else if (mode == 9 && context.prepared.has_color) {
        convert_lab_pixels_to_rgb(pixels, t.channels, w);
    }
}

// Whether the rows of an RGB layer of 8-bit samples go straight into its
// RGBA pixels, every pixel taken from the four planes in one pass: all four
// are there, and nothing else takes the samples.
bool rgba_in_one_pass(const RowContext& context, const std::vector<bool>& skipped) {
    const PixelTargets& t = context.targets;
    const LayerChannelPlan& plan = context.plan;
    if (t.pixels == nullptr || t.channels != 4 || t.deep != nullptr || plan.color_mode != 3 ||
        plan.bytes_per_sample != 1) {
        return false;
    }
    std::array<bool, 4> covered{};
    const std::vector<PreparedChannel>& channels = context.prepared.pixel_channels;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (skipped[c]) {
            continue;
        }
        const std::int16_t id = channels[c].id;
        if (id >= 0 && id <= 3 && t.native[std::size_t(id)] != nullptr && feeds_native_plane(channels[c], plan)) {
            return false;
        }
        if (const int target = target_plane(id); target >= 0) {
            covered[std::size_t(target)] = true;
        }
    }
    // All four planes are needed because the one-pass loop passes their pointers on unchecked and
    // writes no default alpha. If a ZIP channel is skipped and its plane is lost, the next attempt
    // takes the general path.
    return std::all_of(covered.begin(), covered.end(), [](bool plane) { return plane; });
}

// decode_pixel_rows for rgba_in_one_pass layers: a later channel of the same
// id wins as there.
std::size_t decode_rgba_rows(const RowContext& context, const std::vector<bool>& skipped, std::size_t first,
                             std::size_t end, RowScratch& scratch, std::size_t& failing) {
    const PreparedLayerChannels& prepared = context.prepared;
    const std::size_t w = std::size_t(prepared.width);
    grow(scratch.row, w);
    // Each plane has a row buffer of its own, since the four rows must exist side by side until
    // they are interleaved.
    for (std::vector<std::uint8_t>& plane : scratch.planes) {
        grow(plane, w);
    }
    std::vector<std::unique_ptr<ChannelRowCursor>> cursors(prepared.pixel_channels.size());
    for (std::size_t c = 0; c < cursors.size(); ++c) {
        if (!skipped[c]) {
            cursors[c] = std::make_unique<ChannelRowCursor>(prepared.pixel_channels[c].rows, first);
        }
    }
    std::size_t repaired = 0;
    std::array<std::span<const std::uint8_t>, 4> planes;
    for (std::size_t y = first; y < end; ++y) {
        for (std::size_t c = 0; c < cursors.size(); ++c) {
            if (cursors[c] == nullptr) {
                continue;
            }
            failing = c;
            const int target = target_plane(prepared.pixel_channels[c].id);
            bool damaged = false;
            // The span that comes back is what gets interleaved, not the buffer offered. Channels
            // without a plane are read too, into a row nobody uses, so that errors in their
            // streams are still noticed.
            const std::span<const std::uint8_t> row =
                cursors[c]->next(target >= 0 ? std::span(scratch.planes[std::size_t(target)]) : std::span(scratch.row),
                                 damaged);
            repaired += damaged ? 1 : 0;
            if (target >= 0) {
                planes[std::size_t(target)] = row;
            }
        }
        if (w > 0) {
            interleave_rgba_planes(planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(),
                                   context.targets.pixels + y * w * 4, w);
        }
    }
    for (std::size_t c = 0; c < cursors.size(); ++c) {
        if (cursors[c] != nullptr) {
            // finish can still report a bad stream after the last row, so failing has to name the
            // channel here as well.
            failing = c;
            cursors[c]->finish();
        }
    }
    return repaired;
}

// Rows [first, end) of every channel not skipped, channel after channel
// within each row (so that a later channel of the same id wins), then the
// rows' colours. Returns the rows repaired; what a ZIP stream throws passes
// through with `failing` naming its channel.
std::size_t decode_pixel_rows(const RowContext& context, const std::vector<bool>& skipped, std::size_t first,
                              std::size_t end, RowScratch& scratch, std::size_t& failing) {
    if (rgba_in_one_pass(context, skipped)) {
        return decode_rgba_rows(context, skipped, first, end, scratch, failing);
    }
    const PreparedLayerChannels& prepared = context.prepared;
    const PixelTargets& t = context.targets;
    const LayerChannelPlan& plan = context.plan;
    const std::size_t w = std::size_t(prepared.width);
    // Opaque defaults go in first and a decoded transparency channel overwrites them. They remain
    // visible when that channel was dropped in preparation or skipped after a ZIP error, so the
    // layer comes out opaque instead of invisible.
    if (prepared.has_transparency) {
        for (std::size_t y = first; y < end; ++y) {
            if (t.pixels != nullptr) {
                std::uint8_t* pixels = t.pixels + y * w * t.channels;
                for (std::size_t x = 0; x < w; ++x) {
                    pixels[x * 4 + 3] = 255;
                }
            }
            if (t.deep != nullptr) {
                std::uint8_t* deep = t.deep + y * w * t.deep_pixel_bytes;
                for (std::size_t x = 0; x < w; ++x) {
                    std::memcpy(deep + x * t.deep_pixel_bytes, t.deep_white.data(), t.deep_pixel_bytes);
                }
            }
        }
    }

    grow(scratch.row, w * plan.bytes_per_sample);
    grow(scratch.row8, w);
    bool gray_decoded = false;
    std::vector<std::unique_ptr<ChannelRowCursor>> cursors(prepared.pixel_channels.size());
    for (std::size_t c = 0; c < cursors.size(); ++c) {
        if (!skipped[c]) {
            cursors[c] = std::make_unique<ChannelRowCursor>(prepared.pixel_channels[c].rows, first);
            // Skipped channels do not count, so a gray layer whose only gray stream is corrupt
            // keeps its colours unconverted.
            gray_decoded = gray_decoded || prepared.pixel_channels[c].id == 0;
        }
    }
    gray_decoded = gray_decoded && gray_like(plan.color_mode) && w > 0;
    if (t.pixels != nullptr && plan.color_mode == 4) {
        // assign is used instead of grow because the scratch rows outlive the record: an absent
        // ink must read as 0, not as the last row of some other layer.
        for (std::vector<std::uint8_t>& plane : scratch.cmyk) {
            plane.assign(w, 0);
        }
    }
    if (t.pixels != nullptr && gray_like(plan.color_mode)) {
        grow(scratch.gray, w);
    }

    std::size_t repaired = 0;
    for (std::size_t y = first; y < end; ++y) {
        for (std::size_t c = 0; c < cursors.size(); ++c) {
            if (cursors[c] == nullptr) {
                continue;
            }
            failing = c;
            bool damaged = false;
            const std::span<const std::uint8_t> row = cursors[c]->next(scratch.row, damaged);
            repaired += damaged ? 1 : 0;
            place_channel_row(context, prepared.pixel_channels[c], y, row, scratch);
        }
        // Conversion has to wait for the last channel of the row, and must happen before the next
        // row reuses the scratch buffers.
        if (t.pixels != nullptr) {
            convert_row_colors(context, y, gray_decoded, scratch);
        }
    }
    for (std::size_t c = 0; c < cursors.size(); ++c) {
        if (cursors[c] != nullptr) {
            failing = c;
            cursors[c]->finish();
        }
    }
    return repaired;
}

// Rows [first, end) of one mask channel into its buffer; returns the rows repaired.
std::size_t decode_mask_rows(const PreparedChannel& channel, std::uint8_t* mask, const LayerChannelPlan& plan,
                             std::size_t first, std::size_t end, RowScratch& scratch) {
    const std::size_t w = std::size_t(channel.width);
    grow(scratch.row, w * plan.bytes_per_sample);
    ChannelRowCursor cursor(channel.rows, first);
    std::size_t repaired = 0;
    for (std::size_t y = first; y < end; ++y) {
        bool damaged = false;
        const std::span<const std::uint8_t> row = cursor.next(scratch.row, damaged);
        repaired += damaged ? 1 : 0;
        // Deep masks keep the file's sample size and only change byte order. Otherwise the samples
        // are reduced to 8 bits as non-colour values.
        if (plan.read_deep_samples) {
            const std::size_t bytes = plan.bytes_per_sample;
            copy_samples_swapping_order(mask + y * w * bytes, bytes, row.data(), bytes, w, bytes);
        } else {
            convert_samples_to_8bit(row.data(), mask + y * w, w, plan.depth, false);
        }
    }
    cursor.finish();
    return repaired;
}

enum class UnitKind : std::uint8_t { pixels, user_mask, real_mask };

// A part of a record decoded on its own: its pixels, or one mask channel.
struct Unit {
    std::size_t record = 0;
    UnitKind kind = UnitKind::pixels;
    std::size_t mask = 0;
    bool banded = true;  // false: one task, in order (ZIP)
    // Number of this unit's tasks still to finish. The worker that brings it to zero releases the
    // stored bytes, since other bands may be reading the same channels until then.
    std::atomic<std::size_t> tasks_left{0};
};

// Rows [first, end) of a unit, or the set-up of a record's buffers.
struct Task {
    std::size_t record = 0;
    std::size_t unit = 0;
    std::size_t first = 0;
    std::size_t end = 0;
};
// Marks a set-up task in Task::unit. It is tested before the field is used as an index into the
// units.
constexpr std::size_t kSetUpTask = std::numeric_limits<std::size_t>::max();

const std::vector<PreparedChannel>& unit_channels(const PreparedLayerChannels& prepared, const Unit& unit) {
    return unit.kind == UnitKind::pixels      ? prepared.pixel_channels
           : unit.kind == UnitKind::user_mask ? prepared.user_masks
                                              : prepared.real_masks;
}

// Splits a unit into tasks of rows; returns how many.
std::size_t add_tasks(std::vector<Task>& tasks, std::size_t record, std::size_t unit, std::size_t rows,
                      std::size_t width, bool banded) {
    // A unit without rows still gets one task, so that tasks_left starts at 1 and its stored bytes
    // are released like those of any other unit.
    if (rows == 0 || !banded) {
        tasks.push_back(Task{record, unit, 0, rows});
        return 1;
    }
    // A width of 500 gives bands of 131 rows, so 300 rows become 131, 131 and 38. Rows wider than
    // 65,536 pixels get a band each, and a width of 0 is treated as 1 to avoid dividing by zero.
    const std::size_t band = std::max<std::size_t>(1, kBandPixels / std::max<std::size_t>(width, 1));
    std::size_t added = 0;
    for (std::size_t first = 0; first < rows; first += band, ++added) {
        tasks.push_back(Task{record, unit, first, std::min(rows, first + band)});
    }
    return added;
}

// The first failure by record: later records stop, earlier ones go on.
class FirstFailure {
public:
    // Starting at the record count means no failure, since no real record index reaches it.
    explicit FirstFailure(std::size_t records) : record_(records), errors_(records) {}

    // True for the failing record itself as well as those after it. Earlier records must go on,
    // because their layers are still returned and one of them may yet fail and become the first.
    [[nodiscard]] bool stopped(std::size_t record) const noexcept { return record >= record_.load(); }

    void fail(std::size_t record, std::exception_ptr error) {
        const std::lock_guard lock(mutex_);
        if (!errors_[record]) {
            errors_[record] = std::move(error);
        }
        // Lowers record_ to the smallest failing index: failures at 5, 2 and 4 leave 2. A failed
        // exchange reloads current, so the loop ends as soon as another worker has stored a lower
        // one.
        std::size_t current = record_.load();
        while (record < current && !record_.compare_exchange_weak(current, record)) {
        }
    }

    [[nodiscard]] std::size_t record() const noexcept { return record_.load(); }
    // No lock is taken, so this is for use after the workers are done. An index equal to the
    // record count gives null, which is the case without a failure.
    [[nodiscard]] std::exception_ptr error(std::size_t record) const {
        return record < errors_.size() ? errors_[record] : nullptr;
    }

private:
    std::atomic<std::size_t> record_;
    std::mutex mutex_;
    std::vector<std::exception_ptr> errors_;
};

}  // namespace

// Decodes the prepared records in parallel; prepared[i] must belong to records[i]. A failing
// record does not throw here: the result carries the layers before it, its index and its
// exception. A corrupt ZIP channel is not such a failure and costs the layer just that channel or
// mask.
DecodedLayers decode_prepared_layers(std::span<PreparedLayerChannels> prepared, std::span<const LayerRecord> records,
                                     const LayerChannelPlan& plan, const CmykColorConverter& converter,
                                     std::size_t* damaged_rows, const SourceFileBytes* source) {
    const std::size_t count = prepared.size();
    std::vector<RecordWork> work(count);
    FirstFailure failure(count);
    const GrayToRgbLevels gray_levels =
        gray_like(plan.color_mode) ? gray_to_rgb_levels(converter.gray_transform) : GrayToRgbLevels{};

    std::size_t unit_count = 0;
    for (const PreparedLayerChannels& p : prepared) {
        unit_count += 1 + p.user_masks.size() + p.real_masks.size();
    }
    // The units are counted beforehand because their atomic counter makes them immovable, so the
    // vector could not grow.
    std::vector<Unit> units(unit_count);
    std::vector<std::vector<Task>> rows_of(count);
    std::size_t next_unit = 0;
    const auto add_unit = [&](std::size_t record, UnitKind kind, std::size_t mask, const PreparedChannel* channel) {
        const PreparedLayerChannels& p = prepared[record];
        Unit& unit = units[next_unit];
        unit.record = record;
        unit.kind = kind;
        unit.mask = mask;
        // One channel whose rows must be read in order is enough to turn all the record's pixels
        // into a single task. Masks are judged separately and may still be split.
        unit.banded = channel != nullptr ? channel->rows.bands_independent()
                                         : std::all_of(p.pixel_channels.begin(), p.pixel_channels.end(),
                                                       [](const PreparedChannel& c) { return c.rows.bands_independent(); });
        const std::size_t rows = std::size_t(channel != nullptr ? channel->height : p.height);
        const std::size_t width = std::size_t(channel != nullptr ? channel->width : p.width);
        unit.tasks_left = add_tasks(rows_of[record], record, next_unit, rows, width, unit.banded);
        ++next_unit;
    };
    std::size_t row_tasks = 0;
    for (std::size_t r = 0; r < count; ++r) {
        add_unit(r, UnitKind::pixels, 0, nullptr);
        for (std::size_t m = 0; m < prepared[r].user_masks.size(); ++m) {
            add_unit(r, UnitKind::user_mask, m, &prepared[r].user_masks[m]);
        }
        for (std::size_t m = 0; m < prepared[r].real_masks.size(); ++m) {
            add_unit(r, UnitKind::real_mask, m, &prepared[r].real_masks[m]);
        }
        row_tasks += rows_of[r].size();
    }

    // A record's buffers are made a few records ahead of its rows, so that
    // the memory they take is touched while other records decode.
    const int workers = task_workers(row_tasks + count);
    const std::size_t ahead = static_cast<std::size_t>(workers);
    std::vector<Task> tasks;
    tasks.reserve(row_tasks + count);
    for (std::size_t r = 0; r < std::min(ahead, count); ++r) {
        tasks.push_back(Task{r, kSetUpTask, 0, 0});
    }
    // Rows come in record order, each record followed by the set-up of the one that lies workers
    // places ahead. With 3 workers and 5 records the list is set-up 0, 1, 2, rows 0, set-up 3,
    // rows 1, set-up 4, rows 2, 3, 4.
    for (std::size_t r = 0; r < count; ++r) {
        tasks.insert(tasks.end(), rows_of[r].begin(), rows_of[r].end());
        if (r + ahead < count) {
            tasks.push_back(Task{r + ahead, kSetUpTask, 0, 0});
        }
    }
    rows_of.clear();
    std::vector<std::atomic<bool>> ready(count);

    // One scratch per worker, picked by the worker number, so the row buffers need no locking.
    std::vector<RowScratch> scratch(static_cast<std::size_t>(workers));
    std::atomic<std::size_t> repaired{0};
    run_tasks(tasks.size(), workers, [&](std::size_t index, int worker) {
        const Task& task = tasks[index];
        if (task.unit == kSetUpTask) {
            if (!failure.stopped(task.record)) {
                try {
                    set_up_record(work[task.record], prepared[task.record], plan);
                } catch (...) {
                    failure.fail(task.record, std::current_exception());
                }
            }
            // Set even when the set-up failed or was passed over, because row tasks waiting for
            // this record would otherwise never wake. The release store pairs with the acquire
            // load below, which makes the new buffers and pointers visible to them.
            ready[task.record].store(true, std::memory_order_release);
            ready[task.record].notify_all();
            return;
        }
        // The set-up task comes earlier in the list, so it is running already.
        while (!ready[task.record].load(std::memory_order_acquire)) {
            ready[task.record].wait(false, std::memory_order_acquire);
        }
        Unit& unit = units[task.unit];
        // A failed set-up was recorded before ready was set, so this test also keeps row tasks
        // away from targets that were not made.
        if (failure.stopped(unit.record)) {
            return;
        }
        const PreparedLayerChannels& p = prepared[unit.record];
        RecordWork& w = work[unit.record];
        RowScratch& rows = scratch[static_cast<std::size_t>(worker)];
        try {
            if (unit.kind == UnitKind::pixels) {
                std::vector<bool> skipped(p.pixel_channels.size(), false);
                // A corrupt ZIP stream is only found out as it is read: the
                // record is then decoded again without that channel.
                for (;;) {
                    const RowContext context{p, w.targets, plan, converter, gray_levels};
                    std::size_t failing = 0;
                    try {
                        repaired += decode_pixel_rows(context, skipped, task.first, task.end, rows, failing);
                        break;
                    } catch (const std::runtime_error&) {
                        // In a banded unit other workers may be writing the same buffers, so
                        // starting over is not possible and the error fails the record.
                        if (unit.banded) {
                            throw;
                        }
                        // The lost channel is counted with its full height. Repairs seen in the
                        // abandoned pass are not added, because decode_pixel_rows threw before
                        // returning them.
                        skipped[failing] = true;
                        repaired += std::size_t(p.pixel_channels[failing].height);
                        clear_pixel_targets(w);
                        // Must precede the next attempt: it frees planes that only the skipped
                        // channel fed and clears their pointers, which the new context sees
                        // through its reference to the targets.
                        size_native_planes(w, p, skipped, plan);
                    }
                }
            } else {
                const PreparedChannel& channel = unit_channels(p, unit)[unit.mask];
                MaskTarget& mask = (unit.kind == UnitKind::user_mask ? w.user_masks : w.real_masks)[unit.mask];
                try {
                    repaired += decode_mask_rows(channel, mask.data, plan, task.first, task.end, rows);
                } catch (const std::runtime_error&) {
                    if (unit.banded) {
                        throw;
                    }
                    // Masks are independent of the pixels, so a corrupt one is dropped alone and
                    // the layer is kept.
                    mask.decoded = false;
                    repaired += std::size_t(channel.height);
                }
            }
        } catch (...) {
            // Any other exception, such as a failed allocation, ends up here and does not leave
            // the task; the caller finds it in the result.
            failure.fail(unit.record, std::current_exception());
        }
        // The unit's last task hands its stored bytes back in one piece.
        if (source != nullptr && unit.tasks_left.fetch_sub(1) == 1) {
            const std::vector<PreparedChannel>& channels = unit_channels(p, unit);
            if (unit.kind == UnitKind::pixels) {
                for (const PreparedChannel& channel : channels) {
                    source->release(channel.stored);
                }
            } else {
                source->release(channels[unit.mask].stored);
            }
        }
    });
    if (damaged_rows != nullptr) {
        *damaged_rows += repaired.load();
    }

    DecodedLayers result;
    // Equal to count when every record succeeded, and error is then null.
    result.failed = std::min(failure.record(), count);
    result.error = failure.error(result.failed);
    result.layers.reserve(result.failed);
    for (std::size_t r = 0; r < result.failed; ++r) {
        DecodedLayerPixels& out = work[r].out;
        const LayerRecord& record = records[r];
        for (MaskTarget& mask : work[r].user_masks) {
            if (mask.decoded) {
                // prepare_layer_channels fills user_masks only for records with mask data, so the
                // optional holds a value here. If the record repeats the channel, the last decoded
                // mask wins.
                const LayerRecordMask& data = *record.mask;
                out.user_mask = make_mask(data.rect, std::move(mask.pixels), data.default_color, data.disabled);
            }
        }
        for (MaskTarget& mask : work[r].real_masks) {
            if (mask.decoded) {
                // Entries in real_masks likewise exist only where the record has both mask data
                // and a real mask.
                const LayerRecordRealMask& real = *record.mask->real;
                out.real_user_mask = make_mask(real.rect, std::move(mask.pixels), real.default_color, real.disabled);
            }
        }
        result.layers.push_back(std::move(out));
    }
    return result;
}

// The form for a single record: it prepares and decodes in one call and throws what
// decode_prepared_layers would report. No source is passed, so the stored bytes are not released.
DecodedLayerPixels decode_layer_channels(BigEndianReader& reader, const LayerRecord& record,
                                         const LayerChannelPlan& plan, const CmykColorConverter& converter,
                                         LayerDecodeBudget& budget, std::size_t* damaged_rows) {
    PreparedLayerChannels prepared = prepare_layer_channels(reader, record, plan, budget, damaged_rows);
    DecodedLayers decoded = decode_prepared_layers(std::span(&prepared, 1), std::span(&record, 1), plan, converter,
                                                   damaged_rows, nullptr);
    // This must be tested before front() is used, because a failure of the only record leaves the
    // list of layers empty.
    if (decoded.error) {
        std::rethrow_exception(decoded.error);
    }
    return std::move(decoded.layers.front());
}

void finish_deep_layer_pixels(DecodedLayerPixels& decoded, const LayerChannelPlan& plan,
                              const CmykColorConverter& converter) {
    if (!plan.keep_deep_pixels || !decoded.deep) {
        return;
    }
    if (plan.convert_deep_color_planes) {
        // The planes are moved into the shape the conversion takes and moved back afterwards, so
        // no samples are copied and the caller still has the native planes next to the finished
        // RGB.
        std::vector<std::vector<std::uint8_t>> planes(4);
        for (std::size_t i = 0; i < 4; ++i) {
            planes[i] = std::move(decoded.native_planes[i]);
        }
        convert_16_bit_color_planes_to_rgb(*decoded.deep, planes, plan.color_mode, converter);
        for (std::size_t i = 0; i < 4; ++i) {
            decoded.native_planes[i] = std::move(planes[i]);
        }
    }
}

}  // namespace velmor::psd
