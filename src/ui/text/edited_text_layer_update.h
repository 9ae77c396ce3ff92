#pragma once

// Rewriting a text layer that the inline editor was opened on, from the
// commit's new render: pixels, bounds, text metadata, the name when it
// followed the old text, and the placement a PSD file gave the text (its
// point anchor and box size in file units) when the edit did not really
// move or resize it. The commit applies it to a copy first to find out
// whether anything changed. Safe on any thread for distinct layers.

#include <QColor>
#include <QPoint>
#include <QString>

#include <optional>

#include "core/model/layer_metadata_transforms.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/vector/text_warp.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_tool_settings.h"

namespace velmor {
class Layer;
}

namespace velmor::ui {

struct EditedTextLayerUpdate {
    PixelBuffer pixels;
    QString auto_name;  // the automatic name of the new text
    Rect origin;        // where the pixels go
    bool was_visible = true;
    TextToolSettings settings;
    QColor color;
    QString runs;
    QString paragraph_runs;
    int width = 16;  // committed box width
    int height = 16;  // committed box height, or the rendered height of point text
    TextLayoutMetrics metrics;
    bool line_aware_box_preview = false;
    QPoint point;  // the commit point
    std::optional<LayerAffineTransform> affine;
    std::optional<TextWarp> warp;
    std::optional<LayerAffineTransform> warp_transform;  // what the warped pixels were rendered with
};

void apply_edited_text_layer_update(Layer& layer, const EditedTextLayerUpdate& update);

// Whether the user chose the name: it is neither blank, nor the automatic
// name of `old_text`, nor "Text: " and that name in any letter case.
[[nodiscard]] bool text_layer_name_follows_text(const QString& name, const QString& old_text);

}  // namespace velmor::ui
