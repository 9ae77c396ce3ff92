#pragma once

// The pattern manager: a folder tree of the pattern library, a tiled preview
// that zooms and pans, the selection's name, folder and size, and commands
// that write through the library at once (closing undoes nothing). GUI thread.

#include <functional>

#include <QString>

#include "core/model/pixel_buffer.h"

class QWidget;

namespace velmor::ui {

class PatternLibrary;

using PatternOpenAsImage = std::function<void(const QString& name, const PixelBuffer& tile)>;

// The chosen entry's id, or empty when closed otherwise or unattended.
// `current_pattern_id` is matched against the entries' pattern ids; without
// `open_as_image` the "Open as Image" button is hidden.
[[nodiscard]] QString request_pattern_manager(QWidget* parent, PatternLibrary& library,
                                              const QString& current_pattern_id,
                                              const PatternOpenAsImage& open_as_image);

}  // namespace velmor::ui
