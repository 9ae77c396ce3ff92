#pragma once

// TrustMark payload coding: the four payload schemas, short text packed at 7
// bits a character, the hexadecimal form of bits, and the 100-bit packet
// with its BCH parity, encoded and decoded with error correction. Pure
// computation on small vectors; the field tables and the four codes are
// built once on first use (thread-safe) and read-only afterwards, so every
// function may run on any thread at once. Nothing here throws except for
// memory exhaustion.
//
// A bit sequence holds one bit per byte, first bit first. encode_packet
// counts any non-zero element as 1; bits_to_text, bits_to_hex and
// decode_packet read only the lowest bit of each element.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::trustmark {

// Any other value of the byte is treated as BCH_5 by every lookup below.
enum class Schema : std::uint8_t { BCH_SUPER = 0, BCH_5 = 1, BCH_4 = 2, BCH_3 = 3 };

using Bits = std::vector<std::uint8_t>;
// Data at 0..D−1, parity at D..95, 0 at 96 and 97, the schema number's
// bit 1 at 98 and bit 0 at 99.
using Packet = std::array<std::uint8_t, 100>;

struct DecodedPacket {
    Schema schema = Schema::BCH_5;
    Bits data;  // exactly D bits, after correction
    int corrected_bits = 0;
};

// "BCH_SUPER", "BCH_5", "BCH_4", "BCH_3".
[[nodiscard]] std::string_view schema_name(Schema schema) noexcept;
// Exact, case-sensitive.
[[nodiscard]] std::optional<Schema> schema_from_name(std::string_view name) noexcept;
// 40, 61, 68, 75.
[[nodiscard]] int schema_data_bits(Schema schema) noexcept;
// 8, 5, 4, 3.
[[nodiscard]] int schema_correctable_bits(Schema schema) noexcept;
// Data bits / 7: 5, 8, 9, 10.
[[nodiscard]] constexpr int schema_text_capacity(Schema schema) noexcept {
    switch (schema) {
        case Schema::BCH_SUPER:
            return 5;
        case Schema::BCH_4:
            return 9;
        case Schema::BCH_3:
            return 10;
        case Schema::BCH_5:
            break;
    }
    return 8;
}

// 7 bits a byte, bit 6 first; bit 7 is dropped and nothing is validated.
[[nodiscard]] Bits text_to_bits(std::string_view text);
// Whole 7-bit groups as characters, trailing NULs and surrounding spaces
// removed; empty unless what is left is non-empty printable ASCII.
[[nodiscard]] std::string bits_to_text(const Bits& bits);
// "0x" and one upper-case digit per 4 bits, the last group filled with 0s.
[[nodiscard]] std::string bits_to_hex(const Bits& bits);

// The first D bits (padded with 0s) and their parity.
[[nodiscard]] Packet encode_packet(Bits bits, Schema schema);
// The schema from bits 98 and 99, then up to t corrected errors in the first
// 96 bits; empty when the word cannot be corrected or does not check.
[[nodiscard]] std::optional<DecodedPacket> decode_packet(const Packet& packet);

}  // namespace velmor::trustmark
