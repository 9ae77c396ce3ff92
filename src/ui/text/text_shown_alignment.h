#pragma once

// The paragraph alignment a person sees for the open editor or a text
// layer: left and right mirrored for right-to-left paragraphs of box text,
// justified names reduced for point and path text; vertical text shows
// what it stores. GUI thread only.

#include <QString>

#include "ui/text/text_character_styles.h"

class QTextBlock;
class QTextEdit;

namespace velmor {
class Layer;
}

namespace velmor::ui {

// The block's own direction when set, else that of its first strong character.
[[nodiscard]] Qt::LayoutDirection resolved_block_direction(const QTextBlock& block);
// Box for vertical, box and area text, path for text on a path, else point.
[[nodiscard]] TextAlignmentFlow text_editor_alignment_flow(const QTextEdit& editor);
[[nodiscard]] TextAlignmentFlow layer_text_alignment_flow(const Layer& layer);
// Of the block at the editor's cursor.
[[nodiscard]] QString text_editor_shown_alignment_name(const QTextEdit& editor);
// Of the layer's first paragraph.
[[nodiscard]] QString layer_shown_alignment_name(const Layer& layer);

}  // namespace velmor::ui
