// Strips and tiles of one flat TIFF image into one buffer of samples.

#include "formats/metadata/tiff_stream.h"
#include "formats/psd/flat_tiff_p.h"
#include "formats/psd/parallel_tasks_p.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace velmor::psd::flat_tiff {

// Turns the strips or tiles of one TIFF image, stored raw or compressed with LZW, Deflate,
// PackBits or Zstandard, into one buffer of interleaved samples. The directory first gives the
// chunk grid; workers then take chunks by index, decompress each one, undo the predictor row by
// row and put the rows in place. Impossible sizes or a missing offset array throw, while a chunk
// that is absent or ends early only sets a shared flag and keeps the rows that did decode. Chunks
// fill separate parts of the buffer, so that atomic flag is the one thing workers write in common.
// The size check has to run before the buffer is allocated.
void throw_damaged() { throw std::runtime_error("The TIFF's image data is damaged"); }

void throw_unsupported() { throw std::runtime_error("Velmor cannot read this TIFF's sample layout"); }

// A null entry, an index past the count, or a type other than byte, short or long gives none, so
// the result of a failed tag lookup can be passed straight in.
std::optional<std::uint32_t> array_element(const tiff_detail::TiffBytes& bytes, const tiff_detail::Entry* entry,
                                           std::uint64_t i) noexcept {
    if (entry == nullptr || i >= entry->count) {
        return std::nullopt;
    }
    switch (entry->type) {
    case metadata::kTiffByte:
        return std::uint32_t{bytes.data[entry->offset + i]};
    case metadata::kTiffShort:
        return std::uint32_t{bytes.u16_at(entry->offset + 2 * i)};
    case metadata::kTiffLong:
        return bytes.u32_at(entry->offset + 4 * i);
    default:
        return std::nullopt;
    }
}

namespace {

constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 36;
// Two limits share this threshold: the whole image in checked_sample_bytes and a single compressed
// chunk in ChunkDecoder::decode. Below it neither applies the expansion ratio.
constexpr std::uint64_t kLargeBytes = 67108864;  // 64 MiB
constexpr std::uint64_t kMaxExpansion = 1032;
// zlib counts output room in a 32-bit field, so a larger room has to be cut before it is narrowed.
constexpr std::uint64_t kMaxInflateRoom = 4294967295u;

constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kRowsPerStrip = 278;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kTileWidth = 322;
constexpr std::uint16_t kTileLength = 323;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;

// Works in the signed 64-bit range, so a product above INT64_MAX throws even where it would still
// fit unsigned.
std::uint64_t checked_product(std::uint64_t a, std::uint64_t b) {
    std::int64_t result = 0;
    if (a > INT64_MAX || b > INT64_MAX ||
        __builtin_mul_overflow(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b), &result)) {
        throw_damaged();
    }
    return static_cast<std::uint64_t>(result);
}

// The fixed string table of TIFF LZW with the early change of code width.
class LzwDecoder {
public:
    // Returns the bytes written, at most room. A clear code, an end code, a code that cannot exist
    // yet or input too short for another code decides where it stops or restarts; what was decoded
    // before a bad code is kept.
    std::uint64_t decode(const std::uint8_t* in, std::uint64_t length, std::uint8_t* out, std::uint64_t room) {
        if (length < 2) {
            return 0;
        }
        // Only the 256 literals need setting up. Older entries from 258 up may hold strings of an
        // earlier chunk, but next decides which codes are accepted, so they are not reached before
        // add overwrites them.
        for (std::uint32_t c = 0; c < 256; ++c) {
            prefix_[c] = 0;
            suffix_[c] = static_cast<std::uint8_t>(c);
            first_[c] = static_cast<std::uint8_t>(c);
            length_[c] = 1;
        }
        std::uint64_t written = 0;
        std::uint64_t bit = 0;
        const std::uint64_t total_bits = length * 8;
        std::uint32_t width = 9;
        std::uint32_t next = 258;
        std::int32_t previous = -1;
        // bit grows only by a width that was found to fit, so the unsigned subtraction cannot
        // wrap. Written staying below room also guarantees emit at least one byte of space.
        while (written < room && total_bits - bit >= width) {
            const std::uint32_t code = read_code(in, length, bit, width);
            bit += width;
            if (code == 256) {
                next = 258;
                width = 9;
                previous = -1;
                continue;
            }
            if (code == 257) {
                break;
            }
            // The first code after a clear has no predecessor to extend, so it must be a literal
            // and adds no table entry.
            if (previous < 0) {
                if (code > 255) {
                    break;
                }
                out[written++] = static_cast<std::uint8_t>(code);
                previous = static_cast<std::int32_t>(code);
                continue;
            }
            const auto p = static_cast<std::uint32_t>(previous);
            // A known code is written first, then the previous string plus this string's first
            // byte becomes a new entry. Once next reaches 4096 the table is full: codes still
            // decode but nothing is added until a clear.
            if (code < next) {
                written += emit(code, out + written, room - written);
                if (next < 4096) {
                    add(next++, p, first_[code]);
                }
            } else if (code == next && next <= 4095) {
                // The code names the entry about to be made, which is the previous string plus its
                // own first byte, so it must be added before it is written. Codes 65 then 258
                // right after a clear: 258 becomes "A" plus "A", and the output is "AAA".
                add(next++, p, first_[p]);
                written += emit(code, out + written, room - written);
            } else {
                break;
            }
            previous = static_cast<std::int32_t>(code);
            // The width grows one code early: when next becomes 511, 511 + 1 reaches 512 and the
            // following code is read with 10 bits. It stays at 12 from then on.
            while (width < 12 && next + 1 >= (1u << width)) {
                ++width;
            }
        }
        return written;
    }

private:
    // Codes are packed from the most significant bit. Three bytes suffice, since up to 7 skipped
    // bits and 12 code bits make 19 of 24. For bit 9 and width 9 the window starts at byte 1 and
    // the shift is 24 - 1 - 9 = 14. Bytes past the end count as zero.
    static std::uint32_t read_code(const std::uint8_t* in, std::uint64_t length, std::uint64_t bit,
                                   std::uint32_t width) noexcept {
        const std::uint64_t byte = bit >> 3;
        std::uint32_t window = 0;
        for (std::uint64_t k = 0; k < 3; ++k) {
            window = (window << 8) | (byte + k < length ? in[byte + k] : 0u);
        }
        const std::uint32_t shift = 24 - static_cast<std::uint32_t>(bit & 7) - width;
        return (window >> shift) & ((1u << width) - 1);
    }

    // The prefix must already be in the table, because its first byte and length are carried over.
    // That lets emit know where a string ends without walking it beforehand.
    void add(std::uint32_t code, std::uint32_t prefix, std::uint8_t byte) noexcept {
        prefix_[code] = static_cast<std::uint16_t>(prefix);
        suffix_[code] = byte;
        first_[code] = first_[prefix];
        length_[code] = static_cast<std::uint16_t>(length_[prefix] + 1);
    }

    // The string of the code, written back to front; cut to the room.
    std::uint64_t emit(std::uint32_t code, std::uint8_t* out, std::uint64_t room) noexcept {
        const std::uint32_t n = length_[code];
        if (n == 1) {
            out[0] = suffix_[code];
            return 1;
        }
        std::uint32_t at = n;
        // Drops bytes from the end of the string until the rest fits. With 5 bytes and room for 3,
        // two prefix steps leave the code of the first 3 bytes.
        while (at > room) {
            code = prefix_[code];
            --at;
        }
        const std::uint32_t kept = at;
        while (at > 0) {
            out[--at] = suffix_[code];
            code = prefix_[code];
        }
        return kept;
    }

    std::uint16_t prefix_[4096];
    std::uint8_t suffix_[4096];
    std::uint8_t first_[4096];
    std::uint16_t length_[4096];
};

// Returns the bytes produced before the stream ended, failed or filled the room, so a broken
// stream still yields its beginning.
std::uint64_t inflate_chunk(const std::uint8_t* in, std::uint64_t length, std::uint8_t* out, std::uint64_t room) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        throw_damaged();
    }
    room = std::min(room, kMaxInflateRoom);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(room);
    std::uint64_t fed = 0;
    int status = Z_OK;
    while (status == Z_OK && stream.avail_out > 0) {
        // avail_in is a uInt, so longer input goes in by pieces. When all input is used up and no
        // progress is possible, inflate returns Z_BUF_ERROR, which ends the loop.
        if (stream.avail_in == 0 && fed < length) {
            const std::uint64_t piece = std::min<std::uint64_t>(length - fed, UINT_MAX);
            stream.next_in = const_cast<Bytef*>(in + fed);
            stream.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        status = inflate(&stream, Z_SYNC_FLUSH);
    }
    const std::uint64_t produced = room - stream.avail_out;
    inflateEnd(&stream);
    return produced;
}

// PackBits: a count byte n from 0 to 127 copies the next n + 1 bytes, -1 to -127 repeats the next
// byte 1 - n times, and -128 does nothing. FE AA is n = -2 and gives AA AA AA.
std::uint64_t unpack_bits(const std::uint8_t* in, std::uint64_t length, std::uint8_t* out, std::uint64_t room) {
    std::uint64_t at = 0;
    std::uint64_t written = 0;
    while (at < length && written < room) {
        const auto n = static_cast<std::int8_t>(in[at++]);
        if (n >= 0) {
            const std::uint64_t count = std::min<std::uint64_t>({std::uint64_t(n) + 1, length - at, room - written});
            std::memcpy(out + written, in + at, count);
            written += count;
            // Advances by the full run even if the copy was shortened; at may then pass length,
            // which ends the loop.
            at += std::uint64_t(n) + 1;
        } else if (n != -128) {
            if (at >= length) {
                break;
            }
            const std::uint64_t count = std::min<std::uint64_t>(std::uint64_t(1 - n), room - written);
            std::memset(out + written, in[at++], count);
            written += count;
        }
    }
    return written;
}

// Owns one decompression context and frees it on every way out of zstd_chunk; copying is deleted
// because two owners would free it twice.
struct ZstdContext {
    ZSTD_DCtx* context = ZSTD_createDCtx();
    ~ZstdContext() { ZSTD_freeDCtx(context); }
    ZstdContext() = default;
    ZstdContext(const ZstdContext&) = delete;
    ZstdContext& operator=(const ZstdContext&) = delete;
};

// A chunk may hold several frames in a row, decoded one after another. A frame that is incomplete,
// fails or does not fit in the remaining room adds nothing to the count, so the result covers
// whole frames only.
std::uint64_t zstd_chunk(const std::uint8_t* in, std::uint64_t length, std::uint8_t* out, std::uint64_t room) {
    const ZstdContext holder;
    if (holder.context == nullptr) {
        throw_damaged();
    }
    std::uint64_t used = 0;
    std::uint64_t written = 0;
    while (written < room) {
        const std::size_t frame = ZSTD_findFrameCompressedSize(in + used, length - used);
        if (ZSTD_isError(frame) || frame == 0 || frame > length - used) {
            break;
        }
        const std::size_t produced =
            ZSTD_decompressDCtx(holder.context, out + written, room - written, in + used, frame);
        if (ZSTD_isError(produced)) {
            break;
        }
        written += produced;
        used += frame;
        if (used >= length) {
            break;
        }
    }
    return written;
}

template <typename T>
void store(std::uint8_t* p, T value, bool swap) noexcept {
    if (swap) {
        value = byte_swapped(value);
    }
    std::memcpy(p, &value, sizeof(T));
}

// Undoes horizontal differencing: each sample gets the one s places before it added, wrapping at
// the sample's width. With s = 3, the bytes 10 20 30 5 0 255 become 10 20 30 15 20 29. Multi-byte
// samples are swapped to machine order for the sum and back again, so the row stays in file order.
template <typename T>
void horizontal_sum(std::uint8_t* row, std::uint64_t n, std::uint64_t s, bool swap) noexcept {
    if (!swap && sizeof(T) == 1) {
        for (std::uint64_t k = s; k < n; ++k) {
            row[k] = static_cast<std::uint8_t>(row[k] + row[k - s]);
        }
        return;
    }
    for (std::uint64_t k = s; k < n; ++k) {
        const T value = static_cast<T>(load<T>(row + k * sizeof(T), swap) + load<T>(row + (k - s) * sizeof(T), swap));
        store<T>(row + k * sizeof(T), value, swap);
    }
}

// The chunk grid, shared read-only by the workers. across and per_plane count chunks, and
// per_plane covers one plane when samples are stored in separate planes, otherwise the whole
// image. counts may be null, offsets may not.
struct Geometry {
    bool tiled = false;
    std::uint64_t chunk_width = 0;
    std::uint64_t chunk_height = 0;
    std::uint64_t across = 1;
    std::uint64_t per_plane = 0;
    std::uint64_t pixel_samples = 1;  // samples of one pixel in a chunk
    std::uint64_t decoded = 0;        // chunks decoded
    const tiff_detail::Entry* offsets = nullptr;
    const tiff_detail::Entry* counts = nullptr;
};

// Decodes one chunk per call. It keeps references to the layout, geometry and flag, which must
// outlive it, and reuses its own row buffers between calls, so each worker needs its own decoder.
class ChunkDecoder {
public:
    ChunkDecoder(const tiff_detail::TiffBytes& bytes, const Layout& layout, const Geometry& geometry,
                 std::uint8_t* samples, std::atomic<bool>& cut_short, bool machine_order)
        : bytes_(bytes), layout_(layout), geometry_(geometry), samples_(samples), cut_short_(cut_short),
          swap_(layout.little_endian != (std::endian::native == std::endian::little)),
          to_machine_(machine_order && swap_ && layout.stored_bytes == 2) {}

    // Reads, decompresses and places chunk i, which must be below geometry.decoded. A chunk that
    // cannot be read sets the flag and leaves its samples as the caller initialized them.
    void decode(std::uint64_t i, std::vector<std::uint8_t>& scratch, LzwDecoder& lzw) {
        const Geometry& g = geometry_;
        // Chunks run left to right, top to bottom, then plane by plane. A 1000 by 600 image in 256
        // by 256 tiles has 4 across and 12 per plane, so chunk 18 is plane 1, r = 6, at y0 = 256
        // and x0 = 512.
        const std::uint64_t plane = i / g.per_plane;
        const std::uint64_t r = i % g.per_plane;
        const std::uint64_t y0 = (r / g.across) * g.chunk_height;
        const std::uint64_t x0 = (r % g.across) * g.chunk_width;
        // The last strip holds only the rows that remain, while tiles keep their full height with
        // padding. 100 rows in strips of 32 leave 4 for the fourth strip.
        const std::uint64_t rows =
            g.tiled ? g.chunk_height : std::min<std::uint64_t>(g.chunk_height, layout_.height - y0);
        // Samples of 9 to 15 bits are packed without gaps and only the row end is padded to a
        // byte: 5 samples of 12 bits are 60 bits, so 8 bytes.
        const std::uint64_t row_bytes =
            layout_.sample_kind == SampleKind::uint9_15
                ? (checked_product(checked_product(g.chunk_width, g.pixel_samples), layout_.bits_per_sample) + 7) / 8
                : checked_product(checked_product(g.chunk_width, g.pixel_samples), layout_.stored_bytes);
        const std::uint64_t chunk_size = checked_product(row_bytes, rows);

        const std::uint64_t offset = array_element(bytes_, g.offsets, i).value_or(0);
        const std::optional<std::uint32_t> count = array_element(bytes_, g.counts, i);
        if (offset >= bytes_.size) {
            cut_short_ = true;
            return;
        }
        const std::uint64_t available = bytes_.size - offset;
        std::uint64_t byte_count = 0;
        if (count) {
            byte_count = *count;
        } else if (layout_.compression == 1) {
            byte_count = std::min<std::uint64_t>(chunk_size, 4294967295u);
        } else {
            cut_short_ = true;
            return;
        }
        const std::uint64_t length = std::min(byte_count, available);
        // Runs before scratch is sized from chunk_size, so a few stored bytes cannot demand a huge
        // buffer. A chunk of 100,000,000 bytes needs at least 96,900 stored bytes to pass.
        if (layout_.compression != 1 && chunk_size > kLargeBytes &&
            (length == 0 || chunk_size > kMaxExpansion * length)) {
            cut_short_ = true;
            return;
        }
        const std::uint8_t* in = bytes_.data + offset;

        // Whole image rows in file order decode straight into place.
        const bool in_place = !layout_.planar && layout_.sample_kind != SampleKind::uint9_15 &&
                              g.chunk_width == layout_.width && y0 + rows <= layout_.height;
        std::uint8_t* out = nullptr;
        if (in_place) {
            out = samples_ + y0 * row_bytes;
        } else {
            // The buffer is reused, so bytes after the produced ones may be left from another
            // chunk; only complete rows are read from it below.
            scratch.resize(layout_.compression == 1 ? std::min(length, chunk_size) : chunk_size);
            out = scratch.data();
        }
        std::uint64_t produced = 0;
        switch (layout_.compression) {
        case 1:
            produced = std::min(length, chunk_size);
            std::memcpy(out, in, produced);
            break;
        case 5: produced = lzw.decode(in, length, out, chunk_size); break;
        case 8:
        case 32946: produced = inflate_chunk(in, length, out, chunk_size); break;
        case 32773: produced = unpack_bits(in, length, out, chunk_size); break;
        // Every other compression value is handled as Zstandard, so the layout must have been
        // limited to the supported values beforehand.
        default: produced = zstd_chunk(in, length, out, chunk_size); break;
        }
        if (byte_count > available || produced < chunk_size) {
            cut_short_ = true;
        }
        // A row cut in the middle is not kept. With rows of 300 bytes and 1000 produced, 3 rows
        // stay; in place, the 100 stray bytes are already in the image and are zeroed.
        const std::uint64_t complete = produced / row_bytes;
        if (in_place) {
            std::memset(out + complete * row_bytes, 0, produced - complete * row_bytes);
        }
        for (std::uint64_t k = 0; k < complete; ++k) {
            std::uint8_t* row = out + k * row_bytes;
            predict(row, row_bytes);
            // Must follow predict, which expects the samples in the file's byte order.
            if (to_machine_) {
                for (std::uint64_t b = 0; b + 1 < row_bytes; b += 2) {
                    std::swap(row[b], row[b + 1]);
                }
            }
            if (in_place) {
                continue;
            }
            const std::uint64_t y = y0 + k;
            // The remaining rows are tile padding below the image.
            if (y >= layout_.height) {
                break;
            }
            place(row, row_bytes, y, x0, plane);
        }
    }

private:
    // Undoes the predictor on one complete row, leaving the samples in file order. Rows are
    // independent of each other; predictor values other than 2 and 3 change nothing.
    void predict(std::uint8_t* row, std::uint64_t row_bytes) {
        const std::uint64_t s = geometry_.pixel_samples;
        const std::uint32_t size = layout_.stored_bytes;
        if (layout_.predictor == 2) {
            const std::uint64_t n = row_bytes / size;
            switch (size) {
            case 1: horizontal_sum<std::uint8_t>(row, n, s, false); break;
            case 2: horizontal_sum<std::uint16_t>(row, n, s, swap_); break;
            case 4: horizontal_sum<std::uint32_t>(row, n, s, swap_); break;
            default: horizontal_sum<std::uint64_t>(row, n, s, swap_); break;
            }
        } else if (layout_.predictor == 3) {
            // The floating-point predictor differences single bytes, so this sum runs over bytes
            // whatever the sample size, and it must finish before the bytes are regrouped.
            for (std::uint64_t i = s; i < row_bytes; ++i) {
                row[i] = static_cast<std::uint8_t>(row[i] + row[i - s]);
            }
            if (row_bytes < size) {
                return;
            }
            const std::uint64_t n = row_bytes / size;
            // The row holds the top bytes of all samples, then the next bytes, and so on. Writing
            // the samples back overwrites that order, hence the copy. Two 4-byte samples take
            // bytes 0, 2, 4, 6 and 1, 3, 5, 7, reversed for a little-endian file.
            regrouped_.assign(row, row + n * size);
            for (std::uint64_t j = 0; j < n; ++j) {
                for (std::uint32_t b = 0; b < size; ++b) {
                    // b = 0 is the most significant byte.
                    const std::uint32_t at = layout_.little_endian ? size - 1 - b : b;
                    row[j * size + at] = regrouped_[b * n + j];
                }
            }
        }
    }

    // Copies one decoded row to row y of the image from column x0, dropping the columns of a tile
    // that lie right of the image.
    void place(const std::uint8_t* row, std::uint64_t row_bytes, std::uint64_t y, std::uint64_t x0,
               std::uint64_t plane) {
        const std::uint8_t* source = row;
        if (layout_.sample_kind == SampleKind::uint9_15) {
            // Packed samples widen to two bytes each without scaling, so stored_bytes has to be 2
            // for this kind or the copies below would use the wrong stride.
            unpacked_.assign(geometry_.chunk_width * geometry_.pixel_samples * 2, 0);
            const std::uint32_t bits = layout_.bits_per_sample;
            const std::uint32_t mask = (1u << bits) - 1;
            const std::uint64_t n = geometry_.chunk_width * geometry_.pixel_samples;
            for (std::uint64_t k = 0; k < n; ++k) {
                const std::uint64_t start = k * bits;
                const std::uint64_t byte = start / 8;
                if (byte >= row_bytes) {
                    break;
                }
                std::uint32_t window = 0;
                for (std::uint64_t b = 0; b < 3; ++b) {
                    window = (window << 8) | (byte + b < row_bytes ? row[byte + b] : 0u);
                }
                // The bits are packed from the most significant end in either byte order. With 12
                // bits and bytes 12 34 56, sample 1 starts at bit 12: the window begins at 34, the
                // shift is 24 - 4 - 12 = 8, and the value is 0x456.
                const std::uint32_t value = (window >> (24 - (start % 8) - bits)) & mask;
                if (layout_.little_endian) {
                    unpacked_[2 * k] = static_cast<std::uint8_t>(value);
                    unpacked_[2 * k + 1] = static_cast<std::uint8_t>(value >> 8);
                } else {
                    unpacked_[2 * k] = static_cast<std::uint8_t>(value >> 8);
                    unpacked_[2 * k + 1] = static_cast<std::uint8_t>(value);
                }
            }
            source = unpacked_.data();
        }
        if (x0 >= layout_.width) {
            return;
        }
        const std::uint64_t m = std::min<std::uint64_t>(geometry_.chunk_width, layout_.width - x0);
        const std::uint64_t size = layout_.stored_bytes;
        const std::uint64_t spp = layout_.samples_per_pixel;
        if (!layout_.planar) {
            std::memcpy(samples_ + (y * layout_.width + x0) * spp * size, source, m * spp * size);
            return;
        }
        // A separate plane is woven into the interleaved buffer, one sample every spp. At width
        // 100 with 3 samples of 2 bytes, row 2 of plane 1 starts at (200 * 3 + 1) * 2 = 1202.
        std::uint8_t* target = samples_ + ((y * layout_.width + x0) * spp + plane) * size;
        for (std::uint64_t k = 0; k < m; ++k) {
            std::memcpy(target + k * spp * size, source + k * size, size);
        }
    }

    const tiff_detail::TiffBytes& bytes_;
    const Layout& layout_;
    const Geometry& geometry_;
    std::uint8_t* samples_;
    std::atomic<bool>& cut_short_;
    bool swap_;
    bool to_machine_;
    std::vector<std::uint8_t> regrouped_;
    std::vector<std::uint8_t> unpacked_;
};

// Tile offsets in the directory select tiles; otherwise the image is read as strips of full width.
// Throws when there are no offsets or the tile size is missing or outside 1 to 65536.
Geometry chunk_geometry(const tiff_detail::TiffBytes& bytes, const tiff_detail::Directory& directory,
                        const Layout& layout, bool& cut_short) {
    Geometry g;
    g.tiled = directory.find(kTileOffsets) != nullptr;
    g.offsets = directory.find(g.tiled ? kTileOffsets : kStripOffsets);
    g.counts = directory.find(g.tiled ? kTileByteCounts : kStripByteCounts);
    if (g.offsets == nullptr || g.offsets->count == 0) {
        throw_damaged();
    }
    if (g.tiled) {
        g.chunk_width = tiff_detail::scalar_value(bytes, directory, kTileWidth).value_or(0);
        const std::optional<std::uint32_t> length = tiff_detail::scalar_value(bytes, directory, kTileLength);
        if (!length) {
            throw_damaged();
        }
        g.chunk_height = *length;
        if (g.chunk_width < 1 || g.chunk_width > 65536 || g.chunk_height < 1 || g.chunk_height > 65536) {
            throw_damaged();
        }
        g.across = (layout.width + g.chunk_width - 1) / g.chunk_width;
    } else {
        g.chunk_width = layout.width;
        g.across = 1;
        const std::uint32_t rows = tiff_detail::scalar_value(bytes, directory, kRowsPerStrip).value_or(layout.height);
        // No row count means one strip for the whole image, zero is taken as one row, and a count
        // above the height is cut to it.
        g.chunk_height = rows == 0 ? 1 : std::min(rows, layout.height);
    }
    const std::uint64_t down = (layout.height + g.chunk_height - 1) / g.chunk_height;
    g.per_plane = g.across * down;
    const std::uint64_t planes = layout.planar ? layout.samples_per_pixel : 1;
    g.pixel_samples = layout.planar ? 1 : layout.samples_per_pixel;
    const std::uint64_t expected = planes * g.per_plane;
    // Surplus offsets are ignored. Too few are not an error: the chunks that exist are decoded and
    // the result is marked as cut short.
    g.decoded = std::min<std::uint64_t>(g.offsets->count, expected);
    if (g.offsets->count < expected) {
        cut_short = true;
    }
    return g;
}

}  // namespace

// The size of the full sample buffer, or a throw when the image is implausibly large for its file.
// Above 64 MiB the samples may take at most 1032 times the file's size, so a 1 MiB file can
// declare up to 1032 MiB.
std::uint64_t checked_sample_bytes(const tiff_detail::TiffBytes& bytes, const Layout& layout) {
    const std::uint64_t pixels = std::uint64_t{layout.width} * layout.height;
    if (pixels > kMaxPixels) {
        throw_damaged();
    }
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(pixels, std::uint64_t{layout.samples_per_pixel} * layout.stored_bytes, &total)) {
        throw_damaged();
    }
    if (total > kLargeBytes && total > kMaxExpansion * bytes.size) {
        throw_damaged();
    }
    return total;
}

// samples must have room for checked_sample_bytes, which is not checked here, and should be
// initialized, since undecoded parts are not written. Returns true when some data was missing.
bool decode_flat_tiff_samples_into(const tiff_detail::TiffBytes& bytes, const tiff_detail::Directory& directory,
                                   const Layout& layout, std::uint8_t* samples, bool machine_order) {
    bool short_from_start = false;
    const Geometry geometry = chunk_geometry(bytes, directory, layout, short_from_start);
    std::atomic<bool> cut_short{short_from_start};
    const int workers = task_workers(geometry.decoded);
    // Scratch memory, LZW tables and row buffers exist once per worker, so tasks use them without
    // locking and without allocating them anew for every chunk.
    struct WorkerState {
        std::vector<std::uint8_t> scratch;
        std::unique_ptr<LzwDecoder> lzw = std::make_unique<LzwDecoder>();
        std::unique_ptr<ChunkDecoder> decoder;
    };
    std::vector<WorkerState> states(static_cast<std::size_t>(workers));
    for (WorkerState& state : states) {
        state.decoder = std::make_unique<ChunkDecoder>(bytes, layout, geometry, samples, cut_short, machine_order);
    }
    run_tasks(geometry.decoded, workers, [&](std::size_t i, int worker) {
        WorkerState& state = states[static_cast<std::size_t>(worker)];
        state.decoder->decode(i, state.scratch, *state.lzw);
    });
    return cut_short.load();
}

SampleImage decode_flat_tiff_samples(const tiff_detail::TiffBytes& bytes, const tiff_detail::Directory& directory,
                                     const Layout& layout) {
    const std::uint64_t total = checked_sample_bytes(bytes, layout);
    SampleImage image;
    // Zero filling makes the missing parts of a cut-short image read as zero samples.
    image.samples.assign(total, 0);
    image.cut_short = decode_flat_tiff_samples_into(bytes, directory, layout, image.samples.data());
    return image;
}

}  // namespace velmor::psd::flat_tiff
