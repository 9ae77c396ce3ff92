// The document members that change the document as a whole: image size,
// canvas size, bit depth, colour profile, crops and trim. Every argument is
// checked before the run's undo step is taken, except the crop refusals,
// which the engines find only on the document itself.

#include "scripting/objects/script_document_object.h"

#include <QJSEngine>
#include <QStringList>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/color/rgb_profile.h"
#include "core/edit/document_crop.h"
#include "core/edit/document_resize.h"
#include "core/edit/perspective_crop.h"
#include "core/edit/resample.h"
#include "core/edit/artboards.h"
#include "core/edit/trim.h"
#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "formats/flatten_for_trim.h"
#include "scripting/objects/script_arguments.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "ui/layers/layer_content.h"

namespace velmor::ui {

namespace {

using script_objects::ApiCall;
using script_objects::host_text;

// The error messages further down spell these limits out as digits, so a changed limit needs its
// message changed too. The perspective limit bounds the requested output size and is ten times the
// side limit.
constexpr int kDocumentSideLimit = 30000;
constexpr double kCanvasOffsetLimit = 30000.0;
constexpr double kPerspectiveSizeLimit = 300000.0;

// Numbers reach these members as the script gave them, so that NaN, an
// infinity or a number past the int range is refused, not read as 0 or
// wrapped; fractions are cut toward zero as an int parameter would.
std::optional<int> side_of(double value) {
    // The range is tested after the fraction is cut: 800.9 gives 800, 0.9 gives 0 and is refused,
    // and 30000.5 still passes as 30000.
    const std::optional<int> whole = script_int(value);
    return whole && *whole >= 1 && *whole <= kDocumentSideLimit ? whole : std::nullopt;
}

// Halves away from zero.
int rounded(double value) { return static_cast<int>(std::round(value)); }

// Built from the engine's own list of methods, so the error text follows that list when a method
// is added.
QString quoted_resample_ids() {
    QStringList ids;
    for (const ResampleMethod method : all_resample_methods()) {
        const std::string_view id = resample_method_id(method);
        // A string_view need not end in NUL, so its size goes along with the pointer.
        ids << QStringLiteral("\"%1\"").arg(QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())));
    }
    return ids.join(QStringLiteral(", "));
}

// The engine's own text and number conversions recurse into nested values
// without a bound; a value beyond the checked limits reads as nothing.
std::optional<QString> text_of(const QJSValue& value) {
    if (!script_value_within_limits(value)) {
        return std::nullopt;
    }
    return value.toString();
}

// NaN stands for a value beyond the limits; the caller's isfinite test then refuses it together
// with true NaN input.
double number_of(const QJSValue& value) {
    return script_value_within_limits(value) ? value.toNumber() : std::nan("");
}

// Null counts as not given, so {method: null} behaves like a missing method.
bool has(const QJSValue& object, const char* key) {
    const QJSValue value = object.property(QString::fromLatin1(key));
    return !value.isUndefined() && !value.isNull();
}

}  // namespace

// Checks the size and the method, then leaves the resizing to the host. Options that are not an
// object are passed over, and the automatic method is used.
void ScriptDocumentObject::resizeImage(double width_value, double height_value, const QJSValue& options) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() {
        const std::optional<int> width = side_of(width_value);
        const std::optional<int> height = side_of(height_value);
        if (!width || !height) {
            host_.throw_js_error(host_text("resizeImage needs a size between 1 and 30000."));
            return;
        }
        ResampleMethod method = ResampleMethod::automatic;
        if (options.isObject() && has(options, "method")) {
            const std::optional<QString> id = text_of(options.property(QStringLiteral("method")));
            // An unreadable value and an unknown name both end as an empty optional, so one
            // message serves for both.
            const std::optional<ResampleMethod> parsed =
                id ? parse_resample_method(id->toStdString()) : std::nullopt;
            if (!parsed) {
                host_.throw_js_error(host_text("resizeImage method must be one of %1.").arg(quoted_resample_ids()));
                return;
            }
            method = *parsed;
        }
        // This read serves as a check that the document is there before the host is called.
        if (read_document() == nullptr) {
            return;
        }
        static_cast<void>(host_.resize_session_image(session_id_, *width, *height, static_cast<int>(method)));
    });
}

// Takes one of two paths. Without an options object the canvas is resized directly; with one, a
// frame is worked out from the anchor or offset, new area gets a fill colour, and the selection is
// moved along with the picture.
void ScriptDocumentObject::resizeCanvas(double width_value, double height_value, const QJSValue& options) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() {
        const std::optional<int> width_side = side_of(width_value);
        const std::optional<int> height_side = side_of(height_value);
        if (!width_side || !height_side) {
            host_.throw_js_error(host_text("resizeCanvas needs a size between 1 and 30000."));
            return;
        }
        const int width = *width_side;
        const int height = *height_side;
        // Gives "Layer 0" in the user's language, the name for a background layer that becomes an
        // ordinary one.
        const std::string release_name = host_text("Layer %1").arg(0).toStdString();
        if (!options.isObject()) {
            Document* document = write_document();
            if (document == nullptr) {
                return;
            }
            // Whether a layer counts as the background depends on the canvas size, so this has to
            // be asked with the old size, before the resize.
            const bool had_background =
                background_layer(document->layers(), document->width(), document->height()) != nullptr;
            // The id is remembered instead of a pointer, and the layer is looked up again after
            // the resize. Reading the first layer is allowed here because a background was found,
            // so the list is not empty.
            const std::uint64_t background_id = had_background ? document->layers().front().id() : 0;
            document->resize_canvas(width, height);
            // The same test with the new size shows whether the layer still qualifies. If it does
            // not, it is released under the new name; a layer that was no background before is
            // left alone.
            if (had_background && background_layer(document->layers(), width, height) == nullptr) {
                if (Layer* former = document->find_layer(background_id)) {
                    release_background(*former, release_name);
                }
            }
            host_.note_structure_changed(session_id_);
            return;
        }
        std::optional<int> x;
        std::optional<int> y;
        std::optional<CanvasAnchor> anchor;
        QColor fill(255, 255, 255);
        QJSEngine* engine = host_.engine();
        if (engine == nullptr) {
            return;
        }
        // Object.keys from the script engine yields the object's own enumerable names, so
        // inherited properties are not taken for options.
        const QJSValue keys =
            engine->globalObject().property(QStringLiteral("Object")).property(QStringLiteral("keys")).call({options});
        const int count = keys.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < count; ++i) {
            const QString key = keys.property(static_cast<quint32>(i)).toString();
            const QJSValue value = options.property(key);
            // An option set to undefined counts as left out, so {x: undefined} can still go with
            // an anchor. Null is not skipped: a null x is refused as not being a number.
            if (value.isUndefined()) {
                continue;
            }
            if (key == QLatin1String("x") || key == QLatin1String("y")) {
                // A string such as "10" is not converted here but becomes NaN and is refused.
                const double number = value.isNumber() ? value.toNumber() : std::nan("");
                // The range is tested before rounding, which keeps the cast to int in bounds. An
                // accepted 10.5 becomes 11 and -10.5 becomes -11.
                if (!std::isfinite(number) || std::fabs(number) > kCanvasOffsetLimit) {
                    host_.throw_js_error(host_text("resizeCanvas %1 must be a number between -30000 and 30000.")
                                             .arg(key));
                    return;
                }
                (key == QLatin1String("x") ? x : y) = rounded(number);
            } else if (key == QLatin1String("fill")) {
                if (!parse_color(host_, text_of(value).value_or(QString()), fill)) {
                    return;
                }
            } else if (key == QLatin1String("anchor")) {
                const std::optional<QString> token = text_of(value);
                anchor = token ? canvas_anchor_from_token(token->toStdString()) : std::nullopt;
                if (!anchor) {
                    host_.throw_js_error(
                        host_text("resizeCanvas anchor must be one of %1.")
                            .arg(QStringLiteral("\"topLeft\", \"top\", \"topRight\", \"left\", \"center\", "
                                                "\"right\", \"bottomLeft\", \"bottom\", \"bottomRight\"")));
                    return;
                }
            } else {
                host_.throw_js_error(host_text("resizeCanvas: unknown option %1.").arg(key));
                return;
            }
        }
        // Tested after the loop, so the order in which the script names its options makes no
        // difference.
        if (anchor && (x || y)) {
            host_.throw_js_error(host_text("resizeCanvas takes an anchor or x and y, not both."));
            return;
        }
        const Document* current = read_document();
        if (current == nullptr) {
            return;
        }
        // This refusal applies to the path with options; the plain resize above does not ask for
        // it. It comes before the writing access, so a refused call changes nothing.
        if (document_contains_smart_filters(*current) || document_contains_unparsed_smart_objects(*current)) {
            host_.throw_js_error(
                host_text("Rasterize Smart Filters and Smart Objects (Layer > Rasterize in the window) before "
                          "resizing the canvas with an anchor or offset."));
            return;
        }
        // The frame is the new canvas in old coordinates, so an offset enters with its sign
        // turned. With x = 20, no y and a size of 500 by 400 the frame is {-20, 0, 500, 400}, and
        // the old corner lands at (20, 0).
        const Rect old_canvas{0, 0, current->width(), current->height()};
        // Either offset alone is enough to choose this form, with the missing one read as 0. With
        // neither, the anchor decides, and top left is the default.
        const Rect frame = x || y ? Rect{-x.value_or(0), -y.value_or(0), width, height}
                                  : canvas_resize_frame(old_canvas, anchor.value_or(CanvasAnchor::top_left), width,
                                                        height);
        std::optional<QRect> selection_rect;
        PixelBuffer coverage;
        // The selection is saved before the document changes, while its position still refers to
        // the old canvas.
        if (host_.has_selection(session_id_)) {
            selection_rect = host_.selection_region(session_id_).boundingRect();
            coverage = host_.selection_coverage<PixelBuffer>(session_id_, *selection_rect);
        }
        Document* document = write_document();
        if (document == nullptr) {
            return;
        }
        resize_canvas_to_frame(*document, frame, edit_color(fill), false, release_name);
        static_cast<void>(grow_canvas_to_artboards(*document));
        // The selection moves by the same amount as the picture: a frame at -20 shifts it 20
        // pixels to the right. Empty coverage is not put back.
        if (selection_rect && !coverage.empty()) {
            host_.set_selection_coverage(session_id_, selection_rect->translated(-frame.x, -frame.y), coverage);
        }
        host_.note_structure_changed(session_id_);
    });
}

// Checks the depth, the document's current depth and its colour mode in that order, then converts.
// The undo step comes last, so neither a refusal nor a request for the present depth takes one.
void ScriptDocumentObject::convertBitDepth(double bits_value) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() {
        // Compared as the script gave it, without cutting fractions: 16.5 and NaN match none of
        // the three and become 0, which is refused below.
        const int bits = bits_value == 8.0 || bits_value == 16.0 || bits_value == 32.0 ? static_cast<int>(bits_value) : 0;
        BitDepth depth = BitDepth::u8;
        if (bits == 16 || bits == 32) {
            // The switch guards the way up to 16 and 32 bits; converting to 8 bits does not ask
            // for it.
            if (!deep_editing_enabled()) {
                host_.throw_js_error(host_text("16 and 32-bit editing is not enabled."));
                return;
            }
            depth = bits == 16 ? BitDepth::u16 : BitDepth::f32;
        } else if (bits != 8) {
            host_.throw_js_error(host_text("convertBitDepth takes 8, 16 or 32."));
            return;
        }
        const Document* current = read_document();
        // Being at the wanted depth already is no error; the call simply ends.
        if (current == nullptr || current->color_state().depth == depth) {
            return;
        }
        if (current->palette_editing() && depth != BitDepth::u8) {
            host_.throw_js_error(host_text("Indexed documents are 8-bit only."));
            return;
        }
        Document* document = write_document();
        if (document == nullptr) {
            return;
        }
        convert_document_depth(*document, depth);
        host_.note_structure_changed(session_id_);
    });
}

// Reads the options, loads the target profile, checks the document's state and converts a copy.
// The document itself is replaced once the conversion has succeeded.
void ScriptDocumentObject::convertToProfile(const QString& profile, const QJSValue& options) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() {
        RenderingIntent intent = RenderingIntent::relative_colorimetric;
        bool black_point_compensation = true;
        // Null and undefined both mean the defaults: relative colorimetric with black point
        // compensation. Inside the object, by contrast, a null intent is refused, since there
        // undefined alone means left out.
        if (!options.isUndefined() && !options.isNull()) {
            if (!options.isObject()) {
                host_.throw_js_error(host_text("convertToProfile options must be an object."));
                return;
            }
            const QJSValue given_intent = options.property(QStringLiteral("intent"));
            if (!given_intent.isUndefined()) {
                const std::optional<RenderingIntent> parsed =
                    given_intent.isString() ? rendering_intent_from_token(given_intent.toString().toStdString())
                                            : std::nullopt;
                if (!parsed) {
                    host_.throw_js_error(host_text("intent must be \"perceptual\", \"relative-colorimetric\", "
                                                   "\"saturation\" or \"absolute-colorimetric\"."));
                    return;
                }
                intent = *parsed;
            }
            const QJSValue bpc = options.property(QStringLiteral("blackPointCompensation"));
            if (!bpc.isUndefined()) {
                if (!bpc.isBool()) {
                    host_.throw_js_error(host_text("blackPointCompensation must be true or false."));
                    return;
                }
                black_point_compensation = bpc.toBool();
            }
        }
        // An empty target stands for sRGB from here on. That is why a file that yields no bytes
        // has to be refused below; it would otherwise convert to sRGB without a word.
        std::vector<std::uint8_t> target;
        if (profile.compare(QLatin1String("sRGB"), Qt::CaseInsensitive) != 0) {
            // A path holding a NUL is not opened; the target stays empty and the common error for
            // an unusable profile follows.
            if (!script_objects::path_holds_nul(profile)) {
                target = read_rgb_profile(std::filesystem::path(profile.toStdU16String()));
            }
            if (target.empty()) {
                host_.throw_js_error(
                    host_text("convertToProfile takes \"sRGB\" or the path of an RGB profile file: %1").arg(profile));
                return;
            }
        }
        const Document* current = read_document();
        if (current == nullptr) {
            return;
        }
        if (current->palette_editing()) {
            host_.throw_js_error(host_text("Convert an Indexed document to RGB Color first."));
            return;
        }
        if (host_.session_cmyk_proof(session_id_)) {
            host_.throw_js_error(host_text("Leave CMYK Proof before converting to another RGB profile."));
            return;
        }
        // The conversion can fail on the document's content, so it runs on a copy. A failure then
        // leaves the document as it was and takes no undo step.
        Document converted = *current;
        if (!convert_document_rgb_profile(converted, target, intent, black_point_compensation,
                                          TextRasters::keep_text_pixels)) {
            // `current` still points to the unconverted document here, and its depth selects the
            // message that explains the failure.
            host_.throw_js_error(current->color_state().depth == BitDepth::f32
                                     ? host_text("32-bit documents convert only between matrix-based RGB profiles.")
                                     : host_text("The profile cannot be used for this conversion."));
            return;
        }
        Document* document = write_document();
        if (document == nullptr) {
            return;
        }
        *document = std::move(converted);
        host_.note_structure_changed(session_id_);
    });
}

// The numbers are checked first, then the document is opened for writing, and the crop engine has
// the last word on whether the rectangle meets the canvas.
void ScriptDocumentObject::crop(double x_value, double y_value, double width_value, double height_value) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() {
        // Runs before the integer conversions, so NaN or an infinity is reported with the name of
        // the argument it came in.
        if (!ScriptArguments(host_, QStringLiteral("crop"))
                 .finite({{"x", x_value}, {"y", y_value}, {"width", width_value}, {"height", height_value}},
                         host_text("a number of document pixels"))) {
            return;
        }
        // Sizes take the saturating conversion and the origin takes the one that can fail. An
        // origin without an int value is therefore reported as outside the canvas, like one the
        // engine turns down.
        const int width = script_int_saturated(width_value);
        const int height = script_int_saturated(height_value);
        if (width <= 0 || height <= 0) {
            host_.throw_js_error(host_text("crop needs a positive size."));
            return;
        }
        const std::optional<int> x = script_int(x_value);
        const std::optional<int> y = script_int(y_value);
        if (!x || !y) {
            host_.throw_js_error(host_text("crop rectangle is outside the canvas."));
            return;
        }
        Document* document = write_document();
        if (document == nullptr) {
            return;
        }
        // The refusal is known once the engine has seen the document, after the writing access was
        // taken. The early return skips the structure note.
        if (!crop_document(*document, Rect{*x, *y, width, height})) {
            host_.throw_js_error(host_text("crop rectangle is outside the canvas."));
            return;
        }
        host_.note_structure_changed(session_id_);
    });
}

// Takes four corners as [x, y] pairs or as {x, y} objects, and the two forms may be mixed. The
// output size comes from the corners unless the options override it.
void ScriptDocumentObject::perspectiveCrop(const QJSValue& corners, const QJSValue& options) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() {
        PerspectiveQuad quad{};
        bool valid = corners.isArray() && corners.property(QStringLiteral("length")).toInt() == 4;
        // `valid` is part of the loop condition, so the first bad corner ends the loop and nothing
        // of a later one is read.
        for (quint32 i = 0; valid && i < 4; ++i) {
            const QJSValue corner = corners.property(i);
            QJSValue px;
            QJSValue py;
            // Arrays are objects too, so this test has to stand before the isObject one.
            if (corner.isArray()) {
                valid = corner.property(QStringLiteral("length")).toInt() == 2;
                px = corner.property(0);
                py = corner.property(1);
            } else if (corner.isObject()) {
                px = corner.property(QStringLiteral("x"));
                py = corner.property(QStringLiteral("y"));
            } else {
                valid = false;
            }
            // isNumber is asked before the value is converted, so strings such as "5" are refused
            // and not turned into numbers.
            valid = valid && px.isNumber() && py.isNumber() && std::isfinite(px.toNumber()) &&
                    std::isfinite(py.toNumber());
            if (valid) {
                // The quad is flat, with x and y side by side: corner 2 fills entries 4 and 5.
                quad[i * 2] = px.toNumber();
                quad[i * 2 + 1] = py.toNumber();
            }
        }
        if (!valid) {
            host_.throw_js_error(host_text("perspectiveCrop needs four corners: [[x, y], [x, y], [x, y], [x, y]] or "
                                           "four {x, y} points."));
            return;
        }
        // Computed first and used as the fallback for each side on its own, so {width: 800} keeps
        // the computed height.
        auto [width, height] = perspective_crop_auto_size(quad);
        double resolution = 0.0;
        if (!options.isUndefined() && !options.isNull()) {
            // A missing option returns true and leaves `out` empty, which lets the code below tell
            // "not given" from a given value. False is kept for values of the wrong type or below
            // the minimum.
            const auto read = [&](const char* key, double minimum, std::optional<double>& out) {
                const QJSValue value = options.property(QString::fromLatin1(key));
                if (value.isUndefined() || value.isNull()) {
                    return true;
                }
                if (!value.isNumber() || !std::isfinite(value.toNumber()) || value.toNumber() < minimum) {
                    return false;
                }
                out = value.toNumber();
                return true;
            };
            std::optional<double> given_width;
            std::optional<double> given_height;
            std::optional<double> given_resolution;
            // isObject stands first, so the properties are read from a real object alone. A
            // missing size counts as 1.0 in the two limit tests and passes them.
            const bool ok = options.isObject() && read("width", 1.0, given_width) &&
                            read("height", 1.0, given_height) && read("resolution", 0.0, given_resolution) &&
                            given_width.value_or(1.0) <= kPerspectiveSizeLimit &&
                            given_height.value_or(1.0) <= kPerspectiveSizeLimit;
            if (!ok) {
                host_.throw_js_error(host_text("perspectiveCrop options are {width, height, resolution}: sizes "
                                               "from 1 to 300000, resolution 0 or more."));
                return;
            }
            // The limit of 300000 was tested above, so the rounded value fits an int; 640.5 gives
            // 641.
            width = given_width ? rounded(*given_width) : width;
            height = given_height ? rounded(*given_height) : height;
            resolution = given_resolution.value_or(0.0);
        }
        Document* document = write_document();
        if (document == nullptr) {
            return;
        }
        // The engine judges the shape of the corners and the artboards itself, so this refusal
        // comes after the writing access.
        if (!perspective_crop_document(*document, quad, width, height, EditColor{255, 255, 255, 255})) {
            host_.throw_js_error(host_text("perspectiveCrop corners must form a convex shape, and documents with "
                                           "artboards cannot be cropped."));
            return;
        }
        // Zero, whether given or by default, leaves the print resolution alone. It is set after
        // the crop has succeeded, to the same value in both directions.
        if (resolution > 0.0) {
            document->print_settings().horizontal_resolution = resolution;
            document->print_settings().vertical_resolution = resolution;
        }
        host_.note_structure_changed(session_id_);
    });
}

// Returns the kept rectangle, in the coordinates from before the crop. Null says that nothing was
// trimmed, while undefined goes with a refused call.
QJSValue ScriptDocumentObject::trim(const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        TrimBasis basis = TrimBasis::transparent;
        // Sides that the script does not name keep the defaults of TrimSides.
        TrimSides sides;
        int tolerance = 0;
        if (!options.isUndefined() && !options.isNull()) {
            if (!options.isObject()) {
                host_.throw_js_error(host_text("trim options must be an object."));
                return {};
            }
            if (has(options, "basedOn")) {
                const std::optional<QString> id = text_of(options.property(QStringLiteral("basedOn")));
                const std::optional<TrimBasis> parsed = id ? parse_trim_basis(id->toStdString()) : std::nullopt;
                if (!parsed) {
                    host_.throw_js_error(
                        host_text("trim basedOn must be one of \"transparent\", \"topLeft\", \"bottomRight\"."));
                    return {};
                }
                basis = *parsed;
            }
            // Reads a side by the script's own truth rules, so 0 turns it off and 1 turns it on.
            // Null or undefined leaves the default in place.
            const auto side = [&](const char* key, bool& out) {
                if (has(options, key)) {
                    out = options.property(QString::fromLatin1(key)).toBool();
                }
            };
            side("top", sides.top);
            side("bottom", sides.bottom);
            side("left", sides.left);
            side("right", sides.right);
            if (has(options, "tolerance")) {
                // Other kinds of value are converted as JavaScript would, so "12" works as 12,
                // while "abc" becomes NaN and is refused. The range test precedes rounding, and
                // 12.5 ends as 13.
                const double value = number_of(options.property(QStringLiteral("tolerance")));
                if (!std::isfinite(value) || value < 0.0 || value > 255.0) {
                    host_.throw_js_error(host_text("trim tolerance must be a number from 0 to 255."));
                    return {};
                }
                tolerance = rounded(value);
            }
        }
        const Document* current = read_document();
        if (current == nullptr) {
            return {};
        }
        if (document_has_artboards(*current)) {
            host_.throw_js_error(host_text("trim does not apply to a document with artboards."));
            return {};
        }
        // The bounds are searched on a flattened image with reading access alone, so finding
        // nothing to trim costs no undo step.
        const std::optional<Rect> kept =
            trim_bounds(flatten_document_for_trim(*current), basis, sides, tolerance);
        // Two cases end here without a change: no bounds were found, or they equal the whole
        // canvas and the crop would do nothing.
        if (!kept || *kept == Rect{0, 0, current->width(), current->height()}) {
            return QJSValue(QJSValue::NullValue);
        }
        Document* document = write_document();
        // The order matters: crop_document runs once the document is known to be there, and if
        // either step fails the script gets null.
        if (document == nullptr || !crop_document(*document, *kept)) {
            return QJSValue(QJSValue::NullValue);
        }
        host_.note_structure_changed(session_id_);
        // The crop is already done at this point; without an engine to build the rectangle object
        // the script gets undefined.
        return host_.engine() != nullptr ? rect_to_js(*host_.engine(), *kept) : QJSValue();
    });
}

}  // namespace velmor::ui
