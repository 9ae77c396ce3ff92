/*
 * Passes layer effect values into option widgets and hands those widgets back to the dialog in
 * plain records. A builder takes the shared context by reference, the page layout it adds to and a
 * const effect, and returns its record by value. The records delete none of the widgets behind
 * their raw pointers, but some own a gradient controls object through a unique_ptr and so can be
 * moved and not copied. For the glows there is an order to keep: add_glow_fill_rows makes the fill
 * rows first, since add_glow_scroll_page needs its result.
 */
#pragma once

// The option pages of the layer effects and what they share: the context
// the Layer Style dialog fills, the contour, noise, save-pattern and glow
// fill rows and the scroll page of the glows. A builder makes one titled
// group box of rows preset from an effect record and returns pointers to
// its controls; it never writes the record and connects no value signal to
// it: the dialog connects the controls and writes their values back. GUI
// thread only.

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/color/style_contour.h"
#include "core/model/layer_style.h"
#include "ui/appearance/layer_style_gradient_controls.h"
#include "ui/appearance/layer_style_page_kit.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class QWidget;

namespace velmor::ui::layer_style_detail {

// Holds what the builders need from the dialog. The raw pointers start null and the two picker
// factories start empty; calling an empty std::function throws std::bad_function_call, so the
// factories have to be set before a page that calls them is built.
struct LayerStylePageContext {
    QDialog* dialog = nullptr;
    QWidget* page_parent = nullptr;
    // Borrowed: the context neither creates nor deletes it, so it has to outlive every use made
    // through this pointer.
    LayerStyleGradientContext* gradient_context = nullptr;
    // Takes two contours, the one to show as selected and the one to offer as custom. Both arrive
    // by reference, so a factory that needs them after it returns, for example in a signal
    // handler, must keep copies.
    std::function<QComboBox*(QWidget* parent, const QString& object_name, const velmor::StyleContour& current,
                             const velmor::StyleContour& custom)>
        make_contour_picker;
    // The name travels with the id because a pattern may be absent from the lists at hand:
    // fill_pattern_combo then labels the row with this name, as in "Bricks (missing)", and falls
    // back to the id when the name is empty.
    std::function<QComboBox*(QWidget* parent, const QString& object_name, const std::string& pattern_id,
                             const std::string& pattern_name)>
        make_pattern_picker;
    QWidget* program_only_banner = nullptr;
    QString program_only_note;
};

// The three spin boxes of a colour row, kept beside the row record.
struct RgbSpinTriple {
    QSpinBox* red = nullptr;
    QSpinBox* green = nullptr;
    QSpinBox* blue = nullptr;
};

// Result of add_glow_fill_rows. The glow page records have fields of the same types for all of it
// except gradient_group, which only this record carries. Because of the unique_ptr,
// gradient_controls must be moved into a page record, after which this one holds null there.
struct GlowFillRows {
    QComboBox* fill_combo = nullptr;
    RgbColorRowWidgets color_rows;
    QGroupBox* gradient_group = nullptr;
    std::unique_ptr<LayerStyleGradientControls> gradient_controls;
    // Takes no arguments, so it must find the widgets it acts on through its captures. Capture the
    // widget pointers rather than this record, which may be moved or destroyed while the closure
    // is still in use.
    std::function<void()> sync_fill_rows;
};

// Along with the inner glow's, this is the page record that has an add and a remove button; code
// that handles those buttons has these two pages to cover.
struct InnerShadowPageControls {
    QComboBox* blend_combo = nullptr;
    QSpinBox* opacity_spin = nullptr;
    QSpinBox* angle_spin = nullptr;
    QSpinBox* distance_spin = nullptr;
    QSpinBox* size_spin = nullptr;
    QSpinBox* choke_spin = nullptr;
    RgbColorRowWidgets color_rows;
    RgbSpinTriple color;
    QPushButton* add_button = nullptr;
    QPushButton* remove_button = nullptr;
    QComboBox* contour_combo = nullptr;
    QCheckBox* anti_aliased_check = nullptr;
    QSpinBox* noise_spin = nullptr;
};

// Differs from the outer glow record in having source radios, the add and remove buttons, and a
// choke in place of a spread. Shared glow code can therefore not treat the two as one type.
struct InnerGlowPageControls {
    QComboBox* blend_combo = nullptr;
    QComboBox* technique_combo = nullptr;
    QSpinBox* opacity_spin = nullptr;
    QSpinBox* size_spin = nullptr;
    QSpinBox* choke_spin = nullptr;
    QSpinBox* range_spin = nullptr;
    TwoChoiceRadios source_radios;
    RgbColorRowWidgets color_rows;
    RgbSpinTriple color;
    QPushButton* add_button = nullptr;
    QPushButton* remove_button = nullptr;
    QComboBox* contour_combo = nullptr;
    QCheckBox* anti_aliased_check = nullptr;
    QSpinBox* noise_spin = nullptr;
    QComboBox* fill_combo = nullptr;
    // Owned, unlike the widgets around it: destroying the record destroys the gradient controls,
    // so the dialog has to keep the record, or move this pointer out, for as long as the controls
    // are in use.
    std::unique_ptr<LayerStyleGradientControls> gradient_controls;
    std::function<void()> sync_fill_rows;
    // Has the type that add_glow_scroll_page returns. It is empty by default, so it must be
    // assigned before it is called.
    std::function<void()> refit;
};

struct OuterGlowPageControls {
    QComboBox* blend_combo = nullptr;
    QComboBox* technique_combo = nullptr;
    QSpinBox* opacity_spin = nullptr;
    QSpinBox* size_spin = nullptr;
    QSpinBox* spread_spin = nullptr;
    QSpinBox* range_spin = nullptr;
    RgbColorRowWidgets color_rows;
    RgbSpinTriple color;
    QComboBox* contour_combo = nullptr;
    QCheckBox* anti_aliased_check = nullptr;
    QSpinBox* noise_spin = nullptr;
    QComboBox* fill_combo = nullptr;
    std::unique_ptr<LayerStyleGradientControls> gradient_controls;
    std::function<void()> sync_fill_rows;
    std::function<void()> refit;
};

// Has no fill choice and so no sync_fill_rows; its own sync function is sync_long_shadow.
struct DropShadowPageControls {
    QComboBox* blend_combo = nullptr;
    QSpinBox* opacity_spin = nullptr;
    QSpinBox* angle_spin = nullptr;
    QSpinBox* distance_spin = nullptr;
    QSpinBox* size_spin = nullptr;
    QSpinBox* spread_spin = nullptr;
    QCheckBox* continuous_check = nullptr;
    QSpinBox* fade_spin = nullptr;
    std::function<void()> sync_long_shadow;
    QCheckBox* conceals_check = nullptr;
    QComboBox* contour_combo = nullptr;
    QCheckBox* anti_aliased_check = nullptr;
    RgbColorRowWidgets color_rows;
    RgbSpinTriple color;
    QSpinBox* noise_spin = nullptr;
};

// The first of three records built from one LayerBevelEmboss; the contour and texture records
// cover other parts of the same effect. Writing values back means merging all three into that one
// record without resetting what the other two hold.
struct BevelPageControls {
    QComboBox* style_combo = nullptr;
    QComboBox* technique_combo = nullptr;
    QSpinBox* size_spin = nullptr;
    QSpinBox* soften_spin = nullptr;
    QSpinBox* depth_spin = nullptr;
    QSpinBox* angle_spin = nullptr;
    QSpinBox* altitude_spin = nullptr;
    TwoChoiceRadios direction_radios;
    QComboBox* gloss_contour_combo = nullptr;
    QCheckBox* gloss_anti_aliased_check = nullptr;
    // The highlight and shadow colours are kept here as values because this page has colour
    // buttons but no spin boxes to read them from. A click handler that changes them must refer to
    // the record where it finally lives, not to a builder's local.
    velmor::RgbColor highlight_color{};
    QComboBox* highlight_blend_combo = nullptr;
    QSpinBox* highlight_opacity_spin = nullptr;
    QPushButton* highlight_color_button = nullptr;
    velmor::RgbColor shadow_color{};
    QComboBox* shadow_blend_combo = nullptr;
    QSpinBox* shadow_opacity_spin = nullptr;
    QPushButton* shadow_color_button = nullptr;
};

struct BevelContourPageControls {
    QComboBox* contour_combo = nullptr;
    QCheckBox* anti_aliased_check = nullptr;
    QSpinBox* range_spin = nullptr;
};

// Its depth_spin is a different widget from the one in BevelPageControls, so the two depths must
// not be mixed up when they are written back.
struct BevelTexturePageControls {
    QComboBox* pattern_combo = nullptr;
    QPushButton* manage_button = nullptr;
    QSpinBox* scale_spin = nullptr;
    QSpinBox* depth_spin = nullptr;
    QCheckBox* invert_check = nullptr;
    QCheckBox* link_check = nullptr;
    QPushButton* snap_origin_button = nullptr;
    QSpinBox* offset_x_spin = nullptr;
    QSpinBox* offset_y_spin = nullptr;
    QPushButton* save_pattern_button = nullptr;
};

// Offers a fill choice like the glow records, with the same sync_fill_rows and refit hooks and an
// owned gradient controls object.
struct StrokePageControls {
    QSpinBox* size_spin = nullptr;
    QComboBox* position_combo = nullptr;
    QComboBox* blend_combo = nullptr;
    QSpinBox* opacity_spin = nullptr;
    QCheckBox* overprint_check = nullptr;
    QComboBox* fill_combo = nullptr;
    RgbColorRowWidgets color_rows;
    RgbSpinTriple color;
    std::unique_ptr<LayerStyleGradientControls> gradient_controls;
    std::function<void()> sync_fill_rows;
    std::function<void()> refit;
};

struct SatinPageControls {
    QComboBox* blend_combo = nullptr;
    QSpinBox* opacity_spin = nullptr;
    QSpinBox* angle_spin = nullptr;
    QSpinBox* distance_spin = nullptr;
    QSpinBox* size_spin = nullptr;
    QCheckBox* invert_check = nullptr;
    RgbColorRowWidgets color_rows;
    RgbSpinTriple color;
    QComboBox* contour_combo = nullptr;
    QCheckBox* anti_aliased_check = nullptr;
};

struct ColorOverlayPageControls {
    QComboBox* blend_combo = nullptr;
    QSpinBox* opacity_spin = nullptr;
    RgbSpinTriple color;
    RgbColorRowWidgets color_rows;
};

// The gradient is the sole fill here, so there are no colour rows and nothing to sync.
struct GradientPageControls {
    QComboBox* blend_combo = nullptr;
    QSpinBox* opacity_spin = nullptr;
    std::unique_ptr<LayerStyleGradientControls> gradient_controls;
};

// If pattern_combo was filled by fill_pattern_combo, read the choice with selected_pattern_id and
// selected_pattern_name: the visible text may be translated or carry a folder prefix.
struct PatternOverlayPageControls {
    QComboBox* blend_combo = nullptr;
    QSpinBox* opacity_spin = nullptr;
    QComboBox* pattern_combo = nullptr;
    QPushButton* manage_button = nullptr;
    QSpinBox* angle_spin = nullptr;
    QSpinBox* scale_spin = nullptr;
    QCheckBox* link_check = nullptr;
    QPushButton* snap_origin_button = nullptr;
    QSpinBox* offset_x_spin = nullptr;
    QSpinBox* offset_y_spin = nullptr;
    QPushButton* save_pattern_button = nullptr;
};

// Shared rows.
std::pair<QComboBox*, QCheckBox*> add_contour_row(LayerStylePageContext& context, QFormLayout* form,
                                                  const QString& prefix, const velmor::StyleContour& contour,
                                                  bool anti_aliased);
// Noise comes in as a float while a QSpinBox holds whole numbers, so a fractional noise cannot be
// shown exactly.
QSpinBox* add_noise_row(QFormLayout* form, QWidget* parent, const QString& prefix, float noise);
QPushButton* add_save_pattern_button(QHBoxLayout* row, QWidget* parent, const QString& object_name);
// An empty gradient is allowed, whereas the colour is always passed. Ignoring the result would
// destroy the gradient controls at once, as the returned record owns them.
[[nodiscard]] GlowFillRows add_glow_fill_rows(LayerStylePageContext& context, QFormLayout* form, QGroupBox* box,
                                              const QString& prefix, velmor::RgbColor color,
                                              const std::optional<velmor::LayerStyleGradient>& gradient);
// Call it after add_glow_fill_rows. It only borrows fill, so the returned function must not keep a
// reference to it.
[[nodiscard]] std::function<void()> add_glow_scroll_page(QDialog* dialog, QVBoxLayout* page, QGroupBox* box,
                                                         QFormLayout* form, const QString& prefix,
                                                         const GlowFillRows& fill);
// The colour fading from opaque at 0 to transparent at 1.
[[nodiscard]] velmor::LayerStyleGradient glow_gradient_from_color(velmor::RgbColor color);
// A fraction 0..1 as a whole percentage, halves away from zero.
[[nodiscard]] int fraction_percent(float fraction);
// A percent or pixel field as a whole number, halves away from zero.
[[nodiscard]] int whole_value(float value);

// Page builders.
[[nodiscard]] InnerShadowPageControls build_inner_shadow_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                              const velmor::LayerInnerShadow& effect);
[[nodiscard]] InnerGlowPageControls build_inner_glow_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                          const velmor::LayerInnerGlow& effect);
[[nodiscard]] OuterGlowPageControls build_outer_glow_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                          const velmor::LayerOuterGlow& effect);
// Takes the custom contour apart from the effect, as do the bevel and bevel contour builders,
// which matches the two contours that make_contour_picker expects.
[[nodiscard]] DropShadowPageControls build_shadow_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                       const velmor::LayerDropShadow& effect,
                                                       const velmor::StyleContour& custom_contour);

[[nodiscard]] BevelPageControls build_bevel_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                 const velmor::LayerBevelEmboss& effect,
                                                 const velmor::StyleContour& custom_gloss_contour);
[[nodiscard]] BevelContourPageControls build_bevel_contour_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                                const velmor::LayerBevelEmboss& effect,
                                                                const velmor::StyleContour& custom_contour);
// Reads the same LayerBevelEmboss as the two builders above, but takes no custom contour because
// its record has no contour combo.
[[nodiscard]] BevelTexturePageControls build_bevel_texture_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                                const velmor::LayerBevelEmboss& effect);
[[nodiscard]] StrokePageControls build_stroke_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                   const velmor::LayerStroke& effect);
[[nodiscard]] SatinPageControls build_satin_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                 const velmor::LayerSatin& effect);
[[nodiscard]] ColorOverlayPageControls build_color_overlay_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                                const velmor::LayerColorOverlay& effect);
[[nodiscard]] GradientPageControls build_gradient_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                       const velmor::LayerGradientFill& effect);
// This page and the bevel texture page are the ones whose records hold a pattern combo, the
// control make_pattern_picker exists for.
[[nodiscard]] PatternOverlayPageControls build_pattern_overlay_page(LayerStylePageContext& context, QVBoxLayout* page,
                                                                    const velmor::LayerPatternOverlay& effect);

}  // namespace velmor::ui::layer_style_detail
