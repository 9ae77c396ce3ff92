/*
 * Fills one TextLayerEditorOpening from a layer in three passes that must keep their order.
 * read_metadata takes text, formats and flow; place_frame uses these to choose the anchor and
 * frame size; set_box_preview_flags then compares the frame with the ink to choose the box
 * preview. Each pass reads fields the earlier ones wrote, such as the flow, the raster status and
 * the warp flag. The baked-preview flag comes last because it depends on the box flags.
 */
#include "ui/text/text_layer_editor_opening.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/model/layer.h"
#include "core/model/stored_numbers.h"
#include "core/vector/text_area.h"
#include "core/vector/text_path.h"
#include "ui/fonts/text_family_match.h"
#include "ui/text/inline_text_preview.h"
#include "ui/text/psd_text_source.h"
#include "ui/text/text_layer_editor_frames.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_layer_render.h"
#include "ui/text/text_warp_render.h"

namespace velmor::ui {

namespace {

constexpr double kTolerance = 0.000001;

[[nodiscard]] QString text_value(const Layer& layer, const char* key) {
    const std::string* value = text_metadata_value(layer, key);
    return value == nullptr ? QString() : QString::fromStdString(*value);
}

// Plain decimal digits; a value without them reads as 0.
[[nodiscard]] std::optional<int> stored_int(const Layer& layer, const char* key) {
    const std::string* value = text_metadata_value(layer, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // The zero is then raised by the caller's limits: a size of "abc" becomes 1, and an unreadable
    // box width becomes 16 for box text or 160 for point text.
    return read_leading_int32(*value).value_or(0);
}

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3. Anchors therefore round the same way wherever the layer lies.
[[nodiscard]] int floor_half_up(double value) { return static_cast<int>(std::floor(value + 0.5)); }

// Takes off a hair before rounding up, so floating-point noise adds no pixel: 200.0000005 stays
// 200, while 200.3 becomes 201.
[[nodiscard]] int ceil_less(double value) { return static_cast<int>(std::ceil(value - 0.000001)); }

// Applies just the upper limit; callers raise the value to their own minimum first.
[[nodiscard]] int capped(int value) { return std::min(value, kMaximumTextBoxSize); }

[[nodiscard]] bool pure_translation(const LayerAffineTransform& m) {
    return std::abs(m[0] - 1) <= kTolerance && std::abs(m[1]) <= kTolerance && std::abs(m[2]) <= kTolerance &&
           std::abs(m[3] - 1) <= kTolerance;
}

// The settings arrive holding the defaults for new text. Fields assigned under an if keep that
// default when their key is absent; the others, such as text, flow, orientation and path, are
// overwritten either way so that nothing of the defaults leaks into the layer.
void read_metadata(const Layer& layer, TextLayerEditorOpening& out) {
    TextToolSettings& s = out.settings;
    out.visible = layer.visible();
    s.vertical = layer_text_is_vertical(layer);
    s.text = text_value(layer, "velmor.text");
    s.html = text_value(layer, "velmor.text.html");
    out.runs = text_value(layer, "velmor.text.runs");
    out.paragraph_runs = text_value(layer, "velmor.text.paragraph_runs");
    if (const std::string* font = text_metadata_value(layer, "velmor.text.font")) {
        const QString family = QString::fromStdString(*font);
        // "PSD Text" is a placeholder and not a font, so the default family stays in the settings
        // and the flag tells the caller so.
        if (family.compare(QStringLiteral("PSD Text"), Qt::CaseInsensitive) == 0) {
            out.keeps_family = true;
        } else {
            s.family = canonical_text_display_family(family);
        }
    }
    if (const std::optional<int> size = stored_int(layer, "velmor.text.size")) {
        s.size = std::clamp(*size, 1, kMaximumTextPixelSize);
    }
    if (const std::string* color = text_metadata_value(layer, "velmor.text.color")) {
        const QColor parsed(QString::fromStdString(*color));
        if (parsed.isValid()) {
            out.color = parsed;
        }
    }
    if (const std::string* bold = text_metadata_value(layer, "velmor.text.bold")) {
        s.bold = *bold == "true";
    }
    if (const std::string* italic = text_metadata_value(layer, "velmor.text.italic")) {
        s.italic = *italic == "true";
    }
    if (const std::optional<int> anti_alias = stored_int(layer, "velmor.text.anti_alias")) {
        s.anti_alias = std::clamp(*anti_alias, 0, 16);
    }
    const std::string* layout = text_metadata_value(layer, "velmor.text.layout");
    s.photoshop_layout = layout != nullptr && *layout == "photoshop";
    if (const std::optional<LayerAffineTransform> m = canonical_text_affine_transform_for_layer(layer)) {
        // Length of the transformed vertical unit vector, which rotation leaves alone: the matrix
        // 0 2 -2 0 still gives 2. Scales of 0.01 or less and non-finite ones fall back to 1.
        const double scale = std::hypot((*m)[2], (*m)[3]);
        out.display_scale = std::isfinite(scale) && scale > 0.01 ? scale : 1.0;
    }
    out.raster_status = text_value(layer, "velmor.text.raster_status");
    const std::string* flow = text_metadata_value(layer, "velmor.text.flow");
    s.box = flow != nullptr && text_flow_is_box(QString::fromStdString(*flow));
    s.area = text_area_for_layer(layer);
    if (std::optional<TextPathFrame> frame = text_path_frame_for_layer(layer)) {
        s.path = std::move(frame->path);
        s.path_range = frame->range;
    } else {
        s.path.reset();
        s.path_range = {};
    }
}

// Box sizing keeps at least 16 on each side; point sizing 160 wide and the
// layer's height plus one line high.
void size_frame(const Layer& layer, TextLayerEditorOpening& out) {
    TextToolSettings& s = out.settings;
    const std::optional<int> width = stored_int(layer, "velmor.text.box_width");
    const std::optional<int> height = stored_int(layer, "velmor.text.box_height");
    const Rect bounds = layer.bounds();
    if (s.box) {
        s.box_width = capped(std::max(16, width.value_or(bounds.width)));
        s.box_height = capped(std::max(16, height.value_or(bounds.height)));
    } else {
        s.box_width = capped(std::max(160, width.value_or(bounds.width)));
        // A stored height is taken as it is; the extra line is added to the layer's height alone.
        // Bounds 50 high with size 36 give 86, and bounds 20 high give 56, raised to 64.
        s.box_height = capped(std::max(64, height ? *height : bounds.height + s.size));
    }
}

// Tries the sources of the frame in order and returns at the first that fits: the PSD box, the
// layer's corner when there is no transform, the ink of untransformed PSD point text, and last the
// mapped text origin.
void place_frame(const Layer& layer, QPointF click, TextLayerEditorOpening& out) {
    TextToolSettings& s = out.settings;
    std::optional<QTransform> t = velmor_text_transform_for_layer(layer);
    const std::optional<QRectF> psd_box = transformed_psd_text_metadata_rect(layer, "velmor.psd.text.box_bounds");
    const bool has_contour = s.area.has_value() || s.path.has_value();
    out.uses_psd_box_bounds = psd_box.has_value() && s.box && !has_contour;
    const bool has_psd_transform = text_metadata_value(layer, "velmor.psd.text.transform") != nullptr;
    out.warped = layer_has_active_text_warp(layer);
    // Vertical point text that is merely moved gets its anchor from its own layout. Dropping the
    // transform sends it to the layer-corner branch below, so the translation is not used for the
    // anchor.
    if (s.vertical && !s.box && (!t || !qtransform_has_non_translation_linear_part(*t)) && !has_psd_transform &&
        !out.warped) {
        out.vertical_anchor = vertical_text_layer_anchor(layer);
        t.reset();
    }
    out.uses_psd_text_frame = out.uses_psd_box_bounds && layer_should_edit_with_psd_text_frame(layer, s.box);
    if (out.warped && !out.uses_psd_text_frame) {
        // Editing sits where the warped pixels lie.
        const QTransform w = warped_text_session_transform(layer);
        out.warp_override = LayerAffineTransform{w.m11(), w.m12(), w.m21(), w.m22(), w.dx(), w.dy()};
    }
    out.non_translation_preview = t && !out.uses_psd_text_frame && qtransform_has_non_translation_linear_part(*t);

    const std::optional<LayerAffineTransform> canonical = canonical_text_affine_transform_for_layer(layer);
    const std::optional<QRectF> source = psd_point_text_source_visible_rect(layer);
    // uses_psd_box_bounds implies that psd_box has a value. The stored box size is skipped on this
    // path: a PSD box 200.3 wide at left 10.5 opens 201 wide at x 11, and one 9 wide opens at 16.
    if ((!t || out.uses_psd_text_frame) && out.uses_psd_box_bounds) {
        out.anchor = QPoint(floor_half_up(psd_box->left()), floor_half_up(psd_box->top()));
        s.box_width = capped(std::max(16, ceil_less(psd_box->width())));
        s.box_height = capped(std::max(16, ceil_less(psd_box->height())));
        return;
    }
    size_frame(layer, out);
    if (!t) {
        out.anchor = QPoint(layer.bounds().x, layer.bounds().y);
        return;
    }
    if (!s.box && !out.warped && canonical && pure_translation(*canonical) && source) {
        out.anchor = QPoint(floor_half_up(source->left()), floor_half_up(source->top()));
        out.source_visible_anchor = source->topLeft();
        out.source_visible_size = source->size();
        if (!s.vertical) {
            const double tx = (*canonical)[4];
            const double ty = (*canonical)[5];
            const std::optional<QRectF> bounds = psd_text_metadata_local_rect(layer, "velmor.psd.text.bounds");
            // Where the line starts in document pixels: from the PSD bounds if there are any,
            // otherwise from the alignment. With tx 100, a factor of 0.5 and ink 80 wide, it
            // starts at 60.
            const double start =
                tx + (bounds ? bounds->left() : -layer_anchor_alignment_factor(layer) * source->width());
            if (std::isfinite(start)) {
                // What rounding to a whole pixel loses, from -0.5 up to but not including 0.5: a
                // start of 100.7 rounds to 101 and leaves -0.3.
                out.source_line_start_fraction = start - std::floor(start + 0.5);
            }
            const double nearest = std::round(ty);
            // The baseline is recorded just for an imported preview whose ty is whole to within a
            // millionth: 240.0000004 gives 240, 240.3 leaves it unset.
            if (out.raster_status == QStringLiteral("psd_raster_preview") && has_psd_transform &&
                std::isfinite(ty) && std::abs(ty - nearest) <= 0.000001) {
                out.source_document_baseline = nearest;
            }
        }
        return;
    }
    const QPointF origin = t->map(QPointF(0, 0));
    out.anchor = QPoint(floor_half_up(origin.x()), floor_half_up(origin.y()));
    // The click can be carried into text coordinates only through an inverse; a collapsed
    // transform leaves it unset.
    if (t->isInvertible()) {
        out.text_local_click = t->inverted().map(click);
    }
}

void set_box_preview_flags(const Layer& layer, TextLayerEditorOpening& out) {
    const TextToolSettings& s = out.settings;
    if (!s.box || s.area || s.path) {
        return;
    }
    const QRectF box(0, 0, s.box_width, s.box_height);
    std::optional<QRectF> rect;
    // The PSD frame is tested before the warp, so a warped layer that edits in its PSD frame still
    // gets a box preview, while other warped layers leave with the flags off.
    if (out.uses_psd_text_frame) {
        rect = psd_box_text_editor_render_local_rect(layer).value_or(box);
        out.line_aware_box_preview = true;
        out.extended_box_preview = rect_extends_beyond(*rect, box);
        if (out.extended_box_preview && !out.warped && !out.source_visible_anchor) {
            out.source_visible_anchor = layer_source_visible_anchor(layer);
        }
    } else if (out.warped) {
        return;
    } else {
        // The mere presence of the marker key counts, whatever its value, and just for pixels this
        // program rendered.
        const bool marker = out.raster_status == QStringLiteral("velmor_raster") &&
                            text_metadata_value(layer, "velmor.text.line_aware_box_preview") != nullptr;
        // A scaled, rotated or skewed layer skips the ink test and keeps its plain box.
        const std::optional<QRectF> own =
            out.non_translation_preview ? std::nullopt
                                        : velmor_box_text_editor_render_local_rect(layer, s.box_width, s.box_height);
        if (own) {
            rect = own;
            out.source_visible_anchor = layer_source_visible_anchor(layer);
            out.line_aware_box_preview = true;
            out.extended_box_preview = true;
        } else {
            rect = box;
            out.line_aware_box_preview = marker;
        }
    }
    if (out.line_aware_box_preview && rect) {
        out.render_local_rect = valid_text_local_rect(*rect);
    }
}

}  // namespace

TextLayerEditorOpening read_text_layer_for_editing(const Layer& layer, const TextToolSettings& defaults,
                                                   QPointF click) {
    TextLayerEditorOpening out;
    out.settings = defaults;
    out.settings.photoshop_layout = false;
    read_metadata(layer, out);
    place_frame(layer, click, out);
    set_box_preview_flags(layer, out);
    // A hidden layer does not force the baked preview, and neither does one for which a line-aware
    // or extended box preview was chosen above.
    out.force_baked_preview = out.visible && !layer_requires_text_editor_preview(layer) &&
                              !out.extended_box_preview && !out.line_aware_box_preview;
    return out;
}

}  // namespace velmor::ui
