#pragma once

// Underline and strike-through are placed by the render plan itself, from
// the font's own table values where it has them: the underline halfway
// between the font's underline position and its lowest glyph extent, the
// strike-through at half the x-height. Metrics are fractions of the em,
// cached process-wide per face and style (whatever the size) under a lock
// held only to look up and insert; safe on any thread. Faux italic is a
// fixed shear of 0.2126 about the baseline.

#include <QTransform>

class QFont;
class QTextDocument;

namespace velmor::ui {

inline constexpr double kFauxItalicShear = 0.2126;

struct TextDecorationMetrics {
    double underline_offset = 0.0;  // the underline's centre below the baseline
    double strikeout_offset = 0.0;  // the strike-through's centre above the baseline
    double thickness = 0.0;
};

[[nodiscard]] TextDecorationMetrics text_decoration_metrics(const QFont& font);
// A fragment of positive length asks for faux italic.
[[nodiscard]] bool document_has_faux_italic(const QTextDocument& document);
// Maps (x, y) to (x + 0.2126 (baseline - y), y).
[[nodiscard]] QTransform faux_italic_shear(double baseline);

}  // namespace velmor::ui
