#pragma once

// Brush libraries (".abr" files): the sampled (bitmap) brushes of the old
// layout (versions 1 and 2) and of the tagged layout (versions 6, 7 and 10)
// with their tip settings and the dynamics the tagged layout's presets carry.
// Computed brushes are never imported. The reader is a total function of its
// bytes and may run on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/edit/brush_dynamics.h"

namespace velmor::psd {

struct AbrBrush {
    std::string name;       // UTF-8; empty when the file gives none
    double spacing = 0.25;  // fraction of the tip diameter, 0.01..10
    double angle = 0.0;     // degrees, as found
    double roundness = 100.0;  // percent
    BrushDynamics dynamics;
    std::optional<std::int32_t> tool_flow;  // percent, 1..100
    std::optional<bool> tool_airbrush;
    std::int32_t width = 0;   // after cropping to content, at least 1
    std::int32_t height = 0;
    std::vector<std::uint8_t> mask;  // width × height coverage bytes, top row first
};

struct AbrReadResult {
    std::vector<AbrBrush> brushes;   // file order
    std::vector<std::string> notes;  // English, one per skipped or partly read brush
};

// None with the reason in `error` (cleared first): "Unsupported ABR version
// N", "Unsupported ABR subversion N", "ABR tagged block has a corrupt
// signature", "ABR tagged block is truncated", "ABR brush entry is
// truncated", "The file contains no sampled (bitmap) brushes" or a reader
// error outside a brush body. Problems of one brush become notes. Never throws.
[[nodiscard]] std::optional<AbrReadResult> read_abr(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace velmor::psd
