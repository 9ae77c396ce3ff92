/*
 * Draws text layers marked as pending from a PDF so that the line starts, and as far as possible
 * spaces its characters, where the PDF placed them. The layer tree is walked, and each marked
 * layer gives up its PDF keys, has its font size scaled and its first line measured with the
 * normal text layout. From that measure come a horizontal stretch and, where word gaps or baseline
 * changes are off, new tracking in the layer's text runs. The pixels are rendered last, through
 * one transform that joins the layout to the PDF matrix.
 */
#include "ui/text/imported_pdf_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextLine>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_metadata_transforms.h"
#include "formats/psd/text_engine_inputs.h"
#include "formats/psd/text_run_text.h"
#include "formats/psd/text_runs.h"
#include "ui/fonts/text_family_match.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/text/imported_text_fields_p.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_render_plan.h"
#include "ui/text/text_warp_render.h"

namespace velmor::ui {

namespace {

using imported_text::has_key;
using imported_text::number_or_zero;
using imported_text::text_of;

constexpr double kTiny = 1e-6;

// Below 128 only codes 9 to 13 and 32 count; above that Qt's own classification is used, with the
// next-line and no-break space codes named outright.
[[nodiscard]] bool is_white_space(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 9 && u <= 13) || u == 32 || u == 0x85 || u == 0xA0 || (u >= 128 && c.isSpace());
}

// Bounds the distortion of the glyphs: a ratio of 2 becomes 1.4 and one of 0.5 becomes 0.7.
[[nodiscard]] double clamped_stretch(double scale) { return std::clamp(scale, 0.7, 1.4); }

// Font metrics that stand in for the line's baseline or width when the line could not be measured.
[[nodiscard]] QFontMetricsF reference_metrics(const TextToolSettings& settings, int size) {
    const QString family = settings.family.trimmed().isEmpty() ? default_text_family() : settings.family;
    return QFontMetricsF(
        render_text_font_for_display_family(family, size, settings.bold, settings.italic, 1, QString()));
}

// A QTextLine refers to its layout without owning it, so this must not outlive the render plan it
// was taken from.
struct FirstLine {
    QTextLine line;
    QPointF offset;
    bool only_line = false;
};

void render_pdf_text(Layer& layer) {
    if (!has_key(layer, "velmor.pdf.pending_text_render")) {
        return;
    }
    // Empty parts are kept in this split, so a doubled space yields a seventh field and the matrix
    // is rejected.
    const QList<QString> matrix_fields = text_of(layer, "velmor.pdf.text_xfrm").split(QLatin1Char(' '));
    const bool has_matrix = has_key(layer, "velmor.pdf.text_xfrm") && matrix_fields.size() == 6;
    double p[6] = {0, 0, 0, 0, 0, 0};
    if (has_matrix) {
        for (int i = 0; i < 6; ++i) {
            p[i] = number_or_zero(matrix_fields[i]);
        }
    }
    const double pdf_width = number_or_zero(text_of(layer, "velmor.pdf.text_intended_width"));
    std::vector<double> starts;
    for (const QString& field : text_of(layer, "velmor.pdf.text_character_starts").split(QLatin1Char(' '),
                                                                                           Qt::SkipEmptyParts)) {
        starts.push_back(number_or_zero(field));
    }
    // The keys go once their values are read and before any early return below, so a layer that
    // fails is not tried again.
    for (const char* key : {"velmor.pdf.pending_text_render", "velmor.pdf.text_xfrm", "velmor.pdf.text_intended_width",
                            "velmor.pdf.text_character_starts"}) {
        layer.metadata().erase(key);
    }
    if (!has_matrix) {
        return;
    }
    // The length of the matrix's y axis is the em height on the page. With an axis of 12 and a
    // font size of 10, k is 1.2.
    const double axis = std::hypot(p[2], p[3]);
    if (const std::optional<LayerTextRenderInputs> before = text_render_inputs_from_layer(layer)) {
        if (std::isfinite(axis) && axis > 0) {
            const double size = std::max(1, before->settings.size);
            const double k = axis / size;
            (void)fold_text_transform_scale_into_font_size(layer, QTransform::fromScale(k, k));
        }
    }
    // The inputs are read again because the call above may have changed the font size, and
    // everything from here on must use the new one.
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
    if (!inputs) {
        return;
    }
    const int size = std::max(1, inputs->settings.size);
    const QFontMetricsF reference = reference_metrics(inputs->settings, size);
    const std::optional<PdfTextLineMeasure> measure = measure_pdf_text_line(*inputs);
    // Page units per layout unit along the line: an x axis of length 24 at size 12 gives 2.
    const double x_scale = std::hypot(p[0], p[1]) / size;

    double stretch = 1.0;
    // The layout gives one position per character plus the end of the line, and the PDF gives only
    // the starts. A three-letter text thus has 4 positions and 3 starts, and the PDF width
    // supplies the fourth target.
    if (measure && pdf_width > 0 && measure->character_starts.size() >= 2 && x_scale > 1e-9 &&
        starts.size() + 1 == measure->character_starts.size()) {
        std::vector<double> targets;
        targets.reserve(starts.size() + 1);
        for (const double start : starts) {
            targets.push_back(start / x_scale);
        }
        targets.push_back(pdf_width / x_scale);
        // This may also rewrite the layer's runs, which the render below then picks up.
        stretch = fit_pdf_text_to_character_starts(layer, inputs->settings.text, measure->character_starts, targets);
    } else if (pdf_width > 0) {
        // Without usable character positions only the total width is matched: a PDF width of 110
        // against a laid-out width of 100 at x_scale 1 stretches by 1.1.
        const double w = measure && measure->width ? *measure->width : reference.horizontalAdvance(inputs->settings.text);
        if (x_scale * w > kTiny) {
            stretch = clamped_stretch(pdf_width / (x_scale * w));
        }
    }

    const double ox = measure ? measure->x : 0.0;
    const double oy = measure ? measure->baseline_y : reference.ascent();
    // Moves the start of the baseline to the origin, scales the font size to 1 and flips y, which
    // grows downwards in the layout and upwards in PDF text space. The point (ox, oy) maps to (0,
    // 0) whatever the stretch is.
    const QTransform to_em(stretch / size, 0, 0, -1.0 / size, -stretch * ox / size, oy / size);
    const QTransform page(p[0], p[1], p[2], p[3], p[4], p[5]);
    // QTransform products apply the left factor first, so the order cannot be swapped.
    const QTransform t = to_em * page;
    std::optional<PlacedTextPixels> placed = render_text_layer_pixels_through_transform(layer, t, false);
    if (!placed) {
        return;
    }
    const Rect bounds = placed->bounds;
    layer.set_pixels(std::move(placed->pixels));
    layer.set_bounds(bounds);
    store_text_layout_metrics(layer, placed->metrics);
    // The transform used for drawing is stored beside the pixels so that both describe the same
    // placement.
    layer.metadata()["velmor.text.transform"] =
        serialize_layer_affine_transform({t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()});
    layer.metadata()["velmor.text.raster_status"] = "velmor_raster";
}

// Descends into children before handling the layer itself, so text nested at any depth is reached.
void walk(std::vector<Layer>& layers) {
    for (Layer& layer : layers) {
        if (!layer.children().empty()) {
            walk(layer.children());
        }
        render_pdf_text(layer);
    }
}

}  // namespace

// Measures the first line as the normal text layout would set it. Vertical text, text on a path
// and invalid or non-finite lines give no result; a missing width or empty character_starts means
// that only the start point is known.
std::optional<PdfTextLineMeasure> measure_pdf_text_line(const LayerTextRenderInputs& inputs) {
    const TextRenderPlan plan =
        build_text_render_plan(inputs.settings, inputs.color, inputs.point_width, inputs.paragraph_runs, inputs.runs,
                               std::nullopt, 1.0, QTransform(), 1.0);
    if (plan.vertical || plan.on_path || !plan.document) {
        return std::nullopt;
    }
    FirstLine first;
    // Lines placed by the plan itself carry their own offsets; otherwise the first line comes from
    // the document's first block.
    if (!plan.line_items.empty()) {
        first.line = plan.line_items.front().line;
        first.offset = plan.line_items.front().offset;
        first.only_line = plan.line_items.size() == 1;
    } else {
        // Asking for the document layout makes Qt create it, as the block has no lines to read
        // before that.
        QTextDocument& document = *plan.document;
        (void)document.documentLayout();
        const QTextBlock block = document.firstBlock();
        QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
        if (layout == nullptr || layout->lineCount() == 0) {
            return std::nullopt;
        }
        first.line = layout->lineAt(0);
        first.offset = layout->position();
        first.only_line = document.blockCount() == 1 && layout->lineCount() == 1;
    }
    const QTextLine& line = first.line;
    if (!line.isValid()) {
        return std::nullopt;
    }
    // The first character need not stand at x 0, since alignment and indents move it.
    const double start_x = line.cursorToX(line.textStart());
    PdfTextLineMeasure measure;
    measure.x = first.offset.x() + start_x;
    measure.baseline_y = first.offset.y() + line.y() + line.ascent();
    if (!std::isfinite(measure.x) || !std::isfinite(measure.baseline_y)) {
        return std::nullopt;
    }
    // The width and positions of one line say nothing about a text that spans several, so only the
    // start is returned.
    if (!first.only_line) {
        return measure;
    }
    // In a right-to-left line the end lies left of the start, hence the absolute value.
    const double width = std::abs(line.cursorToX(line.textStart() + line.textLength()) - start_x);
    if (width > kTiny) {
        measure.width = width;
    }
    const int n = static_cast<int>(inputs.settings.text.size());
    if (line.textStart() == 0 && line.textLength() >= n) {
        const double origin = line.cursorToX(0);
        measure.character_starts.reserve(static_cast<std::size_t>(n) + 1);
        for (int i = 0; i <= n; ++i) {
            const double value = line.cursorToX(i) - origin;
            // Positions that run backwards, as in right-to-left or mixed text, cannot be compared
            // with the PDF's starts. The list is emptied and the caller falls back to the total
            // width.
            if (!std::isfinite(value) ||
                (!measure.character_starts.empty() && value < measure.character_starts.back() - kTiny)) {
                measure.character_starts.clear();
                break;
            }
            measure.character_starts.push_back(value);
        }
    }
    return measure;
}

// Returns the horizontal stretch and, where needed, stores runs with corrected tracking. Both
// lists need one entry per character plus the line end, in layout units; with other sizes, or runs
// that do not cover the text, it returns 1 and changes nothing.
double fit_pdf_text_to_character_starts(Layer& layer, const QString& text, const std::vector<double>& positions,
                                        const std::vector<double>& targets) {
    const std::size_t n = static_cast<std::size_t>(text.size());
    if (n < 2 || positions.size() != n + 1 || targets.size() != n + 1) {
        return 1.0;
    }
    const std::vector<psd::PsdTextStyleRun> runs = psd::text_style_runs_from_layer(layer);
    if (runs.empty()) {
        return 1.0;
    }
    // Maps each character to its run, the later one where runs overlap. The 64-bit sums keep a
    // large start plus length from overflowing.
    std::vector<int> run_of(n, -1);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::int64_t start = std::max<std::int64_t>(0, runs[r].start);
        const std::int64_t length = std::max<std::int64_t>(0, runs[r].length);
        const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(n), start + length);
        for (std::int64_t i = start; i < end; ++i) {
            run_of[static_cast<std::size_t>(i)] = static_cast<int>(r);
        }
    }
    if (std::find(run_of.begin(), run_of.end(), -1) != run_of.end()) {
        return 1.0;
    }
    const auto white = [&](std::size_t i) { return is_white_space(text[static_cast<qsizetype>(i)]); };
    const auto run = [&](std::size_t i) -> const psd::PsdTextStyleRun& { return runs[static_cast<std::size_t>(run_of[i])]; };

    // Each pair names a character to align and the first character whose tracking may be changed
    // to get it there. In "ab  cd" the pair is (4, 2): the two spaces take the correction for "c".
    // A change of baseline shift uses the single character before it.
    std::vector<std::pair<std::size_t, std::size_t>> anchors;
    for (std::size_t i = 1; i < n; ++i) {
        if (white(i)) {
            continue;
        }
        if (white(i - 1)) {
            std::size_t gap = i;
            while (gap > 0 && white(gap - 1)) {
                --gap;
            }
            anchors.emplace_back(i, gap);
        } else if (std::abs(run(i).baseline_shift - run(i - 1).baseline_shift) > kTiny) {
            anchors.emplace_back(i, i - 1);
        }
    }

    // Compares advances of visible characters only, less their tracking, so that loose word gaps
    // do not pass for wider glyphs.
    double measured = 0.0;
    double target = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (white(i)) {
            continue;
        }
        const double t = run(i).tracking / 1000.0 * run(i).font_size * run(i).horizontal_scale;
        measured += positions[i + 1] - positions[i] - t;
        target += targets[i + 1] - targets[i] - t;
    }
    double scale = 1.0;
    if (measured > kTiny && target > kTiny) {
        // If no usable visible advance remains, the ratio of the whole line widths is used.
        scale = target / measured;
    } else if (targets[n] > kTiny && positions[n] > kTiny) {
        scale = targets[n] / positions[n];
    }
    const double stretch = clamped_stretch(scale);

    std::vector<double> extra(n, 0.0);
    bool applied = false;
    double shift = 0.0;
    // Goes from left to right, because widening one gap pushes all later characters along; `shift`
    // holds the corrections made so far.
    for (const auto& [a, b] : anchors) {
        const double em = run(b).font_size * run(b).horizontal_scale;
        // Written as a negation so that a NaN em is skipped too.
        if (!(em > kTiny)) {
            continue;
        }
        // With target 55, stretch 1.1, position 46 and an earlier shift of 1, delta is 50 - 47 =
        // 3. Anything under a hundredth of an em is ignored.
        double delta = targets[a] / stretch - (shift + positions[a]);
        if (std::abs(delta) < em * 0.01) {
            continue;
        }
        // A gap can shrink to nothing but not turn negative, which would draw the character over
        // the text before the gap.
        delta = std::max(delta, -(positions[a] - positions[b]));
        for (std::size_t c = b; c < a; ++c) {
            // Tracking is in thousandths of an em, shared evenly over the gap: 3 units over 2
            // characters at em 12 give 125 each.
            extra[c] = delta / static_cast<double>(a - b) / em * 1000.0;
        }
        shift += delta;
        applied = true;
    }
    if (!applied) {
        return stretch;
    }
    // Splits the runs wherever the correction changes inside one, so that extra tracking stays
    // within its gap. The pieces follow each other without holes and cover the whole text, so they
    // can replace the stored runs.
    std::vector<psd::PsdTextStyleRun> rebuilt;
    for (std::size_t i = 0; i < n;) {
        std::size_t end = i + 1;
        while (end < n && run_of[end] == run_of[i] && extra[end] == extra[i]) {
            ++end;
        }
        psd::PsdTextStyleRun piece = run(i);
        piece.start = static_cast<std::int32_t>(i);
        piece.length = static_cast<std::int32_t>(end - i);
        // The correction is added to the run's own tracking, which the measured positions already
        // contain.
        piece.tracking += extra[i];
        rebuilt.push_back(std::move(piece));
        i = end;
    }
    layer.metadata()["velmor.text.runs"] = psd::serialize_velmor_text_runs(rebuilt);
    return stretch;
}

void render_pending_pdf_text_layers(std::vector<Layer>& layers) { walk(layers); }

void render_pending_pdf_text_layers(Document& document) { walk(document.layers()); }

}  // namespace velmor::ui
