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

// The elements a renderer visits to draw the file, every <use> counting the
// elements it draws again (a cycle adds nothing); saturates at the largest
// 64-bit value. Lets the open road refuse a file that would keep another
// renderer busy for minutes. Throws std::runtime_error when the data is no
// readable XML within the parser's limits.
[[nodiscard]] std::uint64_t expanded_element_count(std::span<const std::uint8_t> bytes);

class DocumentIo {
public:
    // The document of an SVG or SVGZ file. Each distinct notice is appended
    // once to `warnings` (may be null). Throws std::runtime_error with a
    // sentence for the user; nothing partial is returned.
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes, std::vector<std::string>* warnings);
};

}  // namespace velmor::svg
