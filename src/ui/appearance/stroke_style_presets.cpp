/*
 * Turns strokes into named style presets and back, and moves the saved list between memory, JSON
 * text and the settings store. Reading a stroke and applying a preset are opposite copies of the
 * same five properties, and matching compares those same properties without the name. Dash numbers
 * enter by two routes, typed text and stored JSON; both use one range test, but bad text refuses
 * the whole input while a bad JSON element loses only that preset. The saved list is read and
 * written as a whole, so changing one preset means loading, editing and saving the full vector.
 */
#include "ui/appearance/stroke_style_presets.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <cmath>

#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

// Presets already saved are found only under this exact key, so renaming it makes them disappear
// for existing users.
constexpr char kPresetsKey[] = "shapeAppearance/strokeStylePresets";
constexpr std::size_t kMaxDashValues = 64;
// Largest odd-checked count whose doubled form still fits kMaxDashValues: 31 values become 62,
// while 33 would become 66 and are refused.
constexpr std::size_t kMaxDoubledValues = 32;
constexpr double kMaxDashLength = 10000.0;
constexpr double kMaxDashOffset = 1000.0;
constexpr double kMatchTolerance = 1e-9;

// Works on a copy of the default locale, so the options do not leak into other number formatting.
// Output and input share it: omitting group separators keeps 1234.5 free of a comma that the
// parser would split at, and rejecting them stops a grouping point from being silently swallowed.
[[nodiscard]] QLocale number_locale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

// Zero passes here because a single zero-length entry is legal; both parsers check separately that
// the list has a positive value.
[[nodiscard]] bool dash_value_allowed(double value) noexcept {
    return std::isfinite(value) && value >= 0.0 && value <= kMaxDashLength;
}

// An offset left on a solid stroke has no effect, so it counts as 0. Capture and matching both go
// through here, which lets a solid stroke with a leftover offset of 5 still equal a solid preset.
[[nodiscard]] double effective_offset(const VectorStroke& stroke) noexcept {
    return stroke.dashes.empty() ? 0.0 : stroke.dash_offset;
}

// The words of this and the next two functions are the stored format and must stay in step with
// the comparisons in parse_stroke_style_presets_json, where an unknown word falls back to the same
// default as here.
[[nodiscard]] QString alignment_word(VectorStrokeAlignment alignment) {
    switch (alignment) {
    case VectorStrokeAlignment::center:
        return QStringLiteral("center");
    case VectorStrokeAlignment::outside:
        return QStringLiteral("outside");
    default:
        return QStringLiteral("inside");
    }
}

[[nodiscard]] QString cap_word(VectorStrokeCap cap) {
    switch (cap) {
    case VectorStrokeCap::round:
        return QStringLiteral("round");
    case VectorStrokeCap::square:
        return QStringLiteral("square");
    default:
        return QStringLiteral("butt");
    }
}

[[nodiscard]] QString join_word(VectorStrokeJoin join) {
    switch (join) {
    case VectorStrokeJoin::round:
        return QStringLiteral("round");
    case VectorStrokeJoin::bevel:
        return QStringLiteral("bevel");
    default:
        return QStringLiteral("miter");
    }
}

}  // namespace

QString stroke_dash_preset_label(StrokeDashPreset preset) {
    const char* text = nullptr;
    switch (preset) {
    case StrokeDashPreset::solid:
        text = "Solid";
        break;
    case StrokeDashPreset::dashed:
        text = "Dashed";
        break;
    case StrokeDashPreset::dotted:
        text = "Dotted";
        break;
    case StrokeDashPreset::long_dashes:
        text = "Long dashes";
        break;
    case StrokeDashPreset::short_dashes:
        text = "Short dashes";
        break;
    case StrokeDashPreset::sparse_dots:
        text = "Sparse dots";
        break;
    case StrokeDashPreset::dash_dot:
        text = "Dash dot";
        break;
    case StrokeDashPreset::dash_dot_dot:
        text = "Dash dot dot";
        break;
    }
    // The context string must equal the one in the translation catalogue, otherwise Qt returns the
    // English text unchanged.
    return text == nullptr ? QString() : QCoreApplication::translate("velmor::ui::StrokeStylePresets", text);
}

// Six significant digits round the value: 1.2345678 becomes 1.23457, a difference well above
// kMatchTolerance, so a pattern sent through text may no longer match its source.
QString dash_pattern_text(const std::vector<double>& dashes) {
    const QLocale locale = number_locale();
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(dashes.size()));
    for (const double value : dashes) {
        parts.append(locale.toString(value, 'g', 6));
    }
    return parts.join(QLatin1Char(' '));
}

std::optional<std::vector<double>> parse_dash_pattern_text(const QString& text) {
    const QLocale locale = number_locale();
    QString spaced = text;
    spaced.replace(QLatin1Char(';'), QLatin1Char(' '));
    // With a decimal point locale "1,5 2" is three values, 1, 5 and 2; with a decimal comma it is
    // two, 1.5 and 2, so the comma has to survive.
    if (locale.decimalPoint() != QLatin1String(",")) {
        spaced.replace(QLatin1Char(','), QLatin1Char(' '));
    }
    static const QRegularExpression kWhiteSpace(QStringLiteral("\\s+"));
    const QStringList pieces = spaced.split(kWhiteSpace, Qt::SkipEmptyParts);
    if (pieces.isEmpty() || static_cast<std::size_t>(pieces.size()) > kMaxDashValues) {
        return std::nullopt;
    }
    std::vector<double> values;
    // Room for twice the count keeps the doubling below from reallocating.
    values.reserve(static_cast<std::size_t>(pieces.size()) * 2);
    bool any_positive = false;
    for (const QString& piece : pieces) {
        bool ok = false;
        double value = locale.toDouble(piece, &ok);
        // The C locale is the second try, so 1.5 is also understood where the decimal sign is a
        // comma. There 1.234 fails first as a grouped number and is then read as a fraction, not
        // as 1234.
        if (!ok) {
            value = QLocale::c().toDouble(piece, &ok);
        }
        if (!ok || !dash_value_allowed(value)) {
            return std::nullopt;
        }
        any_positive = any_positive || value > 0.0;
        values.push_back(value);
    }
    if (!any_positive) {
        return std::nullopt;
    }
    // Dashes and gaps alternate, so an odd list needs two rounds to come back to a dash: "4 2 1"
    // becomes 4 2 1 4 2 1.
    if (values.size() % 2 != 0) {
        if (values.size() > kMaxDoubledValues) {
            return std::nullopt;
        }
        // A vector must not be given its own range to insert, hence the copy.
        const std::vector<double> once = values;
        values.insert(values.end(), once.begin(), once.end());
    }
    return values;
}

StrokeStylePreset stroke_style_preset_from(const VectorStroke& stroke, const QString& name) {
    return StrokeStylePreset{name, stroke.alignment, stroke.cap, stroke.join, stroke.dashes, effective_offset(stroke)};
}

void apply_stroke_style_preset(VectorStroke& stroke, const StrokeStylePreset& preset) {
    stroke.alignment = preset.alignment;
    stroke.cap = preset.cap;
    stroke.join = preset.join;
    stroke.dashes = preset.dashes;
    stroke.dash_offset = preset.dash_offset;
}

// The size test has to precede the loop, which indexes both lists with one counter.
bool stroke_matches_style_preset(const VectorStroke& stroke, const StrokeStylePreset& preset) {
    if (stroke.alignment != preset.alignment || stroke.cap != preset.cap || stroke.join != preset.join ||
        stroke.dashes.size() != preset.dashes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < stroke.dashes.size(); ++i) {
        // Written as a negated "less than" so that a NaN difference counts as a mismatch.
        if (!(std::abs(stroke.dashes[i] - preset.dashes[i]) < kMatchTolerance)) {
            return false;
        }
    }
    return std::abs(effective_offset(stroke) - preset.dash_offset) < kMatchTolerance;
}

// Presets that differ only in name all match, and the earliest in the list wins, so reordering can
// change the reported index.
int matching_stroke_style_preset(const VectorStroke& stroke, const std::vector<StrokeStylePreset>& presets) {
    for (std::size_t i = 0; i < presets.size(); ++i) {
        if (stroke_matches_style_preset(stroke, presets[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The base style is set before the dash preset is applied, so whatever that call changes takes
// precedence. The offset alone is forced back to 0 afterwards.
StrokeStylePreset builtin_stroke_style_preset(StrokeDashPreset preset) {
    VectorStroke stroke;
    stroke.alignment = VectorStrokeAlignment::inside;
    stroke.cap = VectorStrokeCap::butt;
    stroke.join = VectorStrokeJoin::miter;
    apply_stroke_dash_preset(stroke, preset);
    StrokeStylePreset result = stroke_style_preset_from(stroke, stroke_dash_preset_label(preset));
    result.dash_offset = 0.0;
    return result;
}

// Compares with the translated labels, so the answer depends on the active language. In English, "
// dashed " is taken because trimming and case folding make it equal to "Dashed".
bool stroke_preset_name_is_builtin(const QString& name) {
    const QString wanted = without_direction_isolates(name).trimmed();
    for (const StrokeDashPreset preset : stroke_dash_presets_in_menu_order()) {
        if (wanted.compare(without_direction_isolates(stroke_dash_preset_label(preset)), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString stroke_style_presets_json(const std::vector<StrokeStylePreset>& presets) {
    QJsonArray array;
    for (const StrokeStylePreset& preset : presets) {
        QJsonArray dashes;
        for (const double value : preset.dashes) {
            dashes.append(value);
        }
        array.append(QJsonObject{
            {QLatin1String("name"), without_direction_isolates(preset.name)},
            {QLatin1String("alignment"), alignment_word(preset.alignment)},
            {QLatin1String("cap"), cap_word(preset.cap)},
            {QLatin1String("join"), join_word(preset.join)},
            {QLatin1String("dashes"), dashes},
            {QLatin1String("dashOffset"), preset.dash_offset},
        });
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Tolerant by element: a non-object becomes an empty object and drops out for lack of a name, and
// unknown style words take the defaults, but a bad dash list discards its preset.
std::vector<StrokeStylePreset> parse_stroke_style_presets_json(const QString& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray()) {
        return {};
    }
    std::vector<StrokeStylePreset> presets;
    for (const QJsonValue& element : document.array()) {
        const QJsonObject object = element.toObject();
        StrokeStylePreset preset;
        preset.name = object.value(QLatin1String("name")).toString().trimmed();
        if (preset.name.isEmpty()) {
            continue;
        }
        const QString alignment = object.value(QLatin1String("alignment")).toString();
        preset.alignment = alignment == u"outside"  ? VectorStrokeAlignment::outside
                           : alignment == u"center" ? VectorStrokeAlignment::center
                                                    : VectorStrokeAlignment::inside;
        const QString cap = object.value(QLatin1String("cap")).toString();
        preset.cap = cap == u"square" ? VectorStrokeCap::square
                     : cap == u"round" ? VectorStrokeCap::round
                                       : VectorStrokeCap::butt;
        const QString join = object.value(QLatin1String("join")).toString();
        preset.join = join == u"round"   ? VectorStrokeJoin::round
                      : join == u"bevel" ? VectorStrokeJoin::bevel
                                         : VectorStrokeJoin::miter;
        const QJsonArray dashes = object.value(QLatin1String("dashes")).toArray();
        if (static_cast<std::size_t>(dashes.size()) > kMaxDashValues) {
            continue;
        }
        bool accepted = true;
        bool any_positive = false;
        for (const QJsonValue& entry : dashes) {
            // A non-number turns into -1, which the range test refuses, so one wrong entry rejects
            // the preset instead of being read as 0.
            const double value = entry.toDouble(-1.0);
            if (!dash_value_allowed(value)) {
                accepted = false;
                break;
            }
            any_positive = any_positive || value > 0.0;
            preset.dashes.push_back(value);
        }
        // An empty list is a valid solid line; a list of zeros only is not.
        if (!accepted || (!preset.dashes.empty() && !any_positive)) {
            continue;
        }
        const double offset = object.value(QLatin1String("dashOffset")).toDouble(0.0);
        // Keeps the rule that a solid preset has offset 0. Otherwise an offset beyond the limit is
        // pulled in, not refused: 1500 becomes 1000.
        preset.dash_offset = !std::isfinite(offset) || preset.dashes.empty()
                                 ? 0.0
                                 : std::clamp(offset, -kMaxDashOffset, kMaxDashOffset);
        presets.push_back(std::move(preset));
    }
    return presets;
}

std::vector<StrokeStylePreset> load_stroke_style_presets() {
    return parse_stroke_style_presets_json(app_settings().value(QLatin1String(kPresetsKey)).toString());
}

void save_stroke_style_presets(const std::vector<StrokeStylePreset>& presets) {
    // QSettings can be neither copied nor moved; this works because the returned object is
    // constructed directly in the variable.
    QSettings settings = app_settings();
    if (presets.empty()) {
        settings.remove(QLatin1String(kPresetsKey));
    } else {
        settings.setValue(QLatin1String(kPresetsKey), stroke_style_presets_json(presets));
    }
    settings.sync();
}

}  // namespace velmor::ui
