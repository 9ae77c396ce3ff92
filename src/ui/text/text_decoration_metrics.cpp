/*
 * Works out where underline and strike-through go for a font and how the faux-italic slant is
 * drawn. A lookup sets the font to 1000 pixels, so that its key no longer depends on size, and
 * measures on a cache miss. Measuring starts from Qt's font metrics and replaces them with values
 * from the font's tables where those are long enough to read.
 */
#include "ui/text/text_decoration_metrics.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <mutex>

#include "ui/text/text_character_styles.h"

namespace velmor::ui {
namespace {

struct DecorationCache {
    std::mutex mutex;
    QHash<QString, TextDecorationMetrics> entries;
};

DecorationCache& decoration_cache() {
    static DecorationCache cache;
    return cache;
}

// The casts to unsigned bytes stop a negative char from spreading its sign: bytes FF 9C give
// 65436, or -100 when signed. Both bytes must lie inside the table.
[[nodiscard]] int be16(const QByteArray& table, int offset, bool is_signed) {
    const auto high = static_cast<quint8>(table[offset]);
    const auto low = static_cast<quint8>(table[offset + 1]);
    const auto value = static_cast<quint16>((high << 8) | low);
    return is_signed ? static_cast<qint16>(value) : value;
}

[[nodiscard]] TextDecorationMetrics measure(const QFont& font) {
    const QFontMetricsF metrics(font);
    TextDecorationMetrics result{std::max(metrics.underlinePos(), 0.0) / 1000.0, metrics.xHeight() / 2000.0,
                                 std::max(metrics.lineWidth(), 1.0) / 1000.0};
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid()) {
        return result;
    }
    const QByteArray head = raw.fontTable("head");
    if (head.size() < 54 || be16(head, 18, false) == 0) {
        return result;
    }
    const double units = be16(head, 18, false);
    const QByteArray post = raw.fontTable("post");
    if (post.size() >= 12) {
        double position = be16(post, 8, true);
        const double thickness = std::max(be16(post, 10, true), 1);
        if (!raw.fontTable("CFF ").isEmpty() || !raw.fontTable("CFF2").isEmpty()) {
            position -= thickness / 2.0;
        }
        const double y_min = head.size() >= 40 ? be16(head, 38, true) : 0.0;
        // Font units grow upwards, so the sign flips: position -100 and lowest extent -200 at 1000
        // units per em give an offset of 0.15.
        result.underline_offset = std::max(0.0, -(position + y_min) / 2.0) / units;
        result.thickness = thickness / units;
    }
    const QByteArray os2 = raw.fontTable("OS/2");
    if (os2.size() >= 90 && be16(os2, 0, false) >= 2 && be16(os2, 86, true) > 0) {
        result.strikeout_offset = be16(os2, 86, true) * 0.5 / units;
    }
    return result;
}

}  // namespace

TextDecorationMetrics text_decoration_metrics(const QFont& font) {
    QFont sized = font;
    sized.setPixelSize(1000);
    const QString key = sized.key();
    DecorationCache& cache = decoration_cache();
    {
        const std::lock_guard lock(cache.mutex);
        if (const auto found = cache.entries.constFind(key); found != cache.entries.constEnd()) {
            return *found;
        }
    }
    const TextDecorationMetrics metrics = measure(sized);
    // Two threads may miss together and both measure; the later insert just replaces an equal
    // entry.
    const std::lock_guard lock(cache.mutex);
    cache.entries.insert(key, metrics);
    return metrics;
}

bool document_has_faux_italic(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.length() > 0 && fragment.charFormat().boolProperty(kTextFauxItalicProperty)) {
                return true;
            }
        }
    }
    return false;
}

// With baseline 100, a point at y 50 moves right by 10.63, while one on the baseline stays put.
QTransform faux_italic_shear(double baseline) {
    return {1.0, 0.0, -kFauxItalicShear, 1.0, kFauxItalicShear * baseline, 0.0};
}

}  // namespace velmor::ui
