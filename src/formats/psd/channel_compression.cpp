/*
 * Turns channel planes into PSD channel bytes and supplies the row codecs that decoding builds on.
 * In encode_channel_at_depth, 8-bit and 16-bit samples go through encode_rows, which packs row by
 * row behind a count table, and the result is kept only when it beats the raw size; 32-bit samples
 * are predicted row by row and deflated as one stream. Samples are big-endian throughout, and
 * big_endian_plane produces them from an interleaved native buffer. PackBits decoding comes in a
 * strict form that throws and a lenient one that fills what it can and reports damage.
 * ZlibInflater keeps its position between reads, so rows must be read in stream order and at_end
 * asked last.
 */
#include "formats/psd/channel_compression.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/channel_compression_p.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace velmor::psd {

namespace {

// The most bytes one control byte can stand for: a literal control of 0 to 127 means 1 to 128
// bytes, a repeat control of -1 to -127 means 2 to 128 copies.
constexpr std::size_t kMaxPacket = 128;
// Limits the up-front reservation in decode_packbits, so a large expected length costs memory only
// as bytes really decode; the vector grows past this when needed.
constexpr std::size_t kStrictReserve = 65536;

[[noreturn]] void throw_zip_corrupt() {
    throw std::runtime_error("PSD zip-compressed channel data is corrupt");
}

// Length of the run of equal bytes starting at `pos`, from 1 to 128; `pos` must lie inside the
// row. Longer runs come out in pieces: 300 equal bytes are seen as 128, 128 and 44.
std::size_t run_length_at(std::span<const std::uint8_t> row, std::size_t pos) noexcept {
    const std::size_t limit = std::min(row.size(), pos + kMaxPacket);
    std::size_t end = pos + 1;
    while (end < limit && row[end] == row[pos]) {
        ++end;
    }
    return end - pos;
}

// Total byte count of `rows` rows of `row_bytes` in `planes` planes; false on overflow.
bool checked_total(std::size_t row_bytes, std::size_t rows, std::size_t planes, std::size_t& total) noexcept {
    std::size_t per_plane = 0;
    if (__builtin_mul_overflow(row_bytes, rows, &per_plane)) {
        return false;
    }
    return !__builtin_mul_overflow(per_plane, planes, &total);
}

// Writes the count table and the packed rows of all planes into one buffer. A row's packed length
// is known only after packing, so the table is laid out as zeros first and each entry is filled in
// once its row has been appended.
std::vector<std::uint8_t> encode_rows(std::span<const std::uint8_t> data, std::size_t row_bytes, std::size_t rows,
                                      std::size_t planes, bool psb, bool even_rows) {
    std::size_t total = 0;
    // The exact length match is what keeps every subspan in the loop below inside `data`.
    if (!checked_total(row_bytes, rows, planes, total) || data.size() != total) {
        throw std::runtime_error("PSD channel data length does not match its dimensions");
    }
    const std::size_t row_count = rows * planes;
    if (row_count == 0) {
        return {};
    }
    const std::size_t entry_bytes = psb ? 4 : 2;
    const std::uint64_t row_limit = psb ? 0xFFFFFFFFull : 0xFFFFull;
    std::vector<std::uint8_t> out(row_count * entry_bytes);
    // Room for the table, the data, one control byte per 128 data bytes, and two more per row: one
    // for a last partial packet and one for the even-length split.
    out.reserve(out.size() + total + total / kMaxPacket + row_count * 2);
    for (std::size_t r = 0; r < row_count; ++r) {
        const std::size_t begin = out.size();
        append_packbits_row(data.subspan(r * row_bytes, row_bytes), out);
        // Repeats and one-byte literals take two bytes each, so an odd total means some literal
        // holds an even number of bytes, hence at least two. The split therefore finds one, and
        // its extra byte makes the length even.
        if (even_rows && (out.size() - begin) % 2 != 0) {
            split_first_long_literal(out, begin);
        }
        // The length is taken after the split so that the table counts the added byte too.
        const std::uint64_t length = out.size() - begin;
        if (length > row_limit) {
            throw std::runtime_error("PSD PackBits row is too large");
        }
        // Computed anew for each row, because appending may have moved the vector's storage.
        std::uint8_t* entry = out.data() + r * entry_bytes;
        if (psb) {
            entry[0] = static_cast<std::uint8_t>(length >> 24);
            entry[1] = static_cast<std::uint8_t>(length >> 16);
            entry[2] = static_cast<std::uint8_t>(length >> 8);
            entry[3] = static_cast<std::uint8_t>(length);
        } else {
            entry[0] = static_cast<std::uint8_t>(length >> 8);
            entry[1] = static_cast<std::uint8_t>(length);
        }
    }
    return out;
}

// Must run before the dimensions are cast to size_t, where -1 would become a huge count.
void require_non_negative(int width, int height) {
    if (width < 0 || height < 0) {
        throw std::runtime_error("PSD channel dimensions cannot be negative");
    }
}

// Packs the plane and keeps the result only if it is smaller, with the count table included in the
// comparison. One PSD row of 4 equal bytes packs to 2 table bytes plus 2, which is not below 4, so
// it stays raw; 5 equal bytes also pack to 4 and become RLE. An empty plane compares 0 with 0 and
// is raw.
EncodedChannel smaller_of_rle_and_raw(std::uint16_t channel_id, int width, int height,
                                      std::span<const std::uint8_t> samples, std::size_t row_bytes, bool psb) {
    EncodedChannel channel;
    channel.id = channel_id;
    channel.width = width;
    channel.height = height;
    std::vector<std::uint8_t> rle =
        encode_rows(samples, row_bytes, static_cast<std::size_t>(height), 1, psb, false);
    if (rle.size() < samples.size()) {
        channel.compression = kCompressionRle;
        channel.bytes = std::move(rle);
    } else {
        channel.compression = kCompressionRaw;
        channel.bytes.assign(samples.begin(), samples.end());
    }
    return channel;
}

}  // namespace

// Decodes until the row is full or the input runs out, clipping each run to the space left. Input
// left over once the row is full is not damage; a cut-off run, an overlong run or a short row is.
bool decode_packbits_row_into(std::span<const std::uint8_t> data, std::span<std::uint8_t> row) noexcept {
    // Callers reuse row storage, so without this the bytes a damaged row fails to produce would
    // show the previous contents.
    std::fill(row.begin(), row.end(), std::uint8_t{0});
    bool damaged = false;
    std::size_t in = 0;
    std::size_t out = 0;
    const std::size_t size = data.size();
    const std::size_t length = row.size();
    while (in < size && out < length) {
        const int n = static_cast<std::int8_t>(data[in++]);
        // Control byte -128 is a no-op with no data byte after it.
        if (n == -128) {
            continue;
        }
        const std::size_t space = length - out;
        if (n < 0) {
            // A repeat control as the last input byte has no value to repeat.
            if (in >= size) {
                damaged = true;
                break;
            }
            const std::size_t run = static_cast<std::size_t>(1 - n);
            const std::size_t take = std::min(run, space);
            std::memset(row.data() + out, data[in++], take);
            out += take;
            // An overlong repeat fills the rest of the row and marks it damaged. With 4 bytes of
            // space, FB 07 asks for 6 copies of 7 and writes 4.
            damaged = damaged || run > space;
        } else {
            const std::size_t run = static_cast<std::size_t>(n) + 1;
            // A literal can be cut short by the row's end or by the input's end; `take < run`
            // below catches both.
            const std::size_t take = std::min({run, space, size - in});
            std::memcpy(row.data() + out, data.data() + in, take);
            in += take;
            out += take;
            damaged = damaged || take < run;
        }
    }
    return damaged || out < length;
}

std::vector<std::uint8_t> decode_packbits(std::span<const std::uint8_t> data, std::size_t expected_length,
                                          std::size_t* consumed) {
    std::vector<std::uint8_t> out;
    out.reserve(std::min(expected_length, kStrictReserve));
    std::size_t in = 0;
    // Runs are appended whole, so the output can pass the expected length by up to 127 bytes
    // before the loop stops; the size check after the loop rejects that.
    while (out.size() < expected_length && in < data.size()) {
        const int n = static_cast<std::int8_t>(data[in++]);
        if (n == -128) {
            continue;
        }
        if (n >= 0) {
            const std::size_t run = static_cast<std::size_t>(n) + 1;
            // Compared as a remainder, since `in` never exceeds the size and the subtraction
            // cannot wrap.
            if (data.size() - in < run) {
                throw std::runtime_error("PSD PackBits literal run is truncated");
            }
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(in),
                       data.begin() + static_cast<std::ptrdiff_t>(in + run));
            in += run;
        } else {
            if (in >= data.size()) {
                throw std::runtime_error("PSD PackBits repeat run is truncated");
            }
            out.insert(out.end(), static_cast<std::size_t>(1 - n), data[in++]);
        }
    }
    if (out.size() != expected_length) {
        throw std::runtime_error("PSD PackBits row decoded to the wrong length");
    }
    // Reached only on success, so a throwing call leaves the caller's value as it was.
    if (consumed != nullptr) {
        *consumed = in;
    }
    return out;
}

std::vector<std::uint8_t> decode_packbits_scanline(std::span<const std::uint8_t> data, std::size_t row_length,
                                                   bool* damaged) {
    std::vector<std::uint8_t> row(row_length);
    const bool was_damaged = decode_packbits_row_into(data, row);
    // Assigned whether true or false, so damage from an earlier row does not carry over in the
    // caller's flag.
    if (damaged != nullptr) {
        *damaged = was_damaged;
    }
    return row;
}

// Alternates between repeats and literals that gather everything up to the next run of three. For
// 5 5 5 5 1 2 2 3 it writes FD 05 (1 - 4 = -3), then 03 01 02 02 03: the pair of 2s stays in the
// literal.
void append_packbits_row(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out) {
    std::size_t pos = 0;
    while (pos < row.size()) {
        const std::size_t run = run_length_at(row, pos);
        // A pair costs two bytes either way, and as a repeat it could break a literal in two and
        // cost another control byte. From three bytes on, a repeat saves space.
        if (run >= 3) {
            out.push_back(static_cast<std::uint8_t>(1 - static_cast<int>(run)));
            out.push_back(row[pos]);
            pos += run;
            continue;
        }
        const std::size_t start = pos;
        std::size_t count = 0;
        while (pos < row.size() && count < kMaxPacket) {
            // On the first pass this is the run already found to be shorter than three, so the
            // literal gets at least one byte and `count - 1` below cannot wrap.
            const std::size_t next = run_length_at(row, pos);
            if (next >= 3) {
                break;
            }
            // A pair that meets the 128-byte limit is divided: its first byte ends this literal
            // and its second starts the next packet.
            const std::size_t take = std::min(next, kMaxPacket - count);
            count += take;
            pos += take;
        }
        out.push_back(static_cast<std::uint8_t>(count - 1));
        out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(start),
                   row.begin() + static_cast<std::ptrdiff_t>(start + count));
    }
}

// Walks the packets from `begin`, leaving earlier rows in the buffer untouched, and relies on the
// encoding there being complete. The decoded bytes do not change.
bool split_first_long_literal(std::vector<std::uint8_t>& encoded, std::size_t begin) {
    std::size_t pos = begin;
    while (pos < encoded.size()) {
        const int n = static_cast<std::int8_t>(encoded[pos]);
        if (n >= 1) {
            // The first data byte becomes a literal of its own and a new control byte takes over
            // the rest: 02 0A 0B 0C becomes 00 0A 01 0B 0C.
            encoded[pos] = 0;
            encoded.insert(encoded.begin() + static_cast<std::ptrdiff_t>(pos + 2), static_cast<std::uint8_t>(n - 1));
            return true;
        }
        // A one-byte literal and a repeat both take two bytes; a no-op takes one.
        pos += (n == -128) ? 1 : 2;
    }
    return false;
}

std::vector<std::uint8_t> encode_packbits_row(std::span<const std::uint8_t> row) {
    std::vector<std::uint8_t> out;
    out.reserve(row.size() + row.size() / kMaxPacket + 1);
    append_packbits_row(row, out);
    return out;
}

std::vector<std::uint8_t> encode_packbits_rows(std::span<const std::uint8_t> data, int width, int height,
                                               std::uint16_t planes, bool psb, bool even_rows) {
    require_non_negative(width, height);
    return encode_rows(data, static_cast<std::size_t>(width), static_cast<std::size_t>(height), planes, psb,
                       even_rows);
}

EncodedChannel encode_channel(std::uint16_t channel_id, int width, int height, std::span<const std::uint8_t> samples,
                              bool psb) {
    require_non_negative(width, height);
    return smaller_of_rle_and_raw(channel_id, width, height, samples, static_cast<std::size_t>(width), psb);
}

std::vector<std::uint8_t> zlib_deflate(std::span<const std::uint8_t> data) {
    // compressBound gives the largest size the output can need, so a single call is enough;
    // compress2 then replaces `length` with the real size, to which the buffer is trimmed.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(length);
    if (compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw_zip_corrupt();
    }
    out.resize(length);
    return out;
}

// The state that read and at_end share. `failed` and `ended` are never cleared once set, so a
// stream that broke or finished yields nothing more.
struct ZlibInflater::State {
    // Zeroed on purpose: inflateInit looks at the allocator and input fields, and null allocators
    // select zlib's own.
    z_stream stream{};
    bool initialised = false;
    bool failed = false;
    bool ended = false;
    // Input not yet handed to zlib. It is only a view, so the compressed bytes must outlive the
    // inflater.
    std::span<const std::uint8_t> input_left;

    // zlib counts in 32 bits; longer input is handed over in pieces.
    void refill() noexcept {
        // Acts only when zlib has used up its current piece; replacing next_in earlier would skip
        // bytes.
        if (stream.avail_in == 0 && !input_left.empty()) {
            const std::size_t piece = std::min<std::size_t>(input_left.size(), std::numeric_limits<uInt>::max());
            // zlib declares next_in without const, but inflate only reads from it.
            stream.next_in = const_cast<Bytef*>(input_left.data());
            stream.avail_in = static_cast<uInt>(piece);
            input_left = input_left.subspan(piece);
        }
    }

    // Inflates into [out, out + size); false unless it was filled.
    bool fill(std::uint8_t* out, std::size_t size) noexcept {
        while (size > 0) {
            // Tested only while bytes are still wanted. A stream that ends exactly with the last
            // requested byte therefore succeeds, and the next request fails.
            if (failed || ended) {
                return false;
            }
            const std::size_t piece = std::min<std::size_t>(size, std::numeric_limits<uInt>::max());
            stream.next_out = out;
            stream.avail_out = static_cast<uInt>(piece);
            refill();
            const int status = inflate(&stream, Z_NO_FLUSH);
            const std::size_t produced = piece - stream.avail_out;
            out += produced;
            size -= produced;
            // Z_OK without output just goes round again with more input. When the input is used up
            // and nothing is produced, Z_BUF_ERROR counts as failure, which keeps the loop from
            // running forever.
            if (status == Z_STREAM_END) {
                ended = true;
            } else if (status != Z_OK && !(status == Z_BUF_ERROR && produced > 0)) {
                failed = true;
            }
        }
        return true;
    }
};

// Nothing is thrown here: a failed allocation leaves state_ null and a failed inflateInit sets
// `failed`, and both show up later as read and at_end returning false.
ZlibInflater::ZlibInflater(std::span<const std::uint8_t> stream) noexcept : state_(new (std::nothrow) State) {
    if (state_ == nullptr) {
        return;
    }
    state_->input_left = stream;
    state_->initialised = inflateInit(&state_->stream) == Z_OK;
    state_->failed = !state_->initialised;
}

ZlibInflater::~ZlibInflater() {
    // inflateEnd belongs only to a stream that inflateInit accepted.
    if (state_ != nullptr && state_->initialised) {
        inflateEnd(&state_->stream);
    }
}

// An empty `out` succeeds even after the stream has ended, because no inflating is attempted.
bool ZlibInflater::read(std::span<std::uint8_t> out) noexcept {
    return state_ != nullptr && state_->fill(out.data(), out.size());
}

// Call this after the last read: the probe takes a byte out of the stream when there is one, so
// reading cannot resume after a false result.
bool ZlibInflater::at_end() noexcept {
    if (state_ == nullptr || state_->failed) {
        return false;
    }
    // One byte of room tells a stream that still yields data from one that
    // only has its end (and checksum) left.
    std::uint8_t spare = 0;
    while (!state_->ended && !state_->failed) {
        state_->stream.next_out = &spare;
        state_->stream.avail_out = 1;
        state_->refill();
        const int status = inflate(&state_->stream, Z_NO_FLUSH);
        // Looked at before the status, because a byte produced together with the stream's end is
        // still surplus data.
        if (state_->stream.avail_out == 0) {
            return false;
        }
        if (status == Z_STREAM_END) {
            state_->ended = true;
        } else if (status == Z_BUF_ERROR && state_->stream.avail_in == 0 && state_->input_left.empty()) {
            // Some writers stop a channel's stream once its rows are out,
            // without the last block and checksum: nothing is missing.
            state_->ended = true;
        } else if (status != Z_OK) {
            state_->failed = true;
        }
    }
    return state_->ended;
}

// Strides let one side be a tight plane and the other an interleaved buffer. The two must not
// overlap, as reversing in place would read bytes already overwritten. On a little-endian machine
// 3F 80 00 00 becomes 00 00 80 3F.
void copy_samples_swapping_order(std::uint8_t* target, std::size_t target_stride, const std::uint8_t* source,
                                 std::size_t source_stride, std::size_t count, std::size_t sample_bytes) noexcept {
    for (std::size_t i = 0; i < count; ++i, target += target_stride, source += source_stride) {
        if constexpr (std::endian::native == std::endian::little) {
            for (std::size_t b = 0; b < sample_bytes; ++b) {
                target[b] = source[sample_bytes - 1 - b];
            }
        } else {
            std::memcpy(target, source, sample_bytes);
        }
    }
}

// Two samples 1.0 and 2.0 (3F 80 00 00, 40 00 00 00) regroup as 3F 40 80 00 and four zeros, then
// become 3F 01 40 80 and four zeros. `out` needs width * 4 bytes apart from `samples`.
void predict_float_row(const std::uint8_t* samples, std::uint8_t* out, std::size_t width) noexcept {
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t k = 0; k < 4; ++k) {
            out[k * width + x] = samples[x * 4 + k];
        }
    }
    // Runs backwards so that each byte is reduced by its neighbour's original value. The
    // differences continue across the borders between byte planes, and the first byte is kept as
    // it is.
    for (std::size_t i = width * 4; i > 1; --i) {
        out[i - 1] = static_cast<std::uint8_t>(out[i - 1] - out[i - 2]);
    }
}

// Picks the coding by depth: 8 and 16 bits differ only in bytes per row, while 32 bits leaves the
// switch and is predicted and deflated below.
EncodedChannel encode_channel_at_depth(std::uint16_t channel_id, int width, int height,
                                       std::span<const std::uint8_t> samples, BitDepth depth, bool psb) {
    require_non_negative(width, height);
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    switch (depth) {
    case BitDepth::u8:
        return encode_channel(channel_id, width, height, samples, psb);
    case BitDepth::u16:
        return smaller_of_rle_and_raw(channel_id, width, height, samples, w * 2, psb);
    case BitDepth::f32:
        break;
    default:
        throw std::invalid_argument("Unsupported bit depth");
    }
    EncodedChannel channel;
    channel.id = channel_id;
    channel.width = width;
    channel.height = height;
    // Comes before the length check, so no samples give an empty raw channel rather than a
    // deflated empty stream.
    if (samples.empty()) {
        channel.compression = kCompressionRaw;
        return channel;
    }
    std::size_t total = 0;
    if (!checked_total(w * 4, h, 1, total) || samples.size() != total) {
        throw std::runtime_error("PSD channel data length does not match its dimensions");
    }
    std::vector<std::uint8_t> predicted(total);
    // Each row is predicted separately, so the differences restart at every row, as undoing them
    // row by row requires. Deflate then sees the whole plane as one stream.
    for (std::size_t y = 0; y < h; ++y) {
        predict_float_row(samples.data() + y * w * 4, predicted.data() + y * w * 4, w);
    }
    channel.compression = kCompressionZipPrediction;
    channel.bytes = zlib_deflate(predicted);
    return channel;
}

std::vector<std::uint8_t> big_endian_plane(const PixelBuffer& buffer, std::size_t channel) {
    const PixelFormat format = buffer.format();
    const std::size_t bytes = bytes_per_channel(format.depth);
    const std::size_t pixels = static_cast<std::size_t>(buffer.width()) * static_cast<std::size_t>(buffer.height());
    // Starts as zeros, which is also what is returned when the buffer holds fewer bytes than its
    // dimensions need.
    std::vector<std::uint8_t> plane(pixels * bytes);
    if (channel >= format.channel_count) {
        static constexpr std::uint8_t kOneFloat[4] = {0x3F, 0x80, 0x00, 0x00};
        // 1.0f has to be written as its own byte pattern, since four 0xFF bytes would be a NaN;
        // for one-byte and two-byte samples filling with 0xFF already gives the maximum.
        if (bytes == 4) {
            for (std::size_t i = 0; i < pixels; ++i) {
                std::memcpy(plane.data() + i * 4, kOneFloat, 4);
            }
        } else {
            std::fill(plane.begin(), plane.end(), std::uint8_t{0xFF});
        }
        return plane;
    }
    const std::span<const std::uint8_t> data = buffer.data();
    if (data.size() < pixels * bytes_per_pixel(format)) {
        return plane;
    }
    // Steps over whole pixels: channel 2 of a four-channel 16-bit buffer starts at byte 4 and
    // advances 8 bytes per sample.
    copy_samples_swapping_order(plane.data(), bytes, data.data() + channel * bytes, bytes * format.channel_count,
                                pixels, bytes);
    return plane;
}

}  // namespace velmor::psd
