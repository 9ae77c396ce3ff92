#pragma once

// Recognized lines gathered into blocks (paragraphs or columns) from their
// geometry, each with its reading order, box, alignment, line height and
// spacing. Pure functions of a result; blocks name lines by their index in
// Result::lines. All line pairs are compared, so the work is quadratic.

#include <cstdint>
#include <vector>

#include "ocr/recognition.h"

namespace velmor::ocr {

struct Block {
    std::vector<std::uint64_t> lines;  // indices into Result::lines, in reading order
    Box box;                           // union of the line boxes
    bool vertical = false;             // from the block's lowest line index
    int alignment = 0;                 // 0 start, 1 centre, 2 end
    double line_height = 0.0;          // median thickness
    double line_spacing = 0.0;         // median distance of consecutive centres, 0 for one line
};

// Horizontal blocks top to bottom, then left to right; vertical blocks after
// them, right to left, then top to bottom.
[[nodiscard]] std::vector<Block> group_lines_into_blocks(const Result& result);
// One block per line, in the same order.
[[nodiscard]] std::vector<Block> lines_as_blocks(const Result& result);

}  // namespace velmor::ocr
