/*
 * Works out the rectangle a warp bends by walking the laid-out lines of a document, and reads the
 * font fractions that decide how far it reaches above and below the text. One Accumulator runs
 * through the walk: each line's character formats are folded into an extent, which then moves the
 * running baseline, top and depth. Lines are taken as they stand in the block layouts, so the
 * document needs a finished layout first. Fractions are looked up by face, independent of size,
 * and scaled by the exact character size afterwards.
 */
#include "ui/text/text_warp_box.h"

#include "ui/text/photoshop_text_metrics.h"
#include "ui/text/text_character_styles.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace velmor::ui {

namespace {

// Equal to the default of `cap_height` in the header, so a face that cannot be read and one with
// an implausible value end up alike.
constexpr double kDefaultCapHeight = 0.716;

struct FractionCache {
    std::mutex mutex;
    QHash<QString, WarpBoxFontFractions> fractions;
};

FractionCache& fraction_cache() {
    static FractionCache cache;
    return cache;
}

// Same form as the ascender cache's key; the caches hold different values.
[[nodiscard]] QString font_key(const QFont& font) {
    // Size is left out because the fractions are relative to the em. Families A and B in a bold
    // italic of weight 700 give "A|B#Bold Italic#700i"; oblique also counts as "i".
    return font.families().join(QLatin1Char('|')) + QLatin1Char('#') + font.styleName() + QLatin1Char('#') +
           QString::number(font.weight()) + (font.style() != QFont::StyleNormal ? QLatin1Char('i') : QLatin1Char('r'));
}

// The bytes go through quint8 since char may be signed. 0x02 0xCC gives 2 * 256 + 204 = 716. The
// caller must have checked that offset + 1 lies inside the table.
[[nodiscard]] int big_endian_u16(const QByteArray& table, int offset) {
    return (static_cast<quint8>(table[offset]) << 8) | static_cast<quint8>(table[offset + 1]);
}

[[nodiscard]] int big_endian_s16(const QByteArray& table, int offset) {
    return static_cast<qint16>(big_endian_u16(table, offset));
}

// Glyph 0 is the missing-glyph box and says nothing about the face. Outline y grows downwards, so
// a top of -14.32 at pixel size 20 gives 0.716.
[[nodiscard]] std::optional<double> h_cap_height_of(QRawFont raw) {
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("H"));
    if (glyphs.isEmpty() || glyphs.front() == 0) {
        return std::nullopt;
    }
    const double pixel_size = raw.pixelSize();
    const QRectF box = raw.boundingRect(glyphs.front());
    if (box.top() < 0.0 && pixel_size > 0.0) {
        return -box.top() / pixel_size;
    }
    return std::nullopt;
}

// The horizontal limits start inverted, so the first visible line sets both and a document of
// blank lines leaves them infinite. `top` is fixed by the first line, while `baseline` and
// `last_below` follow the latest one.
struct Accumulator {
    bool first = true;
    double baseline = 0.0;
    double left = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double top = 0.0;
    double pending_bottom_margin = 0.0;
    double last_below = 0.0;
    bool handled = false;
};

// The largest run on a line decides its extent. On the first line of box text it also sets the
// baseline, one cap height below the box top, so `first` must stay true until all of that line's
// fragments are in.
void contribute(const QTextCharFormat& format, bool box_text, Accumulator& doc, WarpBoxExtent& line) {
    const double size = photoshop_char_exact_size(format);
    const WarpBoxFontFractions fractions = warp_box_font_fractions(format.font());
    const WarpBoxExtent extent = warp_box_character_extent(size, fractions);
    line.above = std::max(line.above, extent.above);
    line.below = std::max(line.below, extent.below);
    if (doc.first && box_text) {
        doc.baseline = std::max(doc.baseline, size * fractions.cap_height);
    }
}

}  // namespace

WarpBoxFontFractions warp_box_fractions_from_tables(const QByteArray& head, const QByteArray& os2, double units_per_em,
                                                    std::optional<double> h_cap_height) {
    WarpBoxFontFractions fractions;
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(units_per_em > 0.0)) {
        return fractions;
    }
    if (head.size() >= 54) {
        // yMin of the head table, the lowest outline point. -210 in 1000 units gives 0.21; a value
        // of zero or more keeps the default descent.
        const int lowest = big_endian_s16(head, 38);
        if (lowest < 0) {
            fractions.descent = -lowest / units_per_em;
        }
    }
    std::optional<double> cap;
    // sCapHeight exists from version 2 of the OS/2 table and ends at byte 90, hence both tests
    // before it is read.
    if (os2.size() >= 90 && big_endian_u16(os2, 0) >= 2) {
        const int value = big_endian_s16(os2, 88);
        if (value > 0) {
            cap = value / units_per_em;
        }
    }
    if (!cap) {
        cap = h_cap_height;
    }
    fractions.cap_height = cap && *cap > 0.05 && *cap < 2.0 ? *cap : kDefaultCapHeight;
    return fractions;
}

WarpBoxFontFractions warp_box_font_fractions(const QFont& font) {
    const QString key = font_key(font);
    FractionCache& cache = fraction_cache();
    {
        // The lock is released while the face is measured. Two threads may then measure the same
        // face, and the later insert replaces the earlier one.
        const std::lock_guard lock(cache.mutex);
        if (const auto found = cache.fractions.constFind(key); found != cache.fractions.constEnd()) {
            return *found;
        }
    }
    WarpBoxFontFractions fractions;
    const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Any);
    if (raw.isValid() && raw.unitsPerEm() > 0.0) {
        const QByteArray os2 = raw.fontTable("OS/2");
        // The same test as in warp_box_fractions_from_tables, so "H" is measured only when its
        // height will be used.
        const bool table_cap = os2.size() >= 90 && big_endian_u16(os2, 0) >= 2 && big_endian_s16(os2, 88) > 0;
        fractions = warp_box_fractions_from_tables(raw.fontTable("head"), os2, raw.unitsPerEm(),
                                                   table_cap ? std::nullopt : h_cap_height_of(raw));
    }
    const std::lock_guard lock(cache.mutex);
    cache.fractions.insert(key, fractions);
    return fractions;
}

WarpBoxExtent warp_box_character_extent(double size, const WarpBoxFontFractions& fractions) {
    // The top lies halfway between the cap height and a full em. Size 100 with cap height 0.716
    // and descent 0.21 gives 85.8 above and 21 below.
    return {(1.0 + fractions.cap_height) * 0.5 * size, fractions.descent * size};
}

std::optional<QRectF> psd_warp_box(const QTextDocument& document, bool box_text, const QRectF& box) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    if (layout == nullptr) {
        return std::nullopt;
    }
    Accumulator doc;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* block_layout = block.layout();
        if (block_layout == nullptr) {
            continue;
        }
        const double factor = paragraph_auto_leading_factor(block);
        const QRectF region = layout->blockBoundingRect(block);
        const QTextBlockFormat block_format = block.blockFormat();
        const int count = block_layout->lineCount();
        for (int n = 0; n < count; ++n) {
            const QTextLine line = block_layout->lineAt(n);
            if (!line.isValid()) {
                continue;
            }
            WarpBoxExtent extent;
            const int window_start = block.position() + line.textStart();
            // An empty line still gets a window of one position, so it can pick up the format
            // found there.
            const int window_end = window_start + std::max(line.textLength(), 1);
            bool any = false;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.isValid() || fragment.length() <= 0) {
                    continue;
                }
                const int start = fragment.position();
                if (start + fragment.length() <= window_start || start >= window_end) {
                    continue;
                }
                contribute(fragment.charFormat(), box_text, doc, extent);
                any = true;
            }
            // An empty paragraph has no fragments; its block format stands in so that the line
            // still has a height.
            if (!any) {
                contribute(block.charFormat(), box_text, doc, extent);
            }
            if (doc.first) {
                if (!box_text) {
                    doc.baseline = region.y() + line.y() + line.ascent();
                }
                doc.top = doc.baseline - extent.above;
                doc.first = false;
            } else {
                // Margins add up instead of collapsing: a bottom margin of 4, a top margin of 6
                // and a leading of 24 move the baseline by 34. The floor of 0.01 keeps it moving
                // down.
                doc.baseline += doc.pending_bottom_margin + (n == 0 ? std::max(block_format.topMargin(), 0.0) : 0.0) +
                                std::max(psd_line_metrics(block, line, factor).leading, 0.01);
            }
            doc.pending_bottom_margin = n == count - 1 ? std::max(block_format.bottomMargin(), 0.0) : 0.0;
            doc.last_below = extent.below;
            doc.handled = true;
            // Blank lines have already moved the baseline but must not widen the box.
            if (!block.text().mid(line.textStart(), line.textLength()).trimmed().isEmpty()) {
                double width = line.naturalTextWidth();
                if (const std::optional<QTextCharFormat> last = line_last_char_format(block, line)) {
                    const QFont font = last->font();
                    // The spacing after the last character is not visible extent: a width of 120
                    // with spacing 5 counts as 115. Percentage spacing is left in.
                    if (font.letterSpacingType() == QFont::AbsoluteSpacing) {
                        width -= font.letterSpacing();
                    }
                }
                const double x = region.x() + line.naturalTextRect().x();
                doc.left = std::min(doc.left, x);
                doc.right = std::max(doc.right, x + width);
            }
        }
    }
    if (!doc.handled) {
        return std::nullopt;
    }
    if (box_text) {
        const QRectF normal = box.normalized();
        if (normal.width() <= 0.0 || normal.height() <= 0.0) {
            return std::nullopt;
        }
        // `doc.top` is relative to the box and may be negative: at size 100 and cap height 0.716
        // it is 71.6 - 85.8 = -14.2, so the rectangle starts above the frame.
        const double top = normal.y() + doc.top;
        return QRectF(normal.x(), top, normal.width(), normal.bottom() - top);
    }
    const double bottom = doc.baseline + doc.last_below;
    // Infinite limits mean that no line had visible text; the negated comparisons also turn away
    // NaN.
    if (!std::isfinite(doc.left) || !std::isfinite(doc.right) || !(doc.left < doc.right) || !(doc.top < bottom)) {
        return std::nullopt;
    }
    return QRectF(doc.left, doc.top, doc.right - doc.left, bottom - doc.top);
}

}  // namespace velmor::ui
