#pragma once

// The render document: one formatted text document built from a text
// layer's settings, colour and stored runs, which every layout plan and
// rendering lays out. The build fixes the base font, the document width of
// each kind of text (point, box, path), the wrap mode, which content source
// wins (runs, then HTML, then plain text) and the order in which character
// styles, faux bold, paragraph runs, justification and smoothing run. Runs on
// the calling thread and takes no lock of its own; nothing throws.

#include <QColor>
#include <QFont>
#include <QString>

#include <memory>

#include "ui/text/text_font_features.h"
#include "ui/text/text_tool_settings.h"

class QTextDocument;

namespace velmor::ui {

inline constexpr int kMinimumTextBoxDocumentSize = 16;

// A movable value that owns its document.
struct TextRenderDocument {
    std::unique_ptr<QTextDocument> document;
    QFont font;  // the base font, also the document's default font
    // The features the base font carries: "vert" on for vertical text and
    // "calt" off always; this Qt's fonts cannot carry them themselves.
    TextFontFeatures font_features;
    // Path text: the path's layout width rounded up, at least 1; box text:
    // the scaled box width, at least 16; point text: the point width, at least 64.
    int layout_width = 0;
};

// `width_scale` is clamped to 0.5..1.5 (not finite: 1); `size_scale` and
// `layout_scale` count as 1 unless finite and above 0.01.
[[nodiscard]] TextRenderDocument build_text_render_document(const TextToolSettings& settings, const QColor& color,
                                                            int point_width, const QString& paragraph_runs,
                                                            const QString& runs, double width_scale,
                                                            double size_scale, double layout_scale);
[[nodiscard]] QString document_html_from_text_runs(const QString& text, const QString& runs,
                                                   const TextToolSettings& settings, const QColor& color);
// One character format over the whole document: the font, its display
// family and a solid brush of the colour.
void apply_plain_text_format(QTextDocument& document, const QFont& font, const QColor& color);
// The percent-encoded style name of the first run line that has one; a null
// string when none has.
[[nodiscard]] QString first_text_run_style_name(const QString& runs);

}  // namespace velmor::ui
