#pragma once

// Decoders of single 4 × 4 blocks into 16 pixels, rows from the top.
// Stateless; any thread.

#include <cstdint>

namespace velmor::dds {

// 8 bytes into 16 RGBA8 pixels; colour 3 of the three-colour mode is
// transparent black.
void decode_bc1_block(const std::uint8_t* block, std::uint8_t* rgba) noexcept;
// 16 bytes: explicit 4-bit alpha, then a BC1 colour block (four-colour mode).
void decode_bc2_block(const std::uint8_t* block, std::uint8_t* rgba) noexcept;
// 16 bytes: interpolated alpha, then a BC1 colour block (four-colour mode).
void decode_bc3_block(const std::uint8_t* block, std::uint8_t* rgba) noexcept;
// 8 bytes into 16 values, `stride` bytes apart; signed blocks give int8
// values stored as their two's complement byte.
void decode_bc4_block(const std::uint8_t* block, std::uint8_t* out, int stride, bool is_signed) noexcept;
// 16 bytes into 16 RGBA8 pixels; a block of a reserved mode decodes as
// transparent black.
void decode_bc7_block(const std::uint8_t* block, std::uint8_t* rgba) noexcept;
// 16 bytes into 16 × 3 floats (R, G, B), values of half precision; a block of
// a reserved mode decodes as black.
void decode_bc6h_block(const std::uint8_t* block, float* rgb, bool is_signed) noexcept;

}  // namespace velmor::dds
