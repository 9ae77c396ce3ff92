// The layer members that run the canvas's retouching tools: removeObject,
// redEye, replaceColor, eraseBackground and magicErase. Each reads and checks its
// options before the host is called, so a refused call takes no undo step;
// the host checks the layer and runs the tool.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include <QJSEngine>
#include <QJSValueIterator>
#include <QPointF>

#include "core/edit/color_match_options.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "ui/canvas/retouch_options.h"

namespace velmor::ui {

namespace {

using script_objects::ApiCall;
using script_objects::host_text;

// Limits one stroke. The refusal text in points() spells this number out, so a change here has to
// be made there as well.
constexpr int kMaximumPoints = 100000;
// Applies to the absolute value of each stroke coordinate, so -100000 and 100000 themselves still
// pass.
constexpr double kMaximumCoordinate = 100000.0;
// Keeps a box's corners and centre inside int whatever a script passes.
constexpr double kLargestBoxValue = 1.0e9;

// The option reader of the retouching members: every refusal it raises
// starts with the member's name.
class RetouchOptionReader {
public:
    // The name is what the texts below insert as %1, so it must be spelled as scripts write the
    // member.
    RetouchOptionReader(ScriptEngineHost& host, const char* name) : host_(host), name_(QLatin1String(name)) {}

    // Serves two cases: an argument that is no object at all, and an object that was read to its
    // end without a needed key.
    void required(const QString& what) const {
        host_.throw_js_error(host_text("%1: pass an options object with %2.").arg(name_, what));
    }
    void unknown(const QString& key) const {
        host_.throw_js_error(host_text("%1: unknown option %2.").arg(name_, key));
    }
    // The text must hold a %1 for the member's name. It is the one placeholder filled in here, so
    // a text that also names a key needs its own arg call, as in the readers below.
    void raise(const char* text) const { host_.throw_js_error(host_text(text).arg(name_)); }

    [[nodiscard]] bool color(const QString& key, const QJSValue& value, QColor& out) const {
        // The type is tested first because toString() would turn a number or an object into text
        // and hand that to the color parser.
        if (!value.isString()) {
            host_.throw_js_error(host_text("%1: %2 must be a color string.").arg(name_, key));
            return false;
        }
        return parse_color(host_, value.toString(), out);
    }
    // Bounds are compared before rounding; halves round away from zero.
    [[nodiscard]] bool number(const QString& key, const QJSValue& value, int lowest, int highest, int& out) const {
        // A value that is not a number becomes NaN, so the single isfinite test below refuses it
        // together with NaN and the infinities. A numeric string such as "5" is refused too, since
        // isNumber looks at the type.
        const double number = value.isNumber() ? value.toNumber() : std::nan("");
        // With a range of 1 to 1024, 0.6 is refused although it would round to 1, and 1024.4 is
        // refused although it would round to 1024. As both bounds are whole numbers, rounding an
        // accepted value cannot leave the range: 2.5 becomes 3. On refusal the output keeps its
        // former value.
        if (!std::isfinite(number) || number < lowest || number > highest) {
            host_.throw_js_error(host_text("%1: %2 must be a number from %3 to %4.")
                                     .arg(name_, key, QString::number(lowest), QString::number(highest)));
            return false;
        }
        out = static_cast<int>(std::round(number));
        return true;
    }
    [[nodiscard]] bool boolean(const QString& key, const QJSValue& value, bool& out) const {
        // Requires a real boolean. Under JavaScript's truth rules the string "false" would count
        // as true, so such values are refused and not converted.
        if (!value.isBool()) {
            host_.throw_js_error(host_text("%1: %2 must be true or false.").arg(name_, key));
            return false;
        }
        out = value.toBool();
        return true;
    }
    // Appends 1 to 100000 finite {x, y} points; the length is checked before
    // any point is stored.
    [[nodiscard]] bool points(const QJSValue& value, QList<QPointF>& out) const {
        const auto refuse = [&] {
            raise("%1: points must be an array of 1 to 100000 {x, y} points.");
            return false;
        };
        if (!value.isArray()) {
            return refuse();
        }
        const double length = value.property(QStringLiteral("length")).toNumber();
        // The negated form also refuses a NaN length, because every comparison with NaN is false.
        // Points already in the list count towards the limit: 60000 stored and 50000 new ones make
        // 110000, which is refused.
        if (!(length >= 1 && length <= kMaximumPoints) || out.size() + length > kMaximumPoints) {
            return refuse();
        }
        const int count = static_cast<int>(length);
        // Points are gathered in a list of their own and appended at the end, so a bad point
        // halfway leaves the caller's list as it was.
        QList<QPointF> read;
        read.reserve(count);
        for (int i = 0; i < count; ++i) {
            const QJSValue point = value.property(static_cast<quint32>(i));
            // A hole in the array reads as undefined and is refused here, so the points that get
            // stored keep the order and number of the script's array.
            if (!point.isObject()) {
                return refuse();
            }
            const QJSValue x = point.property(QStringLiteral("x"));
            const QJSValue y = point.property(QStringLiteral("y"));
            if (!x.isNumber() || !y.isNumber()) {
                return refuse();
            }
            const double px = x.toNumber();
            const double py = y.toNumber();
            // The finite test is what stops NaN, since NaN > kMaximumCoordinate is false and would
            // let it through the range test.
            if (!std::isfinite(px) || !std::isfinite(py) || std::abs(px) > kMaximumCoordinate ||
                std::abs(py) > kMaximumCoordinate) {
                return refuse();
            }
            read.append(QPointF(px, py));
        }
        out.append(read);
        return true;
    }
    // A token of `from_token` (exact), else "%1: unknown %2 value.".
    template <typename FromToken, typename Value>
    [[nodiscard]] bool token(const QString& key, const QJSValue& value, FromToken from_token, Value& out) const {
        // A value that is no string and a string that from_token does not know both fall through
        // to the same refusal below.
        if (value.isString()) {
            // The view passed to from_token points into this byte array, so the array needs a name
            // that lives until the call has returned; a temporary made on a line of its own would
            // leave the view dangling.
            const QByteArray text = value.toString().toUtf8();
            if (const auto parsed = from_token(std::string_view(text.constData(), text.size()))) {
                out = *parsed;
                return true;
            }
        }
        host_.throw_js_error(host_text("%1: unknown %2 value.").arg(name_, key));
        return false;
    }

private:
    // Held by reference, so a reader must not outlive the host. The members below create one on
    // the stack for each call.
    ScriptEngineHost& host_;
    QString name_;
};

// {x, y, width, height} of a rectangle with inclusive corners; the null
// rectangle answers all 0.
[[nodiscard]] QJSValue changed_bounds_object(ScriptEngineHost& host, const QRect& rect) {
    QJSEngine* engine = host.engine();
    // Without an engine no object can be made, and the undefined value returned here is what
    // redEye tests for before it builds its own result.
    if (engine == nullptr) {
        return QJSValue();
    }
    if (rect.isEmpty()) {
        return rect_to_js(*engine, Rect{0, 0, 0, 0});
    }
    // QRect's right and bottom lie inside the rectangle, hence the added 1: left 10 and right 19
    // give 19 - 10 + 1 = 10 columns.
    return rect_to_js(*engine,
                      Rect{rect.left(), rect.top(), rect.right() - rect.left() + 1, rect.bottom() - rect.top() + 1});
}

// The stroke settings that colour replacement and the background eraser
// share; false after raising a refusal, true also for a key it does not know
// (`handled` false).
struct StrokeKeys {
    // The members are references, so values go straight into the caller's stroke and an absent key
    // leaves the default found there. Both callers fill this struct by position; a reordering here
    // must be followed in each of them.
    QList<QPointF>& points;
    int& size;
    int& hardness;
    std::int32_t& tolerance;
    ColorMatchLimits& limits;
    ColorMatchSampling& sampling;
    QColor& background;
    // Tells a color the script gave from the one the variable held beforehand, which
    // sampling_complete could not do by looking at the color itself.
    bool background_given = false;

    [[nodiscard]] bool read(const RetouchOptionReader& reader, const QString& key, const QJSValue& value,
                            bool& handled) {
        // Set before the keys are compared, so a shared key with a bad value returns false as
        // handled. The flag is cleared at the end, for a key that matched none of the names.
        handled = true;
        if (key == QLatin1String("points")) {
            return reader.points(value, points);
        }
        if (key == QLatin1String("size")) {
            return reader.number(key, value, 1, 1024, size);
        }
        if (key == QLatin1String("hardness")) {
            return reader.number(key, value, 0, 100, hardness);
        }
        if (key == QLatin1String("tolerance")) {
            // number() writes to an int while the setting is a std::int32_t, so the value passes
            // through a local and reaches the setting after it was accepted.
            int read_tolerance = 0;
            if (!reader.number(key, value, 0, 100, read_tolerance)) {
                return false;
            }
            tolerance = read_tolerance;
            return true;
        }
        if (key == QLatin1String("limits")) {
            return reader.token(key, value, color_match_limits_from_token, limits);
        }
        if (key == QLatin1String("sampling")) {
            return reader.token(key, value, color_match_sampling_from_token, sampling);
        }
        if (key == QLatin1String("backgroundColor")) {
            background_given = reader.color(key, value, background) || background_given;
            return background_given;
        }
        handled = false;
        return true;
    }

    // Every property in the engine's order: the shared keys here, the others
    // through `extra` (key, value; false after raising). False after the
    // first refusal.
    template <typename Extra>
    [[nodiscard]] bool read_all(const RetouchOptionReader& reader, const QJSValue& options, Extra&& extra) {
        // The iterator covers the object's own properties, not inherited ones, and next() has to
        // run before name() and value() are valid.
        QJSValueIterator properties(options);
        while (properties.hasNext()) {
            properties.next();
            const QString key = properties.name();
            const QJSValue value = properties.value();
            bool handled = false;
            // The order of the tests keeps it to one refusal per call. If read() has refused a
            // shared key, extra is not asked. For "mode", read() returns true with handled false,
            // and extra then decides.
            if (!read(reader, key, value, handled) || (!handled && !extra(key, value))) {
                return false;
            }
        }
        return true;
    }

    // Background sampling needs its colour; checked once every key was read.
    [[nodiscard]] bool sampling_complete(const RetouchOptionReader& reader) const {
        // A script may write sampling before backgroundColor, so testing this while "sampling" is
        // being read would refuse a valid object.
        if (sampling == ColorMatchSampling::background_swatch && !background_given) {
            reader.raise("%1: sampling \"background\" needs backgroundColor.");
            return false;
        }
        return true;
    }
};

}  // namespace

// Unlike the other members here, this one accepts a call without an options object and runs with
// the defaults. Numbers out of range are clamped and not refused; an unknown key or method raises
// an error before the host is called.
QJSValue ScriptLayerObject::removeObject(const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        bool content_aware = true;
        // Marks an attempt that was not given. A given one is raised to at least 0 below, so -1
        // reaches the host just when the option is absent.
        int attempt = -1;
        int tone_match = 0;
        int feather = 0;
        if (options.isObject()) {
            QJSValueIterator properties(options);
            while (properties.hasNext()) {
                properties.next();
                const QString key = properties.name();
                const QJSValue value = properties.value();
                if (key == QLatin1String("attempt")) {
                    // toInt follows JavaScript's conversion: 7.9 becomes 7 and "abc" becomes 0. A
                    // negative number such as -3 ends as 0 and so cannot be mistaken for the -1 of
                    // an absent option.
                    attempt = std::max(value.toInt(), 0);
                } else if (key == QLatin1String("toneMatch")) {
                    // Brought into range silently: 150 is passed on as 100 and -5 as 0.
                    tone_match = std::clamp(value.toInt(), 0, 100);
                } else if (key == QLatin1String("feather")) {
                    feather = std::clamp(value.toInt(), 0, 250);
                } else if (key == QLatin1String("method")) {
                    const QString method = value.toString();
                    // The comparison is exact, including case, so "contentaware" is refused.
                    if (method != QLatin1String("contentAware") && method != QLatin1String("nearestEdge")) {
                        host_.throw_js_error(host_text("removeObject: method must be contentAware or nearestEdge."));
                        return QJSValue();
                    }
                    content_aware = method == QLatin1String("contentAware");
                } else {
                    host_.throw_js_error(host_text("removeObject: unknown option %1.").arg(key));
                    return QJSValue();
                }
            }
        }
        ScriptEngineHost::RemoveObjectOutcome outcome;
        if (!host_.remove_object_in_selection(session_id_, layer_id_, content_aware, attempt, tone_match, feather,
                                              &outcome)) {
            return QJSValue();
        }
        QJSValue result = host_.engine()->newObject();
        // Reported from the outcome and not from the requested method, so the script reads what
        // the host recorded, along with the values below.
        result.setProperty(QStringLiteral("method"),
                           outcome.content_aware ? QStringLiteral("contentAware") : QStringLiteral("nearestEdge"));
        result.setProperty(QStringLiteral("patches"), static_cast<double>(outcome.patches));
        result.setProperty(QStringLiteral("source"), outcome.source);
        result.setProperty(QStringLiteral("sourceCount"), outcome.source_count);
        result.setProperty(QStringLiteral("attempt"), outcome.attempt);
        return result;
    });
}

// Accepts a point or a box. All keys are read first, because whether a box was meant is known when
// width and height have both been looked for. With a box the host receives its centre as the point
// in addition to the box.
QJSValue ScriptLayerObject::redEye(const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const auto shape = [&] {
            host_.throw_js_error(host_text("redEye: pass {x, y} or {x, y, width, height}."));
            return QJSValue();
        };
        if (!options.isObject()) {
            return shape();
        }
        // Optionals keep a coordinate of 0 apart from one that was left out.
        std::optional<double> x, y, width, height;
        int pupil_size = 50;
        int darken_amount = 50;
        QJSValueIterator properties(options);
        while (properties.hasNext()) {
            properties.next();
            const QString key = properties.name();
            const QJSValue value = properties.value();
            // Runs before the key is compared, so an unknown key with a text value is reported as
            // not being a number, and one with a numeric value as unknown.
            if (!value.isNumber()) {
                host_.throw_js_error(host_text("redEye: %1 must be a number.").arg(key));
                return QJSValue();
            }
            const double number = std::round(value.toNumber());
            // A cast of NaN or of a huge double to int is undefined behaviour, and std::clamp does
            // not remove NaN. NaN is therefore read as 0, while an infinity ends at plus or minus
            // 1.0e9, which fits an int.
            const double bounded = std::isnan(number) ? 0.0 : std::clamp(number, -kLargestBoxValue, kLargestBoxValue);
            if (key == QLatin1String("x")) {
                x = bounded;
            } else if (key == QLatin1String("y")) {
                y = bounded;
            } else if (key == QLatin1String("width")) {
                width = bounded;
            } else if (key == QLatin1String("height")) {
                height = bounded;
            } else if (key == QLatin1String("pupilSize")) {
                // Any number is accepted and brought into range: 0 becomes 1 and 250 becomes 100.
                pupil_size = static_cast<int>(std::clamp(bounded, 1.0, 100.0));
            } else if (key == QLatin1String("darkenAmount")) {
                darken_amount = static_cast<int>(std::clamp(bounded, 1.0, 100.0));
            } else {
                host_.throw_js_error(host_text("redEye: unknown option %1.").arg(key));
                return QJSValue();
            }
        }
        // Both coordinates are required, and width and height come together or not at all. From
        // here on, testing width alone is enough to know that height is set too.
        if (!x || !y || width.has_value() != height.has_value()) {
            return shape();
        }
        QPoint point(static_cast<int>(*x), static_cast<int>(*y));
        std::optional<QRect> box;
        if (width) {
            // The sizes are already rounded, so 0.4 has become 0 and is refused, while 0.5 has
            // become 1 and passes.
            if (*width < 1 || *height < 1) {
                host_.throw_js_error(host_text("redEye: width and height must be at least 1."));
                return QJSValue();
            }
            // The sums need 64 bits. With x and width both at 1.0e9, right is 1999999999 and still
            // fits an int, but left + right is 2999999999 and does not; its half, 1499999999, fits
            // again.
            const auto left = static_cast<std::int64_t>(*x);
            const auto top = static_cast<std::int64_t>(*y);
            // Minus 1 because the corner is inclusive: x 10 with width 5 ends at column 14.
            const std::int64_t right = left + static_cast<std::int64_t>(*width) - 1;
            const std::int64_t bottom = top + static_cast<std::int64_t>(*height) - 1;
            box = QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
                        QPoint(static_cast<int>(right), static_cast<int>(bottom)));
            // Replaces the corner set above with the middle of the box. For columns 10 to 14 that
            // is 12; an odd sum is cut towards zero, so 10 to 13 gives 11.
            point = QPoint(static_cast<int>((left + right) / 2), static_cast<int>((top + bottom) / 2));
        }
        std::uint64_t pupil_pixels = 0;
        QRect changed;
        if (!host_.red_eye(session_id_, layer_id_, point, box, pupil_size, darken_amount, &pupil_pixels, &changed)) {
            return QJSValue();
        }
        QJSValue answer = changed_bounds_object(host_, changed);
        // Undefined means there was no engine, so returning here also keeps the newObject call
        // below from going through a null pointer.
        if (answer.isUndefined()) {
            return answer;
        }
        QJSValue result = host_.engine()->newObject();
        // Converted to double because QJSValue has no constructor for a 64-bit integer. Counts up
        // to 2^53 stay exact.
        result.setProperty(QStringLiteral("pupilPixels"), static_cast<double>(pupil_pixels));
        // The four bounds are copied one by one so that they stand beside pupilPixels in one flat
        // object.
        for (const char* key : {"x", "y", "width", "height"}) {
            result.setProperty(QLatin1String(key), answer.property(QLatin1String(key)));
        }
        return result;
    });
}

// The shared stroke keys are read by StrokeKeys and the remaining three by the lambda. Both write
// into one stroke, which goes to the host after the required keys and the sampling color have been
// checked.
QJSValue ScriptLayerObject::replaceColor(const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const RetouchOptionReader reader(host_, "replaceColor");
        const auto shape = [&] {
            host_.throw_js_error(host_text("replaceColor: pass {points, color} and optional settings."));
            return QJSValue();
        };
        if (!options.isObject()) {
            return shape();
        }
        ColorReplaceScriptStroke stroke;
        // Kept outside the stroke, which stores softness, the opposite scale. The default of 100
        // becomes a softness of 0.
        int hardness = 100;
        bool color_given = false;
        // Refers to fields of stroke and to the local hardness, so both have to stay in place
        // while keys is in use. The last entry is where backgroundColor is stored.
        StrokeKeys keys{stroke.points,
                        stroke.size,
                        hardness,
                        stroke.options.tolerance,
                        stroke.options.limits,
                        stroke.sampling,
                        stroke.background_color};
        const bool read = keys.read_all(reader, options, [&](const QString& key, const QJSValue& value) {
            if (key == QLatin1String("color")) {
                color_given = reader.color(key, value, stroke.color);
                return color_given;
            }
            if (key == QLatin1String("mode")) {
                return reader.token(key, value, color_replace_mode_from_token, stroke.options.mode);
            }
            if (key == QLatin1String("antiAlias")) {
                return reader.boolean(key, value, stroke.options.anti_alias);
            }
            // Reached by keys that neither StrokeKeys nor the tests above claimed, which is how a
            // misspelled option ends the call.
            reader.unknown(key);
            return false;
        });
        if (!read) {
            return QJSValue();
        }
        // An empty points array was already refused while reading, so an empty list here means
        // that the key was not given.
        if (!color_given || stroke.points.isEmpty()) {
            return shape();
        }
        if (!keys.sampling_complete(reader)) {
            return QJSValue();
        }
        // Done after reading, when hardness has its final value: 80 gives a softness of 20.
        stroke.softness = 100 - hardness;
        // Starts empty, and changed_bounds_object turns an empty rectangle into four zeros, so a
        // successful call that leaves it untouched reports no changed area.
        QRect changed(0, 0, 0, 0);
        if (!host_.color_replace(session_id_, layer_id_, stroke, &changed)) {
            return QJSValue();
        }
        return changed_bounds_object(host_, changed);
    });
}

// Follows the same path as replaceColor, with protectColor as its one key beyond the shared ones
// and points as the one required key.
QJSValue ScriptLayerObject::eraseBackground(const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const RetouchOptionReader reader(host_, "eraseBackground");
        if (!options.isObject()) {
            reader.required(QStringLiteral("points"));
            return QJSValue();
        }
        BackgroundEraserScriptStroke stroke;
        int hardness = 100;
        // The last slot, filled by backgroundColor, is bound to sample_color here. The order of
        // the entries must match the members of StrokeKeys.
        StrokeKeys keys{stroke.points,         stroke.size,     hardness,           stroke.options.tolerance,
                        stroke.options.limits, stroke.sampling, stroke.sample_color};
        const bool read = keys.read_all(reader, options, [&](const QString& key, const QJSValue& value) {
            if (key == QLatin1String("protectColor")) {
                // Read into a local first, so the stroke receives the color and the flag that
                // switches protection on together, and neither of them when the color is refused.
                QColor protect;
                if (!reader.color(key, value, protect)) {
                    return false;
                }
                stroke.protected_color = protect;
                stroke.protect = true;
                return true;
            }
            reader.unknown(key);
            return false;
        });
        if (!read) {
            return QJSValue();
        }
        if (stroke.points.isEmpty()) {
            reader.required(QStringLiteral("points"));
            return QJSValue();
        }
        if (!keys.sampling_complete(reader)) {
            return QJSValue();
        }
        stroke.softness = 100 - hardness;
        QRect changed(0, 0, 0, 0);
        if (!host_.erase_background(session_id_, layer_id_, stroke, &changed)) {
            return QJSValue();
        }
        return changed_bounds_object(host_, changed);
    });
}

// Works from one point and not from a stroke, so it has its own loop in place of StrokeKeys. Each
// branch leaves its success in read, and a single test after the chain ends the call on the first
// refusal.
QJSValue ScriptLayerObject::magicErase(const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const RetouchOptionReader reader(host_, "magicErase");
        const QString needed = QStringLiteral("x, y");
        if (!options.isObject()) {
            reader.required(needed);
            return QJSValue();
        }
        MagicEraserOptions settings;
        // Passed to the host even when the script gives no backgroundColor, in which case it stays
        // white.
        QColor background = Qt::white;
        std::optional<int> x, y;
        QJSValueIterator properties(options);
        while (properties.hasNext()) {
            properties.next();
            const QString key = properties.name();
            const QJSValue value = properties.value();
            int number = 0;
            bool read = true;
            if (key == QLatin1String("x") || key == QLatin1String("y")) {
                // Halves round away from zero, so 12.5 becomes 13. After a refusal number is still
                // 0 and is stored all the same, but the read test below returns before it can be
                // used.
                read = reader.number(key, value, -100000, 100000, number);
                (key == QLatin1String("x") ? x : y) = number;
            } else if (key == QLatin1String("opacity")) {
                read = reader.number(key, value, 0, 100, settings.opacity);
            } else if (key == QLatin1String("tolerance")) {
                // The range is 0 to 255 here, while the stroke members take a tolerance from 0 to
                // 100.
                read = reader.number(key, value, 0, 255, settings.tolerance);
            } else if (key == QLatin1String("antiAlias")) {
                read = reader.boolean(key, value, settings.anti_alias);
            } else if (key == QLatin1String("contiguous")) {
                read = reader.boolean(key, value, settings.contiguous);
            } else if (key == QLatin1String("sampleAllLayers")) {
                read = reader.boolean(key, value, settings.sample_all_layers);
            } else if (key == QLatin1String("backgroundColor")) {
                read = reader.color(key, value, background);
            } else {
                reader.unknown(key);
                return QJSValue();
            }
            // The reader has already raised the error, so nothing is raised a second time.
            if (!read) {
                return QJSValue();
            }
        }
        // Testing the optionals and not their values lets the point 0, 0 through.
        if (!x || !y) {
            reader.required(needed);
            return QJSValue();
        }
        QRect changed(0, 0, 0, 0);
        if (!host_.magic_erase(session_id_, layer_id_, QPoint(*x, *y), settings, background, &changed)) {
            return QJSValue();
        }
        return changed_bounds_object(host_, changed);
    });
}

}  // namespace velmor::ui
