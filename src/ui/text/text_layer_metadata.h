#pragma once

// A text layer is its metadata: "velmor.text" makes a layer a text layer and
// the keys beginning "velmor.text." (and "velmor.psd.text." for text read
// from PSD files) hold its rich text, runs, font and flow settings, area or
// path, placement, warp and the layout metrics of its last rendering. This
// reads those keys into render inputs and writes settings back. Nothing here
// throws on bad values: unreadable numbers, colours and words fall back to
// fixed defaults. Safe on any thread for distinct layers.

#include "core/model/layer_metadata_transforms.h"
#include "ui/text/text_tool_settings.h"

#include <QColor>
#include <QString>
#include <QTransform>
#include <Qt>

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace velmor {
class Layer;
}

namespace velmor::ui {

// The value stored under the key, or null.
[[nodiscard]] const std::string* text_metadata_value(const std::map<std::string, std::string>& metadata,
                                                     const char* key);
[[nodiscard]] const std::string* text_metadata_value(const Layer& layer, const char* key);

// Sizes read from metadata and runs are held to these before they become ints.
inline constexpr int kMaximumTextPixelSize = 8192;
inline constexpr int kMaximumTextBoxSize = 30000;
inline constexpr int kMinimumTextBoxReadSize = 16;

struct LayerTextRenderInputs {
    TextToolSettings settings;
    QColor color;
    int point_width = 320;  // the layer's width, or 320 when not positive
    QString paragraph_runs;
    QString runs;
};

// The five optional layout metrics of one rendering, each under the key of
// the same name after "velmor.text.".
struct TextLayoutMetrics {
    std::optional<double> first_baseline;
    std::optional<double> box_baseline_inset;
    std::optional<double> auto_leading;
    std::optional<double> raster_top;
    std::optional<double> anchor_x;
};

// Nothing for a layer whose geometry is protected or whose text is missing
// or blank; the layer kind is not consulted.
[[nodiscard]] std::optional<LayerTextRenderInputs> text_render_inputs_from_layer(const Layer& layer);

// Writes every setting's key, sets the raster status "velmor_raster" and
// removes the layout metrics, the editor's anchor and box and the PSD source
// keys; "velmor.text.layout", the transform, the warp and the protection
// flag keep their values. `box_width` and `box_height` are stored at least 1.
void store_velmor_text_metadata(Layer& layer, const TextToolSettings& settings, const QColor& color,
                                const QString& runs, const QString& paragraph_runs, int box_width, int box_height);

// Each present finite metric with 12 significant digits, each other one
// removed; then the editor's anchor is removed.
void store_text_layout_metrics(Layer& layer, const TextLayoutMetrics& metrics);

// "velmor.text.transform" when present (nothing when unreadable), else
// "velmor.psd.text.transform"; nothing when both are absent.
[[nodiscard]] std::optional<LayerAffineTransform> canonical_text_affine_transform_for_layer(const Layer& layer);
[[nodiscard]] std::optional<QTransform> velmor_text_transform_for_layer(const Layer& layer);

// "box" in any letter case.
[[nodiscard]] bool text_flow_is_box(const QString& flow);
// A horizontal text without an area whose path is a usable text path.
[[nodiscard]] bool text_settings_on_path(const TextToolSettings& settings);

// "velmor.text.orientation" is exactly "vertical".
[[nodiscard]] bool layer_text_is_vertical(const Layer& layer);

// The alignment name and direction of the layer's first paragraph record in
// "velmor.text.paragraph_runs"; the direction comes from the record, else
// from the first line of the text. Nothing without such a record.
[[nodiscard]] std::optional<std::pair<QString, Qt::LayoutDirection>> layer_first_paragraph(const Layer& layer);

}  // namespace velmor::ui
