/*
 * Turns a layer's metadata strings and visible pixels into the rectangles, anchors and yes/no
 * answers that decide where and how the inline editor opens. The functions that measure a box or
 * an anchor read a key or pixel bounds, bring the result into text-local or document coordinates,
 * and give nothing as soon as an input is missing. Box results pass through valid_text_local_rect,
 * and rect_extends_beyond settles whether ink counts as spilling. No state is kept, so the order
 * of calls is free, but vertical_text_layer_anchor lays the text out and may render it.
 */
#include "ui/text/text_layer_editor_frames.h"

#include <QPolygonF>

#include <array>
#include <cmath>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/vector/text_warp.h"
#include "ui/text/psd_text_source.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_layer_render.h"
#include "ui/text/text_render_plan.h"

namespace velmor::ui {

namespace {

// Allowed error for matrix entries, and also the smallest determinant accepted before inverting: a
// scale of 0.0005 on both axes gives 0.00000025 and is refused.
constexpr double kTolerance = 0.000001;

// An absent key and a value the parser rejects look the same to the caller; check the key itself
// where the difference matters.
[[nodiscard]] std::optional<LayerAffineTransform> parsed_transform(const Layer& layer, const char* key) {
    const std::string* value = text_metadata_value(layer, key);
    return value == nullptr ? std::nullopt : parse_layer_affine_transform(*value);
}

[[nodiscard]] bool linear_part_is_identity(const LayerAffineTransform& m) {
    return std::abs(m[0] - 1) <= kTolerance && std::abs(m[1]) <= kTolerance && std::abs(m[2]) <= kTolerance &&
           std::abs(m[3] - 1) <= kTolerance;
}

[[nodiscard]] std::optional<QRectF> visible_document_rect(const Layer& layer) {
    const std::optional<Rect> visible = layer_visible_alpha_bounds(layer, layer.bounds());
    if (!visible) {
        return std::nullopt;
    }
    return QRectF(visible->x, visible->y, visible->width, visible->height);
}

}  // namespace

std::optional<QRectF> valid_text_local_rect(const QRectF& rect) {
    const QRectF r = rect.normalized();
    // The far edges are tested as sums because two finite numbers can add up to infinity. The
    // negated comparisons also reject NaN sizes. A rectangle at x 10 with width -4 was normalized
    // to x 6, width 4 and passes.
    if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.left() + r.width()) ||
        !std::isfinite(r.top() + r.height()) || !(r.width() > 0) || !(r.height() > 0)) {
        return std::nullopt;
    }
    return r;
}

bool rect_extends_beyond(const QRectF& a, const QRectF& b) {
    const QRectF x = a.normalized();
    const QRectF y = b.normalized();
    // Exactly half a pixel still counts as inside: against a right edge of 100, ink ending at
    // 100.5 stays in and ink ending at 100.6 spills.
    return x.left() < y.left() - 0.5 || x.top() < y.top() - 0.5 ||
           x.left() + x.width() > y.left() + y.width() + 0.5 || x.top() + x.height() > y.top() + y.height() + 0.5;
}

std::optional<QRectF> transformed_psd_text_metadata_rect(const Layer& layer, const char* key) {
    const std::string* transform_text = text_metadata_value(layer, "velmor.psd.text.transform");
    const std::string* rect_text = text_metadata_value(layer, key);
    if (transform_text == nullptr || rect_text == nullptr) {
        return std::nullopt;
    }
    const std::vector<double> m = parse_space_separated_doubles(*transform_text);
    const std::vector<double> r = parse_space_separated_doubles(*rect_text);
    if (m.size() < 6 || r.size() < 4) {
        return std::nullopt;
    }
    const QTransform t(m[0], m[1], m[2], m[3], m[4], m[5]);
    // The corners are not in outline order, which is harmless as long as just their bounding box
    // is used. With the transform 2 0 0 2 10 5, the rectangle 0 0 100 20 becomes (10, 5) to (210,
    // 45).
    const QPolygonF corners = t.map(QPolygonF({QPointF(r[0], r[1]), QPointF(r[2], r[1]), QPointF(r[0], r[3]),
                                               QPointF(r[2], r[3])}));
    const QRectF box = corners.boundingRect();
    if (!(box.right() > box.left()) || !(box.bottom() > box.top())) {
        return std::nullopt;
    }
    return box;
}

std::optional<QPointF> layer_source_visible_anchor(const Layer& layer) {
    const std::optional<QRectF> visible = visible_document_rect(layer);
    return visible ? std::optional<QPointF>(visible->topLeft()) : std::nullopt;
}

std::optional<QRectF> psd_box_text_editor_render_local_rect(const Layer& layer) {
    const std::optional<QRectF> box = psd_text_metadata_local_rect(layer, "velmor.psd.text.box_bounds");
    if (!box) {
        return std::nullopt;
    }
    // The box moves to the origin and the ink moves with it. A 100 by 50 box at (10, 20) with ink
    // at (8, 22), 105 by 40, gives a rectangle from (-2, 0) to (103, 50).
    QRectF united(0, 0, box->width(), box->height());
    if (const std::optional<QRectF> ink = psd_text_metadata_local_rect(layer, "velmor.psd.text.bounding_box")) {
        united = united.united(ink->translated(-box->topLeft()));
    }
    return valid_text_local_rect(united);
}

std::optional<QRectF> velmor_box_text_editor_render_local_rect(const Layer& layer, int width, int height) {
    const std::string* status = text_metadata_value(layer, "velmor.text.raster_status");
    if (status == nullptr || *status != "velmor_raster") {
        return std::nullopt;
    }
    const std::optional<QRectF> visible = visible_document_rect(layer);
    const std::optional<LayerAffineTransform> m = canonical_text_affine_transform_for_layer(layer);
    if (!visible || !m) {
        return std::nullopt;
    }
    // QTransform::inverted() returns the identity for a singular matrix, which would pass document
    // coordinates off as local ones, so a collapsed transform has to stop here.
    const double det = (*m)[0] * (*m)[3] - (*m)[1] * (*m)[2];
    if (!std::isfinite(det) || std::abs(det) < kTolerance) {
        return std::nullopt;
    }
    const QTransform inverse = QTransform((*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]).inverted();
    const std::optional<QRectF> local = valid_text_local_rect(inverse.map(QPolygonF(*visible)).boundingRect());
    if (!local) {
        return std::nullopt;
    }
    // The minimum of 16 matches the one the editor opening applies to box frames, so both compare
    // against the same box.
    const QRectF box(0, 0, std::max(width, 16), std::max(height, 16));
    if (!rect_extends_beyond(*local, box)) {
        return std::nullopt;
    }
    return valid_text_local_rect(box.united(*local));
}

std::optional<QPointF> vertical_text_layer_anchor(const Layer& layer) {
    if (!layer_text_is_vertical(layer)) {
        return std::nullopt;
    }
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
    if (!inputs || inputs->settings.box) {
        return std::nullopt;
    }
    const TextRenderPlan plan = build_text_render_plan(inputs->settings, inputs->color, inputs->point_width,
                                                       inputs->paragraph_runs, inputs->runs, std::nullopt, 1.0,
                                                       QTransform(), 1.0);
    if (!plan.document || !valid_text_local_rect(plan.raster_rect)) {
        return std::nullopt;
    }
    const VerticalRenderPlan vertical = vertical_render_plan(*plan.document, inputs->settings, 1.0, 1.0);
    const QRectF r = plan.raster_rect;
    // Offset of the anchor inside the raster; adding the layer's top-left at the end turns it into
    // a document position.
    QPointF p = vertical_render_plan_anchor(vertical) - r.topLeft();
    // Matching sizes (a raster 40.2 wide needs 41 pixels) mean the layer's pixels are taken to
    // start where this plan's raster starts. Otherwise the layer's corner is taken as the start of
    // the ink: if a fresh render's ink begins at (3, 5), the offset shrinks by that much.
    const bool laid_out_here = static_cast<int>(std::ceil(r.width())) == layer.pixels().width() &&
                               static_cast<int>(std::ceil(r.height())) == layer.pixels().height();
    if (!laid_out_here && visible_alpha_local_bounds(layer.pixels())) {
        if (const std::optional<RenderedTextPixels> fresh = render_text_layer_from_metadata(layer)) {
            if (const std::optional<Rect> v = visible_alpha_local_bounds(fresh->pixels)) {
                p -= QPointF(v->x, v->y);
            }
        }
    }
    return QPointF(layer.bounds().x, layer.bounds().y) + p;
}

bool layer_should_edit_with_psd_text_frame(const Layer& layer, bool box_flow) {
    if (!box_flow || layer_velmor_text_transform_overrides_psd_source(layer)) {
        return false;
    }
    if (text_metadata_value(layer, "velmor.psd.text.box_bounds") == nullptr ||
        text_metadata_value(layer, "velmor.psd.text.transform") == nullptr) {
        return false;
    }
    const std::optional<LayerAffineTransform> m = parsed_transform(layer, "velmor.psd.text.transform");
    // A transform that is present but unreadable still allows the PSD frame. Scaling is allowed
    // too; rotation or skew in the off-diagonal entries is not.
    return !m || (std::abs((*m)[1]) <= kTolerance && std::abs((*m)[2]) <= kTolerance);
}

bool layer_has_non_translation_text_transform(const Layer& layer) {
    // An unreadable own transform falls through to the PSD one here, whereas
    // canonical_text_affine_transform_for_layer stops at the first key present.
    std::optional<LayerAffineTransform> m = parsed_transform(layer, "velmor.text.transform");
    if (!m) {
        m = parsed_transform(layer, "velmor.psd.text.transform");
    }
    return m && !linear_part_is_identity(*m);
}

bool layer_has_active_text_warp(const Layer& layer) {
    const std::optional<TextWarp> warp = text_warp_from_layer(layer);
    return warp && !text_warp_is_identity(*warp);
}

bool qtransform_has_non_translation_linear_part(const QTransform& t) {
    // Perspective terms count as well as scale, rotation and skew; the translation in m31 and m32
    // is ignored.
    return std::abs(t.m11() - 1) > kTolerance || std::abs(t.m12()) > kTolerance || std::abs(t.m21()) > kTolerance ||
           std::abs(t.m22() - 1) > kTolerance || std::abs(t.m13()) > kTolerance || std::abs(t.m23()) > kTolerance;
}

}  // namespace velmor::ui
