/*
 * Moves bit fields between a 16-byte block and two 64-bit halves, the reader loading the block up
 * front and the writer filling the halves until store puts them out. Both keep a running position,
 * so fields must be handled in the order of the block's layout, and at most 128 bits in total:
 * beyond that the shift would reach 64, which C++ leaves undefined.
 */
#pragma once

// Reading and writing the bit fields of a 128-bit block, least significant
// bit of byte 0 first.

#include <cstdint>

namespace velmor::dds::detail {

class BlockBitReader {
public:
    explicit BlockBitReader(const std::uint8_t* block) noexcept {
        for (int i = 0; i < 8; ++i) {
            low_ |= std::uint64_t{block[i]} << (8 * i);
            high_ |= std::uint64_t{block[8 + i]} << (8 * i);
        }
    }
    // `count` bits (at most 32), the first one read as the lowest.
    [[nodiscard]] std::uint32_t read(int count) noexcept {
        std::uint32_t value = 0;
        // Going bit by bit lets a field straddle the two halves. A count of 0 returns 0 and leaves
        // the position alone.
        for (int i = 0; i < count; ++i) {
            value |= bit() << i;
        }
        return value;
    }
    [[nodiscard]] std::uint32_t bit() noexcept {
        const std::uint32_t b = position_ < 64 ? static_cast<std::uint32_t>((low_ >> position_) & 1)
                                               : static_cast<std::uint32_t>((high_ >> (position_ - 64)) & 1);
        ++position_;
        return b;
    }
    [[nodiscard]] int position() const noexcept { return position_; }

private:
    std::uint64_t low_ = 0;
    std::uint64_t high_ = 0;
    int position_ = 0;
};

class BlockBitWriter {
public:
    void write(std::uint32_t value, int count) noexcept {
        for (int i = 0; i < count; ++i, ++position_) {
            // Bits of `value` above `count` are dropped. Bits are merged by OR, which relies on
            // both halves starting at zero.
            const std::uint64_t b = (value >> i) & 1;
            if (position_ < 64) {
                low_ |= b << position_;
            } else {
                high_ |= b << (position_ - 64);
            }
        }
    }
    void store(std::uint8_t* out) const noexcept {
        for (int i = 0; i < 8; ++i) {
            out[i] = static_cast<std::uint8_t>(low_ >> (8 * i));
            out[8 + i] = static_cast<std::uint8_t>(high_ >> (8 * i));
        }
    }
    [[nodiscard]] int position() const noexcept { return position_; }

private:
    std::uint64_t low_ = 0;
    std::uint64_t high_ = 0;
    int position_ = 0;
};

}  // namespace velmor::dds::detail
