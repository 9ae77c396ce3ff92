/*
 * Supplies the built-in trace presets and keeps the user's own presets as a JSON array in the
 * application settings. Saving turns the list into compact JSON, and loading parses it back,
 * dropping unusable entries and forcing numbers into the ranges the dialog's controls accept. The
 * writer and the reader share their key names only by spelling, so both must change together.
 */
#include "ui/trace/image_trace_presets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

constexpr const char* kUserPresetsKey = "imageTrace/userPresets";

// Builds one row of the built-in table; the anchor limit and line snapping are off in all of them.
// Most arguments are plain ints in a row, so two swapped values would still compile. "3 Colors"
// reads as mode 0, 3 colors, threshold 128, paths 50, corners 75, noise 25, smoothing 0, merge 15,
// method 0, white kept.
ImageTraceOptions preset(std::uint8_t mode, int colors, int threshold, int paths, int corners, int noise, int smoothing,
                         int merge, std::uint8_t method, bool ignore_white) {
    ImageTraceOptions o;
    o.mode = mode;
    o.colors = colors;
    o.threshold = threshold;
    o.paths = paths;
    o.corners = corners;
    o.noise = noise;
    o.smoothing = smoothing;
    o.merge_colors = merge;
    o.max_anchors = 0;
    o.method = method;
    o.snap_curves_to_lines = false;
    o.ignore_white = ignore_white;
    return o;
}

// A whole number within the 32-bit range clamped into minimum..maximum; a
// fraction or a value beyond that range reads as 0 first; not a number gives
// the fallback.
int read_number(const QJsonObject& object, const char* key, int minimum, int maximum, int fallback) {
    const QJsonValue value = object.value(QLatin1String(key));
    // A number stored as text, such as "16", is not a JSON number and takes the fallback.
    if (!value.isDouble()) {
        return fallback;
    }
    const double number = value.toDouble();
    int whole = 0;
    // The range test must come before the cast, because converting an out-of-range double to int
    // is undefined. With limits 2 to 256, 300 gives 256, but 12.5 and 3000000000 read as 0 and
    // give 2.
    if (std::isfinite(number) && number == std::trunc(number) &&
        number >= static_cast<double>(std::numeric_limits<int>::min()) &&
        number <= static_cast<double>(std::numeric_limits<int>::max())) {
        whole = static_cast<int>(number);
    }
    return std::clamp(whole, minimum, maximum);
}

}  // namespace

// Built on first use and kept for the life of the program, so references and indexes into it stay
// valid. The order here is the order in the preset combo. Values a mode does not use still matter,
// because the dialog matches presets on all options.
const std::vector<ImageTracePreset>& image_trace_presets() {
    static const std::vector<ImageTracePreset> presets{
        {"Black and White Logo", preset(2, 16, 128, 50, 75, 25, 0, 0, 0, true)},
        {"Sketched Art", preset(2, 16, 200, 60, 85, 10, 0, 0, 0, true)},
        {"Silhouettes", preset(2, 16, 80, 40, 60, 40, 0, 0, 0, true)},
        {"3 Colors", preset(0, 3, 128, 50, 75, 25, 0, 15, 0, false)},
        {"6 Colors", preset(0, 6, 128, 50, 75, 25, 0, 15, 0, false)},
        {"16 Colors", preset(0, 16, 128, 50, 75, 25, 0, 15, 0, false)},
        {"Shades of Gray", preset(1, 16, 128, 50, 75, 25, 0, 15, 0, false)},
        {"Low Fidelity Photo", preset(0, 16, 128, 40, 60, 25, 0, 0, 1, false)},
        {"High Fidelity Photo", preset(0, 64, 128, 80, 50, 4, 0, 0, 1, false)},
        {"Photo (Maximum)", preset(0, 256, 128, 80, 50, 4, 2, 0, 1, false)},
    };
    return presets;
}

// Reaching either limit is enough: 2000 layers with few anchors is large, while 1999 layers with
// 19999 anchors is not.
bool image_trace_result_is_large(std::uint64_t layer_count, std::uint64_t anchor_count) noexcept {
    return layer_count >= 2000 || anchor_count >= 20000;
}

// List order is kept in the array, and with it the order in which the presets are shown after
// loading.
QByteArray serialize_image_trace_user_presets(const QList<ImageTraceUserPreset>& presets) {
    QJsonArray array;
    for (const ImageTraceUserPreset& p : presets) {
        const ImageTraceOptions& o = p.options;
        QJsonObject object;
        object.insert(QStringLiteral("name"), p.name);
        object.insert(QStringLiteral("mode"), int{o.mode});
        object.insert(QStringLiteral("colors"), o.colors);
        object.insert(QStringLiteral("threshold"), o.threshold);
        object.insert(QStringLiteral("paths"), o.paths);
        object.insert(QStringLiteral("corners"), o.corners);
        object.insert(QStringLiteral("noise"), o.noise);
        object.insert(QStringLiteral("smoothing"), o.smoothing);
        object.insert(QStringLiteral("mergeColors"), o.merge_colors);
        object.insert(QStringLiteral("maxAnchors"), o.max_anchors);
        object.insert(QStringLiteral("method"), int{o.method});
        object.insert(QStringLiteral("snapCurvesToLines"), o.snap_curves_to_lines);
        object.insert(QStringLiteral("ignoreWhite"), o.ignore_white);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Reads presets leniently: bytes that are not a JSON array give an empty list, while a bad entry
// is skipped and the rest are kept. Missing numbers take the fallbacks given here, so an entry
// with only a name is still a valid preset.
QList<ImageTraceUserPreset> deserialize_image_trace_user_presets(const QByteArray& bytes) {
    QList<ImageTraceUserPreset> presets;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return presets;
    }
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject object = element.toObject();
        const QJsonValue name_value = object.value(QStringLiteral("name"));
        const QString name = name_value.isString() ? name_value.toString().trimmed() : QString();
        if (name.isEmpty()) {
            continue;
        }
        // Names are compared without case and the first entry wins: after "Inks", a later "inks"
        // is dropped.
        const bool taken = std::any_of(presets.begin(), presets.end(), [&](const ImageTraceUserPreset& p) {
            return p.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (taken) {
            continue;
        }
        ImageTraceOptions o;
        o.mode = static_cast<std::uint8_t>(read_number(object, "mode", 0, 2, 0));
        o.colors = read_number(object, "colors", 2, 256, 16);
        o.threshold = read_number(object, "threshold", 1, 255, 128);
        o.paths = read_number(object, "paths", 0, 100, 50);
        o.corners = read_number(object, "corners", 0, 100, 75);
        o.noise = read_number(object, "noise", 1, 100, 25);
        o.smoothing = read_number(object, "smoothing", 0, 10, 0);
        o.merge_colors = read_number(object, "mergeColors", 0, 100, 0);
        o.max_anchors = read_number(object, "maxAnchors", 0, 20000, 0);
        // The full int range leaves the number unclamped, so only its sign counts: 7 gives 1,
        // while -3 and 0.5 give 0.
        o.method =
            read_number(object, "method", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0) > 0 ? 1
                                                                                                                   : 0;
        o.snap_curves_to_lines = object.value(QStringLiteral("snapCurvesToLines")).toBool(false);
        o.ignore_white = object.value(QStringLiteral("ignoreWhite")).toBool(false);
        presets.push_back({name, o});
    }
    return presets;
}

// With no stored value the byte array is empty, which fails to parse and so yields an empty list.
QList<ImageTraceUserPreset> load_image_trace_user_presets() {
    return deserialize_image_trace_user_presets(app_settings().value(kUserPresetsKey).toByteArray());
}

void save_image_trace_user_presets(const QList<ImageTraceUserPreset>& presets) {
    QSettings settings = app_settings();
    // An empty list removes the key instead of storing "[]"; loading gives an empty list either
    // way.
    if (presets.isEmpty()) {
        settings.remove(kUserPresetsKey);
        return;
    }
    settings.setValue(kUserPresetsKey, serialize_image_trace_user_presets(presets));
}

}  // namespace velmor::ui
