#include "ui/text/text_area_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <map>

#include "ui/text/photoshop_text_metrics.h"
#include "ui/text/text_area_geometry.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_justification.h"

namespace velmor::ui {
namespace {

constexpr int kMaximumRows = 100000;
constexpr double kEpsilon = 0.00001;

[[nodiscard]] double line_height_factor(const QTextBlockFormat& format) {
    const double value = format.doubleProperty(kParagraphAutoLeadingProperty);
    return format.hasProperty(kParagraphAutoLeadingProperty) && value > 0.01 && value < 10.0 ? value : 1.2;
}

// The next line-break opportunity after `end`, or -1.
[[nodiscard]] int break_after(const QString& text, int end) {
    if (end >= text.size()) {
        return -1;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    finder.setPosition(end);
    const auto next = finder.toNextBoundary();
    return next > end ? static_cast<int>(next) : -1;
}

}  // namespace

std::pair<double, double> area_line_metrics(const QTextBlock& block, const QTextLine& line, double factor) {
    const double leading = photoshop_line_metrics(block, line, factor).leading;
    const int from = block.position() + line.textStart();
    const int to = from + std::max(line.textLength(), 1);
    double cap = 0.0;
    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid() && fragment.length() > 0 && fragment.position() < to &&
            fragment.position() + fragment.length() > from) {
            cap = std::max(cap, QFontMetricsF(fragment.charFormat().font()).capHeight());
            any = true;
        }
    }
    if (!any || !(cap > 0.0)) {
        cap = QFontMetricsF(block.charFormat().font()).capHeight();
    }
    return {leading, cap};
}

AreaTextLayoutPlan area_text_layout_plan(QTextDocument& document, const VectorPath& area, double scale) {
    AreaTextLayoutPlan plan;
    const TextAreaGeometry geometry(area, scale);
    if (!(geometry.bounds.width() > 0.0) || !(geometry.bounds.height() > 0.0)) {
        return plan;
    }
    (void)document.documentLayout()->documentSize();
    double y = geometry.bounds.top();
    double pending = 0.0;
    bool first_text = true;
    int rows = 0;
    for (QTextBlock block = document.begin(); block.isValid() && rows < kMaximumRows; block = block.next()) {
        QTextLayout* layout = block.layout();
        if (layout == nullptr) {
            continue;
        }
        const QTextBlockFormat format = block.blockFormat();
        const double factor = line_height_factor(format);
        QTextOption option = layout->textOption();
        option.setWrapMode(QTextOption::WordWrap);
        option.setAlignment(format.alignment() == 0 ? Qt::AlignLeft : format.alignment());
        layout->setTextOption(option);
        layout->setPosition(QPointF(0, 0));
        const double left_margin = std::max(0.0, format.leftMargin());
        const double right_margin = std::max(0.0, format.rightMargin());
        const QString text = block.text();

        const std::size_t saved_count = plan.lines.size();
        const double saved_y = y;
        const double saved_pending = pending;
        const bool saved_first = first_text;
        std::map<int, std::pair<double, double>> raised;
        bool unplaced = false;
        bool retry = true;
        while (retry) {
            retry = false;
            plan.lines.resize(saved_count);
            y = saved_y;
            pending = saved_pending;
            first_text = saved_first;
            layout->beginLayout();
            QTextLine line = layout->createLine();
            bool first_row = true;
            while (line.isValid()) {
                if (rows >= kMaximumRows) {
                    unplaced = true;
                    break;
                }
                line.setLineWidth(1);
                auto [row_leading, row_cap] = area_line_metrics(block, line, factor);
                if (const auto found = raised.find(line.textStart()); found != raised.end()) {
                    row_leading = std::max(row_leading, found->second.first);
                    row_cap = std::max(row_cap, found->second.second);
                }
                const double band = 0.9 * row_cap;
                const double gap = first_row ? pending + std::max(0.0, format.topMargin()) : 0.0;
                y += (first_text ? row_cap : std::max(0.01, row_leading)) + gap;
                ++rows;
                pending = 0.0;
                if (y > geometry.bounds.bottom() + 0.000001) {
                    unplaced = true;
                    break;
                }
                bool placed = false;
                for (const auto& [span_left, span_right] : geometry.spans(y - band, y)) {
                    if (!line.isValid()) {
                        break;
                    }
                    const double indent = layout->lineCount() == 1 ? format.textIndent() : 0.0;
                    const double l = span_left + left_margin + indent;
                    const double r = span_right - right_margin;
                    if (r <= l) {
                        continue;
                    }
                    line.setLineWidth(r - l);
                    auto [leading, cap] = area_line_metrics(block, line, factor);
                    const int opportunity = line.textStart() + line.textLength() < text.size()
                                                ? break_after(text, line.textStart() + line.textLength())
                                                : -1;
                    if (opportunity > 0) {
                        line.setNumColumns(opportunity - line.textStart());
                        const auto [wide_leading, wide_cap] = area_line_metrics(block, line, factor);
                        if (wide_leading > row_leading + kEpsilon || wide_cap > row_cap + kEpsilon) {
                            const double lower = y + std::max(0.0, wide_leading - row_leading);
                            for (const auto& [left, right] : geometry.spans(lower - 0.9 * wide_cap, lower)) {
                                if (left <= l + 0.000001 && right >= r - 0.000001) {
                                    line.setLineWidth(right - left - left_margin - right_margin - indent);
                                    if (line.textStart() + line.textLength() >= opportunity) {
                                        leading = wide_leading;
                                        cap = wide_cap;
                                    }
                                    break;
                                }
                            }
                        }
                        line.setLineWidth(r - l);
                    }
                    if (cap <= row_cap + kEpsilon && leading <= row_leading + kEpsilon) {
                        if (line.naturalTextWidth() <= r - l + 0.01) {
                            line.setPosition(QPointF(l, y - line.ascent()));
                            plan.lines.push_back(
                                {line, QPointF(0, 0), line.rect().adjusted(-2, -2, 2, 2), block.position()});
                            placed = true;
                            line = layout->createLine();
                        }
                        continue;
                    }
                    raised[line.textStart()] = {std::max(leading, row_leading), std::max(cap, row_cap)};
                    if (rows < kMaximumRows) {
                        retry = true;
                    } else {
                        unplaced = true;
                    }
                    break;
                }
                if (retry || unplaced) {
                    break;
                }
                if (!placed && row_leading < 0.01) {
                    unplaced = true;
                    break;
                }
                first_row = false;
                first_text = false;
            }
            layout->endLayout();
        }
        if (unplaced) {
            plan.overflow = true;
            break;
        }
        pending = std::max(0.0, format.bottomMargin());
    }
    for (BoxTextLineRenderItem& item : plan.lines) {
        const double shift = justified_last_line_shift(document.findBlock(item.block_position), item.line);
        item.offset.rx() += shift;
        item.clip_rect.translate(shift, 0);
        unite_layout_rect(plan.bounds, item.line.rect().translated(item.offset));
    }
    return plan;
}

}  // namespace velmor::ui
