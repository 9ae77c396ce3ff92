#pragma once

// The model-free halves around the text detection model: the page as the
// detector's input tensor, and the detector's probability map as text line
// candidates (two quadrilaterals, an angle and a score each). Pure functions;
// any thread.

#include <cstdint>
#include <span>
#include <vector>

#include "ocr/recognition.h"

namespace velmor::ocr {

// Planar blue, green, red planes of padded_width × padded_height floats,
// normalised; the padding right of and below the image reads as white.
struct DetectorInput {
    int width = 0;  // of the scaled image
    int height = 0;
    int padded_width = 0;  // multiples of 32
    int padded_height = 0;
    std::vector<float> values;
};

struct TextDetectSettings {
    float threshold = 0.2F;       // text when the probability is strictly greater
    float box_threshold = 0.45F;  // lowest mean probability of a kept region
    double unclip_ratio = 1.4;    // growth of the crop rectangle, area over perimeter
    double padding_ratio = 0.25;  // growth of the line rectangle, share of its shorter side
    double min_size = 3.0;        // shortest rectangle side, in map pixels
    std::uint64_t max_candidates = 3000;
};

// Corners 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left in the
// line's own frame, in image coordinates; not clamped to the image.
struct DetectedText {
    Quad crop_quad{};    // the line image is cut from it
    Quad line_quad{};    // the recognized line's geometry
    double angle = 0.0;  // degrees, direction of crop_quad's top edge
    double score = 0.0;  // mean probability over the region
};

// Shrinks the longer side to `max_side` (never enlarges). Throws
// std::invalid_argument for an empty view or `max_side` below 32.
[[nodiscard]] DetectorInput detector_input(const ImageView& image, int max_side);

// `map` holds width × height probabilities, top row first; the scales turn
// map coordinates into image coordinates. Regions come in scan order.
// Throws std::invalid_argument when the map's size does not fit.
[[nodiscard]] std::vector<DetectedText> detected_text(std::span<const float> map, int width, int height, double scale_x,
                                                      double scale_y, const TextDetectSettings& settings);

}  // namespace velmor::ocr
