#pragma once

// A library custom shape as the shape appearance editor's picker hands it
// over: the shape's id and its outline. Held through a shared pointer to
// const and never modified.

#include <string>

#include "core/vector/vector_path.h"

namespace velmor::ui {

struct PickedCustomShape {
    std::string id;
    VectorPath outline;
};

}  // namespace velmor::ui
