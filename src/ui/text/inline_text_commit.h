#pragma once

// The small rules that end an inline text edit: the finished guard, the
// untouched placeholder test, the automatic layer name, the committed
// placement transform, where rendered pixels land in the document and the
// re-anchoring of point text on the ink its source showed. GUI thread only.

#include <QPoint>
#include <QString>

#include <cstdint>
#include <optional>

#include "core/model/layer_metadata_transforms.h"
#include "core/model/rect.h"
#include "ui/text/text_pixel_render.h"

class QObject;
class QTextEdit;

namespace velmor::ui {

// False for null or an editor already finished; else marks it finished.
[[nodiscard]] bool mark_text_editor_finished(QObject* editor);
// New text whose text was never changed and still reads `placeholder`.
[[nodiscard]] bool text_editor_shows_untouched_placeholder(const QTextEdit& editor, const QString& placeholder);
// White space simplified; 25 units or more become the first 24 and "...".
[[nodiscard]] QString text_layer_auto_name(const QString& text);
// The identity at `point`, or the affine with a translation that does not
// round to the point replaced by the point.
[[nodiscard]] LayerAffineTransform committed_text_transform(QPoint point,
                                                            const std::optional<LayerAffineTransform>& affine);
// The Type Mask selection operation for the modifiers of the press:
// Shift 1, Alt 2, both 3, else 0.
[[nodiscard]] int type_mask_operation_for_modifiers(Qt::KeyboardModifiers modifiers) noexcept;

// "velmor.sourceVisibleAnchor" when both coordinates are finite.
[[nodiscard]] std::optional<QPointF> text_editor_source_visible_anchor(const QObject& editor);
// Moves the editor so that the render's ink lands on the source anchor;
// nothing without a source anchor or without ink.
void update_text_editor_transform_from_source_anchor(QTextEdit& editor, const RenderedTextPixels& rendered);
// The document rectangle the rendered pixels of the editor take at `point`.
[[nodiscard]] Rect rendered_text_bounds_for_editor(const QTextEdit& editor, QPoint point,
                                                   const RenderedTextPixels& rendered);

}  // namespace velmor::ui
