#pragma once

// What text recognition found on one image: its lines in reading order, each
// with its text and the four corners of its box in image pixels. A plain value.

#include <array>
#include <string>
#include <vector>

namespace velmor::ocr {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

struct Line {
    std::string text;  // UTF-8
    // Top-left, top-right, bottom-right, bottom-left of the box as the text reads.
    std::array<Point, 4> corners{};
    bool vertical = false;  // runs top to bottom
};

struct Result {
    std::vector<Line> lines;
};

}  // namespace velmor::ocr
