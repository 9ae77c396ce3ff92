/*
 * Implements RC4 and table-driven AES in CBC mode over whole buffers. Each AES call expands its
 * key into round keys for both directions, then handles blocks as four big-endian column words
 * whose inner rounds are table lookups and XORs. The encryption tables are built at compile time;
 * the decryption tables are filled once, on first use, and shared by all later calls. The padding
 * encryptor passes its work to the unpadded one and puts the IV in front, the layout the decryptor
 * takes when told that the data has an IV. Unusable sizes, keys or padding give an empty vector.
 */
#include "formats/pdf/ciphers.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <numeric>
#include <optional>
#include <utility>

namespace velmor::pdf {

// XOR with the key stream is its own inverse, so the same call encrypts and decrypts.
std::vector<std::uint8_t> rc4(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, 256> state{};
    std::iota(state.begin(), state.end(), std::uint8_t{0});
    if (!key.empty()) {
        std::uint8_t j = 0;
        for (std::size_t i = 0; i < 256; ++i) {
            // A short key repeats: with 5 bytes, step 5 uses key[0] again. The cast to 8 bits does
            // the modulo 256 that keeps j a valid index.
            j = static_cast<std::uint8_t>(j + state[i] + key[i % key.size()]);
            std::swap(state[i], state[j]);
        }
    }
    std::vector<std::uint8_t> out(data.size());
    std::uint8_t i = 0;
    std::uint8_t j = 0;
    for (std::size_t n = 0; n < data.size(); ++n) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + state[i]);
        std::swap(state[i], state[j]);
        // The swap has to come first, since the output index uses the swapped entries. The sum is
        // computed as int, so the cast wraps it: 200 + 100 picks entry 44.
        out[n] = data[n] ^ state[static_cast<std::uint8_t>(state[i] + state[j])];
    }
    return out;
}

namespace {

using Block = std::array<std::uint8_t, 16>;

// The key expansion, the forward tables and the inverse substitution all draw on this table. It
// has to stay a permutation, or the inverse would have gaps.
constexpr std::array<std::uint8_t, 256> kSbox{
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76, 0xca, 0x82, 0xc9,
    0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0, 0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f,
    0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15, 0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07,
    0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75, 0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3,
    0x29, 0xe3, 0x2f, 0x84, 0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58,
    0xcf, 0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8, 0x51, 0xa3,
    0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2, 0xcd, 0x0c, 0x13, 0xec, 0x5f,
    0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73, 0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88,
    0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb, 0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac,
    0x62, 0x91, 0x95, 0xe4, 0x79, 0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a,
    0xae, 0x08, 0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a, 0x70,
    0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e, 0xe1, 0xf8, 0x98, 0x11,
    0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf, 0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42,
    0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16};

// Doubles a value in the AES field: when the top bit is shifted out, 0x1b is XORed in. 0x57
// becomes 0xae, and 0x80 becomes 0x1b.
constexpr std::uint8_t xtime(std::uint8_t x) noexcept {
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1b : 0));
}

// Multiplies in the same field by shift and add, with XOR as the addition. For y = 9 it combines x
// and x doubled three times, so 2 times 9 is 2 ^ 16 = 18.
constexpr std::uint8_t multiply(std::uint8_t x, std::uint8_t y) noexcept {
    std::uint8_t product = 0;
    while (y != 0) {
        if ((y & 1) != 0) {
            product ^= x;
        }
        x = xtime(x);
        y >>= 1;
    }
    return product;
}

// Products with the inverse mix-columns coefficients 9, 11, 13 and 14.
struct MixTables {
    std::array<std::uint8_t, 256> x9{};
    std::array<std::uint8_t, 256> x11{};
    std::array<std::uint8_t, 256> x13{};
    std::array<std::uint8_t, 256> x14{};
};

constexpr MixTables make_mix_tables() noexcept {
    MixTables t;
    for (std::size_t i = 0; i < 256; ++i) {
        const auto x = static_cast<std::uint8_t>(i);
        t.x9[i] = multiply(x, 9);
        t.x11[i] = multiply(x, 11);
        t.x13[i] = multiply(x, 13);
        t.x14[i] = multiply(x, 14);
    }
    return t;
}

// Computed at compile time, so it can be used from any thread without setup.
constexpr MixTables kMix = make_mix_tables();

// The first byte, row 0 of the column, goes into the top bits. The tables, round keys, load and
// store all depend on this order.
constexpr std::uint32_t word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) noexcept {
    return (std::uint32_t{b0} << 24) | (std::uint32_t{b1} << 16) | (std::uint32_t{b2} << 8) | b3;
}

// The counterpart of word, for an index of 0 to 3: index 1 of 0x11223344 is 0x22.
constexpr std::uint8_t byte_of(std::uint32_t w, int index) noexcept {
    return static_cast<std::uint8_t>(w >> (24 - 8 * index));
}

// Sub-bytes and mix-columns of one byte at row 0 of a column, rotated for
// the other rows: four lookups and XORs make a round's column.
struct ForwardTables {
    std::array<std::uint32_t, 256> t0{}, t1{}, t2{}, t3{};
};

constexpr ForwardTables make_forward_tables() noexcept {
    ForwardTables t;
    for (std::size_t i = 0; i < 256; ++i) {
        const std::uint8_t s = kSbox[i];
        // The bytes are s times 2, 1, 1 and 3, the first column of the mix-columns matrix. For i =
        // 0, s is 0x63 and the word is 0xc66363a5.
        const std::uint32_t w = word(xtime(s), s, s, static_cast<std::uint8_t>(xtime(s) ^ s));
        t.t0[i] = w;
        // Each further table is the same word rotated right by one more byte, so 0xc66363a5
        // becomes 0xa5c66363 here.
        t.t1[i] = (w >> 8) | (w << 24);
        t.t2[i] = (w >> 16) | (w << 16);
        t.t3[i] = (w >> 24) | (w << 8);
    }
    return t;
}

constexpr ForwardTables kForward = make_forward_tables();

// The inverse substitution and its products with the inverse mix-columns
// coefficients, derived from the forward table the first time anything
// decrypts.
struct InverseTables {
    std::array<std::uint8_t, 256> sbox{};
    std::array<std::uint32_t, 256> t0{}, t1{}, t2{}, t3{};
};

const InverseTables& inverse_tables() {
    static InverseTables tables;
    static std::once_flag once;
    // Threads that arrive during the first fill wait until it is done. Afterwards the tables are
    // only read, and the reference stays valid because they are static.
    std::call_once(once, [] {
        // This pass has to finish before the next one starts: it fills the entries in the order of
        // kSbox's values, while the next reads them by index.
        for (std::size_t i = 0; i < 256; ++i) {
            tables.sbox[kSbox[i]] = static_cast<std::uint8_t>(i);
        }
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint8_t s = tables.sbox[i];
            // Coefficients 14, 9, 13 and 11 form the first column of the inverse matrix.
            const std::uint32_t w = word(kMix.x14[s], kMix.x9[s], kMix.x13[s], kMix.x11[s]);
            tables.t0[i] = w;
            tables.t1[i] = (w >> 8) | (w << 24);
            tables.t2[i] = (w >> 16) | (w << 16);
            tables.t3[i] = (w >> 24) | (w << 8);
        }
    });
    return tables;
}

// Round keys as big-endian column words: forward order for encryption, and
// reversed with inverse mix-columns applied to the inner rounds for the
// equivalent inverse cipher.
struct KeySchedule {
    // 10, 12 or 14 for keys of 16, 24 or 32 bytes; each list below holds four words for every
    // round and four more for the initial key.
    std::size_t rounds = 0;
    std::vector<std::uint32_t> forward;
    std::vector<std::uint32_t> inverse;
};

// Applies inverse mix-columns alone. The inverse tables cannot serve here because they also
// substitute each byte, which round keys must not undergo.
std::uint32_t inverse_mix(std::uint32_t w) noexcept {
    const std::uint8_t a0 = byte_of(w, 0);
    const std::uint8_t a1 = byte_of(w, 1);
    const std::uint8_t a2 = byte_of(w, 2);
    const std::uint8_t a3 = byte_of(w, 3);
    return word(kMix.x14[a0] ^ kMix.x11[a1] ^ kMix.x13[a2] ^ kMix.x9[a3],
                kMix.x9[a0] ^ kMix.x14[a1] ^ kMix.x11[a2] ^ kMix.x13[a3],
                kMix.x13[a0] ^ kMix.x9[a1] ^ kMix.x14[a2] ^ kMix.x11[a3],
                kMix.x11[a0] ^ kMix.x13[a1] ^ kMix.x9[a2] ^ kMix.x14[a3]);
}

std::optional<KeySchedule> aes_key_schedule(std::span<const std::uint8_t> key) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
        return std::nullopt;
    }
    const std::size_t nk = key.size() / 4;
    KeySchedule schedule;
    // A 16-byte key gives nk = 4, 10 rounds and 44 words; a 32-byte key gives 8, 14 and 60.
    schedule.rounds = nk + 6;
    const std::size_t words = 4 * (schedule.rounds + 1);
    std::vector<std::uint32_t>& w = schedule.forward;
    w.resize(words);
    for (std::size_t i = 0; i < nk; ++i) {
        w[i] = word(key[4 * i], key[4 * i + 1], key[4 * i + 2], key[4 * i + 3]);
    }
    std::uint8_t rcon = 1;
    for (std::size_t i = nk; i < words; ++i) {
        std::uint32_t t = w[i - 1];
        if (i % nk == 0) {
            // Rotates the word left by one byte, substitutes each byte and XORs the round constant
            // into the first.
            t = word(static_cast<std::uint8_t>(kSbox[byte_of(t, 1)] ^ rcon), kSbox[byte_of(t, 2)],
                     kSbox[byte_of(t, 3)], kSbox[byte_of(t, 0)]);
            // Doubling in the field rather than plain shifting carries the constant past 0x80 to
            // 0x1b and then 0x36, which 16-byte keys need.
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            // Reached only with 32-byte keys, which substitute once more, without rotation,
            // halfway through each group of eight words.
            t = word(kSbox[byte_of(t, 0)], kSbox[byte_of(t, 1)], kSbox[byte_of(t, 2)], kSbox[byte_of(t, 3)]);
        }
        w[i] = w[i - nk] ^ t;
    }
    schedule.inverse.resize(words);
    for (std::size_t round = 0; round <= schedule.rounds; ++round) {
        for (std::size_t c = 0; c < 4; ++c) {
            // Rounds are reversed but the columns within a round keep their order: with 10 rounds,
            // round 0 takes words 40 to 43.
            const std::uint32_t k = w[4 * (schedule.rounds - round) + c];
            // The inner decryption rounds apply inverse mix-columns before adding the key, so the
            // key has to be mixed as well. The first and last keys are added outside those rounds
            // and stay as they are.
            schedule.inverse[4 * round + c] = round == 0 || round == schedule.rounds ? k : inverse_mix(k);
        }
    }
    return schedule;
}

void load(const std::uint8_t* in, std::array<std::uint32_t, 4>& s) noexcept {
    for (std::size_t c = 0; c < 4; ++c) {
        s[c] = word(in[4 * c], in[4 * c + 1], in[4 * c + 2], in[4 * c + 3]);
    }
}

void store(const std::array<std::uint32_t, 4>& s, std::uint8_t* out) noexcept {
    for (std::size_t c = 0; c < 4; ++c) {
        for (int b = 0; b < 4; ++b) {
            out[4 * c + static_cast<std::size_t>(b)] = byte_of(s[c], b);
        }
    }
}

// The input is loaded completely before anything is stored, so in and out may be the same block;
// the CBC encryptor relies on that.
void encrypt_block(const KeySchedule& schedule, const std::uint8_t* in, std::uint8_t* out) noexcept {
    const std::uint32_t* k = schedule.forward.data();
    std::array<std::uint32_t, 4> s{};
    load(in, s);
    for (std::size_t c = 0; c < 4; ++c) {
        s[c] ^= k[c];
    }
    std::array<std::uint32_t, 4> t{};
    for (std::size_t round = 1; round < schedule.rounds; ++round) {
        k += 4;
        for (std::size_t c = 0; c < 4; ++c) {
            // Taking row r from column c + r performs shift-rows. Each new column reads four old
            // ones, so results go to t and replace s only after all four are made.
            t[c] = kForward.t0[byte_of(s[c], 0)] ^ kForward.t1[byte_of(s[(c + 1) % 4], 1)] ^
                   kForward.t2[byte_of(s[(c + 2) % 4], 2)] ^ kForward.t3[byte_of(s[(c + 3) % 4], 3)] ^ k[c];
        }
        s = t;
    }
    k += 4;
    for (std::size_t c = 0; c < 4; ++c) {
        // The last round has no mix-columns, so it uses the plain substitution instead of the
        // tables.
        t[c] = word(kSbox[byte_of(s[c], 0)], kSbox[byte_of(s[(c + 1) % 4], 1)], kSbox[byte_of(s[(c + 2) % 4], 2)],
                    kSbox[byte_of(s[(c + 3) % 4], 3)]) ^
               k[c];
    }
    store(t, out);
}

void decrypt_block(const KeySchedule& schedule, const InverseTables& inv, const std::uint8_t* in,
                   std::uint8_t* out) noexcept {
    const std::uint32_t* k = schedule.inverse.data();
    std::array<std::uint32_t, 4> s{};
    load(in, s);
    for (std::size_t c = 0; c < 4; ++c) {
        s[c] ^= k[c];
    }
    std::array<std::uint32_t, 4> t{};
    for (std::size_t round = 1; round < schedule.rounds; ++round) {
        k += 4;
        for (std::size_t c = 0; c < 4; ++c) {
            // Row r now comes from column c - r, written as + 3, + 2 and + 1 modulo 4, which
            // undoes the shift made when encrypting.
            t[c] = inv.t0[byte_of(s[c], 0)] ^ inv.t1[byte_of(s[(c + 3) % 4], 1)] ^
                   inv.t2[byte_of(s[(c + 2) % 4], 2)] ^ inv.t3[byte_of(s[(c + 1) % 4], 3)] ^ k[c];
        }
        s = t;
    }
    k += 4;
    for (std::size_t c = 0; c < 4; ++c) {
        t[c] = word(inv.sbox[byte_of(s[c], 0)], inv.sbox[byte_of(s[(c + 3) % 4], 1)],
                    inv.sbox[byte_of(s[(c + 2) % 4], 2)], inv.sbox[byte_of(s[(c + 1) % 4], 3)]) ^
               k[c];
    }
    store(t, out);
}

}  // namespace

std::vector<std::uint8_t> aes_cbc_decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data,
                                          bool data_has_iv, bool remove_padding) {
    const std::optional<KeySchedule> schedule = aes_key_schedule(key);
    if (!schedule) {
        return {};
    }
    // Starts as zeros, which serves as the IV when the data does not bring one.
    Block chain{};
    if (data_has_iv) {
        if (data.size() < 16) {
            return {};
        }
        std::copy_n(data.begin(), 16, chain.begin());
        data = data.subspan(16);
    }
    // Also catches data that held nothing but an IV. Past this point there is at least one whole
    // block, so out.back() below is valid.
    if (data.empty() || data.size() % 16 != 0) {
        return {};
    }
    const InverseTables& inverse = inverse_tables();
    std::vector<std::uint8_t> out(data.size());
    for (std::size_t at = 0; at < data.size(); at += 16) {
        decrypt_block(*schedule, inverse, data.data() + at, out.data() + at);
        for (std::size_t i = 0; i < 16; ++i) {
            out[at + i] ^= chain[i];
        }
        // The next block is XORed with this block's ciphertext, not its plaintext, so it is copied
        // from data.
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), 16, chain.begin());
    }
    if (remove_padding) {
        const std::uint8_t pad = out.back();
        // The last byte gives the padding length, 1 to 16, and every padding byte has to repeat
        // it. A single block made up of sixteen bytes of 16 is valid and leaves an empty result.
        if (pad < 1 || pad > 16 || pad > out.size()) {
            return {};
        }
        for (std::size_t i = out.size() - pad; i < out.size(); ++i) {
            if (out[i] != pad) {
                return {};
            }
        }
        out.resize(out.size() - pad);
    }
    return out;
}

std::vector<std::uint8_t> aes_cbc_encrypt_no_pad(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                                 std::span<const std::uint8_t> data) {
    const std::optional<KeySchedule> schedule = aes_key_schedule(key);
    if (!schedule || iv.size() != 16 || data.size() % 16 != 0) {
        return {};
    }
    Block chain{};
    std::copy_n(iv.begin(), 16, chain.begin());
    std::vector<std::uint8_t> out(data.size());
    for (std::size_t at = 0; at < data.size(); at += 16) {
        for (std::size_t i = 0; i < 16; ++i) {
            // The chain block serves as IV, cipher input and output in turn. After the in-place
            // encryption it holds the ciphertext that the next block is mixed with.
            chain[i] ^= data[at + i];
        }
        encrypt_block(*schedule, chain.data(), chain.data());
        std::copy(chain.begin(), chain.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return out;
}

std::vector<std::uint8_t> aes_cbc_encrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                          std::span<const std::uint8_t> data) {
    if (iv.size() != 16) {
        return {};
    }
    std::vector<std::uint8_t> padded(data.begin(), data.end());
    // There is always some padding, so it can be removed without ambiguity: 20 bytes get 12 more,
    // and 32 bytes get a full block of 16.
    const std::size_t pad = 16 - data.size() % 16;
    padded.insert(padded.end(), pad, static_cast<std::uint8_t>(pad));
    const std::vector<std::uint8_t> cipher = aes_cbc_encrypt_no_pad(key, iv, padded);
    // The padded input is never empty and the IV size was checked above, so an empty result here
    // means an unusable key size.
    if (cipher.empty()) {
        return {};
    }
    // For 20 bytes of data the result is 48 bytes: 16 of IV and 32 of ciphertext.
    std::vector<std::uint8_t> out(iv.begin(), iv.end());
    out.insert(out.end(), cipher.begin(), cipher.end());
    return out;
}

}  // namespace velmor::pdf
