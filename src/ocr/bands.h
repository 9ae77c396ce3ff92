#pragma once

// Fitting any image to a recognizer of bounded size: area-average scaling to
// opaque BGRA, one run of rows at a time, and recognition band by band in
// overlapping horizontal bands whose lines are merged back into the
// coordinates of the given image. Pure functions; any thread.

#include <functional>
#include <vector>

#include "ocr/recognition.h"

namespace velmor::ocr {

struct Band {
    int top = 0;     // first row of the scaled image
    int bottom = 0;  // one past the last row
};

struct BandPlan {
    int width = 0;  // of the scaled image
    int height = 0;
    int overlap = 0;  // rows shared by neighbours, 0 for one band
    std::vector<Band> bands;
};

struct Tile {
    ImageView image;  // bgra8 pixels of the band, alive during the call
    int index = 0;
    int top = 0;  // the band's first row in the scaled image
    int scaled_width = 0;
    int scaled_height = 0;
    int source_width = 0;
    int source_height = 0;
};

using BandFunction = std::function<Result(const Tile&)>;

// Bounds only the width by `largest_dimension` (0 or less: no limit); never
// enlarges. Throws std::invalid_argument for a size that is not positive.
[[nodiscard]] BandPlan plan_bands(int width, int height, int largest_dimension);

// Each line is kept from the band whose territory holds its centre and mapped
// to the view's coordinates. Checks `cancel` before every band; exceptions of
// the band function pass through.
[[nodiscard]] Result recognize_in_bands(const ImageView& image, int largest_dimension, const BandFunction& band,
                                        const Cancel* cancel);

// Rows [first_row, first_row + row_count) of the view shrunk by area
// averaging to scaled_width × scaled_height, transparent pixels laid over
// white, alpha 255. Throws std::invalid_argument for an empty view, a size
// that would enlarge it or rows past the scaled height.
[[nodiscard]] BgraImage scaled_rows_bgra(const ImageView& image, int scaled_width, int scaled_height, int first_row,
                                         int row_count);

}  // namespace velmor::ocr
