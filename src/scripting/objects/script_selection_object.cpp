/*
 * Gives scripts the means to read and change one document's selection. Script arguments are
 * checked here, and then the work goes to the host under the session id, so the object keeps no
 * selection data of its own. A refused argument raises a JavaScript error through the host and
 * returns before the selection is touched. Rectangles and ellipses share one checked path, masks
 * travel as gray blocks tied to a canvas rectangle, and the path and colour members read their
 * options through the vector helpers, which report bad input by throwing.
 */
#include "scripting/objects/script_selection_object.h"

#include <QColor>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJSEngine>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_format.h"
#include "core/selection/color_range.h"
#include "scripting/objects/script_arguments.h"
#include "scripting/objects/script_pixel_blocks.h"
#include "scripting/objects/script_values.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_call_p.h"
#include "scripting/vector/script_vector_path.h"
#include "scripting/vector/script_vector_values.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

using script_objects::ApiCall;
using script_objects::host_text;


// Largest width or height that select_shape accepts, inclusive: 30000 passes and 30001 raises an
// error.
constexpr int kMaxShapeSide = 30000;


// Looks the session up by id on each call, so a closed document shows up as null and callers have
// to test for it. The pointer leads into the session, so it should not be kept beyond the call
// that asked for it.
const Document* session_document(ScriptEngineHost& host, std::int64_t id) {
    const DocumentSession* session = host.window().session_with_id(id);
    return session != nullptr ? &session->document : nullptr;
}

// The four-int QRect constructor takes a width and a height, not a right and bottom edge, so the
// fields carry over unchanged.
QRect to_qrect(const Rect& rect) {
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

}  // namespace

// The host is held by reference and must outlive this object, while the session is held by id and
// may go away earlier.
ScriptSelectionObject::ScriptSelectionObject(ScriptEngineHost& host, std::int64_t session_id)
    : host_(host), session_id_(session_id) {}

bool ScriptSelectionObject::exists() const {
    ApiCall call(host_);
    return host_.has_selection(session_id_);
}

QJSValue ScriptSelectionObject::bounds() const {
    ApiCall call(host_);
    const Rect box = region_bounds(host_.selection_region(session_id_));
    QJSEngine* engine = host_.engine();
    // An empty box stands for having no selection. The engine is tested as well because the
    // rectangle object can only be built with one.
    if (box.empty() || engine == nullptr) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    return rect_to_js(*engine, box);
}

void ScriptSelectionObject::selectAll() {
    ApiCall call(host_);
    host_.select_all(session_id_);
}

void ScriptSelectionObject::deselect() {
    ApiCall call(host_);
    host_.deselect(session_id_);
}

// Shared body of selectRect and selectEllipse; the method name is used only in error texts. The
// checks run in a fixed order: finite numbers, positive size, size cap, then position. The
// position test relies on the size already being positive and capped.
void ScriptSelectionObject::select_shape(const char* method, double x_value, double y_value, double width_value,
                                         double height_value, bool ellipse, bool antialias) {
    ApiCall call(host_);
    const QString name = QString::fromLatin1(method);
    // Nothing is raised in this branch because the checker is given the host and the method name
    // to report with. NaN and infinity have to be gone before the conversions to int below.
    if (!ScriptArguments(host_, name).finite(
            {{"x", x_value}, {"y", y_value}, {"width", width_value}, {"height", height_value}},
            host_text("a number of document pixels"))) {
        return;
    }
    // The size is converted with saturation, so a huge value ends at the cap check and its message
    // instead of wrapping to some other number. The position has no such cap and uses the
    // conversion that can fail.
    const int width = script_int_saturated(width_value);
    const int height = script_int_saturated(height_value);
    if (width <= 0 || height <= 0) {
        host_.throw_js_error(host_text("%1 needs a positive size.").arg(name));
        return;
    }
    if (width > kMaxShapeSide || height > kMaxShapeSide) {
        host_.throw_js_error(host_text("%1 needs a size between 1 and %2.").arg(name, QString::number(kMaxShapeSide)));
        return;
    }
    // The far edges must stay within the int range too.
    const std::optional<int> x = script_int(x_value);
    const std::optional<int> y = script_int(y_value);
    // The size is subtracted from the limit rather than added to the position, because the
    // addition itself could overflow. With a width of 100, an x of 2147483547 still passes and
    // 2147483548 is refused.
    if (!x || !y || *x > std::numeric_limits<int>::max() - width || *y > std::numeric_limits<int>::max() - height) {
        host_.throw_js_error(host_text("%1 position is outside the supported range.").arg(name));
        return;
    }
    if (ellipse) {
        host_.select_ellipse(session_id_, QRect(*x, *y, width, height), antialias);
        return;
    }
    // A rectangle on whole pixels has no partly covered edge, so antialias is not used on this
    // branch.
    host_.select_region(session_id_, QRegion(*x, *y, width, height));
}

void ScriptSelectionObject::selectRect(double x, double y, double width, double height) {
    select_shape("selectRect", x, y, width, height, false, false);
}

// The options are checked before the numbers, so a bad options value is reported first. Null
// counts as a bad value here, unlike in setMask, where it means no options.
void ScriptSelectionObject::selectEllipse(double x, double y, double width, double height, const QJSValue& options) {
    bool antialias = true;
    if (!options.isUndefined()) {
        // For a value that is not an object the flag stays undefined, and the first half of the
        // next test does the refusing.
        const QJSValue flag = options.isObject() ? options.property(QStringLiteral("antiAlias")) : QJSValue();
        if (!options.isObject() || (!flag.isUndefined() && !flag.isBool())) {
            // The call guard is opened only on this error branch, since select_shape opens its own
            // on the normal one.
            ApiCall call(host_);
            host_.throw_js_error(host_text("selectEllipse options need antiAlias as true or false."));
            return;
        }
        // An options object without the key keeps anti-aliasing on; only an explicit false turns
        // it off.
        antialias = flag.isUndefined() || flag.toBool();
    }
    select_shape("selectEllipse", x, y, width, height, true, antialias);
}

void ScriptSelectionObject::smooth(double radius) {
    ApiCall call(host_);
    // Comparing with the floor refuses fractions such as 2.5. After this test the cast to int
    // below is exact and in range.
    if (!std::isfinite(radius) || radius < 1 || radius > 500 || radius != std::floor(radius)) {
        host_.throw_js_error(host_text("smooth needs a whole radius from %1 to %2.").arg(1).arg(500));
        return;
    }
    host_.smooth_selection(session_id_, static_cast<int>(radius));
}

void ScriptSelectionObject::feather(double radius) {
    ApiCall call(host_);
    // The finite test is needed for NaN, which compares false with both limits and would otherwise
    // pass. Fractions are allowed here, so the radius stays a double, unlike in smooth.
    if (!std::isfinite(radius) || radius < 0.1 || radius > 1000) {
        host_.throw_js_error(host_text("feather needs a radius from %1 to %2.")
                                 .arg(QString::number(0.1, 'g'), QString::number(1000.0, 'g')));
        return;
    }
    host_.feather_selection(session_id_, radius);
}

// Has three kinds of result: undefined when the call fails, null when no rectangle was given and
// no selected area lies on the canvas, and otherwise a block. A given rectangle goes straight to
// reading coverage, without asking first whether a selection exists.
QJSValue ScriptSelectionObject::getMask(const QJSValue& rect) {
    ApiCall call(host_);
    const QString method = QStringLiteral("getMask");
    const Document* document = session_document(host_, session_id_);
    QJSEngine* engine = host_.engine();
    if (document == nullptr || engine == nullptr) {
        host_.throw_js_error(host_text("The document is no longer open."));
        return QJSValue(QJSValue::UndefinedValue);
    }
    const Rect canvas = Rect::from_size(document->width(), document->height());
    Rect target;
    if (rect.isUndefined() || rect.isNull()) {
        if (!host_.has_selection(session_id_)) {
            return QJSValue(QJSValue::NullValue);
        }
        // The selection may reach past the canvas, so its bounds are clipped. On a canvas 100
        // wide, bounds at x 80 with width 50 become x 80 with width 20; bounds wholly outside give
        // null.
        target = intersect_rect(region_bounds(host_.selection_region(session_id_)), canvas);
        if (target.empty()) {
            return QJSValue(QJSValue::NullValue);
        }
    } else {
        const std::optional<Rect> clipped = parse_canvas_rect(host_, rect, canvas, method);
        if (!clipped) {
            return QJSValue(QJSValue::UndefinedValue);
        }
        target = *clipped;
    }
    // Coverage is read for exactly the target rectangle, so the bytes and the rectangle handed to
    // block_to_js describe the same area.
    const PixelBuffer coverage = host_.selection_coverage<PixelBuffer>(session_id_, to_qrect(target));
    return block_to_js(*engine, target, gray8_bytes(coverage));
}

// The block and all options are checked before the selection is touched, so a refused call leaves
// it as it was. After that the block is laid over a target rectangle, combined with the old
// coverage if asked, and stored as the new selection.
void ScriptSelectionObject::setMask(const QJSValue& mask, const QJSValue& options) {
    ApiCall call(host_);
    const QString method = QStringLiteral("setMask");
    const std::optional<PixelBlock> block = parse_block(host_, mask, 1, {}, method);
    if (!block) {
        return;
    }
    QString operation = QStringLiteral("replace");
    if (!options.isUndefined() && !options.isNull()) {
        if (!options.isObject() || options.isArray()) {
            host_.throw_js_error(host_text("%1 options must be an object.").arg(method));
            return;
        }
        if (!reject_unknown_keys(host_, options, {QStringLiteral("operation")}, method)) {
            return;
        }
        const QJSValue given = options.property(QStringLiteral("operation"));
        if (!given.isUndefined()) {
            // A value that cannot be read as text becomes an empty string, which matches none of
            // the four names and is refused below.
            operation = script_text(given).value_or(QString());
        }
    }
    CoverageCombine combine = CoverageCombine::replace;
    if (operation == QLatin1String("add")) {
        combine = CoverageCombine::add;
    } else if (operation == QLatin1String("subtract")) {
        combine = CoverageCombine::subtract;
    } else if (operation == QLatin1String("intersect")) {
        combine = CoverageCombine::intersect;
    } else if (operation != QLatin1String("replace")) {
        host_.throw_js_error(
            host_text("setMask: operation must be \"replace\", \"add\", \"subtract\" or \"intersect\"."));
        return;
    }
    // The document is looked up only after the options are read, because reading a property can
    // run a script getter and no document pointer should be held across that.
    const Document* document = session_document(host_, session_id_);
    if (document == nullptr) {
        host_.throw_js_error(host_text("The document is no longer open."));
        return;
    }
    const Rect canvas = Rect::from_size(document->width(), document->height());
    Rect target = block->rect;
    // The stored coverage takes the place of the whole selection, so combining has to span the old
    // area too. With a selection from x 0 to 50 and a block from 40 to 70, the target runs from 0
    // to 70; using the block's area alone would lose 0 to 40 on add.
    if (combine != CoverageCombine::replace) {
        target = unite_rect(target, region_bounds(host_.selection_region(session_id_)));
    }
    target = intersect_rect(target, canvas);
    if (target.empty()) {
        // With nothing left on the canvas, replace and intersect can only yield an empty
        // selection, so they deselect. Add and subtract would alter nothing and leave the
        // selection alone.
        if (combine == CoverageCombine::replace || combine == CoverageCombine::intersect) {
            host_.deselect(session_id_);
        }
        return;
    }
    PixelBuffer coverage = gray8_over(*block, target);
    if (combine != CoverageCombine::replace) {
        // The old coverage goes in first and the block's buffer last; that buffer also receives
        // the result stored below. The order matters for subtract, which takes the block away from
        // the old selection.
        combine_coverage(combine, selection_coverage_over(host_, session_id_, target), coverage);
    }
    host_.set_selection_coverage(session_id_, to_qrect(target), coverage);
}

// Runs inside vector_call because the parsing helpers throw on bad input. The path is required
// while the options may be left out. The key here is spelled antialias, whereas selectEllipse
// reads antiAlias.
void ScriptSelectionObject::fromPath(const QJSValue& path, const QJSValue& options) {
    script_vector::vector_call(host_, [&] {
        const VectorPath geometry = script_vector::parse_path(script_vector::object(path, false), false);
        const QJsonObject given = script_vector::object(options, true);
        script_vector::keys(given, {QLatin1String("antialias"), QLatin1String("feather"), QLatin1String("operation")});
        // Zero is allowed and is the default, meaning no feathering, whereas feather() starts at
        // 0.1.
        const double feather = script_vector::number(given, QLatin1String("feather"), 0.0, 0.0, 1000.0);
        const bool antialias = script_vector::boolean(given, QLatin1String("antialias"), true);
        const QString operation = script_vector::string(given, QLatin1String("operation"), QStringLiteral("replace"));
        if (operation != QLatin1String("replace") && operation != QLatin1String("add") &&
            operation != QLatin1String("subtract") && operation != QLatin1String("intersect")) {
            // Leaves by an exception, so the host call below only sees one of the four names.
            script_vector::invalid("operation");
        }
        host_.select_vector_path(session_id_, geometry, feather, antialias, operation);
    });
}

QJSValue ScriptSelectionObject::toPath(const QJSValue& options) {
    return script_vector::vector_call(host_, [&] {
        const QJsonObject given = script_vector::object(options, true);
        script_vector::keys(given, {QLatin1String("tolerance")});
        const double tolerance = script_vector::number(given, QLatin1String("tolerance"), 2.0, 0.5, 10.0);
        // The outlines go through the JSON path form, the same form that fromPath takes.
        return script_vector::to_js(host_, script_vector::path_json(host_.selection_vector_path(session_id_, tolerance)));
    });
}

}  // namespace velmor::ui

namespace velmor::ui {

namespace {

// At most this many colours in `colors` and `subtractColors` together.
constexpr int kMostColorRangeSamples = 32;

// One sample per colour text of the array under the key; the key when the
// value is not an array of colours the framework's parser reads.
void append_color_samples(const QJsonObject& options, QLatin1String key, bool subtract,
                          std::vector<ColorRangeSample>& samples) {
    // A missing key adds no samples and is no error; whether a colour is required is decided in
    // selectColorRange.
    if (!options.contains(key)) {
        return;
    }
    const QJsonValue value = options.value(key);
    if (!value.isArray()) {
        // The exception text is just the key, because selectColorRange puts it into its own
        // sentence. The length is passed along since a QLatin1String need not end in a null
        // character.
        throw std::invalid_argument(std::string(key.data(), static_cast<std::size_t>(key.size())));
    }
    for (const QJsonValue& entry : value.toArray()) {
        // An entry that is not a string becomes an invalid colour, so one test covers wrong types
        // and unreadable texts alike.
        const QColor color = entry.isString() ? QColor::fromString(entry.toString()) : QColor();
        if (!color.isValid()) {
            throw std::invalid_argument(std::string(key.data(), static_cast<std::size_t>(key.size())));
        }
        // Only red, green and blue are kept, and the last field marks a subtracting sample.
        // "#ff8000" under subtractColors becomes 255, 128, 0, 1.
        samples.push_back(ColorRangeSample{static_cast<std::uint8_t>(color.red()),
                                           static_cast<std::uint8_t>(color.green()),
                                           static_cast<std::uint8_t>(color.blue()), subtract ? std::uint8_t{1}
                                                                                             : std::uint8_t{0}});
    }
}

}  // namespace

// All options are read inside the try block and the host is called after it, so only option errors
// get the "Invalid selectColorRange option" wording.
void ScriptSelectionObject::selectColorRange(const QJSValue& options) {
    ApiCall call(host_);
    ColorRangeOptions parsed;
    int operation = 0;
    bool sample_all_layers = true;
    try {
        const QJsonObject given = script_vector::object(options, true);
        script_vector::keys(given, {QLatin1String("range"), QLatin1String("colors"), QLatin1String("subtractColors"),
                                    QLatin1String("fuzziness"), QLatin1String("invert"), QLatin1String("operation"),
                                    QLatin1String("sampleAllLayers")});
        const QString range = script_vector::string(given, QLatin1String("range"), QStringLiteral("sampled"));
        const std::optional<ColorRangeMode> mode = color_range_mode_from_token(range.toStdString());
        if (!mode) {
            throw std::invalid_argument("range");
        }
        parsed.mode = *mode;
        append_color_samples(given, QLatin1String("colors"), false, parsed.samples);
        // Has to be taken between the two appends: it counts the adding colours alone. With no
        // colors and two subtractColors the list holds two samples but this is 0, so the sampled
        // range is refused below.
        const std::size_t added = parsed.samples.size();
        append_color_samples(given, QLatin1String("subtractColors"), true, parsed.samples);
        // The limit applies to both lists together: 20 and 12 pass, 20 and 13 do not.
        if (parsed.samples.size() > static_cast<std::size_t>(kMostColorRangeSamples)) {
            throw std::invalid_argument("colors (at most " + std::to_string(kMostColorRangeSamples) +
                                        " with subtractColors)");
        }
        if (parsed.mode == ColorRangeMode::sampled && added == 0) {
            throw std::invalid_argument("colors (range \"sampled\" needs at least one)");
        }
        parsed.fuzziness = script_vector::integer(given, QLatin1String("fuzziness"), 40, 0, 200);
        parsed.invert = script_vector::boolean(given, QLatin1String("invert"), false);
        const QString combine = script_vector::string(given, QLatin1String("operation"), QStringLiteral("replace"));
        const QStringList operations{QStringLiteral("replace"), QStringLiteral("add"), QStringLiteral("subtract"),
                                     QStringLiteral("intersect")};
        // The position in the list is the number the host receives: 0 replace, 1 add, 2 subtract,
        // 3 intersect. Reordering the list would change what a script's operation does; an unknown
        // name gives -1.
        operation = static_cast<int>(operations.indexOf(combine));
        if (operation < 0) {
            throw std::invalid_argument("operation");
        }
        sample_all_layers = script_vector::boolean(given, QLatin1String("sampleAllLayers"), true);
    } catch (const std::bad_alloc&) {
        // Running out of memory is not a bad option. This handler must stand before the general
        // one, which would also catch it.
        throw;
    } catch (const std::exception& error) {
        host_.throw_js_error(
            host_text("Invalid selectColorRange option: %1.").arg(QString::fromUtf8(error.what())));
        return;
    }
    // The host reports failure as a text, and an empty one means success.
    const QString error = host_.select_color_range(session_id_, parsed, operation, sample_all_layers);
    if (!error.isEmpty()) {
        host_.throw_js_error(error);
    }
}

}  // namespace velmor::ui
