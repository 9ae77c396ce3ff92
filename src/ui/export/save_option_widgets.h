#pragma once

// The small controls every export dialog shares, so that one choice looks
// and behaves the same everywhere: the metadata choice, the animation timing
// block (default delay, play count, keep earlier frames), the transparency
// choice (keep, or fill with a colour swatch), the PDF image quality combo
// with its option texts, spin step buttons and the quality presets button.
// Widgets are owned by their parents; the records only point at them. GUI
// thread.

#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>

class QAbstractSpinBox;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;
class QWidget;

namespace velmor::ui {

// GIF keeps delays in hundredths of a second and has no play count; the others use milliseconds.
enum class AnimationTimingKind : std::int32_t { gif = 0, webp = 1, jxl = 2, png = 3 };

struct AnimationTimingControls {
    AnimationTimingKind kind = AnimationTimingKind::gif;
    QWidget* container = nullptr;
    QFormLayout* form = nullptr;
    QDoubleSpinBox* delay_spin = nullptr;  // seconds
    QCheckBox* forever_check = nullptr;    // null for GIF
    QSpinBox* play_count_spin = nullptr;   // null for GIF
    QCheckBox* keep_earlier_frames_check = nullptr;
    QLabel* explanation_label = nullptr;  // a child of the parent, placed by the caller
};

struct TransparencyChoiceWidgets {
    QRadioButton* keep_radio = nullptr;
    QRadioButton* fill_radio = nullptr;
    QLabel* background_label = nullptr;  // shown instead of the radios while the fill is forced
    QPushButton* color_swatch = nullptr;
    QWidget* fill_row = nullptr;
    // Set by a caller that keeps both radios while the fill is forced and
    // wants the user's own choice back afterwards.
    bool keep_radios_when_forced = false;
};

void add_export_metadata_choices(QComboBox& combo);
[[nodiscard]] QString export_reveal_check_label();
[[nodiscard]] QString animation_keep_earlier_frames_label();

[[nodiscard]] AnimationTimingControls create_animation_timing_controls(QWidget* parent, AnimationTimingKind kind,
                                                                       const QString& name_prefix, int delay_ms,
                                                                       int loop_count, bool keep_earlier_frames);
void set_animation_timing_delay_ms(const AnimationTimingControls& controls, int delay_ms);
// GIF blocks answer whole hundredths of a second.
[[nodiscard]] int animation_timing_delay_ms(const AnimationTimingControls& controls);
// 0 is "Forever"; both do nothing (and answer 0) on a GIF block.
void set_animation_timing_loop_count(const AnimationTimingControls& controls, int loop_count);
[[nodiscard]] int animation_timing_loop_count(const AnimationTimingControls& controls);

[[nodiscard]] TransparencyChoiceWidgets add_transparency_choice(QVBoxLayout* layout, QWidget* parent, QWidget& dialog,
                                                                const QString& name_prefix, QColor color, bool fill,
                                                                bool forced_fill, std::function<void()> on_change,
                                                                bool side_by_side);
void set_transparency_choice_forced_fill(const TransparencyChoiceWidgets& widgets, bool forced);
// While the fill is forced (keeping the radios) these read and set the user's own choice.
[[nodiscard]] bool transparency_choice_fills(const TransparencyChoiceWidgets& widgets);
void set_transparency_choice_fills(const TransparencyChoiceWidgets& widgets, bool fill);
[[nodiscard]] QColor transparency_choice_color(const TransparencyChoiceWidgets& widgets);
void set_transparency_choice_color(const TransparencyChoiceWidgets& widgets, QColor color);

// The swatch's colour, kept in its "velmor.exportBackgroundColor" property; white when it holds none.
void set_export_background_color(QPushButton& swatch, QColor color);
[[nodiscard]] QColor export_background_color(const QPushButton& swatch);

// "lossless", "high", "medium", "low"; an unknown id selects "high".
void populate_pdf_image_quality_combo(QComboBox& combo, const QString& selected_id);
[[nodiscard]] QString pdf_keep_original_images_label();
[[nodiscard]] QString pdf_keep_original_images_tooltip();
[[nodiscard]] QString pdf_searchable_text_label();
[[nodiscard]] QString pdf_searchable_text_tooltip();

void show_dialog_spin_step_buttons(QAbstractSpinBox* spin);
// A presets button beside the spin box (put in a row with it when its parent has a box layout).
QWidget* add_quality_presets_button(QSpinBox* spin, const QString& name_prefix);

}  // namespace velmor::ui
