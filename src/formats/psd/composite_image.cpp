/*
 * Reads the merged image at the end of a PSD or PSB file and builds a one-layer document from it.
 * A size check against the remaining bytes comes first, then the RLE count table, if there is one,
 * then the planes. Outside the bitmap path, channel rows are located one after the other from the
 * shared reader and then decoded in parallel bands. The document builder converts colour from
 * 8-bit planes, and with deep pixels also keeps the planes at file depth to replace the results
 * where it can. A separate routine works on the bytes of a whole file and rewrites its RLE rows to
 * even lengths without decoding them.
 */
#include "formats/psd/composite_image.h"

#include "core/model/layer_locks.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/channel_decode.h"
#include "formats/psd/color_mode_conversion.h"
#include "formats/psd/native_colors.h"
#include "formats/psd/parallel_tasks_p.h"
#include "formats/psd/psd_stream_p.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

namespace velmor::psd {

namespace {

constexpr std::uint16_t kBitmap = 0;
constexpr std::uint16_t kRgb = 3;
constexpr std::uint16_t kMultichannel = 7;
// Bounding the pixel count keeps the later 64-bit products from overflowing. It also cuts below
// the PSB side limit: 300000 × 300000 is 9 × 10^10 pixels, above 2^36 (about 6.9 × 10^10), so such
// a canvas is reported as truncated.
constexpr std::uint64_t kMaxCompositePixels = std::uint64_t{1} << 36;
// Images at or below this size skip the plausibility test; a shortage there shows up when the data
// itself is read.
constexpr std::uint64_t kPlausibilityThreshold = 67108864;  // 64 MiB
// Every stored byte is assumed to expand to at most this many bytes.
constexpr std::uint64_t kMaxExpansion = 1032;

[[noreturn]] void throw_truncated() {
    throw std::runtime_error("PSD composite channel data is truncated");
}

[[noreturn]] void throw_unsupported_compression() {
    throw std::runtime_error("Unsupported PSD composite compression");
}

std::size_t bytes_per_sample(std::uint16_t depth) noexcept {
    return depth == 32 ? 4 : depth == 16 ? 2 : 1;
}

// A product that does not fit counts as large enough.
bool holds(std::uint64_t remaining, std::uint64_t factor, std::uint64_t needed) noexcept {
    if (remaining == 0) {
        return false;
    }
    std::uint64_t product = 0;
    return __builtin_mul_overflow(remaining, factor, &product) || product >= needed;
}

std::size_t plane_pixels(const Header& header) noexcept {
    // One side is widened before the multiplication, since a large PSB canvas has more pixels than
    // 32 bits can count.
    return static_cast<std::size_t>(std::uint64_t{header.width} * header.height);
}

// The whole count table of `planes` planes of `height` rows.
std::vector<std::uint32_t> read_row_counts(BigEndianReader& reader, std::size_t planes, std::size_t height,
                                           bool psb) {
    std::size_t entries = 0;
    std::size_t bytes = 0;
    const std::size_t entry_bytes = psb ? 4 : 2;
    // The table has one entry per row of every plane, 2 bytes each in a PSD and 4 in a PSB: 3
    // planes of 100 rows take 600 or 1200 bytes.
    if (__builtin_mul_overflow(planes, height, &entries) || __builtin_mul_overflow(entries, entry_bytes, &bytes)) {
        throw_truncated();
    }
    // The table's bytes must be present before the vector is allocated, so a huge declared height
    // cannot cause an allocation the data does not back.
    reader.require(bytes);
    std::vector<std::uint32_t> counts(entries);
    for (std::uint32_t& count : counts) {
        count = psb ? reader.read_u32() : reader.read_u16();
    }
    return counts;
}

// Rows of one band of a merged image channel hold about this many samples.
constexpr std::size_t kBandSamples = std::size_t{1} << 18;

// Every row of the channels into planes, 8-bit or (keep_native) at the
// file's depth, in row bands on worker threads; repaired rows add to
// *damaged_rows.
std::vector<std::vector<std::uint8_t>> decode_planes(const std::vector<ChannelRows>& rows, const Header& header,
                                                     bool keep_native, std::uint16_t first_channel,
                                                     std::size_t* damaged_rows) {
    const std::uint16_t color_count = composite_color_channel_count(header.color_mode);
    const std::size_t width = header.width;
    const std::size_t height = header.height;
    const std::size_t out_row = keep_native ? width * bytes_per_sample(header.depth) : width;
    std::vector<std::vector<std::uint8_t>> planes(rows.size());
    // Planes get their full size before any band runs, because the bands write through pointers
    // into them and a later resize would move the storage.
    run_tasks(rows.size(), task_workers(rows.size()),
              [&](std::size_t plane, int) { planes[plane].resize(out_row * height); });

    // A band has at least one row even when a row is wider than the sample target. At width 1000
    // it has 262144 / 1000 = 262 rows, so a height of 1000 gives 4 bands, the last one shorter.
    const std::size_t band = std::max<std::size_t>(1, kBandSamples / std::max<std::size_t>(width, 1));
    const std::size_t bands = (height + band - 1) / band;
    const std::size_t tasks = bands * rows.size();
    const int workers = task_workers(tasks);
    std::vector<std::vector<std::uint8_t>> scratch(static_cast<std::size_t>(workers));
    std::atomic<std::size_t> repaired{0};
    run_tasks(tasks, workers, [&](std::size_t task, int worker) {
        // Tasks are numbered plane by plane. With 4 bands of 262 rows, task 6 is plane 1, band 2,
        // rows 524 to 785. No two tasks share an output row, so the writes need no lock.
        const std::size_t plane = task / bands;
        const std::size_t first = task % bands * band;
        const std::size_t end = std::min(height, first + band);
        // Each worker has its own scratch row, reused across its tasks and grown when a channel
        // needs longer rows; sharing one between workers would mix their samples.
        std::vector<std::uint8_t>& row = scratch[static_cast<std::size_t>(worker)];
        row.resize(std::max(row.size(), rows[plane].row_bytes()));
        ChannelRowCursor cursor(rows[plane], first);
        // The vector starts at first_channel, so the file's channel index is the sum. Testing the
        // plane index alone would treat saved channels as colour when earlier ones were skipped.
        const bool color = first_channel + plane < color_count;
        for (std::size_t y = first; y < end; ++y) {
            bool damaged = false;
            const std::span<const std::uint8_t> samples = cursor.next(row, damaged);
            repaired += damaged ? 1 : 0;
            std::uint8_t* out = planes[plane].data() + y * out_row;
            if (keep_native) {
                // The row's samples stay in the file's byte order; whoever takes native planes has
                // to handle big-endian values.
                std::memcpy(out, samples.data(), out_row);
            } else {
                convert_samples_to_8bit(samples.data(), out, width, header.depth, color);
            }
        }
    });
    // Repairs are gathered in an atomic and added once after all bands have ended, so the caller's
    // counter needs no synchronisation. A null pointer means the caller does not want the count.
    if (damaged_rows != nullptr) {
        *damaged_rows += repaired.load();
    }
    return planes;
}

std::vector<std::vector<std::uint8_t>> decode_channels(BigEndianReader& reader, const Header& header,
                                                       std::uint16_t compression, std::size_t* damaged_rows,
                                                       bool keep_native, std::uint16_t first_channel,
                                                       const std::vector<std::uint32_t>& counts) {
    const std::size_t bps = bytes_per_sample(header.depth);
    const std::size_t height = header.height;
    std::size_t row_bytes = 0;
    std::size_t plane_bytes = 0;
    // Both products are checked here because the row and plane sizes computed again during
    // decoding are not.
    if (__builtin_mul_overflow(std::size_t{header.width}, bps, &row_bytes) ||
        __builtin_mul_overflow(row_bytes, height, &plane_bytes)) {
        throw_truncated();
    }
    // Each channel's rows are checked in file order before any is decoded;
    // when one falls short, those before it are decoded first, as they
    // would have been one after the other, so that their repaired rows count.
    std::vector<ChannelRows> rows;
    // first_channel must not exceed the channel count, or this difference would turn into an
    // enormous size. One caller passes 0 and the other rejects larger values beforehand.
    rows.reserve(header.channels - first_channel);
    try {
        for (std::uint16_t i = first_channel; i < header.channels; ++i) {
            if (compression == kCompressionRle) {
                // The table covers all channels of the file, skipped ones included, so it is
                // indexed by the file's channel number i and not by the position in rows.
                const std::span<const std::uint32_t> table(counts.data() + std::size_t{i} * height, height);
                rows.push_back(ChannelRows::from_rle_counts(reader, table, row_bytes, damaged_rows));
            } else {
                ChannelDecodeInfo info;
                info.depth = header.depth;
                rows.push_back(ChannelRows::read(reader, kCompressionRaw, static_cast<int>(header.width),
                                                 static_cast<int>(height), header.psb, info));
            }
        }
    } catch (const std::runtime_error&) {
        (void)decode_planes(rows, header, keep_native, first_channel, damaged_rows);
        // The original error still reaches the caller; the decoding before it serves just to
        // update the damaged row count.
        throw;
    }
    return decode_planes(rows, header, keep_native, first_channel, damaged_rows);
}

void check_canvas(const Header& header) {
    const std::uint32_t limit = header.psb ? 300000 : 30000;
    // Passing this check also makes the later casts of width and height to int lossless.
    if (header.width == 0 || header.height == 0 || header.width > limit || header.height > limit) {
        throw std::runtime_error(header.psb ? "Invalid PSB canvas size" : "Invalid PSD canvas size");
    }
}

// The first literal of two or more bytes split in two, inside the row only.
bool split_row_literal(std::vector<std::uint8_t>& row) {
    std::size_t pos = 0;
    while (pos < row.size()) {
        // PackBits headers are signed: n from 0 to 127 is followed by n + 1 literal bytes, -1 to
        // -127 by one byte to repeat, and -128 stands alone as a no-op.
        const int header = static_cast<std::int8_t>(row[pos]);
        if (header >= 1) {
            // A header in the last byte has no data behind it, and the insertion point two bytes
            // on would lie past the end of the row.
            if (pos + 1 >= row.size()) {
                return false;
            }
            // The first byte becomes a literal of its own and a new header covers the rest: 03 a b
            // c d turns into 00 a 02 b c d. The row grows by exactly one byte and decodes to the
            // same samples.
            row[pos] = 0;
            row.insert(row.begin() + static_cast<std::ptrdiff_t>(pos + 2), static_cast<std::uint8_t>(header - 1));
            return true;
        }
        // One-byte literals and runs both take two bytes, a no-op takes one.
        pos += header == -128 ? 1 : 2;
    }
    return false;
}

}  // namespace

void require_composite_fits_data(const Header& header, std::uint16_t compression, std::size_t remaining) {
    const std::uint64_t pixels = std::uint64_t{header.height} * header.width;
    if (pixels > kMaxCompositePixels) {
        throw_truncated();
    }
    std::uint64_t bps = 1;
    std::uint64_t channels = 1;
    std::uint64_t factor = 1;
    if (header.color_mode == kBitmap) {
        // A stored byte holds 8 one-bit pixels, and the size needed is counted in pixels here. The
        // channel count stays 1 because the bitmap reader expands just the first plane.
        factor = 8;
    } else {
        bps = bytes_per_sample(header.depth);
        channels = header.channels == 0 ? 1 : header.channels;
    }
    factor *= compression == kCompressionRaw ? 1 : kMaxExpansion;
    const std::uint64_t plane = pixels * bps;  // at most 2^38
    // An 8-bit RLE plane of 30000 × 30000 needs 900,000,000 bytes, so at least 872,094 stored
    // bytes must remain, as 872,093 × 1032 falls just short.
    if (plane > kPlausibilityThreshold && !holds(remaining, factor, plane)) {
        throw_truncated();
    }
    // With at most 2^38 bytes a plane and a 16-bit channel count, this product stays below 2^54.
    const std::uint64_t all = plane * channels;
    if (all > kPlausibilityThreshold && !holds(remaining, factor, all)) {
        throw_truncated();
    }
}

std::vector<std::uint8_t> read_bitmap_composite_plane(BigEndianReader& reader, const Header& header,
                                                      std::uint16_t compression, std::size_t* damaged_rows) {
    const std::size_t width = header.width;
    const std::size_t height = header.height;
    // Rows are padded to whole bytes: 10 pixels take 2 bytes.
    const std::size_t row_bytes = (width + 7) / 8;
    std::size_t packed_bytes = 0;
    if (__builtin_mul_overflow(row_bytes, height, &packed_bytes)) {
        throw_truncated();
    }
    std::vector<std::uint8_t> packed;
    if (compression == kCompressionRle) {
        const std::size_t planes = std::max<std::size_t>(header.channels, 1);
        // The counts of all planes precede the row data, so the whole table has to be read to
        // reach the first plane's rows, even though just the first height entries are used.
        const std::vector<std::uint32_t> counts = read_row_counts(reader, planes, height, header.psb);
        packed = read_rle_channel_from_counts(reader, std::span<const std::uint32_t>(counts.data(), height),
                                              row_bytes, damaged_rows);
    } else if (compression == kCompressionRaw) {
        if (reader.remaining() < packed_bytes) {
            throw_truncated();
        }
        packed = reader.read_bytes(packed_bytes);
    } else {
        throw_unsupported_compression();
    }
    if (packed.size() < packed_bytes) {
        throw_truncated();
    }
    std::vector<std::uint8_t> plane(width * height);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = packed.data() + y * row_bytes;
        std::uint8_t* out = plane.data() + y * width;
        for (std::size_t x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit, and a set bit is black. For x = 10 the test
            // is on byte 1 with mask 0x20.
            out[x] = (row[x / 8] & (0x80u >> (x % 8))) != 0 ? 0 : 255;
        }
    }
    return plane;
}

std::vector<std::vector<std::uint8_t>> read_flat_image_channels(BigEndianReader& reader, const Header& header,
                                                                std::uint16_t compression, std::size_t* damaged_rows,
                                                                bool keep_native) {
    require_composite_fits_data(header, compression, reader.remaining());
    std::vector<std::uint32_t> counts;
    if (compression == kCompressionRle) {
        counts = read_row_counts(reader, header.channels, header.height, header.psb);
    } else if (compression != kCompressionRaw) {
        // Other codes must stop here, because decode_channels treats everything that is not RLE as
        // raw.
        throw_unsupported_compression();
    }
    return decode_channels(reader, header, compression, damaged_rows, keep_native, 0, counts);
}

std::vector<std::vector<std::uint8_t>> read_flat_image_channels_from(BigEndianReader& reader, const Header& header,
                                                                     std::uint16_t compression,
                                                                     std::size_t* damaged_rows, bool keep_native,
                                                                     std::uint16_t first_channel) {
    if (first_channel > header.channels) {
        throw std::runtime_error("Invalid PSD saved channel index");
    }
    require_composite_fits_data(header, compression, reader.remaining());
    std::vector<std::uint32_t> counts;
    if (compression == kCompressionRle) {
        counts = read_row_counts(reader, header.channels, header.height, header.psb);
        const std::size_t skipped_rows = std::size_t{first_channel} * header.height;
        std::size_t sum = 0;
        for (std::size_t i = 0; i < skipped_rows; ++i) {
            // The sum never exceeds the remaining bytes, so the subtraction cannot wrap, and the
            // check also keeps the sum itself from overflowing.
            if (counts[i] > reader.remaining() - sum) {
                throw_truncated();
            }
            sum += counts[i];
        }
        reader.skip(sum);
    } else if (compression == kCompressionRaw) {
        std::uint64_t skip = 0;
        // Raw planes have a fixed size, so the skip is channels × width × height × sample bytes,
        // with the products by height and sample size checked for overflow.
        if (__builtin_mul_overflow(std::uint64_t{first_channel} * header.width, std::uint64_t{header.height}, &skip) ||
            __builtin_mul_overflow(skip, std::uint64_t{bytes_per_sample(header.depth)}, &skip) ||
            skip > reader.remaining()) {
            throw_truncated();
        }
        reader.skip(static_cast<std::size_t>(skip));
    } else {
        throw_unsupported_compression();
    }
    return decode_channels(reader, header, compression, damaged_rows, keep_native, first_channel, counts);
}

Document read_flat_composite(BigEndianReader& reader, const Header& header, const CmykColorConverter& converter,
                             const ParsedCompositeChannelResources& channel_resources, bool merged_transparency,
                             std::size_t* damaged_rows, bool keep_deep_pixels, bool keep_native_cmyk) {
    const PixelFormat format = format_from_header(header);
    check_canvas(header);
    const std::uint16_t compression = reader.read_u16();
    // This has to come before the document and pixel buffers are allocated. The bitmap path relies
    // on it too, since its reader does not repeat the check.
    require_composite_fits_data(header, compression, reader.remaining());
    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    const std::size_t count = plane_pixels(header);
    const std::uint16_t mode = header.color_mode;
    const std::uint16_t color_count = composite_color_channel_count(mode);
    const bool gray_like = is_grayscale_color_mode(mode);

    Document document(width, height, format);
    PixelBuffer rgb(width, height, format);

    // Bitmap images are left out because their samples are single bits with no deeper form to
    // keep.
    const bool keep_deep = keep_deep_pixels && (header.depth == 16 || header.depth == 32) && mode != kBitmap;
    std::vector<std::vector<std::uint8_t>> native;
    std::vector<std::vector<std::uint8_t>> planes;
    if (keep_deep) {
        native = read_flat_image_channels(reader, header, compression, damaged_rows, true);
        planes.reserve(native.size());
        for (std::size_t i = 0; i < native.size(); ++i) {
            // The 8-bit planes are derived from the native ones, so the stream is read once and
            // both sets share the same channel order.
            planes.push_back(convert_channel_to_8bit(native[i], header.depth, i < color_count));
        }
    } else if (mode != kBitmap) {
        planes = read_flat_image_channels(reader, header, compression, damaged_rows, false);
    } else {
        planes.push_back(read_bitmap_composite_plane(reader, header, compression, damaged_rows));
    }

    if (is_cmyk_color_mode(mode)) {
        convert_cmyk_planes_to_rgb(rgb, planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(), count,
                                   converter.cmyk_transform);
    } else if (mode == 2 && converter.indexed_palette != nullptr) {
        convert_indexed_plane_to_rgb(rgb, planes[0].data(), count, converter.indexed_palette);
    } else if (gray_like) {
        // Indexed images without a palette also end up here, their indices taken as gray levels.
        convert_gray_plane_to_rgb(rgb, planes[0].data(), count, converter.gray_transform);
        // The ramp replaces the colours just written, looked up by the original gray sample and
        // not by the converted one.
        if (converter.duotone_ramp != nullptr) {
            const std::array<RgbColor, 256>& ramp = *converter.duotone_ramp;
            std::uint8_t* out = rgb.data().data();
            for (std::size_t i = 0; i < count; ++i) {
                const RgbColor colour = ramp[planes[0][i]];
                out[3 * i] = colour.r;
                out[3 * i + 1] = colour.g;
                out[3 * i + 2] = colour.b;
            }
        }
    } else if (mode == kMultichannel) {
        convert_multichannel_planes_to_rgb(rgb, planes, count);
    } else {
        std::uint8_t* out = rgb.data().data();
        for (std::size_t c = 0; c < 3; ++c) {
            const std::uint8_t* plane = planes[c].data();
            for (std::size_t i = 0; i < count; ++i) {
                out[3 * i + c] = plane[i];
            }
        }
        // Lab samples were first interleaved as if they were RGB, which is the layout the in-place
        // conversion expects.
        if (is_lab_color_mode(mode)) {
            convert_lab_pixels_to_rgb(rgb);
        }
    }

    const std::size_t transparency = merged_transparency ? 1 : 0;
    if (color_count + transparency > header.channels) {
        throw std::runtime_error("PSD merged transparency flag has no matching composite channel");
    }

    if (keep_deep) {
        // At 32 bits, RGB and gray without a transform keep their depth; the other modes stay with
        // the 8-bit pixels converted above.
        const bool replace = header.depth == 16 || mode == kRgb || (gray_like && converter.gray_transform == nullptr);
        if (replace) {
            const BitDepth depth = header.depth == 16 ? BitDepth::u16 : BitDepth::f32;
            PixelBuffer deep(width, height, with_bit_depth(format, depth));
            if (header.depth == 16) {
                // The 16-bit pixels are computed again from the native planes, since widening the
                // 8-bit result would not bring back the lost precision.
                convert_16_bit_color_planes_to_rgb(deep, native, mode, converter);
            } else {
                for (std::size_t c = 0; c < 3; ++c) {
                    // Gray images store plane 0 in all three channels.
                    store_native_plane(deep, c, native[mode == kRgb ? c : 0], 32);
                }
            }
            rgb = std::move(deep);
        }
    }

    // The pixels are moved into the layer, so the steps below work from planes and native instead
    // of rgb.
    Layer* layer = document.add_pixel_layer("Background", std::move(rgb));

    if (keep_native_cmyk && is_cmyk_color_mode(mode)) {
        const std::vector<std::vector<std::uint8_t>>& source = keep_deep ? native : planes;
        layer->set_psd_native_colors(
            merged_image_native_colors(width, height, {source[0], source[1], source[2], source[3]}));
    }

    if (merged_transparency) {
        // The transparency plane directly follows the colour planes: index 3 for RGB, 4 for CMYK.
        // Its size must match because exactly count bytes are copied from it.
        if (color_count >= planes.size() || planes[color_count].size() != count) {
            throw std::runtime_error("PSD merged transparency dimensions do not match the document");
        }
        PixelBuffer alpha(width, height, PixelFormat::gray8());
        std::memcpy(alpha.data().data(), planes[color_count].data(), count);
        // The mask keeps the file's depth even where the colours fell back to 8 bits, as for a
        // 32-bit CMYK file.
        if (keep_deep) {
            const BitDepth depth = header.depth == 16 ? BitDepth::u16 : BitDepth::f32;
            PixelBuffer deep(width, height, with_bit_depth(PixelFormat::gray8(), depth));
            store_native_plane(deep, 0, native[color_count], header.depth);
            alpha = std::move(deep);
        }
        LayerMask mask;
        mask.bounds = Rect::from_size(width, height);
        mask.pixels = std::move(alpha);
        mask.default_color = 255;
        mask.disabled = false;
        mask.density = 255;
        mask.feather = 0.0;
        layer->set_mask(std::move(mask));
        set_layer_mask_is_document_alpha(*layer, true);
    }

    // An RGB file with merged transparency has its first saved channel at index 3 + 1 = 4.
    const std::size_t first_saved = color_count + transparency;
    if (first_saved < planes.size()) {
        const std::vector<std::vector<std::uint8_t>> saved(planes.begin() + static_cast<std::ptrdiff_t>(first_saved),
                                                           planes.end());
        // The count is taken before the channels are added, so that the native planes can be
        // matched to the new ones.
        const std::size_t channels_before = document.channels().size();
        add_saved_composite_channels(document, saved, static_cast<std::uint16_t>(first_saved), header,
                                     channel_resources);
        if (keep_deep) {
            const std::vector<std::vector<std::uint8_t>> deep_saved(
                native.begin() + static_cast<std::ptrdiff_t>(first_saved), native.end());
            keep_native_saved_channels(document, channels_before, deep_saved, header.depth);
        }
    }
    return document;
}

std::optional<std::vector<std::uint8_t>> even_composite_rows_normalized(std::span<const std::uint8_t> file) {
    try {
        BigEndianReader reader(file);
        if (read_signature(reader) != four_char_key("8BPS")) {
            return std::nullopt;
        }
        const std::uint16_t version = reader.read_u16();
        if (version != 1 && version != 2) {
            return std::nullopt;
        }
        const bool psb = version == 2;
        reader.skip(6);
        const std::uint16_t channels = reader.read_u16();
        const std::uint32_t height = reader.read_u32();
        reader.skip(4);  // width
        const std::uint16_t depth = reader.read_u16();
        reader.skip(2);  // colour mode
        if (depth != 8 || channels == 0 || height == 0) {
            return std::nullopt;
        }
        for (int section = 0; section < 2; ++section) {
            const std::uint32_t length = reader.read_u32();
            if (length > reader.remaining()) {
                return std::nullopt;
            }
            reader.skip(length);
        }
        // The layer section length is 8 bytes in a PSB and 4 in a PSD; reading the wrong width
        // would misplace everything after it.
        const std::uint64_t layer_length = psb ? reader.read_u64() : reader.read_u32();
        if (layer_length > reader.remaining()) {
            return std::nullopt;
        }
        reader.skip(static_cast<std::size_t>(layer_length));
        // This is the position of the compression code, where the unchanged part of the file ends.
        const std::size_t image_data = reader.position();
        if (reader.read_u16() != kCompressionRle) {
            return std::nullopt;
        }
        const std::vector<std::uint32_t> counts = read_row_counts(reader, channels, height, psb);
        std::uint64_t total = 0;
        bool any_odd = false;
        for (const std::uint32_t count : counts) {
            total += count;
            any_odd = any_odd || count % 2 != 0;
        }
        // The rows must fill the rest of the file exactly. With bytes missing or left over the
        // layout is not the expected one, and the file is left as it is.
        if (!any_odd || total != reader.remaining()) {
            return std::nullopt;
        }

        std::vector<std::uint8_t> rows;
        // Each row grows by one byte at most, so this reservation is enough.
        rows.reserve(reader.remaining() + counts.size());
        BigEndianWriter table;
        std::vector<std::uint8_t> row;
        for (const std::uint32_t count : counts) {
            const std::span<const std::uint8_t> stored = reader.read_span(count);
            row.assign(stored.begin(), stored.end());
            // One odd row that cannot be split abandons the whole repair, so no partly changed
            // file is returned.
            if (row.size() % 2 != 0 && !split_row_literal(row)) {
                return std::nullopt;
            }
            // PSD counts are 16-bit: an odd row of 65535 bytes would become 65536, which its table
            // entry cannot hold.
            if (row.size() % 2 != 0 || (!psb && row.size() >= 65536)) {
                return std::nullopt;
            }
            if (psb) {
                table.write_u32(static_cast<std::uint32_t>(row.size()));
            } else {
                table.write_u16(static_cast<std::uint16_t>(row.size()));
            }
            rows.insert(rows.end(), row.begin(), row.end());
        }
        std::vector<std::uint8_t> out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(image_data));
        // These two bytes are the big-endian compression code 1, RLE, which the copied prefix
        // stops short of.
        out.push_back(0);
        out.push_back(1);
        out.insert(out.end(), table.bytes().begin(), table.bytes().end());
        out.insert(out.end(), rows.begin(), rows.end());
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace velmor::psd
