#pragma once

// JPEG XR: recognised by extension and signature, but this build has no
// JPEG XR codec, so every read and write fails with a sentence saying so.
// Also holds the tone curve that brings linear extended-range (scRGB) floats
// to 8-bit sRGB, which the HDR readers share. Stateless apart from the
// extension list; every function may run on any thread at once.

#include "core/model/document.h"
#include "formats/format_registry.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::jxr {

struct WriteOptions {
    int quality = 90;  // 1..100
    bool lossless = false;
};

// {"jxr", "wdp", "hdp"}, built once.
[[nodiscard]] const std::vector<std::string>& jxr_extensions();
// Compared lower-case without a leading dot.
[[nodiscard]] bool is_jxr_extension(std::string_view extension);
// False: JPEG XR coding needs the Windows platform codec.
[[nodiscard]] bool is_available() noexcept;
// At least four bytes: 0x49 0x49 0xBC and a fourth byte that is not 0.
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

// Linear values up to 0.5 unchanged, 0.5 to 12.5 compressed into 0.5..1,
// larger values 1; values not above 0 (and NaN) give 0.
[[nodiscard]] float highlight_rolloff(float x) noexcept;

// RGBA floats (linear light, 1.0 = reference white) to RGBA8 sRGB bytes:
// colour through highlight_rolloff and the sRGB curve, alpha only clamped
// (NaN alpha is opaque). Throws std::runtime_error "JPEG XR tone map input
// has no pixels" or "JPEG XR tone map input buffer is too small".
[[nodiscard]] std::vector<std::uint8_t> tone_map_scrgb_to_rgba8(std::span<const float> pixels, int width,
                                                                int height);

// Flattens first: an empty picture throws std::runtime_error "Cannot write an
// empty document as JPEG XR"; otherwise "JPEG XR images can only be saved on
// Windows."
[[nodiscard]] std::vector<std::uint8_t> write_jxr(const Document& document, const WriteOptions& options);
[[nodiscard]] std::vector<std::uint8_t> write_jxr(const Document& document);
// RGBA8 pixels with their resolution in dots per inch; always throws
// std::runtime_error "JPEG XR images can only be saved on Windows."
[[nodiscard]] std::vector<std::uint8_t> write_jxr(std::span<const std::uint8_t> rgba8, int width, int height,
                                                  bool has_alpha, double horizontal_dpi, double vertical_dpi,
                                                  const WriteOptions& options);
// Fails as write_jxr does, before the destination is opened.
void write_jxr_file(const Document& document, const std::filesystem::path& file, const WriteOptions& options);

// Always throws std::runtime_error "JPEG XR images can only be opened on Windows."
[[nodiscard]] FormatReadResult read_jxr(std::span<const std::uint8_t> bytes);

}  // namespace velmor::jxr
