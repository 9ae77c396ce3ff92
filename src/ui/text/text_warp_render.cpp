/*
 * Renders text layers through an affine placement, bending them when they carry a warp, and puts
 * the result back on the layer. The render functions take text inputs or a const layer and return
 * placed pixels or nothing; the rerender and apply functions choose among them from the layer's
 * metadata, and replace pixels and bounds only after a render has succeeded. For some layers the
 * scale of the stored transform is first folded into the font size, which rewrites the metadata,
 * so render inputs have to be read again after that step. Warp boxes are kept in the text's own
 * unplaced coordinates, and an empty box asks the renderer to measure one.
 */
#include "ui/text/text_warp_render.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/sample_access.h"
#include "core/vector/text_path.h"
#include "core/vector/text_warp_meshes.h"
#include "core/vector/vector_path.h"
#include "core/vector/warp_mesh.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/render/deep_display_image.h"
#include "ui/render/image_conversion.h"
#include "ui/render/transform_resamplers.h"
#include "ui/text/psd_text_source.h"
#include "ui/text/text_layer_editor_frames.h"
#include "ui/text/text_layer_render.h"
#include "ui/text/text_pixel_render.h"
#include "ui/text/text_render_document.h"
#include "ui/text/text_warp_box.h"

namespace velmor::ui {

namespace {

constexpr double kMaximumSupersampleBytes = 268435456.0;  // 2^28

// A missing key and an empty value read the same here; code that must tell them apart asks
// text_metadata_value directly.
[[nodiscard]] QString utf8_value(const Layer& layer, const char* key) {
    const std::string* value = text_metadata_value(layer, key);
    return value != nullptr ? QString::fromStdString(*value) : QString();
}

// 17 significant digits let a double be written and read back without change.
[[nodiscard]] QString number_text(double value) { return QString::number(value, 'g', 17); }

[[nodiscard]] bool ratio_rewrites(const QString& text, double ratio) {
    return std::isfinite(ratio) && !text.trimmed().isEmpty() && std::abs(ratio - 1.0) >= 0.0001;
}

// "v3" and higher mean fractional sizes; "v2", a bare "v" or "3" without the letter mean whole
// ones.
[[nodiscard]] bool fractional_size_header(const QString& header) {
    const QString trimmed = header.trimmed();
    if (trimmed.size() <= 1 || trimmed.front() != QLatin1Char('v')) {
        return false;
    }
    bool ok = false;
    const int version = trimmed.mid(1).toInt(&ok, 10);
    return ok && version >= 3;
}

// Column `column` (1-based) times the ratio when it reads as a number that `accept` takes.
template <typename Accept>
void scale_column(QStringList& columns, int column, double ratio, Accept accept) {
    // A short row, or a column that is not a number, is left as it stands, so one odd entry does
    // not spoil the rest of the row.
    if (columns.size() < column) {
        return;
    }
    bool ok = false;
    const double value = columns[column - 1].toDouble(&ok);
    if (ok && std::isfinite(value) && accept(value)) {
        columns[column - 1] = number_text(value * ratio);
    }
}

// "0" becomes 1, while a missing value or one that is not a whole number, such as "12.5", gives
// the fallback.
[[nodiscard]] int stored_box_side(const Layer& layer, const char* key, int fallback) {
    const std::string* value = text_metadata_value(layer, key);
    if (value == nullptr) {
        return fallback;
    }
    bool ok = false;
    const int side = QString::fromStdString(*value).trimmed().toInt(&ok, 10);
    if (!ok) {
        return fallback;
    }
    return std::max(side, 1);
}

[[nodiscard]] QImage rgba_image(const PixelBuffer& pixels) {
    return qimage_from_pixel_buffer(pixels).convertToFormat(QImage::Format_RGBA8888);
}

// Both types list the factors in the same order: x' = m[0] * x + m[2] * y + m[4] and y' = m[1] * x
// + m[3] * y + m[5].
[[nodiscard]] QTransform qtransform_of(const LayerAffineTransform& m) {
    return {m[0], m[1], m[2], m[3], m[4], m[5]};
}

// Drops the projective terms, so it suits affine transforms alone.
[[nodiscard]] LayerAffineTransform affine_of(const QTransform& t) {
    return {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
}

// True for a zero, reversed or NaN side. Setting all four sides to zero is therefore the way to
// ask for a new box.
[[nodiscard]] bool warp_box_unset(const TextWarp& warp) {
    return !(warp.right - warp.left > 0.0) || !(warp.bottom - warp.top > 0.0);
}

// Lays the text out afresh and takes the first block whose first line has a finite baseline above
// zero. Returns 0 when there is none.
[[nodiscard]] double point_text_first_baseline(const LayerTextRenderInputs& inputs) {
    const TextRenderDocument built = build_text_render_document(inputs.settings, inputs.color, inputs.point_width,
                                                                inputs.paragraph_runs, inputs.runs, 1.0, 1.0, 1.0);
    if (built.document == nullptr) {
        return 0.0;
    }
    // Called for its effect: asking for the size makes Qt finish the layout, without which the
    // blocks may have no lines yet.
    static_cast<void>(built.document->documentLayout()->documentSize());
    for (QTextBlock block = built.document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (layout == nullptr || layout->lineCount() < 1) {
            continue;
        }
        const QTextLine line = layout->lineAt(0);
        // The line's own position is relative to its block, so the block's offset is added: 4 + 0
        // + an ascent of 19.2 gives 23.2.
        const double baseline = layout->position().y() + line.y() + line.ascent();
        if (std::isfinite(baseline) && baseline > 0.0) {
            return baseline;
        }
    }
    return 0.0;
}

// Fills the warp box and first baseline of the text at its present size.
void compute_warp_box(const LayerTextRenderInputs& inputs, const QRectF& local, TextWarp& warp) {
    // The rendered rectangle is the fallback. Vertical, area and path text keep it, since
    // psd_warp_box assumes horizontal lines stacked downwards.
    QRectF box = local;
    const TextToolSettings& settings = inputs.settings;
    if (!settings.vertical && !settings.area && !settings.path) {
        const TextRenderDocument built = build_text_render_document(
            settings, inputs.color, inputs.point_width, inputs.paragraph_runs, inputs.runs, 1.0, 1.0, 1.0);
        if (built.document != nullptr) {
            const QRectF frame(0.0, 0.0, built.layout_width, std::max(16, settings.box_height));
            if (const std::optional<QRectF> found = psd_warp_box(*built.document, settings.box, frame)) {
                box = *found;
            }
        }
    }
    warp.left = box.x();
    warp.top = box.y();
    warp.right = box.x() + box.width();
    warp.bottom = box.y() + box.height();
    // Box text stores no first baseline; zero stands for that.
    warp.baseline = settings.box ? 0.0 : point_text_first_baseline(inputs);
}

// At the depth of the layer's pixels, so a deep document keeps one depth.
void set_rendered(Layer& layer, PlacedTextPixels&& rendered) {
    // Read before set_pixels, because the old pixels are what tells the depth to keep.
    const BitDepth depth = layer.pixels().format().depth;
    if (rendered.pixels.format().depth != depth) {
        rendered.pixels = convert_pixel_buffer_depth(rendered.pixels, depth, SampleKind::color);
    }
    layer.set_pixels(std::move(rendered.pixels));
    layer.set_bounds(rendered.bounds);
    store_text_layout_metrics(layer, rendered.metrics);
}

// The tolerance is small enough to ignore: an error of 1e-6 in a factor moves a point 1000 pixels
// out by 0.001 pixel. The projective terms are tested too, since they would also bend the image.
[[nodiscard]] bool pure_translation(const QTransform& t) {
    return std::abs(t.m11() - 1.0) <= 1e-6 && std::abs(t.m12()) <= 1e-6 && std::abs(t.m21()) <= 1e-6 &&
           std::abs(t.m22() - 1.0) <= 1e-6 && std::abs(t.m13()) <= 1e-6 && std::abs(t.m23()) <= 1e-6;
}

// `transform` takes the text's own coordinates to the canvas. `reference` is the box to bend, in
// those same text coordinates; when empty, the renderer measures one.
struct WarpPlacement {
    QTransform transform;
    std::optional<QRectF> reference;
};

[[nodiscard]] WarpPlacement plain_placement(const Layer& layer) {
    if (const std::optional<QTransform> stored = velmor_text_transform_for_layer(layer)) {
        return {*stored, std::nullopt};
    }
    // Without a stored transform the layer's corner is the only placement known, so the text's
    // origin goes there.
    return {QTransform::fromTranslate(layer.bounds().x, layer.bounds().y), std::nullopt};
}

// PSD point text: where the file's bounding box puts the rendered ink.
[[nodiscard]] std::optional<WarpPlacement> psd_point_placement(const Layer& layer,
                                                               const LayerTextRenderInputs& inputs) {
    // Drawn without a transform, so that the ink found below can be compared with the file's box
    // in untransformed coordinates.
    const RenderedTextPixels flat =
        render_text_pixels_with_local_rect(inputs.settings, inputs.color, inputs.point_width, inputs.paragraph_runs,
                                           inputs.runs, std::nullopt, 1.0, QTransform(), 1.0);
    if (flat.pixels.empty()) {
        return std::nullopt;
    }
    const double f = layer_anchor_alignment_factor(layer);
    const std::optional<QRectF> bounds = psd_text_metadata_local_rect(layer, "velmor.psd.text.bounds");
    // A fit from the metadata is taken first and carries no reference box. The alignment by ink
    // below is the second choice.
    if (const std::optional<LayerAffineTransform> fitted =
            psd_point_text_local_bounds_transform_for_pixels(layer, flat, false, f)) {
        return WarpPlacement{qtransform_of(*fitted), std::nullopt};
    }
    const std::optional<LayerAffineTransform> a = canonical_text_affine_transform_for_layer(layer);
    const std::optional<QRectF> box = psd_text_metadata_local_rect(layer, "velmor.psd.text.bounding_box");
    const std::optional<Rect> ink = visible_alpha_local_bounds(flat.pixels);
    if (!a || !box || !ink) {
        return std::nullopt;
    }
    // The ink rectangle counts from the image corner; adding the local rectangle's origin brings
    // it into text coordinates.
    const QRectF inked(flat.local_rect.x() + ink->x, flat.local_rect.y() + ink->y, ink->width, ink->height);
    // Lines up the point at fraction f of both widths, so aligned text keeps its anchor when the
    // widths differ. For a box at 100 of width 200, ink at 10 of width 180 and f = 0.5, the shift
    // is 200 - 100 = 100. With f at zero the left edges are matched.
    const double sx = f > 0.0 ? box->left() + f * box->width() - (inked.left() + f * inked.width())
                              : box->left() - inked.left();
    const double sy = box->top() - inked.top();
    if (!std::isfinite(sx) || !std::isfinite(sy)) {
        return std::nullopt;
    }
    const LayerAffineTransform& m = *a;
    // The shift happens before the affine transform, so it passes through the linear part: (sx,
    // sy) is multiplied by the matrix and then added to its translation.
    WarpPlacement out{QTransform(m[0], m[1], m[2], m[3], sx * m[0] + sy * m[2] + m[4], sx * m[1] + sy * m[3] + m[5]),
                      std::nullopt};
    if (bounds) {
        // The file's bounds lie in coordinates after the shift, while the warp works on the text
        // before it, hence the opposite sign.
        out.reference = bounds->translated(-sx, -sy);
    }
    return out;
}

[[nodiscard]] std::optional<PlacedTextPixels> unwarped_render_through(const Layer& layer,
                                                                           const LayerTextRenderInputs& inputs,
                                                                           const QTransform& transform) {
    // Drawing through the transform gives the sharper glyphs; moving a flat image is the fallback
    // when that yields nothing.
    if (std::optional<PlacedTextPixels> through =
            render_text_layer_pixels_through_transform(layer, transform, true)) {
        return through;
    }
    RenderedTextPixels flat =
        render_text_pixels_with_local_rect(inputs.settings, inputs.color, inputs.point_width, inputs.paragraph_runs,
                                           inputs.runs, std::nullopt, 1.0, QTransform(), 1.0);
    if (flat.pixels.empty()) {
        return std::nullopt;
    }
    PlacedTextPixels out;
    out.metrics = flat.metrics;
    // A plain move keeps the pixels as they are and saves a resampling that would soften them. The
    // origin is rounded down, so 10.7 lands at 10.
    if (pure_translation(transform)) {
        const QPointF origin = transform.map(flat.local_rect.topLeft());
        out.bounds = Rect{static_cast<int>(std::floor(origin.x())), static_cast<int>(std::floor(origin.y())),
                          flat.pixels.width(), flat.pixels.height()};
        out.pixels = std::move(flat.pixels);
        return out;
    }
    const TransformedImage moved = resample_transformed_rgba8(
        rgba_image(flat.pixels), QTransform::fromTranslate(flat.local_rect.x(), flat.local_rect.y()) * transform,
        TransformInterpolation::bilinear);
    if (moved.image.isNull()) {
        return std::nullopt;
    }
    out.pixels = pixels_from_image_rgba(moved.image);
    out.bounds = Rect{moved.rect.x, moved.rect.y, out.pixels.width(), out.pixels.height()};
    return out;
}

}  // namespace

// The first line is the header and is kept. Each further line is a row of tab-separated columns,
// of which the third, eighth and sixteenth are scaled. Rows with fewer columns are scaled as far
// as they reach, and an empty row comes back empty.
QString scale_text_run_sizes(const QString& runs, double ratio) {
    if (!ratio_rewrites(runs, ratio)) {
        return runs;
    }
    QStringList lines = runs.split(QLatin1Char('\n'));
    const bool fractional = fractional_size_header(lines.front());
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QStringList columns = lines[i].split(QLatin1Char('\t'));
        if (columns.size() >= 3) {
            // The header decides how a size is written back. At ratio 1.5 a fractional 12.5
            // becomes 18.75, while a whole 13 gives 19.5 and is rounded to 20. Both are held
            // between 1 and kMaximumTextPixelSize.
            if (fractional) {
                bool ok = false;
                const double size = columns[2].toDouble(&ok);
                if (ok && std::isfinite(size) && size > 0.0) {
                    columns[2] = number_text(std::clamp(size * ratio, 1.0, double(kMaximumTextPixelSize)));
                }
            } else {
                bool ok = false;
                const long long size = columns[2].toLongLong(&ok, 10);
                if (ok) {
                    const double scaled = static_cast<double>(std::lround(static_cast<double>(size) * ratio));
                    columns[2] = QString::number(
                        static_cast<long long>(std::clamp(scaled, 1.0, double(kMaximumTextPixelSize))));
                }
            }
        }
        // "auto" holds no length to scale, and values of zero or less stay as they are.
        if (columns.size() >= 8 && columns[7] != QStringLiteral("auto")) {
            scale_column(columns, 8, ratio, [](double v) { return v > 0.0; });
        }
        // Negative values are scaled too: -2 at ratio 1.5 becomes -3.
        scale_column(columns, 16, ratio, [](double) { return true; });
        lines[i] = columns.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

// Works like scale_text_run_sizes on the paragraph rows: the header stays, and columns four to
// eight are multiplied whatever their sign. Rows with fewer than eight columns are passed over
// whole.
QString scale_paragraph_run_lengths(const QString& paragraph_runs, double ratio) {
    if (!ratio_rewrites(paragraph_runs, ratio)) {
        return paragraph_runs;
    }
    QStringList lines = paragraph_runs.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QStringList columns = lines[i].split(QLatin1Char('\t'));
        if (columns.size() < 8) {
            continue;
        }
        for (int column = 4; column <= 8; ++column) {
            scale_column(columns, column, ratio, [](double) { return true; });
        }
        lines[i] = columns.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

// Moves the scale of `transform` into the stored font size and returns what is left of it. The
// layer's text metadata is rewritten to match, so inputs read earlier are out of date. When there
// is nothing to fold, the transform comes back unchanged and nothing is written.
QTransform fold_text_transform_scale_into_font_size(Layer& layer, const QTransform& transform) {
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
    if (!inputs) {
        return transform;
    }
    // The length of the image of the vertical unit vector, which a rotation does not alter.
    const double s = std::hypot(transform.m21(), transform.m22());
    if (!std::isfinite(s) || s <= 0.01) {
        return transform;
    }
    const int old_size = std::max(inputs->settings.size, 1);
    const int new_size = static_cast<int>(
        std::clamp(static_cast<double>(std::lround(s * old_size)), 1.0, double(kMaximumTextPixelSize)));
    if (new_size == old_size) {
        return transform;
    }
    // The ratio of the rounded sizes, not s itself, so that size and residual still multiply to
    // the original. Size 20 at s = 1.53 gives 30.6, stored as 31; r is 1.55 and the residual keeps
    // a scale of about 0.987.
    const double r = static_cast<double>(new_size) / old_size;
    // The translation is not divided, because it acts after the linear part and is already in
    // canvas units.
    const QTransform residual(transform.m11() / r, transform.m12() / r, 0.0, transform.m21() / r,
                              transform.m22() / r, 0.0, transform.dx(), transform.dy(), 1.0);
    // Taken before the store below replaces them.
    const QString runs = utf8_value(layer, "velmor.text.runs");
    const QString paragraph_runs = utf8_value(layer, "velmor.text.paragraph_runs");
    int box_width = stored_box_side(layer, "velmor.text.box_width", inputs->settings.box_width);
    int box_height = stored_box_side(layer, "velmor.text.box_height", inputs->settings.box_height);
    TextToolSettings copy = inputs->settings;
    copy.size = new_size;
    // Scaled about the text's origin, the same fixed point the residual assumes, so contours stay
    // in step with the glyphs.
    const std::array<double, 6> scale{r, 0.0, 0.0, r, 0.0, 0.0};
    if (copy.area) {
        transform_vector_path(*copy.area, scale);
    }
    if (copy.path) {
        transform_vector_path(*copy.path, scale);
    }
    // Box sides are whole pixels of at least 16. For other text the stored sides are written back
    // unscaled.
    if (copy.box) {
        box_width = std::max(16, static_cast<int>(std::lround(box_width * r)));
        box_height = std::max(16, static_cast<int>(std::lround(box_height * r)));
        copy.box_width = box_width;
        copy.box_height = box_height;
    }
    const QString new_runs = scale_text_run_sizes(runs, r);
    const QString new_paragraph_runs = scale_paragraph_run_lengths(paragraph_runs, r);
    // The HTML is built anew from the scaled runs; otherwise it would still carry the old sizes.
    copy.html = document_html_from_text_runs(copy.text, new_runs, copy, inputs->color);
    store_velmor_text_metadata(layer, copy, inputs->color, new_runs, new_paragraph_runs, box_width, box_height);
    // Must go with the new size: with the old transform left in place, the next render would apply
    // the scale twice.
    layer.metadata()["velmor.text.transform"] = serialize_layer_affine_transform(affine_of(residual));
    return residual;
}

std::optional<PlacedTextPixels> render_text_layer_pixels_through_transform(const Layer& layer,
                                                                                const QTransform& transform,
                                                                                bool allow_box) {
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
    // `allow_box` lets a caller turn box text away; it then gets nothing, the same as for
    // unreadable inputs.
    if (!inputs || (!allow_box && inputs->settings.box)) {
        return std::nullopt;
    }
    RenderedTextPixels rendered =
        render_text_pixels_with_local_rect(inputs->settings, inputs->color, inputs->point_width,
                                           inputs->paragraph_runs, inputs->runs, std::nullopt, 1.0, transform, 1.0);
    if (rendered.pixels.empty()) {
        return std::nullopt;
    }
    // The rectangle comes back with the transform already applied, so rounding it down gives the
    // canvas position directly.
    const int ox = static_cast<int>(std::floor(rendered.local_rect.x()));
    const int oy = static_cast<int>(std::floor(rendered.local_rect.y()));
    PlacedTextPixels out;
    out.metrics = rendered.metrics;
    // Point text is cropped to its visible pixels; box text keeps its full image. With an origin
    // of 40 and ink starting at 3, the cropped bounds start at 43.
    const std::optional<Rect> ink = inputs->settings.box ? std::nullopt : visible_alpha_local_bounds(rendered.pixels);
    if (ink && (ink->width != rendered.pixels.width() || ink->height != rendered.pixels.height())) {
        const QImage image = rgba_image(rendered.pixels);
        out.pixels = pixels_from_image_rgba(image.copy(ink->x, ink->y, ink->width, ink->height));
        out.bounds = Rect{ox + ink->x, oy + ink->y, ink->width, ink->height};
    } else {
        // The size is read before the pixels are moved out on the next line.
        out.bounds = Rect{ox, oy, rendered.pixels.width(), rendered.pixels.height()};
        out.pixels = std::move(rendered.pixels);
    }
    return out;
}

// Draws the text flat, settles the warp box, takes a finer image as source, trims it to the ink
// and resamples it through a surface that joins warp and transform. An identity warp or a style
// without a mesh gives nothing, so callers handle unwarped text themselves.
std::optional<PlacedTextPixels> render_warped_text_pixels_for_layer(const LayerTextRenderInputs& inputs,
                                                                         TextWarp warp, const QTransform& transform,
                                                                         TextWarp* warp_out) {
    if (text_warp_is_identity(warp) || !can_generate_style_warp_mesh(warp.style)) {
        return std::nullopt;
    }
    const TextToolSettings& settings = inputs.settings;
    // The render at scale one supplies the metrics, the local rectangle and the ink, and serves as
    // the source when no finer one can be had.
    const RenderedTextPixels base =
        render_text_pixels_with_local_rect(settings, inputs.color, inputs.point_width, inputs.paragraph_runs,
                                           inputs.runs, std::nullopt, 1.0, QTransform(), 1.0);
    if (base.pixels.empty()) {
        return std::nullopt;
    }
    const QRectF local = base.local_rect;
    // A box supplied by the caller, such as one taken from a PSD, is kept; only an empty one is
    // measured.
    if (warp_box_unset(warp)) {
        compute_warp_box(inputs, local, warp);
    }
    // Hands back the box actually used so that it can be stored. The steps below may still fail,
    // so it counts only together with a result.
    if (warp_out != nullptr) {
        *warp_out = warp;
    }
    // Supersampled so the bend resamples finer glyph edges than one pixel.
    QImage source;
    QRectF window;
    const double area = local.width() * local.height();
    // At 4 bytes per pixel, scale 2 costs 16 bytes per unit of area and scale 3 costs 36. Scale 3
    // is used up to an area of about 7.46 million, scale 2 up to 16777216 (4096 by 4096), and
    // larger text falls back to the base image.
    if (area * 16.0 <= kMaximumSupersampleBytes) {
        const double f = area * 36.0 > kMaximumSupersampleBytes ? 2.0 : 3.0;
        const RenderedTextPixels fine =
            render_text_pixels_with_local_rect(settings, inputs.color, inputs.point_width, inputs.paragraph_runs,
                                               inputs.runs, std::nullopt, 1.0, QTransform::fromScale(f, f), 1.0);
        if (!fine.pixels.empty()) {
            source = rgba_image(fine.pixels);
            const QRectF r = fine.local_rect;
            // Divided by f so that the window is in text units like the warp box; only the source
            // has more pixels per unit.
            window = QRectF(r.x() / f, r.y() / f, r.width() / f, r.height() / f);
        }
    }
    if (source.isNull()) {
        source = rgba_image(base.pixels);
        window = local;
    }
    if (source.isNull()) {
        return std::nullopt;
    }
    if (const std::optional<Rect> ink = visible_alpha_local_bounds(base.pixels)) {
        // One unit of margin on each side leaves room for soft edges, as the ink was measured on
        // the coarser base image.
        const QRectF inked(local.x() + ink->x - 1, local.y() + ink->y - 1, ink->width + 2, ink->height + 2);
        const QRectF trimmed = inked.intersected(window);
        if (trimmed.width() > 0.0 && trimmed.height() > 0.0 && trimmed != window) {
            // Source pixels per text unit, about 3 at the finest scale. An offset of 10.5 units
            // then starts the crop at pixel 31.
            const double sx = source.width() / window.width();
            const double sy = source.height() / window.height();
            const int w = source.width();
            const int h = source.height();
            // The clamps leave at least one pixel and keep the crop inside the image in spite of
            // the outward rounding.
            const int left = std::clamp(static_cast<int>(std::floor((trimmed.x() - window.x()) * sx)), 0, w - 1);
            const int top = std::clamp(static_cast<int>(std::floor((trimmed.y() - window.y()) * sy)), 0, h - 1);
            const int width = std::clamp(static_cast<int>(std::ceil(trimmed.width() * sx)), 1, w - left);
            const int height = std::clamp(static_cast<int>(std::ceil(trimmed.height() * sy)), 1, h - top);
            source = source.copy(left, top, width, height);
            // Rebuilt from the whole pixels cut, not from `trimmed`: 31 pixels at 3 per unit is an
            // offset of 10.33, not 10.5. Otherwise the text would sit slightly off its place.
            window = QRectF(window.x() + left / sx, window.y() + top / sy, width / sx, height / sy);
        }
    }
    const std::optional<WarpMeshGrid> mesh = generate_text_warp_mesh(warp);
    if (!mesh) {
        return std::nullopt;
    }
    // The warp box spans the mesh, while the window says which part of that space the source
    // covers; the two may differ. The transform is passed row by row, x terms first, unlike the
    // order affine_of uses.
    const std::optional<WarpSurfaceGrid> grid = build_warp_surface_grid_over_window(
        *mesh, {warp.left, warp.top, warp.right, warp.bottom},
        {window.left(), window.top(), window.left() + window.width(), window.top() + window.height()},
        source.width(), source.height(),
        {transform.m11(), transform.m21(), transform.dx(), transform.m12(), transform.m22(), transform.dy()}, 4.0,
        192);
    if (!grid) {
        return std::nullopt;
    }
    const TransformedImage warped = resample_warped_rgba8(source, *grid, TransformInterpolation::bilinear);
    if (warped.image.isNull() || warped.image.width() <= 0 || warped.image.height() <= 0) {
        return std::nullopt;
    }
    PlacedTextPixels out;
    out.metrics = base.metrics;
    out.pixels = pixels_from_image_rgba(warped.image);
    out.bounds = Rect{warped.rect.x, warped.rect.y, out.pixels.width(), out.pixels.height()};
    // Empty margins around the bent text are cut off and the bounds moved by the same amount. An
    // image with no visible pixels is kept whole.
    if (const std::optional<Rect> ink = visible_alpha_local_bounds(out.pixels);
        ink && (ink->width != out.pixels.width() || ink->height != out.pixels.height())) {
        out.pixels = pixels_from_image_rgba(
            warped.image.convertToFormat(QImage::Format_RGBA8888).copy(ink->x, ink->y, ink->width, ink->height));
        out.bounds = Rect{warped.rect.x + ink->x, warped.rect.y + ink->y, ink->width, ink->height};
    }
    return out;
}

// Finds the transform under which a fresh render would land where the layer lies now. Unwarped
// text needs no trial render and returns its stored transform, or a move to the layer's corner.
QTransform warped_text_session_transform(const Layer& layer) {
    const std::optional<QTransform> stored = velmor_text_transform_for_layer(layer);
    QTransform base = stored ? *stored : QTransform::fromTranslate(layer.bounds().x, layer.bounds().y);
    const std::optional<TextWarp> warp = text_warp_from_layer(layer);
    if (!warp || text_warp_is_identity(*warp)) {
        return base;
    }
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
    if (!inputs) {
        return base;
    }
    const std::optional<PlacedTextPixels> rendered =
        render_warped_text_pixels_for_layer(*inputs, *warp, base, nullptr);
    if (rendered && (rendered->bounds.x != layer.bounds().x || rendered->bounds.y != layer.bounds().y)) {
        // Multiplied on the right, so the correction acts last, in canvas pixels. A layer at (120,
        // 80) whose trial render lands at (117, 82) is shifted by (3, -2).
        base = base * QTransform::fromTranslate(layer.bounds().x - rendered->bounds.x,
                                                layer.bounds().y - rendered->bounds.y);
    }
    return base;
}

// Picks one route by the kind of text, in this order: contour, warp, PSD source, plain. False
// means that the pixels and bounds were left as they were.
bool rerender_text_layer_through_stored_transform(Layer& layer) {
    const std::optional<LayerAffineTransform> stored = canonical_text_affine_transform_for_layer(layer);
    if (!stored) {
        return false;
    }
    const QTransform placement = qtransform_of(*stored);
    // Protected geometry keeps its pixels, so this comes ahead of every render route.
    if (text_metadata_value(layer, "velmor.text.geometry_protected") != nullptr) {
        return false;
    }
    // Tested before the warp, and drawn through the placement as stored, with no scale folded into
    // the size.
    if (text_layer_has_contour(layer)) {
        std::optional<PlacedTextPixels> rendered =
            render_text_layer_pixels_through_transform(layer, placement, true);
        if (!rendered) {
            return false;
        }
        set_rendered(layer, std::move(*rendered));
        return true;
    }
    if (const std::optional<TextWarp> warp = text_warp_from_layer(layer); warp && !text_warp_is_identity(*warp)) {
        // Warped text that still has its PSD transform keeps its pixels.
        if (text_metadata_value(layer, "velmor.psd.text.transform") != nullptr) {
            return false;
        }
        const QTransform residual = fold_text_transform_scale_into_font_size(layer, placement);
        // Read after the fold, which may have changed the size, runs and box. Inputs from before
        // it would apply the scale twice when combined with the residual.
        const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
        if (!inputs) {
            return false;
        }
        TextWarp fresh = *warp;
        // The stored box belongs to the size before the fold. Emptying it has the renderer measure
        // a new one, which comes back in `finished` and is stored below.
        fresh.left = fresh.top = fresh.right = fresh.bottom = 0.0;
        TextWarp finished = fresh;
        std::optional<PlacedTextPixels> rendered =
            render_warped_text_pixels_for_layer(*inputs, fresh, residual, &finished);
        if (!rendered) {
            return false;
        }
        set_rendered(layer, std::move(*rendered));
        layer.metadata()["velmor.text.warp"] = serialize_text_warp(finished);
        return true;
    }
    if (text_metadata_value(layer, "velmor.psd.text.transform") != nullptr) {
        const QString font = utf8_value(layer, "velmor.text.font").trimmed();
        // A placeholder name or a family that is not available would draw different glyphs, so the
        // existing pixels are kept.
        if (font.isEmpty() || font.compare(QStringLiteral("PSD Text"), Qt::CaseInsensitive) == 0 ||
            !missing_text_families_for_layer(layer).isEmpty()) {
            return false;
        }
        const bool box = text_flow_is_box(utf8_value(layer, "velmor.text.flow"));
        // Two renders are needed: the flat one is fitted to the PSD's bounds, and the fitted
        // transform then draws the final glyphs. Box text ends with false at that second step,
        // since boxes are not allowed there.
        const std::optional<RenderedTextPixels> drawn = render_text_layer_from_metadata(layer);
        if (!drawn) {
            return false;
        }
        const std::optional<LayerAffineTransform> fitted =
            psd_point_text_local_bounds_transform_for_pixels(layer, *drawn, box, layer_anchor_alignment_factor(layer));
        if (!fitted) {
            return false;
        }
        std::optional<PlacedTextPixels> rendered =
            render_text_layer_pixels_through_transform(layer, qtransform_of(*fitted), false);
        if (!rendered) {
            return false;
        }
        set_rendered(layer, std::move(*rendered));
        return true;
    }
    const QTransform residual = fold_text_transform_scale_into_font_size(layer, placement);
    // Uses the residual, not the stored placement, as part of the scale may now be in the font
    // size.
    std::optional<PlacedTextPixels> rendered = render_text_layer_pixels_through_transform(layer, residual, true);
    if (!rendered) {
        return false;
    }
    set_rendered(layer, std::move(*rendered));
    return true;
}

bool rerender_text_layer_after_canvas_transform(Layer& layer) {
    const std::optional<TextWarp> warp = text_warp_from_layer(layer);
    // Plain text that is only displaced needs no folding or fitting. Each condition rules out a
    // case that rerender_text_layer_through_stored_transform treats separately.
    const bool moved_only = !layer_has_non_translation_text_transform(layer) &&
                            (!warp || text_warp_is_identity(*warp)) && !text_layer_has_contour(layer) &&
                            text_metadata_value(layer, "velmor.psd.text.transform") == nullptr &&
                            text_metadata_value(layer, "velmor.text.geometry_protected") == nullptr;
    if (!moved_only) {
        return rerender_text_layer_through_stored_transform(layer);
    }
    // Layers whose pixels cannot be drawn again with the right font are left as they are.
    if (!layer_is_text(layer) || text_transform_keeps_missing_font_pixels(layer)) {
        return false;
    }
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
    const std::optional<QTransform> transform = velmor_text_transform_for_layer(layer);
    if (!inputs || !transform) {
        return false;
    }
    RenderedTextPixels rendered =
        render_text_pixels_with_local_rect(inputs->settings, inputs->color, inputs->point_width,
                                           inputs->paragraph_runs, inputs->runs, std::nullopt, 1.0, *transform, 1.0);
    if (rendered.pixels.empty()) {
        return false;
    }
    PlacedTextPixels placed;
    // Rounded to the nearest pixel, unlike the other routes, which round down: 10.6 becomes 11
    // here. The image is also kept whole instead of being cropped to its ink.
    placed.bounds = Rect{static_cast<int>(std::lround(rendered.local_rect.x())),
                         static_cast<int>(std::lround(rendered.local_rect.y())), rendered.pixels.width(),
                         rendered.pixels.height()};
    placed.metrics = rendered.metrics;
    placed.pixels = std::move(rendered.pixels);
    set_rendered(layer, std::move(placed));
    return true;
}

// Sets, changes or removes the warp of a text layer. An identity warp renders the text straight
// and erases the warp key. The box in `warp` is ignored: it is replaced by the PSD reference or
// emptied to be measured.
bool apply_text_warp_to_layer(Layer& layer, const TextWarp& warp) {
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
    if (!inputs) {
        return false;
    }
    const std::string* status = text_metadata_value(layer, "velmor.text.raster_status");
    // Holds only until the first successful call, which marks the raster status below. From then
    // on the transform stored here is the placement, and the PSD geometry is no longer consulted.
    const bool psd_sourced = (status == nullptr || *status != "velmor_raster") &&
                             text_metadata_value(layer, "velmor.psd.text.transform") != nullptr;
    WarpPlacement placement = plain_placement(layer);
    if (psd_sourced && inputs->settings.box) {
        // Box text keeps its plain placement but bends over the bounds given by the file.
        placement.reference = psd_text_metadata_local_rect(layer, "velmor.psd.text.bounds");
    } else if (psd_sourced) {
        // When no fit can be made, the plain placement stays in force.
        if (std::optional<WarpPlacement> fitted = psd_point_placement(layer, *inputs)) {
            placement = *fitted;
        }
    }
    TextWarp chosen = warp;
    if (placement.reference) {
        chosen.left = placement.reference->left();
        chosen.top = placement.reference->top();
        chosen.right = placement.reference->right();
        chosen.bottom = placement.reference->bottom();
    } else {
        chosen.left = chosen.top = chosen.right = chosen.bottom = 0.0;
    }
    const bool identity = text_warp_is_identity(chosen);
    TextWarp finished = chosen;
    std::optional<PlacedTextPixels> rendered =
        identity ? unwarped_render_through(layer, *inputs, placement.transform)
                 : render_warped_text_pixels_for_layer(*inputs, chosen, placement.transform, &finished);
    // Nothing has been written so far, so a failed render leaves the layer and its metadata as
    // they were.
    if (!rendered) {
        return false;
    }
    const std::optional<LayerAffineTransform> canonical = canonical_text_affine_transform_for_layer(layer);
    const LayerAffineTransform t = affine_of(placement.transform);
    // Compared exactly: if the stored transform already says the same, its text is kept instead of
    // being written out again.
    const bool keep_transform_key =
        canonical && *canonical == t && text_metadata_value(layer, "velmor.text.transform") != nullptr;
    set_rendered(layer, std::move(*rendered));
    auto& metadata = layer.metadata();
    if (identity) {
        metadata.erase("velmor.text.warp");
    } else {
        metadata["velmor.text.warp"] = serialize_text_warp(finished);
    }
    if (!keep_transform_key) {
        metadata["velmor.text.transform"] = serialize_layer_affine_transform(t);
    }
    // Marks the pixels as drawn here, which stops later calls from fitting the text to the PSD box
    // again.
    metadata["velmor.text.raster_status"] = "velmor_raster";
    return true;
}

}  // namespace velmor::ui
