#pragma once

// What opening a text layer in the inline editor takes from the layer: its
// text, formats and flow read from the metadata, the editor frame and anchor
// (its own layout, the PSD frame or the ink of its source pixels), and the
// flags the editor's preview and commit consult. A pure reading of the
// layer; the window turns it into editor properties. Nothing here throws:
// unreadable numbers read as 0 and the minimums apply.

#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <optional>

#include "core/model/layer_metadata_transforms.h"
#include "ui/text/text_tool_settings.h"

namespace velmor {
class Layer;
}

namespace velmor::ui {

struct TextLayerEditorOpening {
    // Family, size, flags, flow, frame size (box_width/box_height), layout,
    // orientation, area and path; text and HTML as stored.
    TextToolSettings settings;
    QString runs;
    QString paragraph_runs;
    std::optional<QColor> color;   // a valid "velmor.text.color"
    bool keeps_family = false;     // the layer names no family of its own ("PSD Text")
    double display_scale = 1.0;    // the vertical scale of the text transform
    QString raster_status;
    bool visible = true;

    QPoint anchor;                 // "velmor.documentTextX"/"Y"
    std::optional<QPointF> vertical_anchor;
    std::optional<QTransform> transform;
    bool uses_psd_box_bounds = false;
    bool uses_psd_text_frame = false;
    bool warped = false;
    std::optional<LayerAffineTransform> warp_override;
    bool non_translation_preview = false;

    std::optional<QPointF> source_visible_anchor;
    std::optional<QSizeF> source_visible_size;
    std::optional<double> source_line_start_fraction;
    std::optional<double> source_document_baseline;
    std::optional<QPointF> text_local_click;

    bool line_aware_box_preview = false;
    bool extended_box_preview = false;
    std::optional<QRectF> render_local_rect;
    bool force_baked_preview = false;
};

// `defaults` holds the values of new text that absent keys leave; `click`
// is the press in document pixels.
[[nodiscard]] TextLayerEditorOpening read_text_layer_for_editing(const Layer& layer, const TextToolSettings& defaults,
                                                                 QPointF click);

}  // namespace velmor::ui
