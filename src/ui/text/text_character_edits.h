#pragma once

// The character-format edits the Character panel, the options bar and the
// text commands make on one inline editor. Each edit changes the format of
// every fragment in the selection (the whole text without one), keeping
// what it does not touch, then the typing format; it answers whether the
// editor changed. Lengths are editor units: document pixels times the
// canvas zoom over the size display scale. GUI thread only.

#include <QTextCharFormat>

#include <functional>

class QTextEdit;

namespace velmor::ui {

using TextEditorEdit = std::function<bool(QTextEdit&)>;

// The exact size when stored, else the pixel size over the vertical scale,
// else the point size, else 12.
[[nodiscard]] double character_format_size_basis(const QTextCharFormat& format);
// Points at `ppi` as editor units at the display scale and zoom.
[[nodiscard]] double text_points_to_editor_units(double points, double ppi, double display_scale, double zoom);

// Into the selection; without one into the whole text and the typing
// format; an empty editor takes it only for what is typed next.
void merge_text_char_format(QTextEdit& editor, const QTextCharFormat& format);
// Applies the change to every selected fragment's format and to the typing format.
void mutate_text_editor_character_formats(QTextEdit& editor, const std::function<void(QTextCharFormat&)>& change);

// `leading` in editor units; negative counts as 0, auto writes 0. Switches the
// editor to PSD-compatible line metrics.
[[nodiscard]] TextEditorEdit text_leading_edit(bool auto_leading, double leading);
[[nodiscard]] TextEditorEdit text_tracking_edit(int tracking);
// `shift` in editor units, positive raises.
[[nodiscard]] TextEditorEdit text_baseline_shift_edit(double shift);
// Percentages, each held to 1..1000.
[[nodiscard]] TextEditorEdit text_glyph_scales_edit(double horizontal_percent, double vertical_percent);
// `refused` answers the refusal text when faux bold cannot be turned on.
[[nodiscard]] TextEditorEdit text_faux_bold_edit(bool on, std::function<QString(QTextEdit&)> refused);
[[nodiscard]] TextEditorEdit text_faux_italic_edit(bool on);
[[nodiscard]] TextEditorEdit text_rotate_roman_edit(bool on);
// Selects the whole text on the editor, then runs the change; applies.
[[nodiscard]] TextEditorEdit whole_text_edit(std::function<void(QTextEdit&)> change);
// The Character panel's style buttons, index 0 (All Caps) to 13 (Titling Alternates).
[[nodiscard]] TextEditorEdit text_character_style_edit(int index, bool on);

}  // namespace velmor::ui
