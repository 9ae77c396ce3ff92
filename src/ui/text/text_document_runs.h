#pragma once

// The bridge between a text document's formats and the two run texts a text
// layer keeps in its metadata: the character runs ("velmor.text.runs") and
// the paragraph runs ("velmor.text.paragraph_runs"). Writers choose the
// lowest version whose columns hold every run; readers go by the number of
// columns on each line. Lines that cannot be used are skipped; nothing here
// throws.

#include "ui/text/text_tool_settings.h"

#include <QColor>
#include <QString>

class QFont;
class QTextDocument;

namespace velmor::ui {

// One run per fragment and one of length 1 per paragraph separator; an empty
// document gives the version line alone.
[[nodiscard]] QString rich_text_runs_from_document(const QTextDocument& document, const TextToolSettings& settings,
                                                   const QColor& default_color);
// One line per paragraph; every document whose paragraphs keep their default
// direction is at least "v4".
[[nodiscard]] QString paragraph_runs_from_document(const QTextDocument& document);

// Merges the runs into the document's character formats; `scale` multiplies
// sizes, leading and baseline shift (negative counts as 0). Without a usable
// run the base font and the default colour cover the whole text.
void apply_velmor_text_runs_to_document(QTextDocument& document, const QString& runs, const QFont& base_font,
                                        const QColor& default_color, double scale, int anti_alias);
// Merges the paragraph runs into the block formats; `scale` multiplies the
// indents and spacings.
void apply_paragraph_runs_to_document(QTextDocument& document, const QString& paragraph_runs, double scale);

}  // namespace velmor::ui
