/*
 * Decodes one 16-byte BC6H block into sixteen RGB texels of floats. The leading bits pick a row of
 * the mode table, whose layout text, parsed once, tells where each following bit belongs in the
 * endpoints. These are then sign-extended, rebuilt from deltas and widened to 16 bits, and each
 * texel mixes a pair of them by its index before the result becomes a half float. The block is a
 * single bit stream, so mode, endpoint fields, partition and indices have to be read in just that
 * order.
 */
#include "formats/dds/dds_bc7_tables_p.h"
#include "formats/dds/dds_bits_p.h"
#include "formats/dds/dds_blocks.h"
#include "formats/dds/dds_codec.h"

#include <array>
#include <cstring>
#include <string_view>

namespace velmor::dds {

using namespace detail;

namespace {

struct Bc6hMode {
    std::uint32_t value;     // the mode bits as read
    int mode_bits;           // 2 or 5
    int regions;             // 1 or 2
    bool transformed;        // endpoints after the first are deltas
    int endpoint_bits;       // precision of the first endpoint
    int delta_bits[3];       // precision of the other endpoints, R, G, B
    std::string_view layout; // fields in stream order: "<channel><endpoint>:<first bit>[-<last bit>]"
};

// Fields are read one bit at a time from the first to the last named bit.
constexpr Bc6hMode kModes[14] = {
    {0, 2, 2, true, 10, {5, 5, 5},
     "g2:4 b2:4 b3:4 r0:0-9 g0:0-9 b0:0-9 r1:0-4 g3:4 g2:0-3 g1:0-4 b3:0 g3:0-3 b1:0-4 b3:1 b2:0-3 r2:0-4 b3:2 "
     "r3:0-4 b3:3"},
    {1, 2, 2, true, 7, {6, 6, 6},
     "g2:5 g3:4 g3:5 r0:0-6 b3:0 b3:1 b2:4 g0:0-6 b2:5 b3:2 g2:4 b0:0-6 b3:3 b3:5 b3:4 r1:0-5 g2:0-3 g1:0-5 "
     "g3:0-3 b1:0-5 b2:0-3 r2:0-5 r3:0-5"},
    {2, 5, 2, true, 11, {5, 4, 4},
     "r0:0-9 g0:0-9 b0:0-9 r1:0-4 r0:10 g2:0-3 g1:0-3 g0:10 b3:0 g3:0-3 b1:0-3 b0:10 b3:1 b2:0-3 r2:0-4 b3:2 "
     "r3:0-4 b3:3"},
    {6, 5, 2, true, 11, {4, 5, 4},
     "r0:0-9 g0:0-9 b0:0-9 r1:0-3 r0:10 g3:4 g2:0-3 g1:0-4 g0:10 g3:0-3 b1:0-3 b0:10 b3:1 b2:0-3 r2:0-3 b3:0 "
     "b3:2 r3:0-3 g2:4 b3:3"},
    {10, 5, 2, true, 11, {4, 4, 5},
     "r0:0-9 g0:0-9 b0:0-9 r1:0-3 r0:10 b2:4 g2:0-3 g1:0-3 g0:10 b3:0 g3:0-3 b1:0-4 b0:10 b2:0-3 r2:0-3 b3:1 "
     "b3:2 r3:0-3 b3:4 b3:3"},
    {14, 5, 2, true, 9, {5, 5, 5},
     "r0:0-8 b2:4 g0:0-8 g2:4 b0:0-8 b3:4 r1:0-4 g3:4 g2:0-3 g1:0-4 b3:0 g3:0-3 b1:0-4 b3:1 b2:0-3 r2:0-4 b3:2 "
     "r3:0-4 b3:3"},
    {18, 5, 2, true, 8, {6, 5, 5},
     "r0:0-7 g3:4 b2:4 g0:0-7 b3:2 g2:4 b0:0-7 b3:3 b3:4 r1:0-5 g2:0-3 g1:0-4 b3:0 g3:0-3 b1:0-4 b3:1 b2:0-3 "
     "r2:0-5 r3:0-5"},
    {22, 5, 2, true, 8, {5, 6, 5},
     "r0:0-7 b3:0 b2:4 g0:0-7 g2:5 g2:4 b0:0-7 g3:5 b3:4 r1:0-4 g3:4 g2:0-3 g1:0-5 g3:0-3 b1:0-4 b3:1 b2:0-3 "
     "r2:0-4 b3:2 r3:0-4 b3:3"},
    {26, 5, 2, true, 8, {5, 5, 6},
     "r0:0-7 b3:1 b2:4 g0:0-7 b2:5 g2:4 b0:0-7 b3:5 b3:4 r1:0-4 g3:4 g2:0-3 g1:0-4 b3:0 g3:0-3 b1:0-5 b2:0-3 "
     "r2:0-4 b3:2 r3:0-4 b3:3"},
    {30, 5, 2, false, 6, {6, 6, 6},
     "r0:0-5 g3:4 b3:0 b3:1 b2:4 g0:0-5 g2:5 b2:5 b3:2 g2:4 b0:0-5 g3:5 b3:3 b3:5 b3:4 r1:0-5 g2:0-3 g1:0-5 "
     "g3:0-3 b1:0-5 b2:0-3 r2:0-5 r3:0-5"},
    {3, 5, 1, false, 10, {10, 10, 10}, "r0:0-9 g0:0-9 b0:0-9 r1:0-9 g1:0-9 b1:0-9"},
    {7, 5, 1, true, 11, {9, 9, 9}, "r0:0-9 g0:0-9 b0:0-9 r1:0-8 r0:10 g1:0-8 g0:10 b1:0-8 b0:10"},
    {11, 5, 1, true, 12, {8, 8, 8}, "r0:0-9 g0:0-9 b0:0-9 r1:0-7 r0:11-10 g1:0-7 g0:11-10 b1:0-7 b0:11-10"},
    {15, 5, 1, true, 16, {4, 4, 4}, "r0:0-9 g0:0-9 b0:0-9 r1:0-3 r0:15-10 g1:0-3 g0:15-10 b1:0-3 b0:15-10"},
};

// One bit of the stream: which endpoint value (endpoint × 3 + channel) and which bit of it.
struct FieldBit {
    // From 0 to 11: "r0" is 0 and "b3" is 3 × 3 + 2 = 11.
    std::uint8_t field;
    std::uint8_t bit;
};

struct ModeLayout {
    // The longest layouts, those of the two modes with 2 mode bits, fill 75 entries.
    std::array<FieldBit, 80> bits{};
    int count = 0;
};

// Leaves `at` on the first character that is not a digit, which lets the caller look for a range's
// hyphen.
int parse_number(std::string_view text, std::size_t& at) noexcept {
    int value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    return value;
}

// Turns a layout text into one entry per stream bit, in stream order. It relies on well-formed
// text, as in the table: after a channel letter and an endpoint digit it skips the colon
// unchecked.
ModeLayout layout_of(std::string_view text) noexcept {
    ModeLayout layout;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        const int channel = text[at] == 'r' ? 0 : text[at] == 'g' ? 1 : 2;
        const int endpoint = text[at + 1] - '0';
        at += 3;  // past "<c><e>:"
        const int first = parse_number(text, at);
        int last = first;
        if (at < text.size() && text[at] == '-') {
            ++at;
            last = parse_number(text, at);
        }
        // Ranges may run downwards: in "r0:15-10" the first bit read is bit 15 and the last is bit
        // 10.
        const int step = last >= first ? 1 : -1;
        for (int b = first;; b += step) {
            layout.bits[static_cast<std::size_t>(layout.count++)] =
                FieldBit{static_cast<std::uint8_t>(endpoint * 3 + channel), static_cast<std::uint8_t>(b)};
            // Tested after the entry is stored, so the last bit is included and a field of one bit
            // gives one entry.
            if (b == last) {
                break;
            }
        }
    }
    return layout;
}

const ModeLayout& mode_layout(int mode) noexcept {
    // Parsed on the first call and kept; C++ makes this initialization happen once even when
    // several threads decode.
    static const std::array<ModeLayout, 14> layouts = [] {
        std::array<ModeLayout, 14> all{};
        for (int m = 0; m < 14; ++m) {
            all[static_cast<std::size_t>(m)] = layout_of(kModes[m].layout);
        }
        return all;
    }();
    return layouts[static_cast<std::size_t>(mode)];
}

// Two's complement of the low `bits` bits; higher bits are dropped. With 5 bits, 0x1F gives 15 -
// 16 = -1 and 0x0F stays 15.
int sign_extend(int value, int bits) noexcept {
    const int sign = 1 << (bits - 1);
    return (value & (sign - 1)) - (value & sign);
}

// Stretches an endpoint to 16 bits, with zero and the largest value mapped exactly to the ends of
// the range. Unsigned, 512 in 10 bits becomes ((512 << 16) + 0x8000) >> 10 = 32800, and 1023
// becomes 0xFFFF.
int unquantize(int value, int bits, bool is_signed) noexcept {
    if (!is_signed) {
        if (bits >= 15 || value == 0) {
            return value;
        }
        if (value == (1 << bits) - 1) {
            return 0xFFFF;
        }
        return ((value << 16) + 0x8000) >> bits;
    }
    if (bits >= 16) {
        return value;
    }
    const bool negative = value < 0;
    int magnitude = negative ? -value : value;
    int result = 0;
    if (magnitude == 0) {
        result = 0;
    } else if (magnitude >= (1 << (bits - 1)) - 1) {
        result = 0x7FFF;
    } else {
        result = ((magnitude << 15) + 0x4000) >> (bits - 1);
    }
    return negative ? -result : result;
}

// An interpolated value as the bits of a half-precision float.
std::uint16_t finish_unquantize(int value, bool is_signed) noexcept {
    // Scaling by 31/64 takes 0xFFFF to 0x7BFF, the largest finite half; the signed range is half
    // as wide, hence 31/32 below.
    if (!is_signed) {
        return static_cast<std::uint16_t>((value * 31) >> 6);
    }
    // A half stores sign and magnitude, not two's complement, so the magnitude is scaled and the
    // sign bit set apart.
    if (value < 0) {
        return static_cast<std::uint16_t>(0x8000 | (((-value) * 31) >> 5));
    }
    return static_cast<std::uint16_t>((value * 31) >> 5);
}

}  // namespace

// `rgb` must have room for 48 floats, three for each texel in index order.
void decode_bc6h_block(const std::uint8_t* block, float* rgb, bool is_signed) noexcept {
    BlockBitReader bits(block);
    std::uint32_t value = bits.read(2);
    // 0 and 1 are complete modes of two bits. For 2 and 3 three more bits follow and go above
    // them: 2 followed by 1 gives 2 | 1 << 2 = 6.
    if (value > 1) {
        value |= bits.read(3) << 2;
    }
    int mode = -1;
    for (int m = 0; m < 14; ++m) {
        if (kModes[m].value == value) {
            mode = m;
            break;
        }
    }
    if (mode < 0) {
        // Reserved modes decode as black.
        std::memset(rgb, 0, sizeof(float) * 48);
        return;
    }
    const Bc6hMode& m = kModes[mode];
    const ModeLayout& layout = mode_layout(mode);
    int endpoints[12] = {};
    for (int i = 0; i < layout.count; ++i) {
        const FieldBit& f = layout.bits[static_cast<std::size_t>(i)];
        // The bits of one endpoint lie scattered over the stream, so they are put in place one by
        // one; this needs the array to start at zero.
        endpoints[f.field] |= static_cast<int>(bits.bit()) << f.bit;
    }
    const int partition = m.regions == 2 ? static_cast<int>(bits.read(5)) : 0;
    const int count = m.regions * 2;
    const int base_bits = m.endpoint_bits;
    for (int c = 0; c < 3; ++c) {
        // The first endpoint is extended before the loop below, which adds the deltas to it.
        if (is_signed) {
            endpoints[c] = sign_extend(endpoints[c], base_bits);
        }
        for (int e = 1; e < count; ++e) {
            int& v = endpoints[e * 3 + c];
            if (m.transformed) {
                v = sign_extend(v, m.delta_bits[c]);
                // The sum wraps within the endpoint's precision: with 10 bits, 1020 plus 10 gives
                // 6.
                v = (endpoints[c] + v) & ((1 << base_bits) - 1);
                if (is_signed) {
                    v = sign_extend(v, base_bits);
                }
            } else if (is_signed) {
                v = sign_extend(v, base_bits);
            }
        }
        // A loop of its own, because the deltas apply to the first endpoint as stored; widening
        // that one earlier would spoil the sums.
        for (int e = 0; e < count; ++e) {
            endpoints[e * 3 + c] = unquantize(endpoints[e * 3 + c], base_bits, is_signed);
        }
    }
    const int index_bits = m.regions == 2 ? 3 : 4;
    const int* weights = weights_for(index_bits);
    for (int i = 0; i < 16; ++i) {
        const int region = subset_of(m.regions, partition, i);
        // The anchor texel of each region stores its index with one bit less; the missing top bit
        // is zero. Reading the full width would shift all later indices.
        const bool anchor = anchor_of(m.regions, partition, region) == i;
        const int index = static_cast<int>(bits.read(index_bits - (anchor ? 1 : 0)));
        for (int c = 0; c < 3; ++c) {
            const int a = endpoints[(region * 2) * 3 + c];
            const int b = endpoints[(region * 2 + 1) * 3 + c];
            // Weights are in 64ths, and adding 32 rounds the shift. Between 0 and 100, a weight of
            // 9 gives (900 + 32) >> 6 = 14.
            const int mixed = ((64 - weights[index]) * a + weights[index] * b + 32) >> 6;
            rgb[i * 3 + c] = half_to_float(finish_unquantize(mixed, is_signed));
        }
    }
}

}  // namespace velmor::dds
