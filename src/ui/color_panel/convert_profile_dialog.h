#pragma once

// The Convert to Color Profile dialog and the colour profile question on
// open. Both are modal, store their remembered answers in the preferences
// and answer nothing when cancelled or unattended. GUI thread only.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/color/cmyk_working_space.h"

class QComboBox;
class QWidget;

namespace velmor::ui {

struct ConvertProfileChoice {
    QString path;  // empty for sRGB
    std::vector<std::uint8_t> profile_bytes;
    RenderingIntent intent = RenderingIntent::relative_colorimetric;
    bool black_point_compensation = true;
};

struct RgbProfileOpenAnswer {
    bool convert = true;
    RenderingIntent intent = RenderingIntent::relative_colorimetric;
    bool black_point_compensation = true;
};

// The four intents with their numbers as data; `selected` is chosen, else the first.
void fill_rendering_intents(QComboBox& box, RenderingIntent selected);
[[nodiscard]] std::optional<ConvertProfileChoice> request_convert_to_profile(QWidget* parent,
                                                                             const QString& current_profile_name);
[[nodiscard]] std::optional<RgbProfileOpenAnswer> ask_rgb_profile_on_open(QWidget* parent, const QString& file_name,
                                                                          const QString& profile_name,
                                                                          bool keeps_stored_colors);

}  // namespace velmor::ui
