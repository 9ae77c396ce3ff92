#pragma once

// Animation frame times live in layer names, as a last word such as "1.5s",
// where the animation export and preview read them. GUI thread.

#include <cstdint>
#include <optional>

namespace velmor::ui {

class MainWindow;

// Writes (or, without a time, removes) the frame time in the names of the
// selected layers, or of every top-level layer; one undo step.
void set_selected_layers_frame_time(MainWindow& window, std::optional<std::uint32_t> milliseconds, bool all_layers);

}  // namespace velmor::ui
