// The document object's text members: new text layers of every kind, and
// finding and replacing text across the document's text layers. Every
// check runs before the host is called, so a refused call leaves no undo
// step.

#include "scripting/objects/script_document_object.h"

#include <QJSEngine>
#include <QJSValueIterator>

#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/vector/text_path.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_arguments.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_text_values.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_call_p.h"
#include "scripting/vector/script_vector_path.h"
#include "scripting/vector/script_vector_values.h"
#include "ui/text/text_layer_metadata.h"

namespace velmor::ui {

namespace {

using script_objects::ApiCall;
using script_objects::host_text;

// Smallest box side that box_side accepts, itself included. The box error in
// read_text_layer_options spells the number out in its text, so the two have to change together.
constexpr int kMinimumBoxSide = 16;
// Where text may be placed, as for text areas and paths.
constexpr double kTextPositionLimit = 1000000.0;

// Null counts as not given, just like undefined, so a script may pass {box: null} and get the same
// result as leaving the key out.
[[nodiscard]] bool given(const QJSValue& value) { return !value.isUndefined() && !value.isNull(); }

// To QJSValue arrays and functions are objects too, so isObject() alone would let a list pass as a
// set of options.
[[nodiscard]] bool plain_object(const QJSValue& value) {
    return value.isObject() && !value.isArray() && !value.isCallable();
}

// The comparison is exact and case-sensitive: "justifyAll" passes, "justifyall" does not. The
// error text for align in read_text_layer_options repeats these names and has to follow any change
// here.
[[nodiscard]] bool alignment_name(const QString& text) {
    static const char* const names[] = {"left",         "center",        "right",     "justify",
                                        "justifyCenter", "justifyRight", "justifyAll"};
    for (const char* name : names) {
        if (text == QLatin1String(name)) {
            return true;
        }
    }
    return false;
}

// A box side within the editor's limits, rounded halves away from zero.
[[nodiscard]] std::optional<int> box_side(const QJSValue& value) {
    // Numeric text is not converted, so "200" is refused where 200 is accepted. A missing side
    // arrives here as undefined and is refused the same way.
    if (!value.isNumber()) {
        return std::nullopt;
    }
    const double side = value.toNumber();
    // The limits are tested on the unrounded value: 15.6 is refused although it would round to 16,
    // while 16.5 passes and becomes 17. NaN compares false with both limits, so it takes the
    // isfinite test to stop it.
    if (!std::isfinite(side) || side < kMinimumBoxSide || side > kScriptTextBoxMaxSide) {
        return std::nullopt;
    }
    return static_cast<int>(std::round(side));
}

// The contour keys of addTextLayer; vector faults are thrown.
void read_text_contours(const QJSValue& options, ScriptEngineHost::TextLayerParams& params, bool has_box) {
    // At most one of box, area and path may shape the text. The function has no return after
    // invalid() and relies on it to throw, so code below each check can assume that the check
    // held. The caller turns the exception into a script error.
    const QJSValue area = options.property(QStringLiteral("area"));
    if (given(area)) {
        if (has_box) {
            script_vector::invalid("area/box");
        }
        VectorPath path = script_vector::parse_path(script_vector::object(area, false), false);
        if (!script_text_area_acceptable(path)) {
            script_vector::invalid("area.closedContour");
        }
        params.area = std::move(path);
    }
    const QJSValue along = options.property(QStringLiteral("path"));
    if (given(along)) {
        if (has_box) {
            script_vector::invalid("path/box");
        }
        // params.area is set only by the block above, so area has to be read before path for this
        // test to notice that both were given.
        if (params.area) {
            script_vector::invalid("path/area");
        }
        VectorPath path = script_vector::parse_path(script_vector::object(along, false), false);
        if (!valid_text_path(path)) {
            script_vector::invalid("path.oneContour");
        }
        // The range is checked against the parsed path, so it is read only once there is one.
        // Without pathRange the text gets the range that full_text_path_range works out for the
        // whole path.
        const QJSValue range_value = options.property(QStringLiteral("pathRange"));
        const TextPathRange range = given(range_value)
                                        ? script_text_path_range(range_value, path, QStringLiteral("pathRange"))
                                        : full_text_path_range(path);
        // The range must be complete by now, because the move empties the local path that it was
        // worked out from.
        params.path = TextPathFrame{std::move(path), range};
    }
}

// "x" or "y" of addTextLayer: absent is 0; anything else converts to a
// number that must be finite and within the coordinate range, cut toward
// zero as before, so that NaN and the infinities are not read as 0 and large
// numbers do not wrap.
bool read_text_position(ScriptEngineHost& host, const QJSValue& options, const char* key, int& out) {
    const QJSValue value = options.property(QString::fromLatin1(key));
    if (value.isUndefined() || value.isNull()) {
        out = 0;
        return true;
    }
    // A value that fails script_value_within_limits is never converted. It becomes NaN instead, so
    // the single test below refuses it together with real NaN, the infinities and numbers out of
    // range.
    const double number = script_value_within_limits(value) ? value.toNumber() : std::nan("");
    if (!std::isfinite(number) || std::fabs(number) > kTextPositionLimit) {
        // QString::arg replaces every occurrence of the lowest marker left, so one argument fills
        // both places of %2 and the message reads "from -1000000 to 1000000".
        host.throw_js_error(host_text("addTextLayer: %1 must be a finite number from -%2 to %2; got %3.")
                                .arg(QLatin1String(key))
                                .arg(static_cast<int>(kTextPositionLimit))
                                .arg(value.isNumber() ? script_number_text(number) : value.toString().left(40)));
        return false;
    }
    // Both 12.9 and -12.9 lose their fraction and give 12 and -12. The range test above keeps the
    // value well inside int, so the cast cannot overflow.
    out = static_cast<int>(std::trunc(number));
    return true;
}

// The options of addTextLayer, read in their fixed order; false after
// raising the first fault.
bool read_text_layer_options(ScriptEngineHost& host, const QJSValue& options,
                             ScriptEngineHost::TextLayerParams& params) {
    // Options that are not an object, undefined included, count as no options at all, and params
    // keeps the defaults it was made with.
    if (!options.isObject()) {
        return true;
    }
    // A misspelt key or a value of the wrong kind would otherwise be dropped
    // without a word.
    const ScriptArguments arguments(host, QStringLiteral("addTextLayer"));
    if (!arguments.known_options(options, {QStringLiteral("font"), QStringLiteral("size"), QStringLiteral("bold"),
                                           QStringLiteral("italic"), QStringLiteral("color"), QStringLiteral("x"),
                                           QStringLiteral("y"), QStringLiteral("orientation"),
                                           QStringLiteral("direction"), QStringLiteral("box"), QStringLiteral("area"),
                                           QStringLiteral("path"), QStringLiteral("pathRange"),
                                           QStringLiteral("align"), QStringLiteral("paragraph")})) {
        return false;
    }
    // The keys listed here are later read with isString() or isNumber(), which pass over a value
    // of another kind. This table refuses such values first, so that further down a failed kind
    // test can only mean undefined or null. The other keys are converted or checked where they are
    // read. QT_TRANSLATE_NOOP only marks the text for translation; host_text receives it when a
    // value is refused.
    const struct {
        const char* key;
        bool number;
        const char* takes;
    } typed[] = {
        {"font", false, QT_TRANSLATE_NOOP("velmor::ui::ScriptEngineHost", "a font family name")},
        {"size", true, QT_TRANSLATE_NOOP("velmor::ui::ScriptEngineHost", "a number of document pixels")},
        {"color", false,
         QT_TRANSLATE_NOOP("velmor::ui::ScriptEngineHost", "a colour text such as \"#ff8000\" or \"orange\"")},
        {"orientation", false, QT_TRANSLATE_NOOP("velmor::ui::ScriptEngineHost", "\"horizontal\" or \"vertical\"")},
        {"direction", false, QT_TRANSLATE_NOOP("velmor::ui::ScriptEngineHost", "\"auto\", \"ltr\" or \"rtl\"")},
        {"align", false, QT_TRANSLATE_NOOP("velmor::ui::ScriptEngineHost", "a paragraph alignment name")},
    };
    for (const auto& entry : typed) {
        const QJSValue value = options.property(QLatin1String(entry.key));
        if (given(value) && (entry.number ? !value.isNumber() : !value.isString())) {
            arguments.refuse(QLatin1String(entry.key), host_text(entry.takes), value);
            return false;
        }
    }
    const QJSValue font = options.property(QStringLiteral("font"));
    if (font.isString()) {
        params.font = font.toString();
    }
    // 0 or less keeps the editor's size, like a size not given.
    const QJSValue size = options.property(QStringLiteral("size"));
    if (size.isNumber()) {
        const double pixels = size.toNumber();
        // There is no lower limit, so -5 is stored as it is, but NaN and both infinities are
        // refused, minus infinity included.
        if (!std::isfinite(pixels) || pixels > kMaximumTextPixelSize) {
            host.throw_js_error(host_text("addTextLayer: size must be a number of document pixels up to %1 (0 or "
                                          "less keeps the current size); got %2.")
                                    .arg(kMaximumTextPixelSize)
                                    .arg(script_number_text(pixels)));
            return false;
        }
        params.size = pixels;
    }
    // These two follow JavaScript truthiness instead of a kind check: a missing key gives false, 1
    // gives true, and so does any nonempty text.
    params.bold = options.property(QStringLiteral("bold")).toBool();
    params.italic = options.property(QStringLiteral("italic")).toBool();
    const QJSValue color = options.property(QStringLiteral("color"));
    if (color.isString() && !parse_color(host, color.toString(), params.color)) {
        return false;
    }
    // The || stops at the first failure, so when both x and y are bad only the error for x is
    // raised.
    if (!read_text_position(host, options, "x", params.x) || !read_text_position(host, options, "y", params.y)) {
        return false;
    }
    const QJSValue orientation = options.property(QStringLiteral("orientation"));
    if (orientation.isString()) {
        const QString text = orientation.toString();
        if (text != QLatin1String("horizontal") && text != QLatin1String("vertical")) {
            host.throw_js_error(host_text("orientation must be 'horizontal' or 'vertical'."));
            return false;
        }
        params.orientation = text;
    }
    const QJSValue direction = options.property(QStringLiteral("direction"));
    if (direction.isString()) {
        const QString text = direction.toString();
        if (text != QLatin1String("auto") && text != QLatin1String("ltr") && text != QLatin1String("rtl")) {
            host.throw_js_error(host_text("direction must be 'auto', 'ltr' or 'rtl'."));
            return false;
        }
        params.direction = text;
    }
    const QJSValue box = options.property(QStringLiteral("box"));
    if (given(box)) {
        // Both sides are required. A box that is no object, a missing side and a side out of range
        // all end up as an empty optional and share one message.
        const std::optional<int> width = box.isObject() ? box_side(box.property(QStringLiteral("width"))) : std::nullopt;
        const std::optional<int> height =
            box.isObject() ? box_side(box.property(QStringLiteral("height"))) : std::nullopt;
        if (!width || !height) {
            host.throw_js_error(host_text("box must be {width, height} of at least 16 document pixels each."));
            return false;
        }
        params.box_width = *width;
        params.box_height = *height;
    }
    // box has been read by now, and its presence is passed on so that area and path can be refused
    // beside it. std::bad_alloc derives from std::exception, so its handler has to come first;
    // otherwise running out of memory would be reported as a fault in the vector data.
    try {
        read_text_contours(options, params, given(box));
    } catch (const std::bad_alloc&) {
        throw;  // the member barrier names the member
    } catch (const std::exception& error) {
        host.throw_js_error(script_vector::vector_error_message(error.what()));
        return false;
    }
    const QJSValue align = options.property(QStringLiteral("align"));
    if (align.isString()) {
        if (!alignment_name(align.toString())) {
            host.throw_js_error(host_text("align must be 'left', 'center', 'right', 'justify', 'justifyCenter', "
                                          "'justifyRight' or 'justifyAll'."));
            return false;
        }
        params.align = align.toString();
    }
    const QJSValue paragraph = options.property(QStringLiteral("paragraph"));
    if (given(paragraph) &&
        !parse_paragraph_metrics(host, paragraph, QStringLiteral("addTextLayer"), params.paragraph)) {
        // Options read before a fault stay in params, so after false the caller has to drop the
        // whole structure, as addTextLayer does by returning at once.
        return false;
    }
    return true;
}

// The search a script asked for; nothing after raising the first fault.
std::optional<ScriptEngineHost::TextSearchParams> parse_text_search(ScriptEngineHost& host, const Document& document,
                                                                    std::int64_t session_id, const QString& find,
                                                                    const QJSValue& options, const QString& method) {
    if (find.isEmpty()) {
        host.throw_js_error(host_text("%1: the text to find must not be empty.").arg(method));
        return std::nullopt;
    }
    ScriptEngineHost::TextSearchParams params;
    params.find = find;
    if (!given(options)) {
        return params;
    }
    if (!plain_object(options)) {
        host.throw_js_error(host_text("%1: options must be an object.").arg(method));
        return std::nullopt;
    }
    // Walking the keys, instead of asking for known ones, is what lets an unknown option be
    // refused. The iterator visits the object's own properties only, and the first faulty key it
    // meets decides which error is raised.
    QJSValueIterator it(options);
    while (it.hasNext()) {
        it.next();
        const QString key = it.name();
        const QJSValue value = it.value();
        if (key == QLatin1String("matchCase")) {
            params.options.case_sensitive = value.toBool();
        } else if (key == QLatin1String("wholeWords")) {
            params.options.whole_words = value.toBool();
        } else if (key == QLatin1String("layers")) {
            std::vector<std::uint64_t> ids;
            // Anything but an array gets length 0 and so fails like an empty array. That includes
            // null: {layers: null} is refused, not treated as a missing key.
            const double length = value.isArray() ? value.property(QStringLiteral("length")).toNumber() : 0;
            bool ok = length >= 1;
            // The loop ends at the first element that fails. A hole in the array reads as
            // undefined, yields no layer object and fails too. A layer listed twice is kept twice.
            for (quint32 i = 0; ok && static_cast<double>(i) < length; ++i) {
                const auto* layer = qobject_cast<ScriptLayerObject*>(value.property(i).toQObject());
                // Being a layer object is not enough: it must come from the same session, and its
                // id must still be found in the document, so a script's handle to a layer that has
                // since been removed is refused.
                ok = layer != nullptr && layer->session_id() == session_id &&
                     document.find_layer(layer->layer_id()) != nullptr;
                if (ok) {
                    ids.push_back(layer->layer_id());
                }
            }
            if (!ok) {
                host.throw_js_error(host_text("%1: layers must be a nonempty array of layers of this document.")
                                        .arg(method));
                return std::nullopt;
            }
            params.layers = std::move(ids);
        } else {
            host.throw_js_error(host_text("%1: unknown option %2.").arg(method, key));
            return std::nullopt;
        }
    }
    return params;
}

}  // namespace

// Text and options are first gathered into one TextLayerParams, and the host is called once with
// the complete set. The script gets back a layer object made from the id the host returned.
QJSValue ScriptDocumentObject::addTextLayer(const QJSValue& text, const QJSValue& options) {
    host_.continue_text_panel_batch();
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        if (read_document() == nullptr) {
            return QJSValue();
        }
        ScriptEngineHost::TextLayerParams params;
        // A string fills params.text and an array fills params.runs, never both. Other values are
        // not converted, so addTextLayer(5) is refused.
        if (text.isString()) {
            params.text = text.toString();
        } else if (text.isArray()) {
            if (!parse_text_runs(host_, text, QStringLiteral("addTextLayer"), params.runs)) {
                return QJSValue();
            }
        } else {
            host_.throw_js_error(host_text("addTextLayer: text must be a string or an array of runs."));
            return QJSValue();
        }
        if (!read_text_layer_options(host_, options, params)) {
            return QJSValue();
        }
        // The made flag alone tells success from failure; the id is not looked at unless it is
        // set.
        const auto [id, made] = host_.add_text_layer(session_id_, params);
        if (!made) {
            host_.throw_js_error(host_text("Could not create the text layer."));
            return QJSValue();
        }
        return make_layer_value(host_, session_id_, id);
    });
}

namespace {

// The shared start of findText and replaceText: the document, the engine
// and the search; nothing after raising why not.
std::optional<ScriptEngineHost::TextSearchParams> read_search(const ScriptDocumentObject& object,
                                                              const QString& find, const QJSValue& options,
                                                              const QString& method) {
    const Document* document = object.read_document();
    // The engine is tested here because both callers build their result with engine()->newObject()
    // and do not test it again.
    if (document == nullptr || object.host().engine() == nullptr) {
        return std::nullopt;
    }
    return parse_text_search(object.host(), *document, object.session_id(), find, options, method);
}

}  // namespace

// Only counts the matches, through the same option parsing as replaceText, so a script can pass
// the same find text and options to both and see what a replacement would meet.
QJSValue ScriptDocumentObject::findText(const QString& find, const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const std::optional<ScriptEngineHost::TextSearchParams> params =
            read_search(*this, find, options, QStringLiteral("findText"));
        if (!params) {
            return QJSValue();
        }
        const std::optional<TextSearchCounts> counts = host_.count_text(session_id_, *params);
        // Only an absent result is an error. Counts of zero are an ordinary answer and reach the
        // script as an object with zeros.
        if (!counts) {
            host_.throw_js_error(host_text("The document is no longer open."));
            return QJSValue();
        }
        QJSValue out = host_.engine()->newObject();
        out.setProperty(QStringLiteral("matches"), counts->matches);
        out.setProperty(QStringLiteral("layers"), counts->layers);
        out.setProperty(QStringLiteral("lockedMatches"), counts->locked_matches);
        out.setProperty(QStringLiteral("lockedLayers"), counts->locked_layers);
        return out;
    });
}

// Unlike the text to find, the replacement is not checked, so an empty one goes to the host as it
// is. The result has no lockedMatches, only the number of locked layers.
QJSValue ScriptDocumentObject::replaceText(const QString& find, const QString& replacement,
                                           const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const std::optional<ScriptEngineHost::TextSearchParams> params =
            read_search(*this, find, options, QStringLiteral("replaceText"));
        if (!params) {
            return QJSValue();
        }
        const std::optional<TextReplaceCounts> counts = host_.replace_text(session_id_, *params, replacement);
        // As in findText, an absent result raises an error, while a count of zero replacements is
        // returned like any other.
        if (!counts) {
            host_.throw_js_error(host_text("Could not edit the text layer."));
            return QJSValue();
        }
        QJSValue out = host_.engine()->newObject();
        out.setProperty(QStringLiteral("replaced"), counts->replaced);
        out.setProperty(QStringLiteral("layers"), counts->layers);
        out.setProperty(QStringLiteral("lockedLayers"), counts->locked_layers);
        return out;
    });
}

}  // namespace velmor::ui
