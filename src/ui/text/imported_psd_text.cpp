/*
 * Walks the layer tree of a document and finishes its PSD text in two passes. The first draws
 * placeholder text through the matrix stored with the layer, after shifting that matrix so the
 * layout's own origin falls where the matrix expects it. The second renders already drawn text
 * again just to measure it, stores the metrics, and may correct the vertical offset of plain point
 * text from the pixels the layer holds. Both passes talk through layer metadata, above all the
 * raster status, which decides who handles a layer and is changed once it is drawn. Warped and
 * vertical text is passed over by both.
 */
#include "ui/text/imported_psd_text.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/sample_access.h"
#include "core/vector/text_warp.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/text/psd_text_source.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_layer_render.h"
#include "ui/text/text_pixel_render.h"
#include "ui/text/text_render_plan.h"
#include "ui/text/text_warp_render.h"

namespace velmor::ui {

namespace {

// A missing key counts as a mismatch, so callers need no separate null test.
[[nodiscard]] bool value_is(const Layer& layer, const char* key, const char* expected) {
    const std::string* value = text_metadata_value(layer, key);
    return value != nullptr && *value == expected;
}

// A stored warp that bends nothing counts as no warp, so such a layer still goes through both
// passes.
[[nodiscard]] bool has_real_warp(const Layer& layer) {
    const std::optional<TextWarp> warp = text_warp_from_layer(layer);
    return warp && !text_warp_is_identity(*warp);
}

// The visitor may change a layer but must not add or remove siblings, since the range loop holds
// iterators into the vector.
template <typename Visit>
void visit_children_first(std::vector<Layer>& layers, const Visit& visit) {
    for (Layer& layer : layers) {
        visit_children_first(layer.children(), visit);
        visit(layer);
    }
}

// The anchor on the first baseline: x and y in plan units.
[[nodiscard]] std::optional<QPointF> first_line_anchor(const Layer& layer, const LayerTextRenderInputs& inputs) {
    // Built with an identity transform, so the anchor comes out before the layer's matrix is
    // applied; the caller multiplies it in itself.
    const TextRenderPlan plan =
        build_text_render_plan(inputs.settings, inputs.color, inputs.point_width, inputs.paragraph_runs, inputs.runs,
                               std::nullopt, 1.0, QTransform(), 1.0);
    QTextLine line;
    QPointF offset;
    // Lines the plan placed itself come first, with their own offset; otherwise the first line of
    // the document's first block is used, offset by that block's position.
    if (!plan.line_items.empty()) {
        line = plan.line_items.front().line;
        offset = plan.line_items.front().offset;
    } else if (plan.document != nullptr) {
        const QTextBlock block = plan.document->begin();
        if (block.isValid() && block.layout() != nullptr && block.layout()->lineCount() > 0) {
            line = block.layout()->lineAt(0);
            offset = block.layout()->position();
        }
    }
    // A default-constructed QTextLine is invalid, so this also catches a plan with neither line
    // items nor a laid-out document.
    if (!line.isValid()) {
        return std::nullopt;
    }
    const QRectF natural = line.naturalTextRect();
    const double x = natural.left() + offset.x();
    const double b = offset.y() + line.y() + line.ascent();
    // The alignment factor picks the point along the line that the matrix pins. With a factor of
    // 0.5, a left edge of 10 and a width of 200 the anchor is at 0.5 * 200 + 10 = 110.
    const double a = layer_anchor_alignment_factor(layer) * natural.width() + x;
    if (!std::isfinite(a) || !std::isfinite(b)) {
        return std::nullopt;
    }
    return QPointF(a, b);
}

// Every early return comes before the first write, so a layer that cannot be drawn keeps its
// pixels, bounds and placeholder status.
void lay_out_placeholder(Layer& layer) {
    if (!layer_is_text(layer) || !value_is(layer, "velmor.text.raster_status", "placeholder") ||
        text_metadata_value(layer, "velmor.psd.text.transform") == nullptr || layer_text_is_vertical(layer) ||
        has_real_warp(layer)) {
        return;
    }
    const std::optional<LayerAffineTransform> t = canonical_text_affine_transform_for_layer(layer);
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
    if (!t || !inputs) {
        return;
    }
    const LayerAffineTransform& m = *t;
    QTransform render(m[0], m[1], m[2], m[3], m[4], m[5]);
    if (inputs->settings.box) {
        // Box text starts at the box's corner, so the corner is mapped through the matrix and
        // becomes the new translation. With scale 2, translation (100, 50) and a corner at (10, 5)
        // it becomes (120, 60). Without a stored box the matrix is used as it stands.
        if (const std::optional<QRectF> box = psd_text_metadata_local_rect(layer, "velmor.psd.text.box_bounds")) {
            render = QTransform(m[0], m[1], m[2], m[3], m[4] + box->left() * m[0] + box->top() * m[2],
                                m[5] + box->left() * m[1] + box->top() * m[3]);
        }
    } else {
        const std::optional<QPointF> anchor = first_line_anchor(layer, *inputs);
        if (!anchor) {
            return;
        }
        const double a = anchor->x();
        const double b = anchor->y();
        // Takes the mapped anchor off the translation so the anchor itself lands on (m[4], m[5]).
        // With scale 2, translation (100, 50) and anchor (30, 12) the new translation is (40, 26),
        // and 2 * 30 + 40 gives 100 again.
        render = QTransform(m[0], m[1], m[2], m[3], m[4] - a * m[0] - b * m[2], m[5] - a * m[1] - b * m[3]);
    }
    std::optional<PlacedTextPixels> rendered = render_text_layer_pixels_through_transform(layer, render, true);
    if (!rendered || !visible_alpha_local_bounds(rendered->pixels)) {
        return;
    }
    // Read before the pixels are replaced, because the new buffer has to keep the bit depth the
    // layer already has.
    const BitDepth depth = layer.pixels().format().depth;
    PixelBuffer pixels = rendered->pixels.format().depth == depth
                             ? std::move(rendered->pixels)
                             : convert_pixel_buffer_depth(rendered->pixels, depth, SampleKind::color);
    layer.set_pixels(std::move(pixels));
    layer.set_bounds(rendered->bounds);
    layer.metadata()["velmor.text.raster_status"] = "psd_raster_preview";
}

// The input must hold at least four values; further ones are dropped. Seventeen significant digits
// let a double be read back unchanged.
[[nodiscard]] std::string four_numbers(const std::vector<double>& values) {
    std::string out;
    for (std::size_t i = 0; i < 4; ++i) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", values[i]);
        if (i > 0) {
            out.push_back(' ');
        }
        out += buffer;
    }
    return out;
}

void record_metrics(Layer& layer) {
    const std::string* source = text_metadata_value(layer, "velmor.text.source_block");
    // Text that already has a first baseline is left alone. Missing families rule a layer out too,
    // as a substitute font would be measured instead of the one the text names.
    if (!layer_is_text(layer) || text_metadata_value(layer, "velmor.text.first_baseline") != nullptr ||
        !value_is(layer, "velmor.text.raster_status", "velmor_raster") || source == nullptr ||
        (*source != "TySh" && *source != "tySh") || value_is(layer, "velmor.text.layout", "photoshop") ||
        layer_text_is_vertical(layer) || has_real_warp(layer) || !missing_text_families_for_layer(layer).isEmpty()) {
        return;
    }
    // This render serves as a measuring copy; the layer keeps the pixels it has.
    const std::optional<RenderedTextPixels> rendered = render_text_layer_from_metadata(layer);
    if (!rendered || rendered->pixels.empty() || !rendered->metrics.first_baseline) {
        return;
    }
    TextLayoutMetrics metrics = rendered->metrics;
    // An inset already stored wins over the freshly measured one.
    if (const std::string* inset = text_metadata_value(layer, "velmor.text.box_baseline_inset")) {
        const std::vector<double> numbers = parse_space_separated_doubles(*inset);
        if (!numbers.empty()) {
            metrics.box_baseline_inset = numbers.front();
        }
    }
    const std::string* flow = text_metadata_value(layer, "velmor.text.flow");
    const bool box = flow != nullptr && text_flow_is_box(QString::fromStdString(*flow));
    if (!box && !layer_velmor_text_transform_overrides_psd_source(layer)) {
        const std::optional<LayerAffineTransform> t = canonical_text_affine_transform_for_layer(layer);
        const std::string* box_text = text_metadata_value(layer, "velmor.psd.text.bounding_box");
        const std::vector<double> b = box_text != nullptr ? parse_space_separated_doubles(*box_text)
                                                          : std::vector<double>{};
        const std::optional<Rect> stored = visible_alpha_local_bounds(layer.pixels());
        const std::optional<Rect> fresh = visible_alpha_local_bounds(rendered->pixels);
        // The correction below changes just the vertical translation, so it is limited to matrices
        // without scale, rotation or skew, within a small tolerance.
        const bool translation = t && std::abs((*t)[0] - 1.0) <= 0.000001 && std::abs((*t)[3] - 1.0) <= 0.000001 &&
                                 std::abs((*t)[1]) <= 0.000001 && std::abs((*t)[2]) <= 0.000001;
        // The stored box must rise above the origin and end on it, and both rasters must cover the
        // same rows. Otherwise the bottom of the stored pixels says nothing reliable about the
        // baseline.
        if (translation && b.size() >= 4 && std::abs(b[3]) < 0.5 && b[1] < -0.5 && stored && fresh &&
            stored->y == fresh->y && stored->height == fresh->height) {
            // Baseline row within the fresh raster less the bottom row of the stored pixels. A
            // first baseline of 40 with a raster top of 2 gives 38; stored pixels from row 6 with
            // height 30 end at 36, so the shift is 2.
            const double shift = (*metrics.first_baseline - rendered->local_rect.top()) -
                                 static_cast<double>(stored->y + stored->height);
            if (std::isfinite(shift) && std::abs(shift) > 0.01) {
                LayerAffineTransform moved = *t;
                moved[5] += shift;
                const std::string text = serialize_layer_affine_transform(moved);
                auto& metadata = layer.metadata();
                // Both keys get the same matrix so that readers of either one agree.
                metadata["velmor.text.transform"] = text;
                metadata["velmor.psd.text.transform"] = text;
                // The edges move against the translation, so their place on the page stays put:
                // with a shift of 2, a top of -30 becomes -32 while the offset grows by 2. Values
                // with fewer than four numbers are left as they are.
                for (const char* key : {"velmor.psd.text.bounds", "velmor.psd.text.bounding_box"}) {
                    const std::string* value = text_metadata_value(layer, key);
                    std::vector<double> numbers =
                        value != nullptr ? parse_space_separated_doubles(*value) : std::vector<double>{};
                    if (numbers.size() >= 4) {
                        numbers[1] -= shift;
                        numbers[3] -= shift;
                        metadata[key] = four_numbers(numbers);
                    }
                }
            }
        }
    }
    store_text_layout_metrics(layer, metrics);
}

}  // namespace

void lay_out_raster_less_imported_text(Document& document) {
    visit_children_first(document.layers(), [](Layer& layer) { lay_out_placeholder(layer); });
}

void record_text_layout_metrics_for_reopened_text(Document& document) {
    visit_children_first(document.layers(), [](Layer& layer) { record_metrics(layer); });
}

// The passes cannot both handle a layer: one wants the placeholder status, the other
// "velmor_raster", and the first pass writes neither.
void finish_read_document_text(Document& document) {
    lay_out_raster_less_imported_text(document);
    record_text_layout_metrics_for_reopened_text(document);
}

}  // namespace velmor::ui
