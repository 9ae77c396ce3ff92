// Over the document: every artboard's frame and name label, the images and
// frames of an artboard drag, and with the Artboard tool the selected
// artboard's handles and "+" buttons. Reads the drag state, changes nothing.

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <array>
#include <cmath>
#include <utility>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

using Mode = CanvasWidget::ArtboardDragMode;
using Handle = CanvasWidget::TransformHandle;

[[nodiscard]] QRect qrect(const Rect& r) { return QRect(r.x, r.y, r.width, r.height); }

// A cosmetic pen keeps its width in device pixels whatever transform the painter carries, so
// frames don't thicken with zoom.
[[nodiscard]] QPen solid_pen(const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    return pen;
}

[[nodiscard]] QPen dashed_pen(const QColor& color) {
    QPen pen(color, 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    return pen;
}

// Half a pixel in from each side, so a one-pixel frame covers whole pixels.
[[nodiscard]] QRectF frame_rect(const QRectF& r) {
    // A rectangle at x 10, width 100, becomes x 10.5, width 99: the one-pixel lines are centred on
    // 10.5 and 109.5 and fill columns 10 and 109, both inside the original.
    return QRectF(r.x() + 0.5, r.y() + 0.5, r.width() - 1.0, r.height() - 1.0);
}

}  // namespace

// The rectangle to draw an artboard at during a drag. Only the dragged artboard itself follows the
// pointer; when duplicating, the source stays at its stored bounds and `draw_artboard_overlay`
// frames the copy separately.
QRect CanvasWidget::artboard_shown_rect(const Layer& artboard) const {
    const ArtboardDragState& drag = artboard_drag_;
    if (drag.artboard == artboard.id() && drag.dragged && !drag.duplicate &&
        (drag.mode == Mode::Move || drag.mode == Mode::Resize)) {
        return drag.current_rect;
    }
    return qrect(artboard.artboard()->bounds);
}

// Judges how bright the picture is behind a label, from 18 points in a 6 × 3 grid over `box`.
// `light` picks the text colour and `mixed` asks for a contrasting outline; an empty box or no
// document gives the default result.
CanvasWidget::ArtboardLabelBacking CanvasWidget::artboard_label_backing(const std::vector<const Layer*>& artboards,
                                                                        const QRectF& box) const {
    if (document_ == nullptr || box.width() <= 0.0 || box.height() <= 0.0) {
        return {};
    }
    const QColor backdrop = backdrop_color();
    // An image whose size differs from the document's can't be indexed by document coordinates, so
    // it is ignored and the points see only artboard backgrounds and backdrop.
    const bool image_usable = display_image_.width() == document_->width() &&
                              display_image_.height() == document_->height() && !display_image_.isNull();
    int light = 0;
    constexpr int kSamples = 18;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 6; ++i) {
            // Samples cell centres: a box 120 wide is read at 10, 30, 50, 70, 90 and 110 from its
            // left edge.
            const QPointF widget(box.x() + (i + 0.5) * box.width() / 6.0, box.y() + (j + 0.5) * box.height() / 3.0);
            const QPointF d = document_position_f(widget);
            const int x = static_cast<int>(std::floor(d.x()));
            // Floor, not a plain cast: -0.4 would truncate to 0 and read the document's first
            // column for a point that lies outside it.
            const int y = static_cast<int>(std::floor(d.y()));
            // Each point is built up from the bottom: the pasteboard colour, replaced by the
            // background of the first visible artboard containing it, then the document image
            // blended on top.
            double base[3] = {backdrop.redF() * 255.0, backdrop.greenF() * 255.0, backdrop.blueF() * 255.0};
            for (const Layer* board : artboards) {
                if (!board->visible() || !board->artboard()->bounds.contains(x, y)) {
                    continue;
                }
                const std::optional<std::array<std::uint8_t, 4>> rgba = artboard_background_rgba(*board->artboard());
                for (int c = 0; c < 3; ++c) {
                    // A transparent background shows the checkerboard, (188 + 236) / 2 on average.
                    base[c] = rgba ? (*rgba)[static_cast<std::size_t>(c)] : 212.0;
                }
                break;
            }
            // Labels can lie beyond the document, where there is no image pixel to read.
            if (image_usable && x >= 0 && y >= 0 && x < document_->width() && y < document_->height()) {
                const QColor pixel = display_image_.pixelColor(x, y);
                const double a = pixel.alphaF();
                // Ordinary source-over with straight alpha: a white pixel at half alpha over the
                // checkerboard average of 212 gives 127.5 + 106 = 233.5.
                base[0] = pixel.redF() * 255.0 * a + base[0] * (1.0 - a);
                base[1] = pixel.greenF() * 255.0 * a + base[1] * (1.0 - a);
                base[2] = pixel.blueF() * 255.0 * a + base[2] * (1.0 - a);
            }
            // Weighted brightness on a 0 to 255 scale; a point at exactly 118 counts as dark.
            if (0.299 * base[0] + 0.587 * base[1] + 0.114 * base[2] > 118.0) {
                ++light;
            }
        }
    }
    // Both answers can be true at once: 10 light and 8 dark points are light and mixed, 13 and 5
    // light only, 9 and 9 mixed but not light.
    return {light >= 10, light >= 6 && kSamples - light >= 6};
}

void CanvasWidget::draw_artboard_overlay(QPainter& painter) const {
    if (document_ == nullptr) {
        return;
    }
    const std::vector<const Layer*> boards = document_artboards(std::as_const(*document_));
    const ArtboardDragState& drag = artboard_drag_;
    // The first artboard is drawn out while none exists yet, so a Create drag must get past this
    // exit.
    if (boards.empty() && drag.mode != Mode::Create) {
        return;
    }
    const ThemePalette& colors = theme();
    painter.save();
    // Frames and handles are placed on whole pixels and stay crisp without smoothing; it is turned
    // on again only for the round buttons.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const auto widget_rect = [this](const QRect& r) { return widget_rect_for_document_rect(QRectF(r)); };

    // 1. The moving artboard's start area shows what lies under it; its image follows the pointer.
    if (drag.mode == Mode::Move && drag.dragged && !drag.ghost.isNull()) {
        // Cover and ghost are drawn into the part of the start rectangle inside the document. For
        // a start of x -20, width 100, that is x 0, width 80.
        const QRect visible = drag.start_rect.intersected(QRect(0, 0, document_->width(), document_->height()));
        // A duplicate leaves its source in place, so the start area is covered only for a true
        // move.
        if (!drag.cover.isNull() && !drag.duplicate) {
            const QRectF w = widget_rect(visible);
            // Order matters: the pasteboard wipes the start area, the other artboards put their
            // checkerboards back, and `cover` goes over both so that they show through where it is
            // transparent.
            fill_pasteboard(painter, w);
            for (const Layer* board : boards) {
                if (board->visible() && board->id() != drag.artboard) {
                    // Clipped to the start area, since a full checkerboard would paint over the
                    // parts of the other artboard that are not being redrawn.
                    const QRectF area = widget_rect(qrect(board->artboard()->bounds)).intersected(w);
                    if (!area.isEmpty()) {
                        draw_checkerboard(painter, area, area.toAlignedRect());
                    }
                }
            }
            painter.drawImage(w, drag.cover);
        }
        // Shifts the clipped rectangle by the drag distance rather than using `current_rect`,
        // which would stretch a clipped ghost over the whole artboard. From (100, 0) to (130, 10)
        // the image moves by (30, 10).
        painter.drawImage(widget_rect(visible.translated(drag.current_rect.topLeft() - drag.start_rect.topLeft())),
                          drag.ghost);
    }

    // 2. Frames.
    const std::optional<std::uint64_t> selected = selected_artboard_id();
    for (const Layer* board : boards) {
        if (!board->visible()) {
            continue;
        }
        // With nothing selected the optional is empty and compares unequal to every id, so no
        // frame is highlighted.
        const bool is_selected = board->id() == selected;
        painter.setPen(is_selected ? solid_pen(colors.canvas_artboard_selected, 2.0)
                                   : solid_pen(colors.canvas_artboard_outline, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame_rect(widget_rect(artboard_shown_rect(*board))));
        // While duplicating, the solid frame above marks the source and this dashed one shows
        // where the copy will land.
        if (drag.artboard == board->id() && drag.mode != Mode::Create && drag.duplicate && drag.dragged) {
            painter.setPen(dashed_pen(colors.canvas_artboard_selected));
            painter.drawRect(frame_rect(widget_rect(drag.current_rect)));
        }
    }

    // 3. Name labels, travelling with a drag.
    if (extra_shown(ViewExtra::ArtboardNames)) {
        painter.setFont(artboard_label_font());
        // Measured from the font just set on the painter, so that the elided text fits the width
        // it is drawn at.
        const QFontMetricsF metrics(painter.font());
        for (const Layer* board : boards) {
            if (!board->visible()) {
                continue;
            }
            const QRect shown = artboard_shown_rect(*board);
            const Rect& own = board->artboard()->bounds;
            // The label's box belongs to the stored bounds, so it is moved by the widget distance
            // between the stored and the shown corner. This is zero without a drag, and also when
            // resizing leaves the top-left corner where it was.
            const QPointF shift =
                widget_position_f(QPointF(shown.topLeft())) - widget_position_f(QPointF(own.x, own.y));
            const QRectF box = artboard_label_widget_rect(*board).translated(shift);
            const QString text = metrics.elidedText(QString::fromStdString(board->name()), Qt::ElideRight, box.width());
            const ArtboardLabelBacking backing = artboard_label_backing(boards, box);
            const QColor base = backing.light ? colors.canvas_artboard_label_on_light : colors.canvas_artboard_label;
            // Over a mixed background neither colour reads everywhere, so the text is first drawn
            // eight times in the opposite colour, one pixel off in each direction. The final text
            // has to come last to leave only a thin outline.
            if (backing.mixed) {
                painter.setPen(backing.light ? colors.canvas_artboard_label : colors.canvas_artboard_label_on_light);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dx != 0 || dy != 0) {
                            painter.drawText(box.translated(dx, dy), Qt::AlignLeft | Qt::AlignVCenter, text);
                        }
                    }
                }
            }
            // The highlight replaces only the text colour; an outline drawn above still follows
            // the background's brightness.
            const bool highlighted =
                board->id() == selected || (tool_ == CanvasTool::Move && move_hover_artboard() == board->id());
            painter.setPen(highlighted ? colors.canvas_artboard_selected : base);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    }

    // 4. The Artboard tool's drag rectangle, handles and "+" buttons.
    if (tool_ == CanvasTool::Artboard) {
        if (drag.mode == Mode::Create && drag.dragged) {
            painter.setPen(dashed_pen(colors.canvas_artboard_selected));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(frame_rect(widget_rect(drag.current_rect)));
        }
        const Layer* board = nullptr;
        for (const Layer* candidate : boards) {
            if (candidate->id() == selected) {
                board = candidate;
            }
        }
        // Handles are left out during a move, where they would sit at the stored bounds while the
        // artboard is shown elsewhere.
        if (board != nullptr && board->visible() && drag.mode != Mode::Move) {
            QRect box = qrect(board->artboard()->bounds);
            // In a resize the handles follow the dragged rectangle, not the stored bounds.
            if (drag.mode == Mode::Resize && drag.artboard == board->id()) {
                box = drag.current_rect;
                painter.setPen(dashed_pen(colors.canvas_artboard_selected));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(frame_rect(widget_rect(box)));
            }
            painter.setPen(QPen(colors.canvas_artboard_selected, 1.0));
            painter.setBrush(colors.canvas_artboard_handle);
            // Walks the enum by value, so the handles from `TopLeft` to `Left` must stay
            // consecutive and in this order at the ends; a new enumerator between them would be
            // drawn as a handle too.
            for (int h = static_cast<int>(Handle::TopLeft); h <= static_cast<int>(Handle::Left); ++h) {
                const QPointF p = transform_handle_position(static_cast<Handle>(h), QRectF(box), 0.0);
                painter.drawRect(QRectF(p.x() - 4.0, p.y() - 4.0, 8.0, 8.0));
            }
            // The buttons appear only when no drag is active, which is why the stored bounds can
            // be used for placing them.
            if (drag.mode == Mode::None) {
                painter.setRenderHint(QPainter::Antialiasing, true);
                for (int side = 0; side < 4; ++side) {
                    const QRectF button = artboard_add_button_widget_rect(qrect(board->artboard()->bounds), side);
                    painter.setPen(QPen(colors.canvas_artboard_selected, 1.2));
                    painter.setBrush(colors.canvas_hud_bg);
                    painter.drawEllipse(button);
                    // The plus sign is two 8-pixel strokes crossing at the button's centre, drawn
                    // after the ellipse so its fill doesn't hide them.
                    const QPointF c = button.center();
                    painter.setPen(QPen(colors.canvas_hud_text, 1.6, Qt::SolidLine, Qt::RoundCap));
                    painter.drawLine(QPointF(c.x() - 4.0, c.y()), QPointF(c.x() + 4.0, c.y()));
                    painter.drawLine(QPointF(c.x(), c.y() - 4.0), QPointF(c.x(), c.y() + 4.0));
                }
            }
        }
    }
    // Undoes the pen, brush, font and smoothing changes for whatever the caller paints next; the
    // early returns all come before the matching `save`.
    painter.restore();
}

}  // namespace velmor::ui
