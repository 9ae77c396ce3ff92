#pragma once

// Line metrics as PSD type layers measure them: the first baseline of box
// text lies one ascender below the box top, the ascender a fraction of the
// font size taken from the font's "d" or its tables, and every further
// baseline one leading lower, the leading explicit per character or a factor
// (normally 1.2) times the character's exact size. Lengths are document
// pixels. The ascender fractions are cached process-wide per face, under a
// lock held only for lookup and insertion.

#include <QChar>
#include <QTextBlock>
#include <QTextCharFormat>

#include <optional>

class QFont;
class QTextBlock;
class QTextLine;

namespace velmor::ui {

struct PhotoshopLineMetrics {
    double leading = 0.0;  // from the previous baseline to this one
    double ascent = 0.0;   // how far the tallest character rises above the baseline
};

// White space as layout trims it from line ends: U+0009..U+000D, U+0020,
// U+0085, U+00A0 and every other character Qt classes as a space.
[[nodiscard]] bool is_text_layout_white_space(QChar c) noexcept;

// Within (0, 2]; a face's fraction is measured once, whatever its size.
[[nodiscard]] double photoshop_ascender_fraction(const QFont& font);
// The stored exact size when positive and finite, else the font's pixel or
// point size, else 12.
[[nodiscard]] double photoshop_char_exact_size(const QTextCharFormat& format);
// Automatic leading wins over an explicit one; an explicit leading that is
// not positive counts as absent.
[[nodiscard]] double photoshop_char_leading(const QTextCharFormat& format, double auto_leading_factor);

// The paragraph's automatic leading factor, 1.2 unless the block stores a
// usable one.
[[nodiscard]] double paragraph_auto_leading_factor(const QTextBlock& block);
// The largest leading and ascent of the fragments the line covers (an empty
// line measures the character at its start), else of the block's format.
[[nodiscard]] PhotoshopLineMetrics psd_line_metrics(const QTextBlock& block, const QTextLine& line,
                                                          double auto_leading_factor);
// The format of the line's last character that is not white space.
[[nodiscard]] std::optional<QTextCharFormat> line_last_char_format(const QTextBlock& block, const QTextLine& line);

}  // namespace velmor::ui
