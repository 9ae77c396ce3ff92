/*
 * Decodes PSD channels from a reader into big-endian rows, and turns those into 8-bit samples,
 * native buffer channels or RGBA pixels. ChannelRows checks the dimensions and lengths and records
 * where the compressed bytes lie without decoding them. A ChannelRowCursor then yields one row per
 * call, and its finish must follow the last row so that a zip stream is checked to its end.
 * Damaged PackBits rows are counted and kept as far as they decoded, while truncated channels and
 * corrupt zip data throw.
 */
#include "formats/psd/channel_decode.h"

#include "formats/psd/channel_compression.h"
#include "formats/psd/channel_compression_p.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor::psd {

namespace {

// Deflate never yields more than 1032 bytes per input byte.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Any depth other than 16 or 32 is treated as one byte per sample.
std::size_t bytes_per_sample(std::uint16_t depth) noexcept {
    return depth == 32 ? 4 : depth == 16 ? 2 : 1;
}

// Goes forwards, because each byte adds the neighbour that has just been restored; sums wrap at
// 256, mirroring the encoder's subtraction.
void undo_byte_prediction(std::uint8_t* row, std::size_t length) noexcept {
    for (std::size_t i = 1; i < length; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - 1]);
    }
}

// Adds whole 16-bit values so that carries reach the high byte: 00 FF followed by the difference
// 00 02 gives 01 01. It reads the first sample before the loop, so `width` must be at least 1.
void undo_u16_prediction(std::uint8_t* row, std::size_t width) noexcept {
    std::uint16_t previous = static_cast<std::uint16_t>((row[0] << 8) | row[1]);
    for (std::size_t x = 1; x < width; ++x) {
        std::uint8_t* p = row + 2 * x;
        const auto value = static_cast<std::uint16_t>(((p[0] << 8) | p[1]) + previous);
        p[0] = static_cast<std::uint8_t>(value >> 8);
        p[1] = static_cast<std::uint8_t>(value);
        previous = value;
    }
}

// The inverse of predict_float_row: first the running sum over all four byte planes as one chain,
// then byte k of sample x is fetched from plane k. The copy in `scratch` (width * 4 bytes) is
// needed because regrouping in place would overwrite bytes still to be read.
void undo_float_prediction(std::uint8_t* row, std::size_t width, std::uint8_t* scratch) noexcept {
    undo_byte_prediction(row, width * 4);
    std::memcpy(scratch, row, width * 4);
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t k = 0; k < 4; ++k) {
            row[x * 4 + k] = scratch[k * width + x];
        }
    }
}

// Undoes the prediction of one row of `width` samples; 32-bit rows need a
// row of scratch.
void undo_row_prediction(std::uint8_t* row, std::size_t width, std::uint16_t depth, std::uint8_t* scratch) noexcept {
    if (depth == 16) {
        undo_u16_prediction(row, width);
    } else if (depth == 32) {
        undo_float_prediction(row, width, scratch);
    } else {
        undo_byte_prediction(row, width * bytes_per_sample(depth));
    }
}

}  // namespace

// Turns per-row byte counts into offsets, so that row y occupies offsets_[y] up to offsets_[y +
// 1]: counts 3, 5, 2 give 0, 3, 8, 10. The reader must stand at the first packed byte, just after
// the count table.
ChannelRows ChannelRows::from_rle_counts(BigEndianReader& reader, std::span<const std::uint32_t> counts,
                                         std::size_t row_bytes, std::size_t* damaged_rows) {
    std::size_t total = 0;
    // `total` is not used further here; the check ensures that rows times row bytes fits when a
    // caller sizes a buffer from them.
    if (__builtin_mul_overflow(row_bytes, counts.size(), &total)) {
        throw std::runtime_error("PSD channel dimensions are too large");
    }
    ChannelRows rows;
    rows.compression_ = kCompressionRle;
    // The width is in bytes here because no sample depth is known; read replaces it with the width
    // in samples.
    rows.width_ = row_bytes;
    rows.rows_ = counts.size();
    rows.row_bytes_ = row_bytes;
    rows.offsets_.resize(counts.size() + 1);
    const std::size_t available = reader.remaining();
    std::size_t end = 0;
    for (std::size_t y = 0; y < counts.size(); ++y) {
        // The sum is tested after every row, so it stops at the first count that passes the
        // available bytes.
        end += counts[y];
        rows.offsets_[y + 1] = end;
        if (end > available) {
            // The rows before the short one were decoded (and counted) first.
            if (damaged_rows != nullptr) {
                std::vector<std::uint8_t> scratch(row_bytes);
                // offsets_[y] passed the check one round earlier, so this much input is present.
                // The rows are decoded only to count damage and their bytes are dropped.
                const std::span<const std::uint8_t> data = reader.read_span(rows.offsets_[y]);
                for (std::size_t r = 0; r < y; ++r) {
                    const std::size_t begin = rows.offsets_[r];
                    if (decode_packbits_row_into(data.subspan(begin, rows.offsets_[r + 1] - begin), scratch)) {
                        ++*damaged_rows;
                    }
                }
            }
            throw std::runtime_error("Unexpected end of PSD data");
        }
    }
    // Takes all packed rows in one step, leaving the reader just after the channel.
    rows.data_ = reader.read_span(end);
    return rows;
}

// Validates one channel and claims its bytes from the reader, which must stand just after the
// compression code. No samples are decoded here unless an RLE channel is cut short and its damaged
// rows are being counted.
ChannelRows ChannelRows::read(BigEndianReader& reader, std::uint16_t compression, int width, int height, bool psb,
                              const ChannelDecodeInfo& info, std::size_t* damaged_rows) {
    if (compression > kCompressionZipPrediction) {
        throw std::runtime_error("Unsupported PSD channel compression");
    }
    if (width < 0 || height < 0) {
        throw std::runtime_error("PSD channel dimensions cannot be negative");
    }
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const std::size_t row_bytes = w * bytes_per_sample(info.depth);
    std::size_t total = 0;
    if (__builtin_mul_overflow(row_bytes, h, &total)) {
        throw std::runtime_error("PSD channel dimensions are too large");
    }

    ChannelRows rows;
    if (compression == kCompressionRle) {
        const std::size_t entry_bytes = psb ? 4 : 2;
        // The whole count table is asked for before a vector is sized from the height.
        reader.require(h * entry_bytes);
        std::vector<std::uint32_t> counts(h);
        for (std::uint32_t& count : counts) {
            count = psb ? reader.read_u32() : reader.read_u16();
        }
        // Also sets the row layout, but in bytes; the assignments at the end put the real depth
        // and sample width in place for all compressions.
        rows = from_rle_counts(reader, counts, row_bytes, damaged_rows);
    } else if (compression == kCompressionRaw) {
        rows.data_ = reader.read_span(total);
    } else {
        // Compared before the cast to size_t below, so the cast only sees a length that fits in
        // the remaining input.
        if (info.compressed_length > reader.remaining()) {
            throw std::runtime_error("Unexpected end of PSD data");
        }
        rows.data_ = reader.read_span(static_cast<std::size_t>(info.compressed_length));
        // Refuses a stream too short to inflate to the claimed size, before anyone allocates that
        // size. A 4000 by 4000 plane at 8 bits is 16,000,000 bytes and needs a stream of at least
        // 15,503 bytes.
        if (total / kMaxDeflateRatio > rows.data_.size()) {
            throw std::runtime_error("PSD zip-compressed channel data is corrupt");
        }
    }
    rows.compression_ = compression;
    rows.depth_ = info.depth;
    rows.width_ = w;
    rows.rows_ = h;
    rows.row_bytes_ = row_bytes;
    return rows;
}

// Raw and RLE rows are found by position, so they can start at any `first_row`. An inflater begins
// at the top of the stream, so for the zip codes `first_row` has to be 0 for counter and data to
// agree.
ChannelRowCursor::ChannelRowCursor(const ChannelRows& rows, std::size_t first_row) : rows_(rows), row_(first_row) {
    if (rows.compression_ >= kCompressionZip) {
        inflater_ = std::make_unique<ZlibInflater>(rows.data_);
        // Only 32-bit prediction regroups bytes; the other depths undo it in place and leave this
        // empty.
        if (rows.compression_ == kCompressionZipPrediction && rows.depth_ == 32) {
            prediction_scratch_.resize(rows.row_bytes_);
        }
    }
}

ChannelRowCursor::~ChannelRowCursor() = default;

// Returns the next row, either as a view of the compressed input (raw) or inside `scratch`, so
// callers must use the returned span and not assume `scratch` was written. `scratch` needs at
// least one row of bytes, a row in it lasts only until the storage is reused, and the caller must
// stop after the last row.
std::span<const std::uint8_t> ChannelRowCursor::next(std::span<std::uint8_t> scratch, bool& damaged) {
    const std::size_t row = row_++;
    const std::size_t row_bytes = rows_.row_bytes_;
    damaged = false;
    switch (rows_.compression_) {
    case kCompressionRaw:
        return rows_.data_.subspan(row * row_bytes, row_bytes);
    case kCompressionRle: {
        const std::size_t begin = rows_.offsets_[row];
        // Damage is reported rather than thrown: each row has its own offsets, so a bad one does
        // not disturb the next.
        damaged = decode_packbits_row_into(rows_.data_.subspan(begin, rows_.offsets_[row + 1] - begin),
                                           scratch.first(row_bytes));
        return scratch.first(row_bytes);
    }
    default:
        break;
    }
    // Zip rows share one stream, so after a failure no later row could be found and the channel is
    // given up.
    if (!inflater_->read(scratch.first(row_bytes))) {
        throw std::runtime_error("PSD zip-compressed channel data is corrupt");
    }
    // The 16-bit undo reads the first sample unconditionally, so rows of zero width must not get
    // there.
    if (rows_.compression_ == kCompressionZipPrediction && row_bytes > 0) {
        undo_row_prediction(scratch.data(), rows_.width_, rows_.depth_, prediction_scratch_.data());
    }
    return scratch.first(row_bytes);
}

// Throws if a zip stream still holds data after the rows taken, which means the rows did not match
// the stream. Raw and RLE channels have no inflater and pass.
void ChannelRowCursor::finish() {
    if (inflater_ != nullptr && !inflater_->at_end()) {
        throw std::runtime_error("PSD zip-compressed channel data is corrupt");
    }
}

namespace {

// Every row of a channel into one buffer.
std::vector<std::uint8_t> decode_all_rows(const ChannelRows& rows, std::size_t* damaged_rows) {
    // The product cannot overflow, as both ways of building ChannelRows have checked it.
    std::vector<std::uint8_t> samples(rows.rows() * rows.row_bytes());
    ChannelRowCursor cursor(rows, 0);
    const std::size_t row_bytes = rows.row_bytes();
    for (std::size_t y = 0; y < rows.rows(); ++y) {
        const std::span<std::uint8_t> target(samples.data() + y * row_bytes, row_bytes);
        bool damaged = false;
        const std::span<const std::uint8_t> row = cursor.next(target, damaged);
        // Inflated and unpacked rows were written straight into the target; only raw rows still
        // lie in the input and need copying.
        if (row.data() != target.data()) {
            std::memcpy(target.data(), row.data(), row_bytes);
        }
        if (damaged && damaged_rows != nullptr) {
            // Adds to the caller's count without resetting it, so one counter can run over many
            // channels.
            ++*damaged_rows;
        }
    }
    cursor.finish();
    return samples;
}

}  // namespace

std::vector<std::uint8_t> read_rle_channel_from_counts(BigEndianReader& reader, std::span<const std::uint32_t> counts,
                                                       std::size_t row_bytes, std::size_t* damaged_rows) {
    // Passing the counter to both calls counts no row twice: from_rle_counts touches it only when
    // it is about to throw, and then decode_all_rows never runs.
    return decode_all_rows(ChannelRows::from_rle_counts(reader, counts, row_bytes, damaged_rows), damaged_rows);
}

std::vector<std::uint8_t> read_channel_samples(BigEndianReader& reader, std::uint16_t compression, int width,
                                               int height, bool psb, const ChannelDecodeInfo& info,
                                               std::size_t* damaged_rows) {
    return decode_all_rows(ChannelRows::read(reader, compression, width, height, psb, info, damaged_rows),
                           damaged_rows);
}

std::vector<std::uint8_t> read_channel_data(BigEndianReader& reader, std::uint16_t compression, int width,
                                            int height, bool psb, const ChannelDecodeInfo& info,
                                            std::size_t* damaged_rows) {
    // The color flag decides the sRGB encoding, which matters at 32 bits only; the other depths
    // ignore it.
    return convert_channel_to_8bit(read_channel_samples(reader, compression, width, height, psb, info, damaged_rows),
                                   info.depth, info.color_channel);
}

// Converts big-endian samples to bytes. `out` may equal `samples`, because sample i is read in
// full before byte i is written and the writes never run ahead of the reads.
void convert_samples_to_8bit(const std::uint8_t* samples, std::uint8_t* out, std::size_t count, std::uint16_t depth,
                             bool srgb_encode) noexcept {
    if (depth == 32) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = samples + i * 4;
            // Built from single bytes, so the result is the same on any machine byte order.
            const std::uint32_t bits = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                       (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
            float v = std::bit_cast<float>(bits);
            // Written so that NaN lands on 0.
            v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
            if (srgb_encode) {
                // The sRGB transfer curve, with its linear part near black. A linear 0.5 becomes
                // about 0.735 and is stored as 188; without the encoding it is stored as 128.
                v = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
                // Rounding in the curve can leave the value slightly outside 0 to 1, and the cast
                // to a byte needs it within range.
                v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
            }
            out[i] = static_cast<std::uint8_t>(std::round(v * 255.0f));
        }
    } else if (depth == 16) {
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned v = (unsigned{samples[2 * i]} << 8) | samples[2 * i + 1];
            // Since 65535 = 255 * 257, this divides to the nearest byte: 128 gives 0, 129 gives 1,
            // 32768 gives 128 and 65535 gives 255.
            out[i] = static_cast<std::uint8_t>((v + 128) / 257);
        }
    } else if (out != samples) {
        std::memcpy(out, samples, count);
    }
}

std::vector<std::uint8_t> convert_channel_to_8bit(std::vector<std::uint8_t> samples, std::uint16_t depth,
                                                  bool srgb_encode) {
    // An incomplete sample at the end is dropped by the division. The conversion reuses the
    // vector's own storage, which is then cut to one byte per sample.
    const std::size_t count = samples.size() / bytes_per_sample(depth);
    convert_samples_to_8bit(samples.data(), samples.data(), count, depth, srgb_encode);
    samples.resize(count);
    return samples;
}

// Writes one channel into an interleaved buffer at the buffer's own depth, leaving the other
// channels as they are, so a document is filled by one call per channel.
void store_native_plane(PixelBuffer& buffer, std::size_t channel, std::span<const std::uint8_t> samples,
                        std::uint16_t depth) {
    const PixelFormat format = buffer.format();
    const std::size_t bytes = bytes_per_channel(format.depth);
    if (bytes != static_cast<std::size_t>(depth / 8) || channel >= format.channel_count) {
        throw std::invalid_argument("PSD channel depth does not match the document");
    }
    const std::size_t pixels = static_cast<std::size_t>(buffer.width()) * static_cast<std::size_t>(buffer.height());
    const std::size_t pixel_bytes = bytes * format.channel_count;
    // A short plane fills only the first pixels and the rest keep their values; surplus samples
    // are ignored.
    const std::size_t count = std::min(samples.size() / bytes, pixels);
    if (count == 0) {
        return;
    }
    const std::span<std::uint8_t> data = buffer.data();
    // A buffer smaller than the pixels to be written is left untouched instead of being filled in
    // part.
    if (data.size() < count * pixel_bytes) {
        return;
    }
    copy_samples_swapping_order(data.data() + channel * bytes, pixel_bytes, samples.data(), bytes, count, bytes);
}

// Adds a single message for the whole count and none for zero, so it is meant to follow the last
// channel that adds to the counter.
void append_damaged_row_notice(std::size_t damaged_rows, std::vector<std::string>* notices) {
    if (damaged_rows == 0 || notices == nullptr) {
        return;
    }
    std::string notice = std::to_string(damaged_rows);
    notice += " compressed image row";
    // The plural text begins with the "s" that completes "row" from the line before.
    notice += damaged_rows == 1 ? " in this file is damaged and was" : "s in this file are damaged and were";
    notice += " recovered as far as they decoded; those parts of the image may be wrong.";
    notices->push_back(std::move(notice));
}

// The plain version, which also finishes the pixels left over by the vector loop below.
void interleave_rgba_planes_scalar(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                   const std::uint8_t* a, std::uint8_t* out, std::size_t count) noexcept {
    for (std::size_t x = 0; x < count; ++x) {
        out[x * 4] = r[x];
        out[x * 4 + 1] = g[x];
        out[x * 4 + 2] = b[x];
        out[x * 4 + 3] = a[x];
    }
}

void interleave_rgba_planes(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                            const std::uint8_t* a, std::uint8_t* out, std::size_t count) noexcept {
    std::size_t x = 0;
#if defined(__SSE2__)
    // Handles 16 pixels, or 64 output bytes, per pass while a full 16 remain; with a count of 37
    // it runs twice and leaves 5. The loads and stores accept unaligned pointers.
    for (; x + 16 <= count; x += 16) {
        const __m128i rs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
        const __m128i gs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
        const __m128i bs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i as = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        // Interleaving bytes gives r0 g0 r1 g1 ... and b0 a0 b1 a1 ...; interleaving those as
        // 16-bit pairs below gives r0 g0 b0 a0 and so on.
        const __m128i rg_low = _mm_unpacklo_epi8(rs, gs);
        const __m128i rg_high = _mm_unpackhi_epi8(rs, gs);
        const __m128i ba_low = _mm_unpacklo_epi8(bs, as);
        const __m128i ba_high = _mm_unpackhi_epi8(bs, as);
        auto* to = reinterpret_cast<__m128i*>(out + x * 4);
        // The four stores must keep this order: they hold pixels 0 to 3, 4 to 7, 8 to 11 and 12 to
        // 15.
        _mm_storeu_si128(to, _mm_unpacklo_epi16(rg_low, ba_low));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(rg_low, ba_low));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(rg_high, ba_high));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(rg_high, ba_high));
    }
#endif
    // Without SSE2 `x` is still 0 here and this call does all the work.
    interleave_rgba_planes_scalar(r + x, g + x, b + x, a + x, out + x * 4, count - x);
}

}  // namespace velmor::psd
