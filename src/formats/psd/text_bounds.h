#pragma once

namespace velmor::psd {

// A text rectangle in the text's own coordinates, in doubles.
struct PsdTextBoundsD {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    friend bool operator==(const PsdTextBoundsD&, const PsdTextBoundsD&) = default;
};

}  // namespace velmor::psd
