/*
 * Two independent checks walk the chunks of a PNG by their declared lengths. One adds up what the
 * text and profile chunks unpack to, inflating them into a scratch buffer that is overwritten each
 * round, and stops once the budget is passed. The other reads only 8-byte pieces through a
 * callback and compares each declared length with the space left; its in-memory form wraps the
 * span in such a callback. Both answer true for data they cannot judge, so false means that an
 * excess was found.
 */
#include "formats/png/png_metadata.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace velmor::png {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t read_be32(const std::uint8_t* at) noexcept {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

// The bytes a zlib stream inflates to, counting at most `limit` + 1.
std::uint64_t inflated_size(std::span<const std::uint8_t> stream, std::uint64_t limit) noexcept {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return 0;
    }
    std::array<std::uint8_t, 16384> scratch{};
    std::uint64_t total = 0;
    std::size_t consumed = 0;
    int status = Z_OK;
    // The limit is tested between rounds of at most 16384 output bytes. Any status but Z_OK, such
    // as the stream's end or damaged data, also ends the loop, and the bytes produced until then
    // count.
    while (status == Z_OK && total <= limit) {
        // zlib counts its input in 32-bit units.
        const std::size_t step = std::min<std::size_t>(stream.size() - consumed, std::size_t{1} << 30);
        z.next_in = const_cast<Bytef*>(stream.data() + consumed);
        z.avail_in = static_cast<uInt>(step);
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        status = inflate(&z, Z_NO_FLUSH);
        consumed += step - z.avail_in;
        total += scratch.size() - z.avail_out;
        // Input used up with a full output buffer is no reason to stop: zlib may still hold
        // output, so another round runs without new input and ends in Z_BUF_ERROR if nothing was
        // left.
        if (status == Z_BUF_ERROR || (status == Z_OK && z.avail_out != 0 && consumed == stream.size())) {
            break;  // the stream ends early: what came out so far is all
        }
    }
    inflateEnd(&z);
    return total;
}

// Offset just past the first NUL at or after `from`, or the end.
std::size_t after_nul(std::span<const std::uint8_t> data, std::size_t from) noexcept {
    // Clamping `from` lets calls be chained: a first search that found no NUL passes the end on,
    // and the second answers the end again.
    const auto start = data.begin() + static_cast<std::ptrdiff_t>(std::min(from, data.size()));
    const auto found = std::find(start, data.end(), 0);
    return found == data.end() ? data.size() : static_cast<std::size_t>(found - data.begin()) + 1;
}

// The bytes one metadata chunk unpacks to (0 for any other chunk).
std::uint64_t unpacked_size(const std::uint8_t* type, std::span<const std::uint8_t> data,
                            std::uint64_t limit) noexcept {
    if (std::memcmp(type, "tEXt", 4) == 0) {
        return data.size();
    }
    if (std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iCCP", 4) == 0) {
        // keyword, NUL, compression method, stream
        const std::size_t method = after_nul(data, 0);
        return method < data.size() ? inflated_size(data.subspan(method + 1), limit) : 0;
    }
    if (std::memcmp(type, "iTXt", 4) == 0) {
        // keyword, NUL, compressed flag, method, language, NUL, translated keyword, NUL, text
        const std::size_t flag = after_nul(data, 0);
        // Both the flag and the method byte must be there, which also keeps the read of data[flag]
        // below in range.
        if (flag + 2 > data.size()) {
            return 0;
        }
        // The inner call skips the language, the outer one the translated keyword. With a
        // one-letter keyword and the language "en", flag is 2, the language starts at 4, the
        // translated keyword at 7 and, if that is empty, the text at 8.
        const std::size_t text = after_nul(data, after_nul(data, flag + 2));
        if (data[flag] == 0) {
            return data.size();
        }
        return text < data.size() ? inflated_size(data.subspan(text), limit) : 0;
    }
    return 0;
}

}  // namespace

bool metadata_within_budget(std::span<const std::uint8_t> bytes, std::uint64_t budget) noexcept {
    if (bytes.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
        return true;
    }
    std::uint64_t total = 0;
    std::size_t at = kSignature.size();
    while (bytes.size() - at >= 12) {
        const std::uint64_t length = read_be32(bytes.data() + at);
        const std::uint8_t* type = bytes.data() + at + 4;
        // This check keeps `at` from passing the end, so the subtraction in the loop condition
        // cannot wrap.
        if (length > bytes.size() - at - 12) {
            return true;
        }
        const std::span<const std::uint8_t> data = bytes.subspan(at + 8, static_cast<std::size_t>(length));
        // The subtraction cannot wrap, because the walk returns as soon as the total exceeds the
        // budget.
        total += unpacked_size(type, data, budget - total);
        if (total > budget) {
            return false;
        }
        if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + static_cast<std::size_t>(length);
    }
    return true;
}

namespace {

// The chunk walk of a PNG that starts at `begin` (past its signature checked
// by the caller) and whose bytes end at `end`.
bool png_chunks_within(std::uint64_t begin, std::uint64_t end, const PieceReader& read_at) {
    std::array<std::uint8_t, 8> piece{};
    std::uint64_t at = begin + kSignature.size();
    // An icon entry may declare fewer bytes than a signature, which puts `at` past `end` from the
    // start; testing that first keeps the subtraction from wrapping.
    while (at <= end && end - at >= 8) {
        if (!read_at(at, piece)) {
            return true;
        }
        const std::uint64_t length = read_be32(piece.data());
        // The 12 bytes are length, type and checksum. With 100 bytes left, a length of 88 fits and
        // 89 does not. The sum is 64 bits wide, so the largest declared length cannot wrap it.
        if (length + 12 > end - at) {
            return std::memcmp(piece.data() + 4, "IDAT", 4) == 0;
        }
        if (std::memcmp(piece.data() + 4, "IEND", 4) == 0) {
            break;
        }
        at += 12 + length;
    }
    return true;
}

}  // namespace

bool chunks_within_file(std::uint64_t size, const PieceReader& read_at) {
    std::array<std::uint8_t, 8> piece{};
    if (size < kSignature.size() || !read_at(0, piece)) {
        return true;
    }
    if (piece == kSignature) {
        return png_chunks_within(0, size, read_at);
    }
    // An icon or cursor file: the framework's reader hands its PNG entries to libpng too.
    if (piece[0] != 0 || piece[1] != 0 || (piece[2] != 1 && piece[2] != 2) || piece[3] != 0) {
        return true;
    }
    const std::uint64_t count = piece[4] | (std::uint64_t{piece[5]} << 8);
    // Directory entries of 16 bytes follow the 6-byte head. The second condition ends the loop
    // where the file is too short for the entries it counts.
    for (std::uint64_t i = 0; i < count && 6 + 16 * (i + 1) <= size; ++i) {
        if (!read_at(6 + 16 * i + 8, piece)) {
            return true;
        }
        const std::uint64_t entry_size = piece[0] | (std::uint64_t{piece[1]} << 8) | (std::uint64_t{piece[2]} << 16) |
                                         (std::uint64_t{piece[3]} << 24);
        const std::uint64_t offset = piece[4] | (std::uint64_t{piece[5]} << 8) | (std::uint64_t{piece[6]} << 16) |
                                     (std::uint64_t{piece[7]} << 24);
        // `piece` is reused for the signature here, so size and offset must be decoded before this
        // line. Entries that are not PNG are skipped rather than failed.
        if (offset > size || size - offset < kSignature.size() || !read_at(offset, piece) || piece != kSignature) {
            continue;
        }
        if (!png_chunks_within(offset, offset + std::min(entry_size, size - offset), read_at)) {
            return false;
        }
    }
    return true;
}

bool chunks_within_file(std::span<const std::uint8_t> bytes) {
    return chunks_within_file(bytes.size(), [bytes](std::uint64_t offset, std::array<std::uint8_t, 8>& piece) {
        if (offset > bytes.size() || bytes.size() - offset < piece.size()) {
            return false;
        }
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), piece.size(), piece.begin());
        return true;
    });
}

}  // namespace velmor::png
