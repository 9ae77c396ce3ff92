/*
 * Computes a 16-byte MD5 digest in one call, without heap allocation. Whole 64-byte blocks are
 * mixed straight from the input, then the remainder is padded in a local buffer and mixed the same
 * way. The four state words carry the result from block to block, so blocks must be fed in input
 * order, and the final words are written out low byte first.
 */
#include "formats/pdf/md5.h"

#include <bit>
#include <cstring>

namespace velmor::pdf {

namespace {

// The per-round shifts and the sine-derived constants of RFC 1321.
constexpr std::array<std::uint32_t, 64> kShift{7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                               5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                               4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                               6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr std::array<std::uint32_t, 64> kSine{
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

struct State {
    std::uint32_t a = 0x67452301;
    std::uint32_t b = 0xefcdab89;
    std::uint32_t c = 0x98badcfe;
    std::uint32_t d = 0x10325476;

    void block(const std::uint8_t* p) noexcept {
        std::array<std::uint32_t, 16> m{};
        for (std::size_t i = 0; i < 16; ++i) {
            // Assembling each word from bytes, low byte first, gives the same value on any host
            // byte order and needs no alignment of the input.
            m[i] = std::uint32_t{p[4 * i]} | (std::uint32_t{p[4 * i + 1]} << 8) | (std::uint32_t{p[4 * i + 2]} << 16) |
                   (std::uint32_t{p[4 * i + 3]} << 24);
        }
        std::uint32_t aa = a;
        std::uint32_t bb = b;
        std::uint32_t cc = c;
        std::uint32_t dd = d;
        for (std::uint32_t i = 0; i < 64; ++i) {
            std::uint32_t f = 0;
            std::uint32_t g = 0;
            if (i < 16) {
                f = (bb & cc) | (~bb & dd);
                g = i;
            } else if (i < 32) {
                f = (dd & bb) | (~dd & cc);
                // Each later round visits the 16 words in its own order: here steps 16, 17 and 18
                // take words 1, 6 and 11.
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = bb ^ cc ^ dd;
                g = (3 * i + 5) % 16;
            } else {
                f = cc ^ (bb | ~dd);
                g = (7 * i) % 16;
            }
            // The sums rely on unsigned wraparound modulo 2^32. The rotated value is added to the
            // old bb below, after the other registers have shifted along by one.
            const std::uint32_t rotated = std::rotl(aa + f + kSine[i] + m[g], static_cast<int>(kShift[i]));
            aa = dd;
            dd = cc;
            cc = bb;
            bb += rotated;
        }
        // Adding the block's outcome to the earlier state, instead of replacing it, chains the
        // blocks together.
        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
};

}  // namespace

std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> bytes) noexcept {
    State state;
    const std::size_t whole = bytes.size() / 64;
    for (std::size_t i = 0; i < whole; ++i) {
        state.block(bytes.data() + 64 * i);
    }
    // The tail, a one bit, zeros and the length in bits fill one or two blocks.
    std::array<std::uint8_t, 128> tail{};
    const std::size_t rest = bytes.size() - 64 * whole;
    // An empty input may have a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (rest > 0) {
        std::memcpy(tail.data(), bytes.data() + 64 * whole, rest);
    }
    tail[rest] = 0x80;
    // The marker byte and the 8-byte length need 9 bytes after the data. A rest of 55 just fits in
    // 64, while 56 would need 65 and so takes a second block.
    const std::size_t tail_size = rest < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (std::size_t i = 0; i < 8; ++i) {
        tail[tail_size - 8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    for (std::size_t offset = 0; offset < tail_size; offset += 64) {
        state.block(tail.data() + offset);
    }
    std::array<std::uint8_t, 16> digest{};
    const std::array<std::uint32_t, 4> words{state.a, state.b, state.c, state.d};
    for (std::size_t i = 0; i < 16; ++i) {
        // Word 0x67452301 would come out as the bytes 01 23 45 67.
        digest[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
    }
    return digest;
}

}  // namespace velmor::pdf
