#pragma once

// Character styles of a render document that the text layout cannot draw
// by itself: all and small caps, superscript and subscript, OpenType
// features and language copies of fonts. Each styled fragment gets what the
// layout can carry (capitalization, size, baseline, a letter spacing that
// makes it as wide as its featured glyphs) and a record of what the drawing
// must add, kept only for features that change the fragment's glyphs.

#include "ui/text/text_font_features.h"

#include <QFont>
#include <QTextCharFormat>

class QTextDocument;

namespace velmor::ui {

// `default_features` are those the document's default font carries.
void apply_text_character_styles_to_document(QTextDocument& document, bool vertical,
                                             const TextFontFeatures& default_features = {});

struct TextFeaturedFont {
    QFont font;
    TextFontFeatures features;
};

// The font and features to draw a fragment's characters with.
[[nodiscard]] TextFeaturedFont text_render_featured_font(const QTextCharFormat& format);
// Render features or render families are recorded.
[[nodiscard]] bool text_format_has_render_features(const QTextCharFormat& format);

}  // namespace velmor::ui
