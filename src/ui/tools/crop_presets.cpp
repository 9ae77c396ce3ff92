// The crop presets: rows of the preset menu and the user's stored presets.

#include "ui/tools/crop_presets.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "ui/dialogs/document_size_presets.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

// Five characters long; add_crop_user_preset cuts it off with mid(5), so the two have to change
// together.
constexpr const char *kUserPrefix = "user-";
constexpr double kMaximumRatioPart = 10000.0;
constexpr double kMaximumSide = 30000.0;
// An absolute tolerance, applied to width and height separately.
constexpr double kMatchTolerance = 1e-9;

struct BuiltInRatio {
    const char *label;
    bool translated;
    double width;
    double height;
};

// QT_TRANSLATE_NOOP only marks the text for extraction. The lookup happens in window_text when
// rows are built, so its context has to be the same string.
constexpr BuiltInRatio kBuiltInRatios[] = {
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "1 : 1 (Square)"), true, 1.0, 1.0},
    {"4 : 5 (8 : 10)", false, 4.0, 5.0},
    {"5 : 7", false, 5.0, 7.0},
    {"2 : 3 (4 : 6)", false, 2.0, 3.0},
    {"16 : 9", false, 16.0, 9.0},
};

[[nodiscard]] QString window_text(const char *source) {
    return QCoreApplication::translate("velmor::ui::MainWindow", source);
}

[[nodiscard]] QString clean_name(const QString &name) { return without_direction_isolates(name).simplified(); }

[[nodiscard]] bool same_value(QSizeF a, QSizeF b) {
    return std::abs(a.width() - b.width()) < kMatchTolerance && std::abs(a.height() - b.height()) < kMatchTolerance;
}

}  // namespace

// Text that is not a JSON array gives an empty list, and an unusable entry is skipped without
// affecting the others. Skipped entries are gone from the settings after the next add or
// successful remove, since both store the list returned here.
std::vector<CropUserPreset> load_crop_user_presets() {
    const QSettings settings = app_settings();
    const QByteArray text = settings.value(QLatin1String(kUserPresetsKey)).toString().toUtf8();
    std::vector<CropUserPreset> presets;
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isArray()) {
        return presets;
    }
    for (const QJsonValue &element : document.array()) {
        // An element that is not an object becomes an empty one, and its empty name fails the
        // check below.
        const QJsonObject object = element.toObject();
        CropUserPreset preset;
        preset.id = object.value(QLatin1String("id")).toString();
        preset.name = object.value(QLatin1String("name")).toString().simplified();
        const QString kind = object.value(QLatin1String("kind")).toString();
        // A missing or non-numeric side reads as 0.0 and is rejected with the other values that
        // are not above zero.
        const double w = object.value(QLatin1String("w")).toDouble(0.0);
        const double h = object.value(QLatin1String("h")).toDouble(0.0);
        if (preset.name.isEmpty() || !preset.id.startsWith(QLatin1String(kUserPrefix)) ||
            (kind != QLatin1String("size") && kind != QLatin1String("ratio")) || !std::isfinite(w) ||
            !std::isfinite(h) || !(w > 0.0) || !(h > 0.0)) {
            continue;
        }
        preset.size = kind == QLatin1String("size");
        if (preset.size) {
            const auto side = [](double v) {
                // The cap comes before lround so that a value like 1e300 cannot overflow its
                // integer result; the clamp then lifts 0.3, rounded to 0, back to 1.
                return std::clamp(static_cast<double>(std::lround(std::min(v, kMaximumSide))), 1.0, kMaximumSide);
            };
            preset.value = QSizeF(side(w), side(h));
        } else {
            // Ratio parts are not rounded, so 2.35 : 1 keeps its fraction.
            preset.value = QSizeF(std::min(w, kMaximumRatioPart), std::min(h, kMaximumRatioPart));
        }
        presets.push_back(preset);
    }
    return presets;
}

// Replaces the whole stored list. An empty list removes the key, which loads as no presets again.
void store_crop_user_presets(const std::vector<CropUserPreset> &presets) {
    QSettings settings = app_settings();
    if (presets.empty()) {
        settings.remove(QLatin1String(kUserPresetsKey));
        return;
    }
    QJsonArray array;
    for (const CropUserPreset &preset : presets) {
        QJsonObject object;
        object.insert(QLatin1String("id"), preset.id);
        object.insert(QLatin1String("name"), without_direction_isolates(preset.name));
        object.insert(QLatin1String("kind"), preset.size ? QLatin1String("size") : QLatin1String("ratio"));
        object.insert(QLatin1String("w"), preset.value.width());
        object.insert(QLatin1String("h"), preset.value.height());
        array.append(object);
    }
    settings.setValue(QLatin1String(kUserPresetsKey),
                      QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

// Appends a preset and returns its new id. The name needs visible text and both sides have to be
// above zero, because load_crop_user_presets skips entries without them.
QString add_crop_user_preset(const QString &name, bool size, QSizeF value) {
    std::vector<CropUserPreset> presets = load_crop_user_presets();
    qint64 next = 1;
    for (const CropUserPreset &preset : presets) {
        bool ok = false;
        // The new number is one above the highest in use, not the count: user-1 and user-3 lead to
        // user-4. Ids without a number are passed over, and so is the largest qint64, where n + 1
        // would overflow.
        const qint64 n = preset.id.mid(5).toLongLong(&ok);
        if (ok && n < std::numeric_limits<qint64>::max()) {
            next = std::max(next, n + 1);
        }
    }
    CropUserPreset preset;
    preset.id = QLatin1String(kUserPrefix) + QString::number(next);
    preset.name = clean_name(name);
    preset.size = size;
    preset.value = value;
    presets.push_back(preset);
    store_crop_user_presets(presets);
    return preset.id;
}

// Drops every preset with this id. When there is none it returns false and leaves the settings
// unwritten.
bool remove_crop_user_preset(const QString &id) {
    std::vector<CropUserPreset> presets = load_crop_user_presets();
    const auto removed = std::erase_if(presets, [&id](const CropUserPreset &preset) { return preset.id == id; });
    if (removed == 0) {
        return false;
    }
    store_crop_user_presets(presets);
    return true;
}

// The order here is the order of the size rows in the menu.
const std::vector<QString> &crop_size_template_ids() {
    static const std::vector<QString> ids{
        QStringLiteral("screen-720p"),
        QStringLiteral("screen-1080p"),
        QStringLiteral("screen-4k"),
        QStringLiteral("social-square-1080"),
        QStringLiteral("social-portrait-1080x1350"),
        QStringLiteral("phone-story-1080x1920"),
    };
    return ids;
}

// Builds the menu from top to bottom, reading the user presets afresh on each call. A value of
// (-1, -1) marks a row that carries no ratio or size of its own, and the last field is true on a
// row that opens a new group.
std::vector<CropPresetRow> crop_preset_rows() {
    std::vector<CropPresetRow> rows;
    rows.push_back({ratio_row, window_text("Ratio"), QSizeF(-1.0, -1.0), QString(), false});
    rows.push_back({size_row, window_text("Size"), QSizeF(-1.0, -1.0), QString(), false});
    rows.push_back({original_ratio_row, window_text("Original Ratio"), QSizeF(-1.0, -1.0), QString(), true});
    for (const BuiltInRatio &ratio : kBuiltInRatios) {
        rows.push_back({builtin_ratio_row, ratio.translated ? window_text(ratio.label) : QString::fromUtf8(ratio.label),
                        QSizeF(ratio.width, ratio.height), QString(), false});
    }
    const QList<ArtboardSizePreset> templates = artboard_size_presets();
    bool first = true;
    for (const QString &id : crop_size_template_ids()) {
        const auto found = std::find_if(templates.begin(), templates.end(),
                                        [&id](const ArtboardSizePreset &preset) { return preset.id == id; });
        // An id without a matching template is left out. first stays true until a row is really
        // added, so the group still gets its opening mark.
        if (found == templates.end()) {
            continue;
        }
        rows.push_back({template_size_row,
                        QStringLiteral("%1 (%2)").arg(crop_size_preset_name(found->size), found->name),
                        QSizeF(found->size), QString(), first});
        first = false;
    }
    first = true;
    for (const CropUserPreset &preset : load_crop_user_presets()) {
        rows.push_back({preset.size ? user_size_row : user_ratio_row, preset.name, preset.value, preset.id, first});
        first = false;
    }
    rows.push_back({save_preset_row, window_text("Save Preset..."), QSizeF(-1.0, -1.0), QString(), true});
    rows.push_back({delete_preset_row, window_text("Delete Preset"), QSizeF(-1.0, -1.0), QString(), false});
    return rows;
}

// Finds the row to show as current. User presets are tried first, so a stored 16 : 9 wins over the
// built-in one. Without it, a ratio of 16 : 9 on a 1920 x 1080 document shows as Original Ratio
// and on a square document as the built-in row.
int crop_preset_row_for_state(const std::vector<CropPresetRow> &rows, const CropPresetState &state) {
    // Index of the first row of this kind, or -1. Without a value the kind alone decides; with
    // one, both sides have to match, so 8 : 10 does not find 4 : 5.
    const auto first_of = [&rows](int kind, std::optional<QSizeF> value) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].kind == kind && (!value || same_value(rows[i].value, *value))) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    if (state.size_mode) {
        if (state.box_size && state.box_size->width() >= 1 && state.box_size->height() >= 1) {
            const QSizeF box(*state.box_size);
            if (const int row = first_of(user_size_row, box); row >= 0) {
                return row;
            }
            if (const int row = first_of(template_size_row, box); row >= 0) {
                return row;
            }
        }
        return first_of(size_row, std::nullopt);
    }
    if (state.ratio.width() > 0.0 && state.ratio.height() > 0.0) {
        if (const int user = first_of(user_ratio_row, state.ratio); user >= 0) {
            return user;
        }
        if (state.document_size.width() > 0 && state.document_size.height() > 0 &&
            same_value(crop_original_ratio(state.document_size), state.ratio)) {
            return first_of(original_ratio_row, std::nullopt);
        }
        if (const int builtin = first_of(builtin_ratio_row, state.ratio); builtin >= 0) {
            return builtin;
        }
    }
    // A ratio no row holds shows as Ratio, a size none holds as Size.
    return first_of(ratio_row, std::nullopt);
}

// Divides out the greatest common divisor: 1920 x 1080 has 120 and gives 16 : 9. The early return
// also keeps 0 x 0, whose divisor is 0, away from the division.
QSizeF crop_original_ratio(QSize size) {
    if (size.width() <= 0 || size.height() <= 0) {
        return QSizeF(-1.0, -1.0);
    }
    const int divisor = std::gcd(size.width(), size.height());
    return QSizeF(size.width() / divisor, size.height() / divisor);
}

QString crop_size_preset_name(QSize size) { return window_text("%1 x %2 px").arg(size.width()).arg(size.height()); }

QString crop_ratio_preset_name(QSizeF ratio) {
    return QStringLiteral("%1 : %2").arg(trimmed_number(ratio.width()), trimmed_number(ratio.height()));
}

// Rounds to two decimals and strips what is not needed: 2.50 becomes 2.5 and 4.00 becomes 4. The
// decimal point stops the loop, so 100.00 ends as 100 and keeps its own zeros.
QString trimmed_number(double value) {
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}

}  // namespace velmor::ui
