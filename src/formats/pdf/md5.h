#pragma once

// The MD5 message digest (RFC 1321), for the digests that file formats store
// beside their data; not for security.

#include <array>
#include <cstdint>
#include <span>

namespace velmor::pdf {

// The 16-byte digest of the bytes. Pure; any thread.
[[nodiscard]] std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace velmor::pdf
