/*
 * Settles how an inline edit ends and where its text lands in the document. The state lives in
 * "velmor." properties on the editor, so the functions hold nothing between calls. Re-anchoring
 * compares the ink of a fresh render with the anchor, size and baseline noted from the source and
 * stores a pure translation on the editor. The bounds function reads the same anchor and ink
 * offset to place the rendered pixels, and falls back to the point it is given when no anchor or
 * ink exists.
 */
#include "ui/text/inline_text_commit.h"

#include <QPointF>
#include <QSizeF>
#include <QTextEdit>
#include <QVariant>

#include <cmath>

#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "ui/text/inline_text_editor_geometry.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/inline_text_editor_properties.h"

namespace velmor::ui {

namespace {

constexpr int kAutoNameLimit = 24;

[[nodiscard]] bool finite_point(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// A property that was never set reads as an invalid variant and gives nothing, as does a point
// with a NaN or infinite coordinate. Callers can therefore floor and convert the result without
// checking it again.
[[nodiscard]] std::optional<QPointF> point_property(const QObject& editor, const char* name) {
    const QVariant value = editor.property(name);
    if (!value.isValid() || !value.canConvert<QPointF>()) {
        return std::nullopt;
    }
    const QPointF point = value.toPointF();
    return finite_point(point) ? std::optional<QPointF>(point) : std::nullopt;
}

}  // namespace

bool mark_text_editor_finished(QObject* editor) {
    // The flag stays on the object, so of several calls for one editor only the first gets true,
    // and work that hangs on that answer runs once.
    if (editor == nullptr || text_editor_bool(*editor, "velmor.textEditorFinished")) {
        return false;
    }
    editor->setProperty("velmor.textEditorFinished", true);
    return true;
}

bool text_editor_shows_untouched_placeholder(const QTextEdit& editor, const QString& placeholder) {
    // The layer id only has to be present; its value is not looked at. The text is compared as
    // well as the changed flag, so both must agree before the edit counts as untouched.
    return editor.property("velmor.provisionalTextLayerId").isValid() &&
           !text_editor_bool(editor, "velmor.textEditorChanged") && editor.toPlainText() == placeholder;
}

QString text_layer_auto_name(const QString& text) {
    QString name = text.simplified();
    // The dots come on top of the limit: 24 units stay whole, while 25 end up as 27.
    if (name.size() > kAutoNameLimit) {
        name = name.left(kAutoNameLimit) + QStringLiteral("...");
    }
    return name;
}

LayerAffineTransform committed_text_transform(QPoint point, const std::optional<LayerAffineTransform>& affine) {
    if (!affine) {
        return {1.0, 0.0, 0.0, 1.0, static_cast<double>(point.x()), static_cast<double>(point.y())};
    }
    LayerAffineTransform result = *affine;
    // Each axis is tested alone, so a fraction survives when it still rounds to the point. A
    // translation of 10.4 with point 10 stays 10.4, but with point 12 it becomes 12.
    if (std::floor(result[4] + 0.5) != point.x()) {
        result[4] = point.x();
    }
    if (std::floor(result[5] + 0.5) != point.y()) {
        result[5] = point.y();
    }
    return result;
}

int type_mask_operation_for_modifiers(Qt::KeyboardModifiers modifiers) noexcept {
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    // Both keys are tested first, since either single test would also match when the two are held
    // together.
    return shift && alt ? 3 : shift ? 1 : alt ? 2 : 0;
}

std::optional<QPointF> text_editor_source_visible_anchor(const QObject& editor) {
    return point_property(editor, "velmor.sourceVisibleAnchor");
}

void update_text_editor_transform_from_source_anchor(QTextEdit& editor, const RenderedTextPixels& rendered) {
    std::optional<QPointF> anchor = text_editor_source_visible_anchor(editor);
    const std::optional<Rect> visible = visible_alpha_local_bounds(rendered.pixels);
    if (!anchor || !visible) {
        return;
    }
    QPointF a = *anchor;
    const bool vertical = text_editor_is_vertical(editor);
    const double k = text_editor_anchor_alignment_factor(editor);
    const QVariant size_value = editor.property("velmor.sourceVisibleSize");
    if (size_value.isValid() && size_value.canConvert<QSizeF>()) {
        const QSizeF s = size_value.toSizeF();
        if (std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() > 0 && s.height() > 0) {
            if (!vertical) {
                if (k > 0) {
                    // Keeps the aligned edge or centre in place when the ink width changes.
                    // Right-aligned ink growing from 100 to 120 moves 20 left; centred ink
                    // shrinking from 100 to 61 moves right by 19.5, cut to 19.
                    a.rx() += std::trunc(k * (s.width() - visible->width));
                }
            } else {
                // Vertical text holds its right edge whatever the alignment: ink growing from 40
                // to 60 wide starts 20 further left.
                a.rx() += s.width() - visible->width;
                if (k > 0) {
                    a.ry() += k * (s.height() - visible->height);
                }
            }
        }
    }
    if (!vertical) {
        // Rounding comes before the fraction is added, otherwise it would swallow it: 12.3 with a
        // fraction of 0.25 gives 12.25.
        a.setX(std::floor(a.x() + 0.5));
        const std::optional<double> fraction = text_editor_real(editor, "velmor.sourceLineStartFraction");
        if (text_editor_uses_photoshop_layout(editor) && fraction && std::isfinite(*fraction) &&
            std::abs(*fraction) < 1) {
            a.rx() += *fraction;
        }
    }
    // The visible bounds count from the corner of the pixel image, so the origin of the local
    // rectangle is added to bring them into text coordinates.
    QPointF ink(visible->x + rendered.local_rect.x(), visible->y + rendered.local_rect.y());
    if (const std::optional<QPointF> offset = point_property(editor, "velmor.sourceInkOffset")) {
        if (!vertical) {
            ink = *offset;
            const std::optional<double> source_baseline = text_editor_real(editor, "velmor.sourceFirstBaseline");
            const std::optional<double> baseline = rendered.metrics.first_baseline;
            if (source_baseline && std::isfinite(*source_baseline) && baseline && std::isfinite(*baseline)) {
                // Moves the ink by the change in baseline so that the first baseline keeps its
                // document height. If it goes from 40 to 44, the translation drops by 4 and the
                // two cancel.
                ink.setY(offset->y() + (*baseline - *source_baseline));
            }
        } else {
            ink.setY(offset->y());
        }
    }
    set_text_editor_transform_override(editor, {1.0, 0.0, 0.0, 1.0, a.x() - ink.x(), a.y() - ink.y()});
    clear_text_editor_property(editor, "velmor.textVisibleLocalRect");
}

Rect rendered_text_bounds_for_editor(const QTextEdit& editor, QPoint point, const RenderedTextPixels& rendered) {
    const QPointF origin = rendered.local_rect.topLeft();
    Rect bounds{0, 0, rendered.pixels.width(), rendered.pixels.height()};
    if (!text_editor_render_local_rect(editor)) {
        bounds.x = point.x() + static_cast<int>(std::floor(origin.x()));
        bounds.y = point.y() + static_cast<int>(std::floor(origin.y()));
        return bounds;
    }
    const std::optional<QPointF> anchor = text_editor_source_visible_anchor(editor);
    const std::optional<Rect> visible = visible_alpha_local_bounds(rendered.pixels);
    if (anchor && visible) {
        QPointF ink(visible->x, visible->y);
        if (const std::optional<QPointF> offset = point_property(editor, "velmor.sourceInkOffset")) {
            // The stored offset is in text coordinates, while the bounds start at the image
            // corner, so the origin is taken off again.
            ink = *offset - origin;
        }
        bounds.x = static_cast<int>(std::floor(anchor->x() - ink.x() + 0.5));
        bounds.y = static_cast<int>(std::floor(anchor->y() - ink.y() + 0.5));
        return bounds;
    }
    // The sum is rounded as a whole here, unlike the floored origin above: origin -2.5 at point 10
    // gives 8 here and 7 there.
    bounds.x = static_cast<int>(std::floor(origin.x() + point.x() + 0.5));
    bounds.y = static_cast<int>(std::floor(origin.y() + point.y() + 0.5));
    return bounds;
}

}  // namespace velmor::ui
