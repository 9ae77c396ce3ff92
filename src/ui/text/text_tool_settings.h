#pragma once

// The text of a text layer and its settings, as the Type tool, the inline
// editor and the text renderer exchange them. A plain copyable value; the
// metadata keys each field is stored under are read and written by
// text_layer_metadata.h.

#include "core/vector/text_path.h"
#include "core/vector/vector_path.h"

#include <QString>

#include <optional>

namespace velmor::ui {

struct TextToolSettings {
    QString text;  // plain text, may hold line breaks
    QString html;  // rich text of a text document
    QString family;
    int size = 36;  // pixels
    bool bold = false;
    bool italic = false;
    QString style_name;  // the face ("Semibold"); empty for the one bold and italic give
    int anti_alias = 3;  // 0..16; 0 none, 2 the thin-outline mode
    bool box = false;    // box (paragraph) text instead of point text
    int box_width = 16;  // pixels
    int box_height = 16;
    bool photoshop_layout = false;  // PSD-compatible line metrics
    bool vertical = false;
    std::optional<VectorPath> area;  // closed shape the text flows in
    std::optional<VectorPath> path;  // path the text follows
    TextPathRange path_range;
    bool draw_overflow = false;  // box lines below the box are still laid out and drawn
};

}  // namespace velmor::ui
