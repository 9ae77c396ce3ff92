#pragma once

// SVG import's entry: recognising SVG and SVGZ data, inflating SVGZ within a
// size limit, checking the root element and sizing the canvas from the
// root's width, height, viewBox and preserveAspectRatio. Runs on the calling
// thread and keeps no state between calls.

#include "core/model/document.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmor::svg {

// ".svg" and ".svgz".
[[nodiscard]] const std::vector<std::string>& svg_extensions();

// True for gzip data, and for data with "<svg" or "<?xml" in its first 512
// bytes; any XML document passes, the root check of the read rejects it.
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

class DocumentIo {
public:
    // The document of an SVG or SVGZ file. Each distinct notice is appended
    // once to `warnings` (may be null). Throws std::runtime_error with a
    // sentence for the user; nothing partial is returned.
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes, std::vector<std::string>* warnings);
};

}  // namespace velmor::svg
