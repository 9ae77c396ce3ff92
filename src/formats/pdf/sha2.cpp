/*
 * Computes SHA-256, SHA-384 and SHA-512 digests of a message held in memory. Each public function
 * supplies an initial state, pads a copy of the message to whole blocks, runs the blocks in order
 * through one shared compression template, and writes the state out big-endian. The word type,
 * round table and rotation counts select the family member, and must be changed together. No state
 * is kept between calls.
 */
#include "formats/pdf/sha2.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace velmor::pdf {

namespace {

// Entry i is added in round i, so the order matters, and the table's length sets the number of
// rounds through template deduction in compress.
constexpr std::array<std::uint32_t, 64> kRound256{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The 64-bit counterpart, whose 80 entries give compress its 80 rounds.
constexpr std::array<std::uint64_t, 80> kRound512{
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

// The message with its 0x80 byte, zero fill and big-endian bit length,
// a whole number of blocks long.
std::vector<std::uint8_t> padded(std::span<const std::uint8_t> bytes, std::size_t block, std::size_t length_field) {
    std::vector<std::uint8_t> message(bytes.begin(), bytes.end());
    message.push_back(0x80);
    // Stops where exactly the length field still fits. With 64-byte blocks and an 8-byte field, a
    // 3-byte message fills to 56 and ends at 64; a 56-byte message is already at 57 after the 0x80
    // byte, so it fills to 120 and ends at 128. An empty message still yields one block.
    while (message.size() % block != block - length_field) {
        message.push_back(0);
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    // The bit count takes 8 bytes; a 16-byte field gets 8 leading zero bytes first, and an 8-byte
    // field gets none.
    message.insert(message.end(), length_field - 8, 0);
    for (int shift = 56; shift >= 0; shift -= 8) {
        message.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    return message;
}

// Builds the value by shifts, so the result doesn't depend on the host's byte order or on the
// alignment of p. Bytes 61 62 63 80 in hex become 0x61626380. The caller must provide sizeof(Word)
// readable bytes.
template <typename Word>
Word load_be(const std::uint8_t* p) noexcept {
    Word value = 0;
    for (std::size_t i = 0; i < sizeof(Word); ++i) {
        value = static_cast<Word>((value << 8) | p[i]);
    }
    return value;
}

// N may be shorter than the state, in which case the trailing words are dropped; it must not
// exceed 8 * sizeof(Word), or the index would leave the array.
template <typename Word, std::size_t N>
std::array<std::uint8_t, N> store_be(const std::array<Word, 8>& state) noexcept {
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        const Word word = state[i / sizeof(Word)];
        // The most significant byte comes first: with 64-bit words, byte 5 is word 0 shifted right
        // by 16.
        out[i] = static_cast<std::uint8_t>(word >> (8 * (sizeof(Word) - 1 - i % sizeof(Word))));
    }
    return out;
}

// The rotation and shift counts of one member of the family: the message
// schedule's two sigma functions, then the rounds' two.
struct Rotations {
    // In the two schedule triples the third number is a plain shift that discards bits, while the
    // round triples hold three rotations. The initialisers below rely on this field order.
    int schedule0[3];
    int schedule1[3];
    int round0[3];
    int round1[3];
};

constexpr Rotations kRotations256{{7, 18, 3}, {17, 19, 10}, {2, 13, 22}, {6, 11, 25}};
constexpr Rotations kRotations512{{1, 8, 7}, {19, 61, 6}, {28, 34, 39}, {14, 18, 41}};

// One block of SHA-256 (32-bit words, 64 rounds) or SHA-512 (64-bit, 80).
template <typename Word, std::size_t Rounds>
void compress(std::array<Word, 8>& state, const std::uint8_t* p, const std::array<Word, Rounds>& constants,
              const Rotations& r) noexcept {
    // The block supplies the first 16 words, 64 or 128 bytes read from p, and the rest are derived
    // from them. Word 16, for example, mixes words 0, 1, 9 and 14. Sums wrap at the word size, as
    // the algorithm requires, so Word must be unsigned.
    std::array<Word, Rounds> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        w[i] = load_be<Word>(p + sizeof(Word) * i);
    }
    for (std::size_t i = 16; i < Rounds; ++i) {
        const Word a = w[i - 15];
        const Word b = w[i - 2];
        const Word s0 = std::rotr(a, r.schedule0[0]) ^ std::rotr(a, r.schedule0[1]) ^ (a >> r.schedule0[2]);
        const Word s1 = std::rotr(b, r.schedule1[0]) ^ std::rotr(b, r.schedule1[1]) ^ (b >> r.schedule1[2]);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The rounds work on a copy because the old state is needed again at the end.
    std::array<Word, 8> v = state;
    for (std::size_t i = 0; i < Rounds; ++i) {
        const Word s1 = std::rotr(v[4], r.round1[0]) ^ std::rotr(v[4], r.round1[1]) ^ std::rotr(v[4], r.round1[2]);
        // Bit by bit, a 1 in v[4] picks the bit of v[5] and a 0 picks that of v[6].
        const Word choose = (v[4] & v[5]) ^ (~v[4] & v[6]);
        const Word t1 = v[7] + s1 + choose + constants[i] + w[i];
        const Word s0 = std::rotr(v[0], r.round0[0]) ^ std::rotr(v[0], r.round0[1]) ^ std::rotr(v[0], r.round0[2]);
        const Word majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        // Moves every working word up one place, dropping the old v[7], which t1 has already used.
        // The copy runs backward because the ranges overlap. s0 and majority must be computed
        // before this step, since they read the old v[0] to v[2]; afterwards v[4] holds the old
        // v[3], to which t1 is added.
        std::copy_backward(v.begin(), v.end() - 1, v.end());
        v[4] += t1;
        v[0] = t1 + s0 + majority;
    }
    // Adding the incoming state chains the blocks, so each one depends on those before it and they
    // must be processed in order.
    for (std::size_t i = 0; i < 8; ++i) {
        state[i] += v[i];
    }
}

void sha512_block(std::array<std::uint64_t, 8>& state, const std::uint8_t* p) noexcept {
    compress(state, p, kRound512, kRotations512);
}

// The engine that SHA-384 and SHA-512 share; they differ in the initial
// state and in how much of the result they keep.
std::array<std::uint64_t, 8> run_hash(std::array<std::uint64_t, 8> state, std::span<const std::uint8_t> bytes) {
    const std::vector<std::uint8_t> message = padded(bytes, 128, 16);
    for (std::size_t at = 0; at < message.size(); at += 128) {
        sha512_block(state, message.data() + at);
    }
    return state;
}

}  // namespace

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) {
    std::array<std::uint32_t, 8> state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // Blocks of 64 bytes are sixteen 32-bit words, and the length field is 8 bytes here.
    const std::vector<std::uint8_t> message = padded(bytes, 64, 8);
    for (std::size_t at = 0; at < message.size(); at += 64) {
        compress(state, message.data() + at, kRound256, kRotations256);
    }
    return store_be<std::uint32_t, 32>(state);
}

std::array<std::uint8_t, 48> sha384(std::span<const std::uint8_t> bytes) {
    // Keeps the first six of the eight state words. Because the initial state differs, the result
    // is not a shortened SHA-512 digest of the same message.
    return store_be<std::uint64_t, 48>(run_hash({0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17,
                                                 0x152fecd8f70e5939, 0x67332667ffc00b31, 0x8eb44a8768581511,
                                                 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4},
                                                bytes));
}

std::array<std::uint8_t, 64> sha512(std::span<const std::uint8_t> bytes) {
    // All eight words are kept, 64 bytes in total.
    return store_be<std::uint64_t, 64>(run_hash({0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                                 0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                                 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179},
                                                bytes));
}

}  // namespace velmor::pdf
