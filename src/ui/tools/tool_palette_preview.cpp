// The drawing of the tool palette beside the Customize Tool Palette dialog's
// Tools tab: every length is in units of one pixel times the icon size's
// factor, and a palette taller than the widget is cut with a torn edge.

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include "ui/shell/theme_icons.h"
#include "ui/shell/theme_palette.h"
#include "ui/tools/tool_palette_customize_dialog.h"

namespace velmor::ui {

namespace {

// These lengths are shared by measure and paintEvent. Both advance by the same row and gap sizes,
// so a change made in only one of them would misplace the torn edge and the footer.
constexpr int kRow = 20;       // one row of buttons
constexpr int kGroupGap = 6;   // between groups
constexpr int kTop = 3;        // above the first row
constexpr int kTearRoom = 11;  // the torn edge's band
constexpr int kColumn = 25;    // one column of buttons

// Nine units are fixed: six above the first footer item and three below the last. With nothing
// hidden the footer takes 9 + 25 + 17 + 17 = 68 units. The item sizes must match the steps
// paintEvent takes down the footer.
[[nodiscard]] int footer_units(const QStringList& hidden) {
    int units = 9;
    units += hidden.contains(QStringLiteral("colors")) ? 0 : 25;
    units += hidden.contains(QStringLiteral("quick_mask")) ? 0 : 17;
    units += hidden.contains(QStringLiteral("screen_mode")) ? 0 : 17;
    return units;
}

// Rounds up, so a part-filled last row counts in full: 5 buttons in 2 columns give (5 + 1) / 2 = 3
// rows.
[[nodiscard]] int rows_of(qsizetype buttons, int columns) {
    return static_cast<int>((buttons + columns - 1) / columns);
}

// Inclusive corners, as the drawing's lengths are given.
[[nodiscard]] QRect box(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }

}  // namespace

// The catalog may be null. The preview then has no tool rows or footer icons, and the colour boxes
// fall back to white and black.
ToolPalettePreview::ToolPalettePreview(const ToolPaletteCatalog* catalog, QWidget* parent)
    : QWidget(parent), catalog_(catalog) {
    setObjectName(QStringLiteral("toolPaletteCustomizePreview"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

ToolPalettePreview::~ToolPalettePreview() = default;

double ToolPalettePreview::factor() const { return toolbar_icon_size_factor(choice_.tool_icon_size); }

// Filters the catalog by the current choice, keeping its order. A slot whose tools are all hidden
// leaves no button, and a cluster without buttons leaves no group, so no returned group is empty.
QList<QList<ToolPalettePreview::PreviewSlot>> ToolPalettePreview::visible_groups() const {
    QList<QList<PreviewSlot>> groups;
    if (catalog_ == nullptr) {
        return groups;
    }
    const ToolPaletteCustomization& custom = choice_.customization;
    for (const ToolPaletteCatalogCluster& cluster : catalog_->clusters) {
        QList<PreviewSlot> buttons;
        for (const ToolPaletteCatalogSlot& slot : cluster.tool_slots) {
            QList<const ToolPaletteCatalogTool*> shown;
            for (const ToolPaletteCatalogTool& tool : slot.tools) {
                if (!custom.hidden_tools.contains(tool.id)) {
                    shown.push_back(&tool);
                }
            }
            if (shown.isEmpty()) {
                continue;
            }
            if (custom.ungroup_tools) {
                for (const ToolPaletteCatalogTool* tool : shown) {
                    buttons.push_back({tool->icon, false});
                }
            } else {
                // The first visible tool stands for the slot. The flyout corner needs a second
                // visible one, so a group of three with two hidden is drawn as a plain button.
                buttons.push_back({shown.front()->icon, slot.grouped && shown.size() > 1});
            }
        }
        if (buttons.isEmpty()) {
            continue;
        }
        // Without separators all buttons run on in one group, which removes the gaps and lets rows
        // fill across clusters: two clusters of 3 buttons in two columns need 2 + 2 rows apart but
        // 3 merged.
        if (custom.show_separators || groups.isEmpty()) {
            groups.push_back(buttons);
        } else {
            groups.back().append(buttons);
        }
    }
    return groups;
}

// Works in unscaled units. Example: one column, groups of 3 and 2 rows, full footer: 3 + 68 + 60 +
// 6 + 40 = 177. With 150 available the budget is 150 - 68 - 11 = 71, so rows end at 23, 43 and 63.
// The next would end at 89, leaving 3 rows and a height of 63 + 68 + 11 = 142.
PreviewMetrics ToolPalettePreview::measure(int available_height) const {
    const int columns = choice_.customization.two_columns ? 2 : 1;
    const QList<QList<PreviewSlot>> groups = visible_groups();
    PreviewMetrics metrics;
    QList<int> group_rows;
    for (const QList<PreviewSlot>& group : groups) {
        group_rows.push_back(rows_of(group.size(), columns));
        metrics.tool_rows += group_rows.back();
    }
    const int footer = footer_units(choice_.customization.hidden_footer_items);
    metrics.width = kColumn * columns + 6;
    int full = kTop + footer;
    for (qsizetype index = 0; index < group_rows.size(); ++index) {
        full += (index == 0 ? 0 : kGroupGap) + kRow * group_rows[index];
    }
    if (full <= available_height || metrics.tool_rows == 0) {
        metrics.shown_tool_rows = metrics.tool_rows;
        metrics.height = full;
        return metrics;
    }
    const int budget = available_height - footer - kTearRoom;
    int running = kTop;
    int taken = 0;
    bool stopped = false;
    for (qsizetype index = 0; index < group_rows.size() && !stopped; ++index) {
        for (int row = 0; row < group_rows[index]; ++row) {
            // The gap is charged to the first row of the group after it, so a cut palette does not
            // end in a gap with no row below.
            const int cost = index > 0 && row == 0 ? kGroupGap + kRow : kRow;
            // The first row is taken even when it exceeds the budget. This is what lets measure(0)
            // yield the smallest useful height.
            if (taken > 0 && running + cost > budget) {
                stopped = true;
                break;
            }
            running += cost;
            ++taken;
        }
    }
    metrics.shown_tool_rows = taken;
    metrics.rows_height = running;
    metrics.height = running + footer + kTearRoom;
    return metrics;
}

// A zigzag with a point every 4 units, alternating between 0.5 and 3.5 below y. Width 31 gives
// last = 32 and so 9 points, ending past the right side so that no gap is left there.
QList<QPointF> ToolPalettePreview::tear_edge(int y, int width) {
    QList<QPointF> points;
    if (width < -4) {
        return points;
    }
    // Up to and including the first multiple of 4 above the width.
    const int last = (width / 4 + 1) * 4;
    bool low = false;
    for (int x = 0; x <= last; x += 4) {
        points.push_back(QPointF(x + 0.5, y + (low ? 3.5 : 0.5)));
        low = !low;
    }
    return points;
}

// The choice is stored first because factor and measure read it. Measuring for height 0 gives the
// minimum height, while the width does not depend on the height. The counts are refreshed here
// too, since a new choice need not resize the widget.
void ToolPalettePreview::show_choice(const ToolPaletteDialogChoice& choice) {
    choice_ = choice;
    const double f = factor();
    const PreviewMetrics metrics = measure(0);
    setFixedWidth(static_cast<int>(std::ceil(metrics.width * f)));
    setMinimumHeight(static_cast<int>(std::ceil(metrics.height * f)));
    updateGeometry();
    refresh_counts();
    update();
}

void ToolPalettePreview::refresh_counts() {
    const double f = factor();
    // Pixels are divided by the factor to get units, rounded down: 300 pixels at factor 1.5 are
    // 200 units. paintEvent measures the same way, so the properties agree with what is drawn.
    const PreviewMetrics metrics = measure(static_cast<int>(height() / f));
    setProperty("toolRows", metrics.tool_rows);
    setProperty("shownToolRows", metrics.shown_tool_rows);
    setProperty("stripHeight", std::min(height(), static_cast<int>(std::ceil(f * metrics.height))));
}

QSize ToolPalettePreview::sizeHint() const { return minimumSize(); }

void ToolPalettePreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh_counts();
}

void ToolPalettePreview::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const ThemePalette& colors = theme();
    const double f = factor();
    const PreviewMetrics m = measure(static_cast<int>(height() / f));
    const int strip = std::min(height(), static_cast<int>(std::ceil(f * m.height)));
    const QRect palette_rect(0, 0, width(), strip);
    const bool cut = m.shown_tool_rows < m.tool_rows;

    // The clip is set before the painter is scaled, so its points are multiplied by the factor
    // here, whereas the same edges are later drawn in plain units.
    QRegion clip(palette_rect);
    if (cut) {
        QPolygonF band;
        for (const QPointF& point : tear_edge(m.rows_height, m.width)) {
            band << point * f;
        }
        // The lower edge is walked backwards so that the two zigzags join into one closed outline
        // instead of crossing.
        const QList<QPointF> lower = tear_edge(m.rows_height + 7, m.width);
        for (auto point = lower.rbegin(); point != lower.rend(); ++point) {
            band << *point * f;
        }
        clip -= QRegion(band.toPolygon());
    }
    painter.setClipRegion(clip);
    painter.fillRect(palette_rect, colors.tool_palette_bg);
    painter.setPen(colors.tool_palette_border);
    painter.drawLine(width() - 1, 0, width() - 1, strip - 1);

    painter.scale(f, f);
    const QIcon corner = themed_svg_icon(QStringLiteral("tool-flyout-corner"));
    const int columns = choice_.customization.two_columns ? 2 : 1;
    int y = kTop;
    int rows_left = m.shown_tool_rows;
    const QList<QList<PreviewSlot>> groups = visible_groups();
    for (qsizetype index = 0; index < groups.size() && rows_left > 0; ++index) {
        if (index > 0) {
            painter.fillRect(box(3, y + 2, m.width - 5, y + 2), colors.tool_palette_separator);
            y += kGroupGap;
        }
        const QList<PreviewSlot>& group = groups[index];
        // Limits the group to the rows left: with 1 row left in 2 columns, only 2 of 5 buttons are
        // drawn.
        const int shown = static_cast<int>(std::min<qsizetype>(group.size(), qsizetype{rows_left} * columns));
        for (int k = 0; k < shown; ++k) {
            const int column = k % columns;
            // Steps down only between rows; the step after the loop covers the last one. Three
            // buttons in two columns thus advance y by 40, the two rows measure counted.
            if (k > 0 && column == 0) {
                y += kRow;
            }
            const int x = kColumn * column;
            group[k].icon.paint(&painter, box(x + 7, y + 2, x + 22, y + 16), Qt::AlignCenter, QIcon::Normal,
                                QIcon::Off);
            if (group[k].flyout) {
                corner.paint(&painter, box(x + 21, y + 13, x + 25, y + 17), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
            }
        }
        y += kRow;
        rows_left -= rows_of(shown, columns);
    }

    // The clip leaves out the torn band, so it must go before the edges along that band are drawn.
    painter.setClipping(false);
    if (cut) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(colors.tool_palette_separator, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        // A cosmetic pen stays one pixel wide whatever the painter's scale.
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        for (const int edge : {m.rows_height, m.rows_height + 7}) {
            painter.drawPolyline(QPolygonF(tear_edge(edge, m.width)));
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
        y = m.rows_height + kTearRoom;
    }

    const QStringList& hidden = choice_.customization.hidden_footer_items;
    const int x0 = (m.width - kColumn) / 2;
    int v = y + 6;
    if (!hidden.contains(QStringLiteral("colors"))) {
        painter.setPen(colors.tool_palette_border);
        const QColor background = catalog_ != nullptr ? catalog_->background : QColor(Qt::white);
        const QColor foreground = catalog_ != nullptr ? catalog_->foreground : QColor(Qt::black);
        // The background box comes first because the foreground box overlaps its upper left
        // corner.
        const QRect back = box(x0 + 9, y + 13, x0 + 22, y + 26);
        painter.fillRect(back, background);
        // An outline reaches one unit beyond its rectangle on the right and bottom, so shrinking
        // it keeps it on the filled box.
        painter.drawRect(back.adjusted(0, 0, -1, -1));
        const QRect front = box(x0 + 2, y + 6, x0 + 15, y + 19);
        painter.fillRect(front, foreground);
        painter.drawRect(front.adjusted(0, 0, -1, -1));
        v = y + 31;
    }
    if (catalog_ != nullptr && !hidden.contains(QStringLiteral("quick_mask"))) {
        catalog_->quick_mask_icon.paint(&painter, box(x0 + 5, v + 2, x0 + 17, v + 14), Qt::AlignCenter, QIcon::Normal,
                                        QIcon::Off);
        // Moves down only when the icon is shown, so the next item closes up over a hidden one.
        v += 17;
    }
    if (catalog_ != nullptr && !hidden.contains(QStringLiteral("screen_mode"))) {
        catalog_->screen_mode_icon.paint(&painter, box(x0 + 5, v + 2, x0 + 17, v + 14), Qt::AlignCenter, QIcon::Normal,
                                         QIcon::Off);
    }
}

}  // namespace velmor::ui
