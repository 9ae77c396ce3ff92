#pragma once

// Operations that change a whole rich-text document in place or copy it: a
// guard that makes a programmatic change of an editor's document one undo
// step and marks it, the format zoom, anti-alias smoothing, scaling of font
// sizes and widths, normalized HTML, a copy that keeps every format
// property, face names resolved into family and style, missing families
// substituted, and faux bold. Each walk records its changes and applies
// them only after the walk. Nothing here throws: unusable factors leave
// documents and fonts as they are.

#include <QHash>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

#include <memory>
#include <optional>
#include <string_view>

class QFont;
class QTextDocument;

namespace velmor::ui {

// From construction to destruction the document is inside one edit block;
// when the block changed the document, the root frame's edit serial rises
// by 1 in the same undo step, and a document that had no history keeps none.
class ProgrammaticTextEdit {
public:
    explicit ProgrammaticTextEdit(QTextDocument& document);
    ~ProgrammaticTextEdit();
    ProgrammaticTextEdit(const ProgrammaticTextEdit&) = delete;
    ProgrammaticTextEdit& operator=(const ProgrammaticTextEdit&) = delete;

private:
    QTextDocument& document_;
    QTextCursor cursor_;
    int undo_steps_ = 0;
};

[[nodiscard]] int programmatic_text_edit_serial(const QTextDocument& document);

// The view zoom the document's font sizes are expressed at; only a positive
// finite stored value counts.
[[nodiscard]] std::optional<double> text_document_format_zoom(const QTextDocument& document);
void set_text_document_format_zoom(QTextDocument& document, double zoom);

[[nodiscard]] QTextCharFormat text_format_with_smoothing(QTextCharFormat format, int anti_alias);
void apply_text_smoothing_to_document(QTextDocument& document, int anti_alias);

// Sets the stretch, of the proposed one and the one the square root of the
// ratio suggests, whose advance of "H" comes nearer to ratio times the
// unstretched advance (a tie keeps the proposed one).
void set_stretch_for_advance_ratio(QFont& font, double ratio, int proposed_stretch);
void scale_font_width(QFont& font, double factor);
// Sizes, exact sizes, leading, baseline shift, tracking and block margins.
void scale_document_font_sizes(QTextDocument& document, double factor);
void scale_document_font_widths(QTextDocument& document, double factor);

[[nodiscard]] QString normalized_rich_text_html(const QTextDocument& document);
// Text, paragraph formats and character formats with every user property,
// which a round trip through HTML loses.
// The document's text with its line and paragraph breaks as line feeds;
// unlike QTextDocument::toPlainText, no-break spaces stay what they are.
[[nodiscard]] QString text_document_plain_text(const QTextDocument& document);
[[nodiscard]] std::unique_ptr<QTextDocument> copy_text_document_formats(const QTextDocument& document);

// Face names such as "Family Bold" become the installed family and a style.
void resolve_document_font_styles(QTextDocument& document);
// Families missing for their text get the user's substitute for their
// replacement key (with a table) or the best installed one (without).
void substitute_missing_document_font_families(QTextDocument& document,
                                               const QHash<QString, QString>* substitutions);
// Fragments marked faux bold get an outline of 2.7 % of their size (at most 1
// pixel wide) and that much more letter spacing.
void apply_faux_bold_to_document(QTextDocument& document);

}  // namespace velmor::ui
