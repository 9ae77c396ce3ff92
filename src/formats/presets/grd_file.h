#pragma once

// Gradient libraries (".grd" files, version 5): a descriptor list of named
// solid and noise gradients, and an optional folder tree over them in a
// trailing "phry" block. The reader and writer are total functions of their
// arguments and may run on any thread.

#include "core/color/gradient.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

struct GrdGradient {
    std::string name;    // UTF-8; never empty after reading
    std::string folder;  // folder names joined by "/"; empty at the top level
    GradientDefinition gradient;  // its own name is `name` after reading
};

struct GrdReadResult {
    std::vector<GrdGradient> gradients;  // in list order, never empty
    std::vector<std::string> notes;      // English, one per skipped or damaged part
};

// Files over 32 MiB are refused before anything is read. On failure returns
// none with the reason in `error` ("GRD file exceeds the 32 MiB import
// limit", "Not a Photoshop GRD file", "Unsupported GRD version N",
// "Unsupported GRD descriptor version", "GRD gradient list is missing or too
// large", "The file contains no usable gradients", "GRD file is damaged");
// `error` is cleared first.
[[nodiscard]] std::optional<GrdReadResult> read_grd(std::span<const std::uint8_t> bytes, std::string& error);

// The whole file holding the gradients in order with their folder tree. The
// same input always gives the same bytes. Throws only what memory and the
// descriptor writer throw.
[[nodiscard]] std::vector<std::uint8_t> write_grd(std::span<const GrdGradient> gradients);

// Largest file read_grd accepts.
inline constexpr std::uint64_t kGrdImportLimitBytes = 33554432;

}  // namespace velmor::psd
