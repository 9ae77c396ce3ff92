#pragma once

// The Type and Type Mask tools' options: font, style, size, faux bold and
// italic, underline, colour, alignment and justification, orientation and
// direction, Warp, Character and Paragraph, and Apply and Cancel of a text
// edit. GUI thread only.

#include <QString>

#include <optional>

namespace velmor::ui {

class MainWindow;
class OptionsBar;

// What new text takes from the bar: the family once one was chosen, the
// style name, weight and slant of a chosen style (no name for the regular
// face), and the size (in pixels) once the field holds another value than
// at its start; otherwise the window's defaults and automatic size apply.
struct NewTextOptions {
    QString family;
    QString style_name;
    std::optional<int> size_px;
    std::optional<bool> bold;
    std::optional<bool> italic;
};
[[nodiscard]] NewTextOptions new_text_options(const MainWindow& window);

// "left", "center" or "right" while Justify is off; the justified name of
// that base while it is on ("justify" for left).
[[nodiscard]] QString text_alignment_name(const QString& base, bool justify);
// What Justify sends: with it on, "justifyCenter" when Center is checked,
// else "justifyRight" when Right is, else "justify"; with it off the base.
[[nodiscard]] QString text_justify_name(bool justify, bool center_checked, bool right_checked);

// One options bar refresh from the event loop; nothing before the bar exists.
void queue_options_bar_refresh(const MainWindow& window);

void build_type_options(OptionsBar& bar, MainWindow& window);
// Shows Apply and Cancel while the active canvas has a live editor; syncs
// Justify's enabled state and the alignment buttons.
void refresh_type_options(OptionsBar& bar, MainWindow& window);

}  // namespace velmor::ui
