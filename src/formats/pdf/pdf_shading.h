#pragma once

// A PDF axial or radial shading resolved for drawing: geometry in device
// space and its colour sampled into 17 evenly spaced stops. Immutable once
// built and shared.

#include "core/model/pixel_format.h"

#include <utility>
#include <vector>

namespace velmor::pdf {

struct ResolvedShading {
    bool radial = false;
    double x0 = 0, y0 = 0, r0 = 0;
    double x1 = 0, y1 = 0, r1 = 0;
    std::vector<std::pair<double, RgbColor>> stops;  // at 0, 1/16, ... 1
    bool extend_start = false;
    bool extend_end = false;
};

}  // namespace velmor::pdf
