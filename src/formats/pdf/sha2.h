#pragma once

// The SHA-256, SHA-384 and SHA-512 message digests (FIPS 180-4), which the
// AES-256 security handler of PDF files hashes its passwords with.

#include <array>
#include <cstdint>
#include <span>

namespace velmor::pdf {

// Digests of the bytes, each over one contiguous input. Pure; any thread.
[[nodiscard]] std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::array<std::uint8_t, 48> sha384(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::array<std::uint8_t, 64> sha512(std::span<const std::uint8_t> bytes);

}  // namespace velmor::pdf
