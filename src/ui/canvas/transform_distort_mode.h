#pragma once

namespace velmor::ui {

// How the handles of a Free Transform box edit it; the values are those the
// options bar's type buttons carry.
enum class TransformDistortMode : int {
    Free = 0,
    Skew = 1,
    Distort = 2,
    Perspective = 3,
    Scale = 4,   // resize only: the rotate handle and zone answer nothing
    Rotate = 5,  // every corner and edge rotates
};

}  // namespace velmor::ui
