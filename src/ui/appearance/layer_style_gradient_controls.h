#pragma once

// The gradient controls shared by the layer effect pages, the gradient map
// dialog and the gradient tool's stop editing: rows added to a caller's
// form that show one LayerStyleGradient and answer it through `value()`.
// They keep a working copy of the stops, never write the caller's data and
// tell the caller of every change through `on_changed`. The record is
// referred to by address from its callables and connections: it is never
// copied or moved. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/color/gradient.h"
#include "core/model/pixel_format.h"
#include "ui/appearance/appearance_property.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace velmor::ui {
class GradientLibrary;
class GradientStopsEditorWidget;
struct LayerStyleSettings;
}  // namespace velmor::ui

namespace velmor::ui::layer_style_detail {

struct LayerStyleGradientContext {
    QWidget* dialog = nullptr;
    GradientLibrary* gradient_library = nullptr;
    velmor::RgbColor foreground{0, 0, 0};
    velmor::RgbColor background{255, 255, 255};
    bool report_forced_keys = false;
    std::shared_ptr<AppearanceEdits<LayerStyleSettings>> edits;
    std::vector<std::string>* forced_keys = nullptr;
    std::function<void()>* on_edits_restored = nullptr;
    std::function<std::string(bool stroke)> gradient_key;
};

struct LayerStyleGradientControls {
    LayerStyleGradientControls() = default;
    // Cuts the stops editor's callbacks; the connections die with `connections`.
    ~LayerStyleGradientControls();
    LayerStyleGradientControls(const LayerStyleGradientControls&) = delete;
    LayerStyleGradientControls& operator=(const LayerStyleGradientControls&) = delete;

    GradientStopsEditorWidget* stops_editor = nullptr;
    QSpinBox* location_spin = nullptr;
    QLabel* color_label = nullptr;
    QLineEdit* hex_edit = nullptr;
    QPushButton* swatch_button = nullptr;
    QLabel* opacity_label = nullptr;
    QSpinBox* opacity_spin = nullptr;
    QLabel* midpoint_label = nullptr;
    QSpinBox* midpoint_spin = nullptr;
    QPushButton* add_stop_button = nullptr;
    QPushButton* remove_stop_button = nullptr;
    QComboBox* form_combo = nullptr;
    QSpinBox* smoothness_spin = nullptr;
    QWidget* stops_row = nullptr;
    QWidget* selected_stop_row = nullptr;
    QWidget* midpoint_row = nullptr;
    QWidget* stop_buttons = nullptr;
    QWidget* noise_panel = nullptr;
    QSpinBox* seed_spin = nullptr;
    QSpinBox* roughness_spin = nullptr;
    QCheckBox* transparency_check = nullptr;
    QCheckBox* restrict_colors_check = nullptr;
    QComboBox* color_model_combo = nullptr;
    std::array<QSpinBox*, 4> channel_minimum_spins{};
    std::array<QSpinBox*, 4> channel_maximum_spins{};
    QCheckBox* reverse_check = nullptr;
    QCheckBox* dither_check = nullptr;
    QCheckBox* align_check = nullptr;
    QComboBox* method_combo = nullptr;
    QComboBox* style_combo = nullptr;
    QSpinBox* angle_spin = nullptr;
    QSpinBox* scale_spin = nullptr;
    QSpinBox* offset_x_spin = nullptr;
    QSpinBox* offset_y_spin = nullptr;
    QPushButton* reset_alignment_button = nullptr;

    velmor::LayerStyleGradient gradient;
    std::vector<velmor::GradientColorStop> color_stops;
    std::vector<velmor::GradientAlphaStop> opacity_stops;
    int current_color_stop = -1;
    int current_opacity_stop = -1;
    int picker_stop = -1;
    int pending_picker_stop = -1;
    bool syncing = false;
    std::function<void()> sync;
    std::function<void(bool final)> on_changed;
    std::function<void(const velmor::LayerStyleGradient&)> load;

    [[nodiscard]] velmor::LayerStyleGradient value() const;
    // Accepts the open stop colour dialog; with `forget` its answer counts for nothing.
    void close_stop_color_picker(bool forget);

    // Wiring kept with the record; set up by make_gradient_controls.
    LayerStyleGradientContext* context = nullptr;
    QString prefix;
    QString color_dialog_title;
    QWidget* smoothness_row = nullptr;
    // The context of every connection that reaches this record: a signal
    // sent after the record is gone (a focus-out while the dialog closes)
    // finds no receiver.
    std::unique_ptr<QObject> connections;
    QPointer<QWidget> editor_guard;
};

[[nodiscard]] std::unique_ptr<LayerStyleGradientControls> make_gradient_controls(
    LayerStyleGradientContext& context, QFormLayout* form, QWidget* parent, const QString& prefix,
    const velmor::LayerStyleGradient& gradient, const QString& color_dialog_title, bool shape_burst);

}  // namespace velmor::ui::layer_style_detail
