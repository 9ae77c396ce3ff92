/*
 * Describes a stroke style preset in words and draws a small sample of it. The helpers turn
 * alignment, cap, corner and dash values into translated text, and the summary stacks them into
 * lines. The dash text is shared by the summary and its public function, so both word a pattern
 * alike. The sample maps cap and corner numbers to pen styles by the same cases as the text, so an
 * unexpected number looks the way it reads.
 */
#include "ui/appearance/stroke_preset_descriptions.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/vector/stroke_dash_presets.h"
#include "ui/shell/localization.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Offsets up to this size, in either direction, count as zero and are left out of the dash values
// text.
constexpr double kOffsetShown = 1e-9;
// Lower limit for a dash or gap in the sample, in line widths.
constexpr double kShortestSampleDash = 0.001;

// The context string is part of the key of each translation. The disambiguation separates equal
// source words, such as "Square" used for a stroke cap.
[[nodiscard]] QString tr(const char* text, const char* disambiguation = nullptr) {
    return QCoreApplication::translate("velmor::ui::StrokeStylePresets", text, disambiguation);
}

// "%1 %2" and "%1 (%2)" are layout, not words, so they stay untranslated.
[[nodiscard]] QString joined(const QString& first, const QString& second) {
    // Both arguments are filled in one pass, so a "%2" inside the first text is not replaced by
    // the second.
    return QStringLiteral("%1 %2").arg(first, second);
}

// Goes through the dash list formatter as a list of one, so a single number looks the same as the
// numbers in a pattern.
[[nodiscard]] QString one_value(double value) { return dash_pattern_text({value}); }

// Values outside 0..2 read as the first word.
[[nodiscard]] QString alignment_text(VectorStrokeAlignment alignment) {
    switch (static_cast<int>(alignment)) {
        case 1:
            return tr("Center");
        case 2:
            return tr("Outside");
        default:
            return tr("Inside");
    }
}

[[nodiscard]] QString cap_text(VectorStrokeCap cap) {
    switch (static_cast<int>(cap)) {
        case 1:
            return tr("Round");
        case 2:
            return tr("Square", "stroke cap");
        default:
            return tr("Butt");
    }
}

[[nodiscard]] QString join_text(VectorStrokeJoin join) {
    switch (static_cast<int>(join)) {
        case 1:
            return tr("Round");
        case 2:
            return tr("Bevel");
        default:
            return tr("Miter");
    }
}

[[nodiscard]] QString dashes_text(const StrokeStylePreset& preset) {
    // The cap takes part in the recognition, so the same dash values can form a preset with one
    // cap and none with another.
    const std::optional<StrokeDashPreset> dash = stroke_dash_preset_for(preset.dashes, preset.cap);
    // A preset without dashes shows its label alone; otherwise the form below would add empty
    // parentheses.
    if (dash && preset.dashes.empty()) {
        return stroke_dash_preset_label(*dash);
    }
    const QString values = dash_pattern_text(preset.dashes);
    if (dash) {
        return QStringLiteral("%1 (%2)").arg(stroke_dash_preset_label(*dash), values);
    }
    return joined(values, tr("x width"));
}

// Qt's pen constants have their own numbering, so the value is mapped case by case instead of
// cast.
[[nodiscard]] Qt::PenCapStyle pen_cap(VectorStrokeCap cap) {
    switch (static_cast<int>(cap)) {
        case 1:
            return Qt::RoundCap;
        case 2:
            return Qt::SquareCap;
        default:
            return Qt::FlatCap;
    }
}

[[nodiscard]] Qt::PenJoinStyle pen_join(VectorStrokeJoin join) {
    switch (static_cast<int>(join)) {
        case 1:
            return Qt::RoundJoin;
        case 2:
            return Qt::BevelJoin;
        default:
            return Qt::MiterJoin;
    }
}

}  // namespace

QString stroke_style_preset_dash_text(const StrokeStylePreset& preset) { return dashes_text(preset); }

QString stroke_style_preset_summary(const StrokeStylePreset& preset) {
    return QStringList{
        joined(tr("Align:"), alignment_text(preset.alignment)),
        joined(tr("Caps:"), cap_text(preset.cap)),
        joined(tr("Corners:"), join_text(preset.join)),
        joined(tr("Dashes:"), dashes_text(preset)),
        joined(tr("Dash offset:"), joined(one_value(preset.dash_offset), tr("x width"))),
    }
        .join(QLatin1Char('\n'));
}

// Unlike the summary's dash text, this never names a dash preset: it lists the stored numbers,
// grouped so that each dash stands beside its gap.
QString stroke_style_preset_dash_values(const StrokeStylePreset& preset) {
    if (preset.dashes.empty()) {
        return {};
    }
    QStringList pairs;
    for (std::size_t i = 0; i < preset.dashes.size(); i += 2) {
        // An odd list ends in a lone dash: five values give the ranges 0-2, 2-4 and 4-5.
        const std::size_t end = std::min(i + 2, preset.dashes.size());
        pairs.append(dash_pattern_text(std::vector<double>(preset.dashes.begin() + static_cast<std::ptrdiff_t>(i),
                                                           preset.dashes.begin() + static_cast<std::ptrdiff_t>(end))));
    }
    QString text = pairs.join(QStringLiteral(" | "));
    // The magnitude is tested, so negative offsets are shown too.
    if (std::abs(preset.dash_offset) > kOffsetShown) {
        text += QStringLiteral("   ") + tr("offset %1").arg(one_value(preset.dash_offset));
    }
    return text;
}

// With "Dots copy" already saved, the base "Dots" gives "Dots copy 2". The comparison with saved
// names is exact, so names differing in case count as different.
QString stroke_preset_copy_name(const QString& base, const std::vector<StrokeStylePreset>& saved) {
    const auto is_free = [&saved](const QString& candidate) {
        return !stroke_preset_name_is_builtin(candidate) &&
               std::none_of(saved.begin(), saved.end(),
                            [&candidate](const StrokeStylePreset& preset) { return preset.name == candidate; });
    };
    // Direction isolates are removed before the test, so the name compared is the very name
    // returned.
    QString candidate = without_direction_isolates(tr("%1 copy").arg(base));
    for (qlonglong counter = 2; !is_free(candidate); ++counter) {
        candidate = without_direction_isolates(tr("%1 copy %2").arg(base, QString::number(counter)));
    }
    return candidate;
}

QPixmap stroke_style_preset_sample(const StrokeStylePreset& preset, int width, int height, double line_width) {
    // A pixmap with a zero side is null and cannot be painted on, hence the minimum of 1.
    QPixmap pixmap(std::max(width, 1), std::max(height, 1));
    // A new pixmap has undefined content, so it is cleared before the painter starts.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Qt measures dash patterns in pen widths, the unit the presets use, so dash values and offset
    // need no conversion to pixels.
    QPen pen(theme().text_primary, line_width, Qt::SolidLine, pen_cap(preset.cap), pen_join(preset.join));
    if (!preset.dashes.empty()) {
        QList<qreal> pattern;
        for (const double value : preset.dashes) {
            // Zero or negative lengths do not reach the pen; they become 0.001 line widths.
            pattern.append(std::max(value, kShortestSampleDash));
        }
        // Qt wants dash and gap pairs; an odd list repeats once to make them.
        if (pattern.size() % 2 != 0) {
            // Three values a b c become a b c a b c, so in the second round dashes and gaps change
            // places. The explicit copy keeps the list from being appended to itself while it
            // grows.
            pattern.append(QList<qreal>(pattern));
        }
        pen.setDashPattern(pattern);
        pen.setDashOffset(preset.dash_offset);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The margin leaves room for caps and corners, which reach beyond the path itself. For a 56 x
    // 20 icon with line width 3 it is 6.5, so the zig-zag runs through x = 6.5, 19.4, 36.6 and
    // 49.5.
    const double m = 1.5 * line_width + 2.0;
    const double w = width;
    const double h = height;
    const double span = w - 2.0 * m;
    QPainterPath path(QPointF(m, h - m));
    path.lineTo(m + 0.3 * span, m);
    path.lineTo(m + 0.7 * span, h - m);
    path.lineTo(w - m, m);
    painter.drawPath(path);
    return pixmap;
}

}  // namespace velmor::ui
