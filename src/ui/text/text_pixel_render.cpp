/*
 * Renders text settings to pixels and measures the layout for later readers. One plan feeds both:
 * it is drawn into a transparent image placed on whole target pixels, its alpha is adjusted for
 * the anti-alias mode, and the metrics are read from its document and line items. A stop request
 * is checked after planning and again after drawing, because a stopped drawing leaves a partial
 * image.
 */
#include "ui/text/text_pixel_render.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/process/parallel_rows.h"
#include "ui/render/image_conversion.h"
#include "ui/text/photoshop_text_metrics.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_plan_drawing.h"
#include "ui/text/text_render_plan.h"
#include "ui/text/text_work_stop.h"

namespace velmor::ui {
namespace {

// The line refers to the document's layout, so an entry is only usable until that document is laid
// out again. The baseline is in document coordinates, not relative to the block.
struct NaturalLine {
    QTextBlock block;
    QTextLine line;
    double baseline = 0.0;
};

// Blocks without a layout and invalid lines are skipped. The two lines may belong to different
// blocks, which callers have to check before they compare baselines.
[[nodiscard]] std::vector<NaturalLine> first_two_lines(const QTextDocument& document) {
    std::vector<NaturalLine> lines;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid() && lines.size() < 2; block = block.next()) {
        const QTextLayout* block_layout = block.layout();
        if (block_layout == nullptr) {
            continue;
        }
        const double top = layout->blockBoundingRect(block).y();
        for (int i = 0; i < block_layout->lineCount() && lines.size() < 2; ++i) {
            const QTextLine line = block_layout->lineAt(i);
            if (line.isValid()) {
                lines.push_back({block, line, top + line.y() + line.ascent()});
            }
        }
    }
    return lines;
}

// Calls fn(format) for every fragment of the block that overlaps the line's
// range, a line of no characters counting as one.
template <typename Fn>
void for_line_fragments(const NaturalLine& natural, Fn&& fn) {
    // Fragment positions count from the start of the document and line positions from the start of
    // the block, so the block position is added. A block at 10 with a line start of 5 and length 4
    // covers 15 up to, but not including, 19.
    const int start = natural.block.position() + natural.line.textStart();
    const int end = start + std::max(1, natural.line.textLength());
    for (auto it = natural.block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.length() > 0 && fragment.position() < end && fragment.position() + fragment.length() > start) {
            fn(fragment.charFormat());
        }
    }
}

// The largest size on the line, with vertical scaling included: size 24 scaled by 1.5 counts as 36
// and wins over an unscaled 30. An unset scale reads as 0 and is taken as 1, like values out of
// range. No overlapping fragment gives 0.
[[nodiscard]] double line_character_size(const NaturalLine& natural) {
    double size = 0.0;
    for_line_fragments(natural, [&](const QTextCharFormat& format) {
        double vertical_scale = format.doubleProperty(kTextVerticalScaleProperty);
        if (!std::isfinite(vertical_scale) || vertical_scale <= 0.01 || vertical_scale >= 100.0) {
            vertical_scale = 1.0;
        }
        size = std::max(size, vertical_scale * photoshop_char_exact_size(format));
    });
    return size;
}

[[nodiscard]] Qt::LayoutDirection block_direction(const QTextBlock& block) {
    const Qt::LayoutDirection direction = block.blockFormat().layoutDirection();
    if (direction != Qt::LayoutDirectionAuto) {
        return direction;
    }
    return block.text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

// The part of the line width that lies left of the anchor: 0.5 for centred and 1 for right-aligned
// text. Left and justified text give nothing. The alignment is resolved against the direction
// first, so leading alignment in a right-to-left block counts as right.
[[nodiscard]] std::optional<double> anchor_factor(const QTextBlock& block) {
    Qt::Alignment alignment = block.blockFormat().alignment();
    if (alignment == Qt::Alignment()) {
        alignment = Qt::AlignLeft;
    }
    const Qt::Alignment visual = QStyle::visualAlignment(block_direction(block), alignment);
    if (visual & Qt::AlignHCenter) {
        return 0.5;
    }
    if (visual & Qt::AlignRight) {
        return 1.0;
    }
    return std::nullopt;
}

[[nodiscard]] RenderedTextPixels empty_result() {
    return {PixelBuffer(), QRectF(), {}, false, false};
}

}  // namespace

// Fills only what it can measure and leaves the other metrics at their defaults; vertical text and
// text on a path get none at all.
TextLayoutMetrics text_layout_metrics_for_plan(const TextRenderPlan& plan, const TextToolSettings& settings,
                                               const QString& runs) {
    TextLayoutMetrics metrics;
    if (!plan.document || plan.vertical || settings.vertical || plan.on_path ||
        plan.document->documentLayout() == nullptr) {
        return metrics;
    }
    const std::vector<NaturalLine> lines = first_two_lines(*plan.document);
    if (lines.empty()) {
        return metrics;
    }
    const NaturalLine& first_line = lines.front();
    const bool first_item =
        !plan.line_items.empty() && plan.line_items.front().line.isValid();
    // When the plan places its own lines, their offsets decide where the text is drawn, so they
    // replace the document's natural baseline.
    double first = first_line.baseline;
    if (first_item) {
        const BoxTextLineRenderItem& item = plan.line_items.front();
        first = item.offset.y() + item.line.y() + item.line.ascent();
    }
    const bool box = settings.box;
    if (std::isfinite(first)) {
        if (box) {
            // Box text stores the distance from the raster top: a baseline at 30 with the raster
            // top at -2 gives 32. Other text keeps the plan coordinate and stores the raster top
            // next to it.
            metrics.first_baseline = first - plan.raster_rect.y();
        } else {
            metrics.first_baseline = first;
            metrics.raster_top = plan.raster_rect.y();
        }
    }
    if (!box && !plan.area) {
        if (const std::optional<double> factor = anchor_factor(first_line.block)) {
            QRectF r = first_line.line.naturalTextRect();
            double left = plan.document->documentLayout()->blockBoundingRect(first_line.block).x() + r.x();
            if (first_item) {
                const BoxTextLineRenderItem& item = plan.line_items.front();
                r = item.line.naturalTextRect();
                left = r.x() + item.offset.x();
            }
            // For centred text starting at 10 and 80 wide the anchor is 10 + 0.5 * 80 = 50.
            const double anchor = left + *factor * r.width();
            if (std::isfinite(anchor)) {
                metrics.anchor_x = anchor;
            }
        }
    }
    // The baseline inset and the automatic leading below are measured only for the other layout
    // mode.
    if (settings.photoshop_layout) {
        return metrics;
    }
    if (box) {
        double cap_height = -1.0;
        for_line_fragments(first_line, [&](const QTextCharFormat& format) {
            cap_height = std::max(cap_height, QFontMetricsF(format.font()).capHeight());
        });
        // Still negative when no fragment overlapped the line, as in an empty paragraph; the
        // block's own character format then supplies the font.
        if (cap_height < 0.0) {
            cap_height = QFontMetricsF(first_line.block.charFormat().font()).capHeight();
        }
        const double inset =
            first_line.baseline - (cap_height + std::max(0.0, first_line.block.blockFormat().topMargin()));
        if (std::isfinite(inset)) {
            // Rounded to 1/64: an inset of 6.3 becomes 403 / 64 = 6.296875.
            metrics.box_baseline_inset = std::round(inset * 64.0) / 64.0;
        }
    }
    double spacing = 0.0;
    double size = 0.0;
    // Baselines are compared only within one block, since paragraph margins would otherwise enter
    // the distance. Baselines at 20 and 44 with size 20 give a leading of 1.2. A lone line uses
    // its own height instead.
    if (lines.size() == 2 && lines[0].block == lines[1].block) {
        spacing = lines[1].baseline - lines[0].baseline;
        size = std::max(line_character_size(lines[0]), line_character_size(lines[1]));
    } else {
        spacing = first_line.line.height();
        size = std::max(0.0, line_character_size(first_line));
    }
    if (!(size > 0.0) || !std::isfinite(size)) {
        size = dominant_text_run_size(settings, runs);
    }
    if (spacing > 0.0 && std::isfinite(spacing) && size > 0.0 && std::isfinite(size)) {
        const double ratio = spacing / size;
        if (ratio > 0.01 && ratio < 10.0) {
            metrics.auto_leading = ratio;
        }
    }
    return metrics;
}

// Other pixel formats are left alone, because the loop addresses bytes directly and expects alpha
// as the fourth. Each band writes only its own rows, so the bands need no locking.
void apply_text_anti_alias_mode(QImage& image, int anti_alias, double outline_width) {
    const bool aliased = anti_alias <= 0;
    const bool thin_outline = anti_alias > 0 && outline_width > 0.0;
    if ((!aliased && !thin_outline) || image.format() != QImage::Format_RGBA8888) {
        return;
    }
    const int width = image.width();
    // Detached here, once: scanLine() from the bands would detach a shared image in each of them.
    std::uint8_t* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    parallel_for_row_bands(image.height(), 64, 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = bits + static_cast<qsizetype>(y) * stride;
            for (int x = 0; x < width; ++x) {
                std::uint8_t* pixel = row + 4 * x;
                if (aliased) {
                    pixel[3] = pixel[3] >= 128 ? 255 : 0;
                } else if (pixel[3] <= 31) {
                    pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
                }
            }
        }
    });
}

RenderedTextPixels render_text_pixels_with_local_rect(const TextToolSettings& settings, const QColor& color,
                                                      int point_width, const QString& paragraph_runs,
                                                      const QString& runs, const std::optional<QRectF>& frame,
                                                      double width_scale, const QTransform& transform,
                                                      double size_scale) {
    TextRenderPlan plan = build_text_render_plan(settings, color, point_width, paragraph_runs, runs, frame,
                                                 width_scale, transform, size_scale);
    // A stopped render gives nothing rather than part of the text.
    if (!plan.document || text_work_stopped()) {
        return empty_result();
    }
    // A rotated or sheared raster rectangle is replaced by its bounding box in the target.
    const QRectF r = plan.has_transform ? plan.transform.mapRect(plan.raster_rect) : plan.raster_rect;
    RenderedTextPixels result = empty_result();
    result.local_rect = plan.raster_rect;
    result.overflow = plan.overflow;
    // Checked before the casts to int below. The result then has no pixels, but still carries the
    // overflow flag and the raster rectangle in plan units.
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.right()) || !std::isfinite(r.bottom()) ||
        std::abs(r.x()) > 1e9 || std::abs(r.y()) > 1e9) {
        return result;
    }
    // Rounds outwards so that partly covered pixels are kept: 10.4 to 20.2 gives x0 = 10 and a
    // width of 11.
    const double x0 = std::floor(r.x());
    const double y0 = std::floor(r.y());
    const double full_width = std::ceil(r.right()) - x0;
    const double full_height = std::ceil(r.bottom()) - y0;
    const int side = kMaximumTextImageSide;
    const int width = static_cast<int>(std::clamp(full_width, 1.0, static_cast<double>(side)));
    const int height = static_cast<int>(std::clamp(full_height, 1.0, static_cast<double>(side)));
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull()) {
        return result;
    }
    // A new QImage has undefined contents, so it has to be cleared before glyphs are blended onto
    // it.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        const bool smooth = settings.anti_alias > 0;
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        painter.setRenderHint(QPainter::TextAntialiasing, smooth);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        // Set before the plan adds its own transform, so points go through the plan transform
        // first and are then shifted to the image origin.
        painter.translate(-x0, -y0);
        draw_text_render_plan(plan, painter);
    }
    if (text_work_stopped()) {
        return empty_result();
    }
    apply_text_anti_alias_mode(image, settings.anti_alias, plan.outline_width);
    result.pixels = pixels_from_image_rgba(image);
    result.local_rect = QRectF(x0, y0, width, height);
    result.metrics = text_layout_metrics_for_plan(plan, settings, runs);
    // Compares the unclamped sizes: a width of 20000 gives an image 16384 wide and sets the flag.
    result.cut = full_width > side || full_height > side;
    return result;
}

}  // namespace velmor::ui
