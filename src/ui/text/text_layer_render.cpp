/*
 * Renders a text layer from its metadata, either as pixels that can replace the layer's own or as
 * glyphs drawn through a painter. Both routes read the same render inputs; the painter route then
 * works out a placement transform, builds a render plan with it and draws that. For text still
 * governed by its PSD source, the text is first rendered to pixels just to measure its visible
 * ink, which is matched against rectangles in the metadata or against the layer's stored pixels.
 * Those stored pixels are therefore an input here: once they are replaced, the measurements that
 * rely on them compare against the new render.
 */
#include "ui/text/text_layer_render.h"

#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTransform>

#include <array>
#include <cmath>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/vector/text_path.h"
#include "core/vector/text_warp.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/text/alpha_row_bands.h"
#include "ui/text/psd_text_source.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_plan_drawing.h"
#include "ui/text/text_render_plan.h"

namespace velmor::ui {
namespace {

// The result points into the layer's own metadata, so it must not be kept after the key is changed
// or removed. A key present with an empty value gives a pointer to an empty string, not null.
[[nodiscard]] const std::string* metadata_value(const Layer& layer, const char* key) {
    const auto it = layer.metadata().find(key);
    return it == layer.metadata().end() ? nullptr : &it->second;
}

// The offsets m[4] and m[5] are ignored, so a pure move counts as identity. A NaN entry fails its
// comparison and gives false, which callers treat as rotated.
[[nodiscard]] bool linear_part_is_identity(const LayerAffineTransform& m) noexcept {
    return std::abs(m[0] - 1.0) <= 1e-6 && std::abs(m[1]) <= 1e-6 && std::abs(m[2]) <= 1e-6 &&
           std::abs(m[3] - 1.0) <= 1e-6;
}

// The check on m[0] is there because the caller divides by it. A negative m[0], a mirrored text,
// passes; m[3] is not looked at.
[[nodiscard]] bool axis_aligned(const LayerAffineTransform& m) noexcept {
    return std::abs(m[1]) <= 1e-9 && std::abs(m[2]) <= 1e-9 && std::abs(m[0]) > 1e-9;
}

// The six values are two columns and an offset: m[0], m[1] is where the x unit goes, m[2], m[3]
// where the y unit goes. With {2, 0, 0, 3, 10, 20} the point (1, 1) maps to (12, 23).
[[nodiscard]] QPointF map_point(const LayerAffineTransform& m, double x, double y) noexcept {
    return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

// QTransform's six-value constructor takes m11, m12, m21, m22, dx, dy, which is the same order, so
// nothing is transposed and both forms map a point alike.
[[nodiscard]] QTransform qtransform_of(const LayerAffineTransform& m) {
    return {m[0], m[1], m[2], m[3], m[4], m[5]};
}

[[nodiscard]] LayerAffineTransform translation(double x, double y) noexcept {
    return {1.0, 0.0, 0.0, 1.0, x, y};
}

// Empty when both lists are empty. With "A" missing and "B", "C" unsupported it reads: font "A" is
// not installed; fonts "B", "C" have no glyphs for their text.
[[nodiscard]] std::string font_message(const QStringList& missing, const QStringList& unsupported) {
    std::string message;
    if (!missing.isEmpty()) {
        message = missing.size() == 1 ? "font " + quoted_font_list(missing) + " is not installed"
                                      : "fonts " + quoted_font_list(missing) + " are not installed";
    }
    if (!unsupported.isEmpty()) {
        if (!message.empty()) {
            message += "; ";
        }
        message += unsupported.size() == 1 ? "font " + quoted_font_list(unsupported) + " has no glyphs for this text"
                                           : "fonts " + quoted_font_list(unsupported) +
                                                 " have no glyphs for their text";
    }
    return message;
}

// The preview status decides on its own, whatever the transforms say. Without it, the PSD
// transform must be present and not be overridden by the layer's own transform.
[[nodiscard]] bool psd_source_mode(const Layer& layer) {
    const std::string* status = metadata_value(layer, "velmor.text.raster_status");
    if (status != nullptr && *status == "psd_raster_preview") {
        return true;
    }
    return metadata_value(layer, "velmor.psd.text.transform") != nullptr &&
           !layer_velmor_text_transform_overrides_psd_source(layer);
}

// A missing key, a blank value and the placeholder name "PSD Text" in any letter case all count as
// naming no family.
[[nodiscard]] bool font_key_names_no_family(const Layer& layer) {
    const std::string* font = metadata_value(layer, "velmor.text.font");
    if (font == nullptr) {
        return true;
    }
    const QString trimmed = QString::fromStdString(*font).trimmed();
    return trimmed.isEmpty() || trimmed.compare(QStringLiteral("PSD Text"), Qt::CaseInsensitive) == 0;
}

void set_reason(std::string* reason, std::string text) {
    if (reason != nullptr) {
        *reason = std::move(text);
    }
}

// Where point text goes (step by step as the PSD file placed it), with the
// width scale 1; nothing when it cannot be placed.
[[nodiscard]] std::optional<LayerAffineTransform> place_psd_point_text(const Layer& layer,
                                                                      const LayerTextRenderInputs& inputs,
                                                                      bool rotated) {
    // A measuring render: no transform and both scales 1, so its ink box is in the text's local
    // units and can be compared with the file's rectangles.
    const RenderedTextPixels pixels =
        render_text_pixels_with_local_rect(inputs.settings, inputs.color, inputs.point_width, inputs.paragraph_runs,
                                           inputs.runs, std::nullopt, 1.0, QTransform(), 1.0);
    if (pixels.pixels.empty()) {
        return std::nullopt;
    }
    const double f = layer_anchor_alignment_factor(layer);
    // Here `rotated` means any linear part other than identity, plain scaling included. The file's
    // bounding box is tried first; the ink of the layer's stored pixels is the fallback when that
    // gives nothing.
    if (rotated) {
        if (auto local = psd_point_text_local_bounds_transform_for_pixels(layer, pixels, false, f)) {
            return local;
        }
        return psd_point_text_document_bounds_transform_for_pixels(layer, pixels, false, f);
    }
    // Unrotated text needs only a move. The ink's position inside the pixels plus the local
    // rectangle's origin gives its position relative to the text origin, and that is subtracted
    // from the wanted position.
    const std::optional<Rect> v = visible_alpha_local_bounds(pixels.pixels);
    const std::optional<QRectF> s = psd_point_text_source_visible_rect(layer);
    if (!v || !s) {
        return std::nullopt;
    }
    const QRectF& l = pixels.local_rect;
    // The factor f shares out the difference in width: 0 lines up left edges, 0.5 centres, 1 right
    // edges. With a source at x 100 and width 50, ink at 3 with width 40, local x -2 and f 0.5, x
    // is 100 + 5 - 1 = 104. Vertically the tops are lined up.
    const double x = s->x() + f * (s->width() - v->width) - (v->x + l.x());
    const double y = s->y() - (v->y + l.y());
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return std::nullopt;
    }
    return translation(x, y);
}

// The calibration compares a render with the layer's stored pixels, so box and text are first
// brought to the placement's scale. No calibration result means a width scale of 1.
[[nodiscard]] double calibrated_psd_box_width_scale(const Layer& layer, const LayerTextRenderInputs& inputs,
                                                   const LayerAffineTransform& placement) {
    // The length of the transformed y unit, which is the vertical scale even under rotation. At 2,
    // a box of 200 by 100 becomes 400 by 200 and the size scale 2; a scale within 1e-4 of 1, near
    // zero or not finite leaves the inputs as they are.
    const double s = std::hypot(placement[2], placement[3]);
    TextToolSettings copy = inputs.settings;
    double size_scale = 1.0;
    if (std::isfinite(s) && s > 0.01 && std::abs(s - 1.0) > 1e-4) {
        copy.box_width = static_cast<int>(std::max(16.0, std::round(copy.box_width * s)));
        copy.box_height = static_cast<int>(std::max(16.0, std::round(copy.box_height * s)));
        size_scale = s;
    }
    return calibrated_box_text_metric_scale(layer, copy, inputs.color, inputs.point_width, inputs.paragraph_runs,
                                            inputs.runs, std::nullopt, size_scale)
        .value_or(1.0);
}

}  // namespace

// An empty list gives an empty string. Quotes inside a family name are copied unescaped, so the
// result is for reading, not for parsing back.
std::string quoted_font_list(const QStringList& families) {
    std::string out;
    for (qsizetype i = 0; i < families.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += '"';
        out += families[i].toStdString();
        out += '"';
    }
    return out;
}

// The layer's stored transform plays no part: the render is in local units with an identity
// transform, and placing it is left to the caller.
std::optional<RenderedTextPixels> render_text_layer_from_metadata(const Layer& layer) {
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
    if (!inputs) {
        return std::nullopt;
    }
    return render_text_pixels_with_local_rect(inputs->settings, inputs->color, inputs->point_width,
                                              inputs->paragraph_runs, inputs->runs, std::nullopt, 1.0,
                                              QTransform(), 1.0);
}

bool replace_text_layer_with_pixels(Layer& layer) {
    // A layer of another kind that already has pixels is left alone even when its metadata marks
    // it as text; only an empty one of that sort is filled in.
    if ((layer.kind() != LayerKind::text && !layer.pixels().empty()) || !layer_is_text(layer)) {
        return true;
    }
    std::optional<RenderedTextPixels> text = render_text_layer_from_metadata(layer);
    if (!text || text->pixels.empty()) {
        return false;
    }
    // The former bounds are copied before the layer changes, and the new size is read before the
    // pixels are moved out. Old bounds of 200 by 50 at (40, 30) with a render of 180 by 60 give
    // 180 by 60 at (40, 30).
    const Rect old_bounds = layer.bounds();
    const bool placed = old_bounds.width > 0 && old_bounds.height > 0;
    const Rect bounds{placed ? old_bounds.x : 0, placed ? old_bounds.y : 0, text->pixels.width(),
                      text->pixels.height()};
    layer.set_pixels(std::move(text->pixels));
    layer.set_bounds(bounds);
    return true;
}

// The refusals come first and the painter is touched last. A false result can leave the reason
// empty: for a layer that is not text, one without render inputs, or a plan without a document.
bool draw_text_layer_to_painter(const Layer& layer, QPainter& painter, bool require_installed_fonts,
                                std::string* reason) {
    set_reason(reason, {});
    if (!layer_is_text(layer)) {
        return false;
    }
    const std::string* status = metadata_value(layer, "velmor.text.raster_status");
    if (status != nullptr && *status == "placeholder") {
        set_reason(reason, "no type preview");
        return false;
    }
    // A stored warp that amounts to identity does not stop the drawing; any other is refused,
    // since the plan built below is given no warp.
    if (const std::optional<TextWarp> warp = text_warp_from_layer(layer); warp && !text_warp_is_identity(*warp)) {
        set_reason(reason, "warped text");
        return false;
    }
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
    if (!inputs) {
        return false;
    }
    const bool psd_source = psd_source_mode(layer);
    TextFontProblems problems = text_font_problems_for_layer(layer);
    // Without a named family the font check has nothing to report, so "unknown" is put first among
    // the missing ones. This makes such a layer count as having font problems, both for the
    // refusal and for the substitute note.
    if (psd_source && font_key_names_no_family(layer)) {
        problems.missing_families.prepend(QStringLiteral("unknown"));
    }
    // Built before the refusal because it serves twice: alone as the reason for refusing, and
    // after the substitute note when the text is drawn anyway.
    const std::string message = font_message(problems.missing_families, problems.unsupported_families);
    const bool has_problems = !problems.missing_families.isEmpty() || !problems.unsupported_families.isEmpty();
    if (require_installed_fonts && has_problems) {
        set_reason(reason, message);
        return false;
    }
    const Rect bounds = layer.bounds();
    // The layer's top-left corner is the starting point. It stays in force for text outside PSD
    // source mode when no readable transform is stored.
    LayerAffineTransform placement = translation(bounds.x, bounds.y);
    double width_scale = 1.0;
    const auto placement_failure = [&] {
        set_reason(reason, "the imported type preview could not be placed");
        return false;
    };
    if (!psd_source) {
        if (const std::optional<LayerAffineTransform> canonical = canonical_text_affine_transform_for_layer(layer)) {
            placement = *canonical;
        }
    } else {
        // In PSD source mode there is no fallback to the layer's corner: a missing or unreadable
        // transform refuses the layer.
        const std::optional<LayerAffineTransform> m = canonical_text_affine_transform_for_layer(layer);
        if (!m) {
            return placement_failure();
        }
        const bool rotated = !linear_part_is_identity(*m);
        const bool box = inputs->settings.box;
        const std::optional<QRectF> box_bounds =
            box ? psd_text_metadata_local_rect(layer, "velmor.psd.text.box_bounds") : std::nullopt;
        // The linear part is kept and only the offset moves, so that the text origin lands on the
        // box's corner. With {2, 0, 0, 2, 10, 20} and a corner at (5, 3) the offset becomes (20,
        // 26).
        if (box_bounds) {
            placement = *m;
            const QPointF corner = map_point(*m, box_bounds->x(), box_bounds->y());
            placement[4] = corner.x();
            placement[5] = corner.y();
        } else if (box && rotated) {
            // A rotated or scaled box cannot be placed without its box rectangle, because both
            // transforms for such text serve point text. An unrotated box without one goes on to
            // the ink-matching placement below.
            return placement_failure();
        } else {
            const std::optional<LayerAffineTransform> point = place_psd_point_text(layer, *inputs, rotated);
            if (!point) {
                return placement_failure();
            }
            placement = *point;
        }
        // Must follow the placement, whose vertical scale sets the size at which the calibration
        // renders.
        if (box) {
            width_scale = calibrated_psd_box_width_scale(layer, *inputs, placement);
        }
    }
    TextRenderPlan plan = build_text_render_plan(inputs->settings, inputs->color, inputs->point_width,
                                                 inputs->paragraph_runs, inputs->runs, std::nullopt, width_scale,
                                                 qtransform_of(placement), 1.0);
    // Checked before the painter is saved, which keeps its state untouched on every false return.
    if (!plan.document) {
        return false;
    }
    plan.outline_width = 0.0;
    painter.save();
    draw_text_render_plan(plan, painter);
    painter.restore();
    // The text has been drawn at this point, so a reason that is not empty does not mean failure;
    // callers must go by the return value.
    if (has_problems) {
        set_reason(reason, kSubstituteFontNote + message);
    }
    return true;
}

// Finds the move in local units that brings the render's ink to the file's bounding box, then
// carries that move through the linear part into the offset. An identity linear part gives
// nothing, as unrotated text is placed by other means.
std::optional<LayerAffineTransform> psd_point_text_local_bounds_transform_for_pixels(const Layer& layer,
                                                                                    const RenderedTextPixels& pixels,
                                                                                    bool box_text,
                                                                                    double anchor_factor) {
    if (box_text || metadata_value(layer, "velmor.psd.text.transform") == nullptr ||
        metadata_value(layer, "velmor.psd.text.bounding_box") == nullptr) {
        return std::nullopt;
    }
    const std::optional<LayerAffineTransform> m = canonical_text_affine_transform_for_layer(layer);
    const std::optional<QRectF> b = psd_text_metadata_local_rect(layer, "velmor.psd.text.bounding_box");
    const std::optional<Rect> v = visible_alpha_local_bounds(pixels.pixels);
    if (!m || linear_part_is_identity(*m) || !b || !v) {
        return std::nullopt;
    }
    // The pixels' ink box starts at the pixel image's corner; adding the local rectangle's origin
    // makes it comparable with the bounding box.
    const double vx = v->x + pixels.local_rect.x();
    const double vy = v->y + pixels.local_rect.y();
    const double vw = v->width;
    const double vh = v->height;
    const std::array<QPointF, 4> corners = {
        map_point(*m, b->left(), b->top()), map_point(*m, b->right(), b->top()),
        map_point(*m, b->right(), b->bottom()), map_point(*m, b->left(), b->bottom())};
    // Looks for the corner that ends up highest in the document, the leftmost one when heights
    // agree within 1e-6. The corners run top-left, top-right, bottom-right, bottom-left, so 0 and
    // 1 lie on the local top edge.
    int top = 0;
    for (int i = 1; i < 4; ++i) {
        const double dy = corners[i].y() - corners[top].y();
        if (dy < -1e-6 || (std::abs(dy) <= 1e-6 && corners[i].x() < corners[top].x())) {
            top = i;
        }
    }
    const double f = anchor_factor;
    // Lines up the same fraction of both widths. With a box at 10 and width 100, ink at 12 and
    // width 90 and a factor of 1, dx is 110 - 102 = 8.
    const double dx = (b->x() + f * b->width()) - (vx + f * vw);
    // The edge that is uppermost on the page is the one lined up. Turned by 180 degrees, the
    // highest corner is number 2 on the local bottom edge, so the bottoms are matched instead of
    // the tops.
    const double dy = top <= 1 ? b->y() - vy : (b->y() + b->height()) - (vy + vh);
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        return std::nullopt;
    }
    const LayerAffineTransform& mm = *m;
    // The new offset is the local move (dx, dy) mapped by the original transform; the linear part
    // is returned unchanged.
    LayerAffineTransform result = {mm[0], mm[1], mm[2], mm[3], dx * mm[0] + dy * mm[2] + mm[4],
                                   dx * mm[1] + dy * mm[3] + mm[5]};
    // Without rotation or shear the x offset is moved to a whole number of local units from a
    // reference point, cutting towards that point. With a scale of 2, a reference at 10 and an
    // offset of 15.3, 5.3 / 2 is cut to 2 and the offset becomes 14.
    if (axis_aligned(result)) {
        const std::optional<QRectF> stored = psd_text_metadata_local_rect(layer, "velmor.psd.text.bounds");
        const double x0 = stored ? stored->x() : b->x() - vx;
        const double px = map_point(mm, x0, 0.0).x();
        const double tx = result[4];
        double snapped = px + std::trunc((tx - px) / result[0]) * result[0];
        // Vertical text is also brought to the nearest whole document pixel in x.
        if (layer_text_is_vertical(layer)) {
            snapped = std::floor(snapped + 0.5);
        }
        const double d = snapped - tx;
        result[4] += d;
        // y follows the x correction along the transformed x axis, so the text slides along its
        // own line direction.
        result[5] += d * result[1] / result[0];
    }
    return result;
}

// Works from the ink in the layer's stored pixels instead of the file's bounding box, so it must
// run while the layer still holds the pixels to be matched. Only the offset changes; the linear
// part comes back as it was read.
std::optional<LayerAffineTransform> psd_point_text_document_bounds_transform_for_pixels(
    const Layer& layer, const RenderedTextPixels& pixels, bool box_text, double anchor_factor) {
    if (box_text || metadata_value(layer, "velmor.psd.text.transform") == nullptr) {
        return std::nullopt;
    }
    const std::optional<LayerAffineTransform> placement = canonical_text_affine_transform_for_layer(layer);
    if (!placement) {
        return std::nullopt;
    }
    const auto [a, b, c, d, tx, ty] = *placement;
    if (std::abs(a - 1) <= 1e-6 && std::abs(b) <= 1e-6 && std::abs(c) <= 1e-6 && std::abs(d - 1) <= 1e-6) {
        return std::nullopt;
    }
    const std::optional<Rect> s = visible_alpha_local_bounds(layer.pixels());
    const std::optional<Rect> v = visible_alpha_local_bounds(pixels.pixels);
    if (!s || !v) {
        return std::nullopt;
    }
    // The ink the layer showed and the ink of the render, both as boxes.
    const QRectF source(layer.bounds().x + s->x, layer.bounds().y + s->y, s->width, s->height);
    const QRectF ink(v->x + pixels.local_rect.x(), v->y + pixels.local_rect.y(), v->width, v->height);
    const QTransform m(a, b, c, d, tx, ty);
    // The box around the transformed ink, in document pixels. The test below is written with a
    // negation so that a NaN size is refused as well as zero, which would otherwise be divided by.
    const QRectF mapped = m.mapRect(ink);
    if (!(mapped.width() > 0) || !(mapped.height() > 0)) {
        return std::nullopt;
    }
    // The anchor point on the ink's top edge, in the document. It goes to the same relative place
    // in the stored ink's box: halfway across a mapped box 100 wide, with a stored box at 200 and
    // width 80, the target x is 240.
    const QPointF p = m.map(QPointF(ink.x() + anchor_factor * ink.width(), ink.y()));
    const QPointF target((p.x() - mapped.left()) / mapped.width() * source.width() + source.left(),
                         (p.y() - mapped.top()) / mapped.height() * source.height() + source.top());
    const QPointF shift = target - p;
    // A linear part that flattens the text to a line has a determinant near zero and cannot be
    // inverted for the step below.
    const double det = a * d - b * c;
    if (!std::isfinite(det) || std::abs(det) < 1e-12) {
        return std::nullopt;
    }
    // The shift goes through the linear part and back, so a shift the
    // linear part cannot carry is refused.
    const double lx = (d * shift.x() - c * shift.y()) / det;
    const double ly = (-b * shift.x() + a * shift.y()) / det;
    if (!std::isfinite(lx) || !std::isfinite(ly)) {
        return std::nullopt;
    }
    double nx = tx + a * lx + c * ly;
    double ny = ty + b * lx + d * ly;
    if (std::abs(b) <= 1e-9 && std::abs(c) <= 1e-9 && std::abs(a) > 1e-9) {
        // The offset that would put the ink's left edge exactly on the stored ink's left edge. It
        // is the reference from which whole local units are counted.
        const double u = source.left() - ink.x() * a;
        // With a scale of 2, u at 100.3 and nx at 105.4, 2.55 units are cut to 2, giving 104.3,
        // which rounds to 104.
        double x = std::floor(std::trunc((nx - u) / a) * a + u + 0.5);
        // Horizontal text gets back the distance of its unaligned start from the nearest whole
        // pixel, between -0.5 and 0.5: a w of 12.3 adds 0.3, one of 12.7 takes away 0.3. Vertical
        // text stays on the whole pixel.
        const double w = tx - anchor_factor * mapped.width();
        if (!layer_text_is_vertical(layer) && std::isfinite(w)) {
            x += w - std::floor(w + 0.5);
        }
        if (std::isfinite(x - nx)) {
            const double j = (x - nx) / a;
            nx += j * a;
            ny += j * b;
        }
    }
    return LayerAffineTransform{a, b, c, d, nx, ny};
}

// visualAlignment turns left and right round for right-to-left paragraphs, so the factor refers to
// the side seen on screen. Without a first paragraph record the text counts as left-aligned.
double layer_anchor_alignment_factor(const Layer& layer) {
    const auto paragraph = layer_first_paragraph(layer);
    if (!paragraph) {
        return 0.0;
    }
    const Qt::Alignment visual =
        QStyle::visualAlignment(paragraph->second, paragraph_alignment_from_name(paragraph->first));
    if (visual & Qt::AlignHCenter) {
        return 0.5;
    }
    return (visual & Qt::AlignRight) ? 1.0 : 0.0;
}

std::optional<double> calibrated_box_text_metric_scale(const Layer& layer, const TextToolSettings& settings,
                                                       const QColor& color, int point_width,
                                                       const QString& paragraph_runs, const QString& runs,
                                                       const std::optional<QRectF>& frame, double size_scale) {
    if (!settings.box || layer.pixels().empty()) {
        return std::nullopt;
    }
    const std::vector<AlphaRowBand> target = alpha_row_bands(layer.pixels());
    // A single band of ink has no line spacing or wrapping to compare, so at least two are needed.
    if (target.size() < 2) {
        return std::nullopt;
    }
    TextToolSettings copy = settings;
    // Lines that run past the box are drawn too; cut off, they would be absent from the bands and
    // a badly wrapped render could look like a match.
    copy.draw_overflow = true;
    const auto bands_at = [&](double width_scale) {
        return alpha_row_bands(render_text_pixels_with_local_rect(copy, color, point_width, paragraph_runs, runs,
                                                                  frame, width_scale, QTransform(), size_scale)
                                   .pixels);
    };
    const std::vector<AlphaRowBand> rendered = bands_at(1.0);
    const double base = alpha_row_band_score(target, rendered, 1.0);
    if (!std::isfinite(base)) {
        return std::nullopt;
    }
    const double target_span = std::max(1, alpha_row_band_span(target));
    const double rendered_span = std::max(1, alpha_row_band_span(rendered));
    // The render is taken as fitting when it has no more bands than the stored pixels and its span
    // is within a tenth of theirs: for a span of 200, anything from 180 to 220. This ends the
    // search after one render.
    if (rendered.size() <= target.size() && std::abs(rendered_span - target_span) <= 0.1 * target_span) {
        return std::nullopt;
    }
    double best = base;
    double best_scale = 1.0;
    for (int i = 1;; ++i) {
        // Computed from i each time instead of by repeated subtraction, so rounding errors do not
        // add up over the steps.
        const double g = 1.0 + i * -0.01;
        if (g < 0.65) {
            break;
        }
        const double score = alpha_row_band_score(target, bands_at(g), g);
        // Lower scores are better. The strict comparison keeps the wider of two equal candidates,
        // and a NaN score is passed over both here and by the order of the arguments to std::min.
        if (score < best) {
            best_scale = g;
        }
        best = std::min(best, score);
    }
    // Narrowing has to gain more than 20 points over the unscaled render. A base of 50 with a best
    // of 35 gives nothing; with a best of 25 the scale is returned.
    if (best_scale < 0.995 && base > best + 20.0) {
        return best_scale;
    }
    return std::nullopt;
}

// The PSD transform key is enough to count as imported, even when the layer's own transform
// overrides it. Text with a contour is excluded whatever its fonts.
bool text_transform_keeps_missing_font_pixels(const Layer& layer) {
    return layer_is_text(layer) && !text_layer_has_contour(layer) &&
           metadata_value(layer, "velmor.psd.text.transform") != nullptr &&
           !missing_text_families_for_layer(layer).isEmpty();
}

}  // namespace velmor::ui
