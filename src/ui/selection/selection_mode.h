#pragma once

namespace velmor::ui {

// How a selection tool combines its new area with the selection. Stored per
// selection tool; the scripting interface names them "replace", "add",
// "subtract" and "intersect".
enum class SelectionMode : int {
    New = 0,
    Add = 1,
    Subtract = 2,
    Intersect = 3,
};

}  // namespace velmor::ui
