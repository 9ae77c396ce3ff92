/*
 * Turns recognized lines into editable text layers that lie over the place they were read from.
 * For each block it gathers the usable lines, picks colour, slant and font size, renders the text,
 * and centres the visible ink on the block's rectangle. The group builder then wraps these layers,
 * adds a sheet of paper colour beneath them in replace mode, and stores the text settings and line
 * places as metadata. Recognition results are in source image coordinates throughout, and the
 * origin is added only where a document position is needed.
 */
#include "ui/window/ocr/recognized_text_layers.h"

#include <QCoreApplication>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/color/blend_mode.h"
#include "core/model/document.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/sample_access.h"
#include "formats/psd/text_run_text.h"
#include "formats/psd/text_runs.h"
#include "ocr/line_grouping.h"
#include "ui/pdf/recognized_text_lines.h"
#include "ui/render/deep_display_image.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/localization.h"
#include "ui/text/text_appearance_sampling.h"
#include "ui/text/text_pixel_render.h"
#include "ui/text/text_render_document.h"
#include "ui/text/text_render_plan.h"

namespace velmor::ui {

namespace {

constexpr int kLayoutWidth = 320;
// Text is laid out once at this size to learn its natural width; the wanted size follows by
// proportion.
constexpr int kMeasureSize = 100;

// Length runs along the reading direction and thickness across it, for horizontal and vertical
// lines alike.
struct LineTarget {
    double length = 0.0;
    double thickness = 0.0;
};

struct BlockText {
    QStringList lines;
    bool vertical = false;
    int alignment = 0;  // 0 start, 1 centre, 2 end
    double line_spacing = 0.0;
    QString font_family;
    bool faux_italic = false;
    QColor color;
    int smoothing = 3;
};

struct SerializedText {
    TextToolSettings settings;
    QString text_runs;
    QString paragraph_runs;
};

double distance(const ocr::Point& a, const ocr::Point& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Takes a copy because it sorts. An even count averages the two middle values, so 2, 4, 6, 10
// gives 5. Empty input gives 0, which the size code treats as no estimate.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Rounds and keeps the size between 4 and 2000: 0 becomes 4, 12.6 becomes 13 and 2500 becomes
// 2000.
int limited_size(double size) {
    const long rounded = std::lround(size);
    if (rounded < 5) {
        return 4;
    }
    return rounded >= 2000 ? 2000 : static_cast<int>(rounded);
}

// Spacing means something only between lines. This one test decides both the stored leading and
// the layout switch, so the two always agree.
bool has_leading(const BlockText& block) { return block.lines.size() >= 2 && block.line_spacing > 0.0; }

SerializedText serialize(const BlockText& block, int size) {
    const QString text = block.lines.join(QLatin1Char('\n'));
    psd::PsdTextStyleRun style;
    style.start = 0;
    // Counted in QString units with the line breaks included, so the single run covers the whole
    // text.
    style.length = static_cast<std::int32_t>(text.size());
    style.font_family = block.font_family.toStdString();
    style.font_size = size;
    const QColor rgb = block.color.toRgb();
    style.color = RgbColor{static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                           static_cast<std::uint8_t>(rgb.blue())};
    style.faux_italic = block.faux_italic;
    if (has_leading(block)) {
        style.leading = block.line_spacing;
    }
    std::vector<psd::PsdTextParagraphRun> paragraphs;
    std::int32_t start = 0;
    for (qsizetype i = 0; i < block.lines.size(); ++i) {
        psd::PsdTextParagraphRun paragraph;
        paragraph.start = start;
        // Each paragraph but the last also owns its line break. For "ab" and "cde" the runs are
        // start 0 length 3 and start 3 length 3, which add up to the 6 units of the joined text.
        paragraph.length =
            static_cast<std::int32_t>(block.lines[i].size()) + (i + 1 < block.lines.size() ? 1 : 0);
        // The two numberings differ: centre is 1 in the block but 2 in the run, and end is 2 in
        // the block but 1 in the run.
        paragraph.justification = block.alignment == 1 ? 2 : (block.alignment == 2 ? 1 : 0);
        paragraph.auto_leading_fraction = 1.2;
        start += paragraph.length;
        paragraphs.push_back(paragraph);
    }
    SerializedText serialized;
    const std::vector<psd::PsdTextStyleRun> styles{style};
    serialized.text_runs = QString::fromStdString(psd::serialize_velmor_text_runs(styles));
    serialized.paragraph_runs = QString::fromStdString(psd::serialize_velmor_paragraph_runs(paragraphs));
    TextToolSettings& settings = serialized.settings;
    settings.text = text;
    settings.family = block.font_family;
    settings.size = size;
    settings.bold = false;
    settings.italic = block.faux_italic;
    settings.anti_alias = block.smoothing;
    settings.box = false;
    settings.box_width = 0;
    settings.photoshop_layout = has_leading(block);
    settings.vertical = block.vertical;
    // Comes last, because the HTML is built from the runs and from the settings filled in above.
    settings.html = document_html_from_text_runs(text, serialized.text_runs, settings, block.color);
    return serialized;
}

// From the line's start to the end of its last glyph; 0 without glyphs.
double glyph_end_width(const QTextLine& line) {
    const QList<QGlyphRun> runs = line.glyphRuns();
    double end = 0.0;
    bool any = false;
    for (const QGlyphRun& run : runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        if (glyphs.isEmpty() || positions.size() != glyphs.size()) {
            continue;
        }
        // A position is where a glyph starts, so the advance of the last one is added to reach its
        // end: a start at 180 with an advance of 20 ends at 200.
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(QList<quint32>{glyphs.back()});
        const double last = positions.back().x() + (advances.isEmpty() ? 0.0 : advances.front().x());
        // A line can consist of several runs, for instance when a fallback font supplies some
        // letters; the furthest end counts.
        end = any ? std::max(end, last) : last;
        any = true;
    }
    return any ? end - line.x() : 0.0;
}

// One natural width per laid-out line of the plan, or per paragraph.
std::vector<double> natural_line_widths(const TextRenderPlan& plan) {
    std::vector<double> widths;
    if (!plan.line_items.empty()) {
        for (const BoxTextLineRenderItem& item : plan.line_items) {
            // An invalid line still adds an entry, since the caller matches widths to recognized
            // lines by index.
            widths.push_back(item.line.isValid() ? glyph_end_width(item.line) : 0.0);
        }
        return widths;
    }
    if (!plan.document) {
        return widths;
    }
    for (QTextBlock block = plan.document->begin(); block.isValid(); block = block.next()) {
        double widest = 0.0;
        if (const QTextLayout* layout = block.layout()) {
            // A paragraph may have been wrapped; its widest line stands for it.
            for (int i = 0; i < layout->lineCount(); ++i) {
                widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
            }
        }
        widths.push_back(widest);
    }
    return widths;
}

QRectF moved_box(const ocr::Box& box, QPoint origin) {
    return QRectF(box.x + origin.x(), box.y + origin.y(), box.width, box.height);
}

struct Render {
    RenderedTextPixels pixels;
    Rect ink;
};

// Draws the text and finds the visible part. `ink` is relative to the pixel buffer, not to
// local_rect. Text that leaves no visible pixel gives nothing, and the block is then dropped or
// keeps its earlier drawing.
std::optional<Render> render(const SerializedText& text, const QColor& color, const QTransform& rotation) {
    Render result;
    result.pixels = render_text_pixels_with_local_rect(text.settings, color, kLayoutWidth, text.paragraph_runs,
                                                       text.text_runs, std::nullopt, 1.0, rotation, 1.0);
    if (result.pixels.pixels.empty()) {
        return std::nullopt;
    }
    const std::optional<Rect> ink = visible_alpha_local_bounds(result.pixels.pixels);
    if (!ink) {
        return std::nullopt;
    }
    result.ink = *ink;
    return result;
}

QString window_text(const char* source) { return QCoreApplication::translate("QObject", source); }

}  // namespace

QString recognized_text_layer_name(const QString& text) {
    // Also turns line breaks into spaces, so a block of several lines gets a name on one line. A
    // text of 30 characters is cut to 24 plus the dots.
    const QString simplified = text.simplified();
    if (simplified.size() > 24) {
        return simplified.left(24) + QStringLiteral("...");
    }
    return simplified;
}

std::vector<RecognizedTextLayer> build_recognized_text_layers(const ocr::Result& result, const QImage& image,
                                                              QPoint origin, OcrGrouping grouping,
                                                              const OcrLayerStyle& style) {
    std::vector<RecognizedTextLayer> layers;
    const std::vector<ocr::Block> blocks = grouping == OcrGrouping::lines ? ocr::lines_as_blocks(result)
                                                                          : ocr::group_lines_into_blocks(result);
    for (const ocr::Block& block : blocks) {
        BlockText text;
        text.vertical = block.vertical;
        text.alignment = block.alignment;
        text.font_family = style.font_family;
        text.smoothing = style.smoothing;
        std::vector<LineTarget> targets;
        std::vector<std::uint64_t> kept;
        for (const std::uint64_t index : block.lines) {
            // Guards the lookups below: every index that gets into `kept` is valid for
            // result.lines.
            if (index >= result.lines.size()) {
                continue;
            }
            const ocr::Line& line = result.lines[index];
            // Collapses inner white space too, so no line can carry a break that would shift the
            // paragraphs against the targets.
            const QString line_text = QString::fromStdString(line.text).simplified();
            if (line_text.isEmpty()) {
                continue;
            }
            text.lines.append(line_text);
            // The text lines, `kept` and `targets` grow together, so the same position means the
            // same line in all three.
            kept.push_back(index);
            // Corner 0 to corner 1 is the width of the line and corner 0 to corner 3 its height. A
            // level line of 200 by 30 gives length 200 and thickness 30; a vertical one has the
            // two swapped.
            LineTarget target{distance(line.quad[0], line.quad[1]), distance(line.quad[0], line.quad[3])};
            if (line.vertical) {
                std::swap(target.length, target.thickness);
            }
            targets.push_back(target);
        }
        if (kept.empty()) {
            continue;
        }
        // Skipped lines can leave a block with a single one, for which the spacing no longer
        // applies.
        text.line_spacing = kept.size() >= 2 ? block.line_spacing : 0.0;
        // The first kept line gives the angle for the whole block.
        const double angle = result.lines[kept.front()].angle;

        const ocr::Line* sample = nullptr;
        // The line with the largest box offers the most pixels for sampling colour and slant; on a
        // tie the earlier one stays.
        for (const std::uint64_t index : kept) {
            const ocr::Line& line = result.lines[index];
            if (sample == nullptr || line.box.width * line.box.height > sample->box.width * sample->box.height) {
                sample = &line;
            }
        }
        // Left without the origin, because it is used to read from `image`, which has the same
        // coordinates as the result.
        const QRectF sample_box(sample->box.x, sample->box.y, sample->box.width, sample->box.height);

        // A fixed colour wins over the sampled one, and the style's own colour is used only when
        // nothing is to be matched.
        if (style.fixed_color) {
            text.color = *style.fixed_color;
        } else if (style.match_style) {
            const SampledLineColors colors = sampled_line_colors(image, sample_box);
            text.color = style.paper ? recognized_text_color_on_paper(colors, *style.paper) : colors.text;
        } else {
            text.color = style.color;
        }
        // Slant is measured on almost level horizontal lines only, as the tilt of a line would mix
        // with the lean of its letters.
        text.faux_italic = style.match_style && !text.vertical && std::abs(angle) <= 2.0 &&
                           measured_slant_degrees(image, sample_box) >= 7.0;

        int pixel_size = 0;
        bool may_fit = false;
        if (style.match_style) {
            std::vector<double> thicknesses;
            for (const LineTarget& target : targets) {
                thicknesses.push_back(target.thickness);
            }
            const double height_estimate = median(thicknesses) / 0.9;
            const SerializedText measured = serialize(text, kMeasureSize);
            const TextRenderPlan plan =
                build_text_render_plan(measured.settings, text.color, kLayoutWidth, measured.paragraph_runs,
                                       measured.text_runs, std::nullopt, 1.0, QTransform(), 1.0);
            const std::vector<double> widths = natural_line_widths(plan);
            std::vector<double> candidates;
            // The layout may give more or fewer widths than there are lines, so only the common
            // part is compared.
            for (std::size_t i = 0; i < std::min(targets.size(), widths.size()); ++i) {
                QString letters = text.lines[static_cast<qsizetype>(i)];
                letters.remove(QLatin1Char(' '));
                // Very short lines say too little about the size, and the lower limit on the width
                // keeps the division below away from zero.
                if (widths[i] > 1.0 && targets[i].length > 1.0 && letters.size() >= 3) {
                    candidates.push_back(targets[i].length * kMeasureSize / widths[i]);
                }
            }
            double size = height_estimate;
            bool from_width = false;
            if (!candidates.empty()) {
                size = median(candidates);
                from_width = true;
            }
            // The height acts as a check on the width. With an estimate of 50, results from 25 to
            // 110 are accepted; anything outside falls back to the height, and the later fitting
            // is switched off with it.
            if (height_estimate > 0.0 && (size < height_estimate * 0.5 || size > height_estimate * 2.2)) {
                size = height_estimate;
                from_width = false;
            }
            pixel_size = limited_size(size);
            may_fit = from_width && std::abs(angle) <= 2.0;
        } else {
            pixel_size = limited_size(style.font_size);
        }

        SerializedText serialized = serialize(text, pixel_size);
        QRectF block_rect;
        for (const std::uint64_t index : kept) {
            // Joins the boxes of the kept lines in document coordinates. The ink is centred on
            // this rectangle, and the fitting compares against its extent.
            block_rect = block_rect.isNull() ? moved_box(result.lines[index].box, origin)
                                             : block_rect.united(moved_box(result.lines[index].box, origin));
        }
        // Tilts of up to 2 degrees are drawn level; the same limit governs slant and fitting
        // above.
        const bool rotated = std::abs(angle) > 2.0;
        QTransform rotation;
        if (rotated) {
            rotation.rotate(angle);
        }
        std::optional<Render> drawn = render(serialized, text.color, rotation);
        if (!drawn) {
            continue;
        }
        if (may_fit) {
            // Compares along the reading direction, which is the height for vertical text.
            const double ink_extent = text.vertical ? drawn->ink.height : drawn->ink.width;
            const double rect_extent = text.vertical ? block_rect.height() : block_rect.width();
            if (ink_extent >= 2.0 && rect_extent > 1.0 && std::abs(rect_extent / ink_extent - 1.0) > 0.02) {
                // One correction by proportion, made only when the extents differ by more than 2
                // percent: ink 300 wide in a rectangle of 330 at size 50 gives 55. Rounding can
                // lead back to the same size, and then nothing is drawn again.
                const int fitted = limited_size(rect_extent * pixel_size / ink_extent);
                if (fitted != pixel_size) {
                    SerializedText refit = serialize(text, fitted);
                    if (std::optional<Render> again = render(refit, text.color, rotation)) {
                        // Text and pixels are replaced together, so the stored size matches what
                        // is drawn. If the second drawing yields nothing, the first one stays.
                        serialized = std::move(refit);
                        drawn = std::move(again);
                    }
                }
            }
        }
        const QRectF& local_f = drawn->pixels.local_rect;
        const double local_x = std::floor(local_f.x());
        const double local_y = std::floor(local_f.y());
        const Rect& ink = drawn->ink;
        // Moves the centre of the ink, not of the buffer, onto the centre of the rectangle, so
        // transparent margins do not shift the text. With centres at 40 and 250 the move is 210.
        // Whole pixels keep the drawn pixels unsampled.
        const long dx = std::lround((block_rect.x() + block_rect.width() * 0.5) -
                                    (local_x + ink.x + ink.width * 0.5));
        const long dy = std::lround((block_rect.y() + block_rect.height() * 0.5) -
                                    (local_y + ink.y + ink.height * 0.5));

        RecognizedTextLayer layer;
        // Reads the text before the settings are moved into the layer below.
        layer.name = recognized_text_layer_name(serialized.settings.text);
        layer.color = text.color;
        layer.metrics = drawn->pixels.metrics;
        layer.line_indices = kept;
        layer.text_runs = serialized.text_runs;
        layer.paragraph_runs = serialized.paragraph_runs;
        layer.settings = std::move(serialized.settings);
        if (rotated) {
            const QImage whole =
                qimage_from_pixel_buffer(drawn->pixels.pixels).convertToFormat(QImage::Format_RGBA8888);
            // Tilted text is cut down to its ink, so the bounds below start at the ink's corner.
            // Level text keeps the whole buffer and starts at the buffer's own corner.
            layer.pixels = pixels_from_image_rgba(whole.copy(ink.x, ink.y, ink.width, ink.height));
            layer.bounds = Rect{static_cast<int>(local_x + ink.x + dx), static_cast<int>(local_y + ink.y + dy),
                                ink.width, ink.height};
            QTransform placed = rotation;
            // Multiplying on the right makes the move happen after the rotation, so the offset
            // stays in document directions and is not turned along with the text.
            placed *= QTransform::fromTranslate(static_cast<double>(dx), static_cast<double>(dy));
            layer.transform = placed;
        } else {
            // Takes width and height before the buffer is moved away two lines down.
            layer.bounds = Rect{static_cast<int>(local_x + dx), static_cast<int>(local_y + dy),
                                drawn->pixels.pixels.width(), drawn->pixels.pixels.height()};
            layer.pixels = std::move(drawn->pixels.pixels);
        }
        layers.push_back(std::move(layer));
    }
    return layers;
}

std::optional<Layer> make_recognized_text_group(Document& document, const ocr::Result& result,
                                                const OcrSourceImage& source, const OcrLayerOptions& options,
                                                std::string_view engine_id, std::string_view language) {
    // A copy, because replace mode adds the paper colour, which the sampled text colours are then
    // adjusted to.
    OcrLayerStyle style = options.style;
    QColor paper = Qt::white;
    if (options.mode == OcrLayerMode::replace) {
        paper = recognized_text_paper_color(source.image);
        style.paper = paper;
    }
    std::vector<RecognizedTextLayer> recognized =
        build_recognized_text_layers(result, source.image, source.origin, options.grouping, style);
    // Returns before any layer id is taken, so a reading that yields no layer leaves the document
    // untouched.
    if (recognized.empty()) {
        return std::nullopt;
    }
    const BitDepth depth = document.color_state().depth;
    Layer group(document.allocate_layer_id(), plain_utf8(window_text("Recognized Text")), LayerKind::group);
    group.set_blend_mode(BlendMode::pass_through);
    group.metadata()["velmor.ocr.group"] = std::string(engine_id) + " " + std::string(language);

    if (options.mode == OcrLayerMode::replace) {
        PixelBuffer fill(source.image.width(), source.image.height(), PixelFormat::rgb8());
        const QColor rgb = paper.toRgb();
        const std::uint8_t channel[3] = {static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                                         static_cast<std::uint8_t>(rgb.blue())};
        for (int y = 0; y < fill.height(); ++y) {
            std::span<std::uint8_t> row = fill.row(y);
            for (std::size_t i = 0; i < row.size(); ++i) {
                // The row holds red, green and blue in turn, so byte 4 is the green of the second
                // pixel and takes channel 1.
                row[i] = channel[i % 3];
            }
        }
        // The sheet is filled in 8 bits and converted here, so that it has the same depth as the
        // document.
        Layer paper_layer(document.allocate_layer_id(), plain_utf8(window_text("Paper")),
                          convert_pixel_buffer_depth(fill, depth, SampleKind::color));
        paper_layer.set_bounds(Rect{source.origin.x(), source.origin.y(), source.image.width(), source.image.height()});
        // Added before the text layers, as later children lie above earlier ones; the sheet covers
        // the scan but not the text.
        group.add_child(std::move(paper_layer));
    }

    // Runs backwards so that the first block is added last and ends up at the top of the group.
    for (auto it = recognized.rbegin(); it != recognized.rend(); ++it) {
        RecognizedTextLayer& item = *it;
        Layer layer(document.allocate_layer_id(), item.name.toStdString(), LayerKind::pixel);
        store_velmor_text_metadata(layer, item.settings, item.color, item.text_runs, item.paragraph_runs,
                                   std::max(1, item.pixels.width()), std::max(1, item.pixels.height()));
        if (item.settings.photoshop_layout) {
            // Set only for blocks with line spacing, the same ones whose runs carry a leading.
            layer.metadata()["velmor.text.layout"] = "photoshop";
        }
        layer.set_pixels(convert_pixel_buffer_depth(item.pixels, depth, SampleKind::color));
        layer.set_bounds(item.bounds);
        store_text_layout_metrics(layer, item.metrics);
        // Only tilted blocks have a transform; level ones are described by their bounds alone.
        if (item.transform) {
            const QTransform& t = *item.transform;
            layer.metadata()["velmor.text.transform"] =
                serialize_layer_affine_transform(
                    LayerAffineTransform{t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()});
        }
        std::vector<RecognizedLinePlace> places;
        for (const std::uint64_t index : item.line_indices) {
            // Needs no range check, since the indices were tested against this same result when
            // the layer was built.
            const ocr::Line& line = result.lines[index];
            RecognizedLinePlace place;
            for (std::size_t corner = 0; corner < 4; ++corner) {
                // The corners are shifted into document coordinates here, because the recognition
                // result itself was never moved.
                place.corners[corner] =
                    QPointF(line.quad[corner].x + source.origin.x(), line.quad[corner].y + source.origin.y());
            }
            place.vertical = line.vertical;
            places.push_back(place);
        }
        layer.metadata()["velmor.ocr.line"] = serialize_recognized_line_places(item.bounds, places);
        group.add_child(std::move(layer));
    }
    // Hiding applies to the group alone. The layers inside are not touched, so showing the group
    // is enough to bring the text up.
    group.set_visible(options.mode != OcrLayerMode::hidden);
    return group;
}

}  // namespace velmor::ui
