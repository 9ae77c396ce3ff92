/*
 * Turns the character formats of a laid-out text line into the leading and ascent that place its
 * baseline. The line's text range is matched against the block's fragments, each overlapping
 * fragment is measured from its exact size, leading settings and face, and the largest values win.
 * Custom text properties are read first, ordinary font sizes and a leading factor being the
 * fallbacks. The ascender cache is the only shared state.
 */
#include "ui/text/photoshop_text_metrics.h"

#include "ui/text/text_character_styles.h"
#include "ui/text/text_glyph_runs.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace velmor::ui {

namespace {

struct AscenderCache {
    std::mutex mutex;
    QHash<QString, double> fractions;
};

AscenderCache& ascender_cache() {
    static AscenderCache cache;
    return cache;
}

// The key carries families, style name, weight and slant but no size, so one entry serves a face
// at 12 and at 72 pixels. Italic and oblique share the letter i and are told apart only by the
// style name.
[[nodiscard]] QString font_key(const QFont& font) {
    return font.families().join(QLatin1Char('|')) + QLatin1Char('#') + font.styleName() + QLatin1Char('#') +
           QString::number(font.weight()) + (font.style() != QFont::StyleNormal ? QLatin1Char('i') : QLatin1Char('r'));
}

[[nodiscard]] bool usable_fraction(double fraction) noexcept { return fraction > 0.0 && fraction <= 2.0; }

[[nodiscard]] double measured_ascender_fraction(const QFont& font) {
    QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Any);
    double fraction = 0.0;
    const double units = raw.isValid() ? raw.unitsPerEm() : 0.0;
    if (raw.isValid() && units > 0.0) {
        const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("d"));
        if (!glyphs.isEmpty() && glyphs.front() != 0) {
            // At a pixel size equal to the em the outline is in font units, and y grows downwards,
            // so ink above the baseline has a negative top: a top of -700 in a 1000-unit em gives
            // 0.7.
            raw.setPixelSize(units);
            const QRectF box = glyph_outline(raw, glyphs.front()).boundingRect();
            if (box.width() > 0.0 && box.height() > 0.0 && box.top() < 0.0) {
                fraction = -box.top() / units;
                if (usable_fraction(fraction)) {
                    return fraction;
                }
            }
        }
    }
    if (raw.isValid()) {
        const QByteArray os2 = raw.fontTable("OS/2");
        // Bytes 68 and 69 are the typographic ascender, big-endian and signed, so the table needs
        // at least 70 bytes; 0x03 0x20 reads as 800, or 0.8 of a 1000-unit em.
        if (os2.size() >= 70 && units > 0.0) {
            const auto ascender =
                static_cast<qint16>((static_cast<quint8>(os2[68]) << 8) | static_cast<quint8>(os2[69]));
            if (ascender > 0) {
                fraction = ascender / units;
            }
        }
    }
    if (usable_fraction(fraction)) {
        return fraction;
    }
    // Last resort: pixelSize() is -1 for a font set in points, so the line height stands in as the
    // basis, and the clamp keeps the result inside the usable range.
    const QFontMetricsF metrics(font);
    const double basis = font.pixelSize() > 0 ? font.pixelSize() : std::max(1.0, metrics.height());
    return std::clamp(metrics.ascent() / basis, 0.5, 1.2);
}

struct CharacterMeasure {
    double leading = 0.0;
    double ascent = 0.0;
};

[[nodiscard]] CharacterMeasure measure(const QTextCharFormat& format, double auto_leading_factor) {
    return {photoshop_char_leading(format, auto_leading_factor),
            photoshop_ascender_fraction(format.font()) * photoshop_char_exact_size(format)};
}

}  // namespace

bool is_text_layout_white_space(QChar c) noexcept {
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || c.isSpace();
}

double photoshop_ascender_fraction(const QFont& font) {
    const QString key = font_key(font);
    AscenderCache& cache = ascender_cache();
    {
        const std::lock_guard lock(cache.mutex);
        if (const auto found = cache.fractions.constFind(key); found != cache.fractions.constEnd()) {
            return *found;
        }
    }
    // Measuring runs unlocked, so two threads may measure the same new face at once; the second
    // insertion merely replaces an equal value.
    const double fraction = measured_ascender_fraction(font);
    const std::lock_guard lock(cache.mutex);
    cache.fractions.insert(key, fraction);
    return fraction;
}

double photoshop_char_exact_size(const QTextCharFormat& format) {
    if (format.hasProperty(kTextExactSizeProperty)) {
        const double exact = format.doubleProperty(kTextExactSizeProperty);
        if (std::isfinite(exact) && exact > 0.0) {
            return exact;
        }
    }
    // The format's own sizes: its font would otherwise report the
    // application's default size for a format that names none.
    const QFont font = format.font();
    if (format.hasProperty(QTextFormat::FontPixelSize) && font.pixelSize() > 0) {
        return font.pixelSize();
    }
    if (format.hasProperty(QTextFormat::FontPointSize) && font.pointSizeF() > 0.0) {
        return font.pointSizeF();
    }
    return 12.0;
}

double paragraph_auto_leading_factor(const QTextBlock& block) {
    const QTextBlockFormat format = block.blockFormat();
    if (format.hasProperty(kParagraphAutoLeadingProperty)) {
        const double value = format.doubleProperty(kParagraphAutoLeadingProperty);
        if (std::isfinite(value) && value > 0.01 && value < 10.0) {
            return value;
        }
    }
    return 1.2;
}

// With factor 1.2 and size 20 the automatic leading is 24; an explicit 30 replaces it unless the
// automatic flag is set, and an explicit 0 falls back to 24.
double photoshop_char_leading(const QTextCharFormat& format, double auto_leading_factor) {
    const double automatic = auto_leading_factor * photoshop_char_exact_size(format);
    if (format.hasProperty(kTextAutoLeadingProperty) && format.boolProperty(kTextAutoLeadingProperty)) {
        return automatic;
    }
    if (format.hasProperty(kTextLeadingProperty)) {
        const double leading = format.doubleProperty(kTextLeadingProperty);
        if (std::isfinite(leading) && leading > 0.0) {
            return leading;
        }
    }
    return automatic;
}

PhotoshopLineMetrics psd_line_metrics(const QTextBlock& block, const QTextLine& line,
                                            double auto_leading_factor) {
    // Line offsets count from the block's start and fragment positions from the document's, so the
    // window is moved to document positions. A length of at least 1 lets an empty line still meet
    // a fragment.
    const int window_start = block.position() + line.textStart();
    const int window_end = window_start + std::max(line.textLength(), 1);
    PhotoshopLineMetrics metrics;
    bool counted = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.length() <= 0) {
            continue;
        }
        const int start = fragment.position();
        const int end = start + fragment.length();
        if (end <= window_start || start >= window_end) {
            continue;
        }
        const CharacterMeasure character = measure(fragment.charFormat(), auto_leading_factor);
        // Leading and ascent are maximised separately and can come from different fragments.
        metrics.leading = std::max(metrics.leading, character.leading);
        metrics.ascent = std::max(metrics.ascent, character.ascent);
        counted = true;
    }
    if (counted) {
        return metrics;
    }
    const CharacterMeasure own = measure(block.charFormat(), auto_leading_factor);
    return {own.leading, own.ascent};
}

std::optional<QTextCharFormat> line_last_char_format(const QTextBlock& block, const QTextLine& line) {
    const QString text = block.text();
    const int line_start = line.textStart();
    int i = line_start + line.textLength();
    // For "Hello " starting at 0, i drops from 6 to 5 and the format is taken at offset 4, the o;
    // a line of only white space runs back to its start and gives nothing.
    while (i > line_start && i <= text.size() && is_text_layout_white_space(text[i - 1])) {
        --i;
    }
    if (i <= line_start || i - 1 < 0 || i - 1 >= text.size()) {
        return std::nullopt;
    }
    const int position = block.position() + i - 1;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid() && fragment.contains(position)) {
            return fragment.charFormat();
        }
    }
    return std::nullopt;
}

}  // namespace velmor::ui
