/*
 * Lets scripts read and set a document's perspective planes, and paste, place, clone or paint on a
 * layer through a plane. A member's body runs inside an ApiCall and guarded, turns loose script
 * values into typed ones with the readers below, and throws a script error at the first value that
 * does not fit. The pixel members then pass a callback to host_.perspective_edit, which supplies
 * the canvas and the target plane's geometry. What depends on that geometry or on the canvas is
 * checked in the callback, which refuses by returning false with a message. The layer id the edit
 * returns becomes the script's result, and no id becomes null.
 */
#include "scripting/objects/script_perspective_object.h"

#include <QColor>
#include <QJSEngine>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "core/perspective/perspective_canvas.h"
#include "core/perspective/perspective_sampler.h"
#include "core/perspective/plane_geometry.h"
#include "scripting/objects/script_document_object.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"

namespace velmor::ui {

using script_objects::ApiCall;
using script_objects::guarded;
using script_objects::host_text;

namespace {

// A finite number, or none; nothing of the value is converted otherwise.
std::optional<double> finite_number(const QJSValue& value) {
    if (!value.isNumber()) {
        return std::nullopt;
    }
    const double number = value.toNumber();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

// "length" as an integer: the fraction dropped, NaN and negatives 0, at most
// one past the longest array a member reads.
std::uint32_t array_length(const QJSValue& array) {
    const double length = array.property(QStringLiteral("length")).toNumber();
    // Written as a negated comparison so that NaN, for which every comparison is false, takes this
    // way out too.
    if (!(length > 0)) {
        return 0;
    }
    // The limit is applied before the cast, because converting a double beyond the range of
    // uint32_t is undefined. A length of 2.7 gives 2; any length over the limit gives the limit
    // plus one, which a caller can tell from an allowed length.
    return static_cast<std::uint32_t>(std::min<double>(std::trunc(length), kScriptArrayMaxLength + 1.0));
}

// [x, y] of two finite numbers, or an object whose x and y are numbers.
std::optional<PlanePoint> read_point(const QJSValue& value) {
    if (value.isArray()) {
        // Exactly two entries: [x] and [x, y, z] are both refused rather than padded or cut.
        if (array_length(value) != 2) {
            return std::nullopt;
        }
        const std::optional<double> x = finite_number(value.property(0));
        const std::optional<double> y = finite_number(value.property(1));
        if (!x || !y) {
            return std::nullopt;
        }
        return PlanePoint{*x, *y};
    }
    if (value.isObject()) {
        const QJSValue x = value.property(QStringLiteral("x"));
        const QJSValue y = value.property(QStringLiteral("y"));
        if (x.isNumber() && y.isNumber()) {
            return PlanePoint{x.toNumber(), y.toNumber()};
        }
    }
    return std::nullopt;
}

// Four points, bare or as an object's "corners".
std::optional<PlaneQuad> read_corners(const QJSValue& value) {
    // A bare array is taken as the corners themselves; any other object must hold them under
    // "corners".
    QJSValue array = value;
    if (!value.isArray()) {
        if (!value.isObject()) {
            return std::nullopt;
        }
        array = value.property(QStringLiteral("corners"));
        if (!array.isArray()) {
            return std::nullopt;
        }
    }
    if (array_length(array) != 4) {
        return std::nullopt;
    }
    PlaneQuad quad{};
    // One unreadable point rejects the whole quad. The corners keep the order the script gave
    // them; nothing here sorts them.
    for (quint32 i = 0; i < 4; ++i) {
        const std::optional<PlanePoint> point = read_point(array.property(i));
        if (!point) {
            return std::nullopt;
        }
        quad[i] = *point;
    }
    return quad;
}

// A number picks a plane of the list (the fraction dropped, NaN as 0); anything else is corners.
std::optional<PlaneQuad> read_plane(const QJSValue& value, const std::vector<PerspectivePlane>& planes) {
    if (value.isNumber()) {
        double index = value.toNumber();
        // Truncation goes toward zero: with two planes, 1.9 picks index 1, -0.5 picks index 0, and
        // 2 is refused. The range is tested on the double, before the cast, so infinity is refused
        // as well. With no planes even index 0 fails.
        index = std::isnan(index) ? 0.0 : std::trunc(index);
        if (index < 0 || index >= static_cast<double>(planes.size())) {
            return std::nullopt;
        }
        return planes[static_cast<std::size_t>(index)].corners;
    }
    return read_corners(value);
}

// Null when the value wraps no QObject or one of another class; callers must test for it before
// using the pointer, which stays owned elsewhere.
const ScriptLayerObject* layer_object(const QJSValue& value) {
    return qobject_cast<const ScriptLayerObject*>(value.toQObject());
}

// The counterpart of layer_object for documents, with the same null answer.
const ScriptDocumentObject* document_object(const QJSValue& value) {
    return qobject_cast<const ScriptDocumentObject*>(value.toQObject());
}

// A value that is not a string matches no keyword, so callers can compare the result without
// checking the type first.
QString text_of(const QJSValue& value) { return value.isString() ? value.toString() : QString(); }

// Only explicit_placement carries numbers of its own. The other two are worked out inside the edit
// callback, from the plane's geometry and the image size, neither of which is known while the
// options are read.
enum class PlacementKind { fill, fit, explicit_placement };

// A default-made value means fill. The inner placement counts only when kind is
// explicit_placement.
struct Placement {
    PlacementKind kind = PlacementKind::fill;
    PerspectivePlacement placement;
};

// Fill for undefined and "fill", fit for "fit", an explicit placement for an
// object; none with `bad_object` set for an object out of range.
std::optional<Placement> read_placement(const QJSValue& value, bool& bad_object) {
    // Cleared first, so that after a failure the flag tells an object with bad numbers (true) from
    // an unknown word or a wrong type (false). The callers choose their message by it.
    bad_object = false;
    if (value.isUndefined()) {
        return Placement{};
    }
    if (value.isString()) {
        const QString text = value.toString();
        if (text == QLatin1String("fill")) {
            return Placement{};
        }
        if (text == QLatin1String("fit")) {
            return Placement{PlacementKind::fit, {}};
        }
        return std::nullopt;
    }
    // Arrays and functions are objects to JavaScript as well. Turning them away here gives them
    // the message that lists the accepted forms, not the one about bad numbers.
    if (!value.isObject() || value.isArray() || value.isCallable()) {
        return std::nullopt;
    }
    const std::optional<double> x = finite_number(value.property(QStringLiteral("x")));
    const std::optional<double> y = finite_number(value.property(QStringLiteral("y")));
    const std::optional<double> rotation = finite_number(value.property(QStringLiteral("rotation")));
    const QJSValue scale_value = value.property(QStringLiteral("scale"));
    // A scale that is not a number counts as 1. One that is a number still has to pass the test
    // below, where !(scale > 0) refuses NaN along with zero and negatives.
    const double scale = scale_value.isNumber() ? scale_value.toNumber() : 1.0;
    if (!x || !y || !rotation || !(scale > 0) || !std::isfinite(scale)) {
        bad_object = true;
        return std::nullopt;
    }
    Placement placement{PlacementKind::explicit_placement, {}};
    placement.placement.center = {*x, *y};
    placement.placement.scale = scale;
    placement.placement.rotation = *rotation;
    // No option sets the aspect, so an explicit placement fixes it at 1.
    placement.placement.aspect = 1.0;
    return placement;
}

// stroke's number reader: a finite number replaces the default.
double brush_number(const QJSValue& options, const char* key, double fallback) {
    return finite_number(options.property(QLatin1String(key))).value_or(fallback);
}

// An array entry read as an integer of 0..255.
std::uint8_t color_channel(const QJSValue& value) {
    double number = value.isNumber() ? value.toNumber() : 0.0;
    // NaN is replaced before the clamp, which would let it through, and the clamp comes before the
    // cast, which is undefined for a value the type cannot hold. So 300 gives 255, -4 gives 0 and
    // 127.9 gives 127.
    number = std::isnan(number) ? 0.0 : std::trunc(number);
    return static_cast<std::uint8_t>(std::clamp(number, 0.0, 255.0));
}

}  // namespace

// Needs no document. Corners that cannot be read throw an error, while corners that read well but
// form an unusable shape are an ordinary answer, given as a word the script can compare.
QString ScriptPerspectiveObject::checkPlane(const QJSValue& corners) {
    const ApiCall call(host_);
    return guarded(host_, [&]() -> QString {
        const std::optional<PlaneQuad> quad = read_corners(corners);
        if (!quad) {
            host_.throw_js_error(host_text("checkPlane: pass four [x, y] corners."));
            return {};
        }
        switch (check_plane_quad(*quad)) {
            case kPlaneTooSmall:
                return QStringLiteral("tooSmall");
            case kPlaneCrossing:
                return QStringLiteral("crossing");
            case kPlaneConcave:
                return QStringLiteral("concave");
            default:
                return QString(QLatin1String(""));
        }
    });
}

QJSValue ScriptPerspectiveObject::getPlanes(const QJSValue& document) {
    const ApiCall call(host_);
    return guarded(host_, [&]() -> QJSValue {
        const ScriptDocumentObject* object = document_object(document);
        const std::optional<std::vector<PerspectivePlane>> planes =
            object != nullptr ? host_.perspective_planes(object->session_id()) : std::nullopt;
        QJSEngine* engine = host_.engine();
        // A value that is no document, a session the host has no plane list for, and a missing
        // engine all end in this one error. A list that is merely empty is no error and gives an
        // empty array.
        if (!planes || engine == nullptr) {
            host_.throw_js_error(host_text("getPlanes needs an open document."));
            return {};
        }
        QJSValue list = engine->newArray(static_cast<uint>(planes->size()));
        quint32 index = 0;
        for (const PerspectivePlane& plane : *planes) {
            QJSValue corners = engine->newArray(4);
            for (quint32 c = 0; c < 4; ++c) {
                QJSValue point = engine->newArray(2);
                point.setProperty(0, plane.corners[c].x);
                point.setProperty(1, plane.corners[c].y);
                corners.setProperty(c, point);
            }
            // The record has the form read_corners accepts, so a script can change what it got
            // here and hand it back to setPlanes, or pass one record as the plane of an edit.
            QJSValue record = engine->newObject();
            record.setProperty(QStringLiteral("corners"), corners);
            // A grid that is not above zero is reported as 0, which setPlanes in turn treats as no
            // grid given.
            record.setProperty(QStringLiteral("grid"), plane.grid > 0 ? plane.grid : 0.0);
            list.setProperty(index++, record);
        }
        return list;
    });
}

// Builds the complete list before the host sees any of it, so one bad plane leaves the document's
// planes as they were. The list replaces nothing piecemeal: an empty array hands over an empty
// list.
void ScriptPerspectiveObject::setPlanes(const QJSValue& document, const QJSValue& planes) {
    const ApiCall call(host_);
    guarded(host_, [&] {
        const ScriptDocumentObject* object = document_object(document);
        if (object == nullptr || !planes.isArray()) {
            host_.throw_js_error(host_text("setPlanes: pass a document and an array of planes."));
            return;
        }
        const std::uint32_t count = array_length(planes);
        std::vector<PerspectivePlane> list;
        for (std::uint32_t i = 0; i < count; ++i) {
            const QJSValue element = planes.property(i);
            const std::optional<PlaneQuad> corners = read_corners(element);
            if (!corners) {
                host_.throw_js_error(host_text("setPlanes: plane %1 needs four [x, y] corners.").arg(i));
                return;
            }
            PerspectivePlane plane;
            // Ids are given anew from the position, starting at 1, so the third plane gets 3.
            // getPlanes does not report ids, and a script therefore cannot carry one over.
            plane.id = static_cast<int>(i) + 1;
            plane.corners = *corners;
            // Only the record form can carry a grid. A plane given as a bare array keeps the
            // default of PerspectivePlane, and so does one whose grid is missing, not a number or
            // not above zero.
            if (element.isObject() && !element.isArray()) {
                const QJSValue grid = element.property(QStringLiteral("grid"));
                if (grid.isNumber() && grid.toNumber() > 0) {
                    plane.grid = grid.toNumber();
                }
            }
            list.push_back(plane);
        }
        if (!host_.set_perspective_planes(object->session_id(), std::move(list))) {
            host_.throw_js_error(host_text("setPlanes needs an open document."));
        }
    });
}

// Draws the source layer's pixels through a plane on the target layer. The target decides the
// session, and everything else is looked up in that session.
QJSValue ScriptPerspectiveObject::paste(const QJSValue& layer, const QJSValue& options) {
    const ApiCall call(host_);
    return guarded(host_, [&]() -> QJSValue {
        // The refusals below throw a script error and answer null. An exception from the core
        // takes the other way, through guarded, which answers undefined.
        const QJSValue null(QJSValue::NullValue);
        const ScriptLayerObject* target = layer_object(layer);
        if (target == nullptr || !options.isObject()) {
            host_.throw_js_error(host_text("perspective.paste: pass a layer and {plane, source}."));
            return null;
        }
        const std::int64_t session = target->session_id();
        // The stored planes matter only when the plane option is an index. A session that yields
        // none is treated as an empty list, so explicit corners still work there while every index
        // is refused.
        const std::vector<PerspectivePlane> planes = host_.perspective_planes(session).value_or(std::vector<PerspectivePlane>{});
        const std::optional<PlaneQuad> corners = read_plane(options.property(QStringLiteral("plane")), planes);
        const ScriptLayerObject* source = layer_object(options.property(QStringLiteral("source")));
        // The source pixels are fetched below by this session and the source's layer id. A layer
        // of another document has to be refused here, or its id would be looked up in the wrong
        // one.
        if (!corners || source == nullptr || source->session_id() != session) {
            host_.throw_js_error(host_text("perspective.paste: plane must be four [x, y] corners or a plane index, "
                                           "and source a layer of this document."));
            return null;
        }
        bool bad_object = false;
        const std::optional<Placement> placement =
            read_placement(options.property(QStringLiteral("placement")), bad_object);
        if (!placement) {
            host_.throw_js_error(
                bad_object ? host_text("perspective.paste: placement needs finite x and y and a positive scale.")
                           : host_text("perspective.paste: placement is \"fill\", \"fit\" or {x, y, scale, rotation}."));
            return null;
        }
        // Writing into the layer itself has to be asked for with exactly "layer"; anything else
        // gives false. stroke follows the same rule, and placeLayer has the opposite default.
        const bool into_layer = text_of(options.property(QStringLiteral("target"))) == QLatin1String("layer");
        const std::optional<PerspectiveLayerInput> pixels = host_.perspective_source_pixels(session, source->layer_id());
        if (!pixels) {
            host_.throw_js_error(host_text("perspective.paste: the source must be an 8-bit or 16-bit pixel layer."));
            return null;
        }
        // Refers into `pixels`, which must therefore live until perspective_edit returns. The
        // callback captures by reference too, so it may run only during that call.
        const PixelBuffer& image = pixels->pixels;
        const std::optional<std::uint64_t> written = host_.perspective_edit(
            session, target->layer_id(), *corners, into_layer,
            [&](PerspectiveCanvas& canvas, const PlaneGeometry& geometry, QString& /*message*/) {
                Homography mapping;
                // Fit and explicit numbers both become a placement and share placement_to_plane.
                // Fill takes its mapping straight from the plane's geometry and the image size.
                switch (placement->kind) {
                    case PlacementKind::explicit_placement:
                        mapping = placement_to_plane(placement->placement, image.width(), image.height());
                        break;
                    case PlacementKind::fit:
                        mapping = placement_to_plane(fit_placement(geometry, image.width(), image.height()),
                                                     image.width(), image.height());
                        break;
                    case PlacementKind::fill:
                        mapping = fill_plane_from_image(geometry, image.width(), image.height());
                        break;
                }
                (void)canvas.paste(geometry, image, mapping);
                return true;
            });
        return written ? make_layer_value(host_, session, *written) : null;
    });
}

// Works like paste with the layer as its own image: the pixels come from the canvas's lift, so no
// source option is read.
QJSValue ScriptPerspectiveObject::placeLayer(const QJSValue& layer, const QJSValue& options) {
    const ApiCall call(host_);
    return guarded(host_, [&]() -> QJSValue {
        const QJSValue null(QJSValue::NullValue);
        const ScriptLayerObject* target = layer_object(layer);
        if (target == nullptr || !options.isObject()) {
            host_.throw_js_error(host_text("perspective.placeLayer: pass a layer and {plane}."));
            return null;
        }
        const std::int64_t session = target->session_id();
        const std::vector<PerspectivePlane> planes = host_.perspective_planes(session).value_or(std::vector<PerspectivePlane>{});
        const std::optional<PlaneQuad> corners = read_plane(options.property(QStringLiteral("plane")), planes);
        if (!corners) {
            host_.throw_js_error(
                host_text("perspective.placeLayer: plane must be four [x, y] corners or a plane index."));
            return null;
        }
        bool bad_object = false;
        const std::optional<Placement> placement =
            read_placement(options.property(QStringLiteral("placement")), bad_object);
        if (!placement) {
            host_.throw_js_error(
                bad_object
                    ? host_text("perspective.placeLayer: placement needs finite x and y and a positive scale.")
                    : host_text("perspective.placeLayer: placement is \"fill\", \"fit\" or {x, y, scale, rotation}."));
            return null;
        }
        // Goes into the layer itself unless the script asks for "newLayer", the reverse of the
        // default in paste and stroke.
        const bool into_layer = text_of(options.property(QStringLiteral("target"))) != QLatin1String("newLayer");
        // Asked before the edit starts, so a layer of an unsuitable kind gets a message of its
        // own. Whether the layer is empty shows only once there is a canvas to lift from.
        if (!host_.perspective_layer_can_place(session, target->layer_id())) {
            host_.throw_js_error(host_text("perspective.placeLayer needs an 8-bit layer with transparency."));
            return null;
        }
        const std::optional<std::uint64_t> written = host_.perspective_edit(
            session, target->layer_id(), *corners, into_layer,
            [&](PerspectiveCanvas& canvas, const PlaneGeometry& geometry, QString& message) {
                const std::optional<PerspectiveCanvas::Lift> lift = canvas.lift(nullptr);
                if (!lift) {
                    message = host_text("perspective.placeLayer: the layer is empty.");
                    return false;
                }
                // The size of the lifted pixels is first known here, which is why fit and fill
                // cannot be settled while the options are read.
                const int width = lift->pixels.width();
                const int height = lift->pixels.height();
                // Starts from the explicit numbers, which stand when neither branch below applies;
                // fit and fill replace them entirely.
                PerspectivePlacement placed = placement->placement;
                if (placement->kind == PlacementKind::fit) {
                    placed = fit_placement(geometry, width, height);
                } else if (placement->kind == PlacementKind::fill) {
                    placed = fill_placement(geometry, width, height);
                }
                (void)canvas.paste(geometry, lift->pixels, placement_to_plane(placed, width, height));
                return true;
            });
        return written ? make_layer_value(host_, session, *written) : null;
    });
}

// Opens no ApiCall itself, because stroke does so for both callers.
QJSValue ScriptPerspectiveObject::clone(const QJSValue& layer, const QJSValue& options) {
    return stroke(layer, options, true);
}

// Takes the same path as clone with a color in place of a source, so "from", "sourcePlane" and
// "sample" are not read.
QJSValue ScriptPerspectiveObject::paint(const QJSValue& layer, const QJSValue& options) {
    return stroke(layer, options, false);
}

// Turns points given in image coordinates into one stroke in the coordinates of the plane. The
// flag decides which options are read and required: a source point for clone, an optional color
// for paint. Messages common to both take the member's name through %1.
QJSValue ScriptPerspectiveObject::stroke(const QJSValue& layer, const QJSValue& options, bool clone) {
    const ApiCall call(host_);
    return guarded(host_, [&]() -> QJSValue {
        const QJSValue null(QJSValue::NullValue);
        const QString name = clone ? QStringLiteral("perspective.clone") : QStringLiteral("perspective.paint");
        const ScriptLayerObject* target = layer_object(layer);
        if (target == nullptr || !options.isObject()) {
            host_.throw_js_error(host_text("%1: pass a layer and an options object.").arg(name));
            return null;
        }
        const std::int64_t session = target->session_id();
        const std::vector<PerspectivePlane> planes = host_.perspective_planes(session).value_or(std::vector<PerspectivePlane>{});
        const std::optional<PlaneQuad> corners = read_plane(options.property(QStringLiteral("plane")), planes);
        if (!corners) {
            host_.throw_js_error(host_text("%1: plane must be four [x, y] corners or a plane index.").arg(name));
            return null;
        }
        std::vector<PlanePoint> points;
        const QJSValue point_list = options.property(QStringLiteral("points"));
        // Missing points, or points that are not an array, leave the list empty and end in the "at
        // least one" error below, as an empty array does.
        if (point_list.isArray()) {
            const std::uint32_t count = array_length(point_list);
            for (std::uint32_t i = 0; i < count; ++i) {
                // array_length answers at most one past the limit, so an overlong array reaches i
                // == kScriptArrayMaxLength, where the entry is refused without being read. An
                // array of exactly the limit never gets that far.
                const std::optional<PlanePoint> point =
                    i < kScriptArrayMaxLength ? read_point(point_list.property(i)) : std::nullopt;
                if (!point) {
                    host_.throw_js_error(host_text("%1: points must be [x, y] pairs.").arg(name));
                    return null;
                }
                points.push_back(*point);
            }
        }
        if (points.empty()) {
            host_.throw_js_error(host_text("%1: points needs at least one [x, y] point.").arg(name));
            return null;
        }
        PerspectiveStrokeSetup setup;
        setup.mode = clone ? 0 : 1;
        // Numbers out of range move to the nearest limit instead of being refused, and missing or
        // non-finite ones take the default: opacity 250 gives 100, opacity 0 gives 1, hardness
        // 49.5 rounds to 50. Clamping before lround also keeps the result within an int.
        setup.size = std::clamp(brush_number(options, "size", 60.0), 1.0, 5000.0);
        setup.hardness = static_cast<int>(std::lround(std::clamp(brush_number(options, "hardness", 50.0), 0.0, 100.0)));
        setup.opacity = static_cast<int>(std::lround(std::clamp(brush_number(options, "opacity", 100.0), 1.0, 100.0)));
        // Cloning stays on the target plane unless the script names another source plane.
        std::optional<PlaneQuad> source_corners = corners;
        std::optional<PlanePoint> from;
        if (clone) {
            // Tests for presence, not for a usable value: a sourcePlane that is given but cannot
            // be read must end in the error below and not fall back silently to the target plane.
            // Even one set to undefined is refused.
            if (options.hasProperty(QStringLiteral("sourcePlane"))) {
                source_corners = read_plane(options.property(QStringLiteral("sourcePlane")), planes);
            }
            from = read_point(options.property(QStringLiteral("from")));
            if (!source_corners || !from) {
                host_.throw_js_error(
                    host_text("perspective.clone: from must be an [x, y] point on sourcePlane (default: plane)."));
                return null;
            }
        } else {
            const QJSValue color = options.property(QStringLiteral("color"));
            // Stays false for text that does not parse, an array of fewer than three entries and
            // any other type, so all of them meet in one error. Leaving the color out is allowed
            // and keeps the default of PerspectiveStrokeSetup.
            bool usable = false;
            if (color.isUndefined()) {
                usable = true;
            } else if (color.isString()) {
                QColor parsed;
                usable = parse_color_text(color.toString(), parsed);
                if (usable) {
                    // Only red, green and blue are taken from the text; alpha is fixed at 255, as
                    // in the array form.
                    setup.color = {static_cast<std::uint8_t>(parsed.red()), static_cast<std::uint8_t>(parsed.green()),
                                   static_cast<std::uint8_t>(parsed.blue()), 255};
                }
            } else if (color.isArray() && array_length(color) >= 3) {
                // Entries after the third are ignored, and color_channel adjusts odd values where
                // it could refuse them: [300, "x", 12.7] becomes 255, 0, 12.
                usable = true;
                setup.color = {color_channel(color.property(0)), color_channel(color.property(1)),
                               color_channel(color.property(2)), 255};
            }
            if (!usable) {
                host_.throw_js_error(host_text("perspective.paint: color is \"#rrggbb\" or [r, g, b]."));
                return null;
            }
        }
        const bool into_layer = text_of(options.property(QStringLiteral("target"))) == QLatin1String("layer");
        SampleLayers sample = SampleLayers::current;
        std::pair<PixelBuffer, PixelBuffer> context;
        // Leaving sample out means the current layer. Once present it must be one of the three
        // words, and a value that is not a string, such as 1, is refused like a misspelt word.
        if (clone && options.hasProperty(QStringLiteral("sample"))) {
            const QString text = text_of(options.property(QStringLiteral("sample")));
            if (text == QLatin1String("currentAndBelow")) {
                sample = SampleLayers::current_and_below;
            } else if (text == QLatin1String("all")) {
                sample = SampleLayers::all;
            } else if (text != QLatin1String("current")) {
                host_.throw_js_error(
                    host_text("perspective.clone: sample is \"current\", \"currentAndBelow\" or \"all\"."));
                return null;
            }
            // The two context buffers are fetched only when sampling reaches beyond the layer, and
            // ahead of the edit, so the callback just hands them to the canvas.
            if (sample != SampleLayers::current) {
                context = host_.perspective_sample_layers(session, target->layer_id());
            }
        }
        const std::optional<std::uint64_t> written = host_.perspective_edit(
            session, target->layer_id(), *corners, into_layer,
            [&](PerspectiveCanvas& canvas, const PlaneGeometry& geometry, QString& message) {
                // The rest of the setup came from the options; the target geometry exists only
                // once the host calls back.
                setup.target = geometry;
                // The first point has to map, because the clone offset is measured from it.
                // Without it the stroke is refused before it begins.
                const std::optional<PlanePoint> first = geometry.image_to_plane.map(points.front());
                if (!first) {
                    message = host_text("%1: the first point is past the plane's horizon.").arg(name);
                    return false;
                }
                if (clone) {
                    // The camera is worked out from the target plane alone, put in a list of one,
                    // and then applied to the source corners. The source geometry thus rests on
                    // the target's perspective and not on one of its own.
                    PerspectivePlane plane;
                    plane.id = 1;
                    plane.corners = *corners;
                    const std::array<PerspectivePlane, 1> one{plane};
                    const PerspectiveCamera camera = perspective_camera_for(one, canvas.width(), canvas.height());
                    const std::optional<PlaneGeometry> source = plane_geometry(*source_corners, camera);
                    const std::optional<PlanePoint> from_plane =
                        source ? source->image_to_plane.map(*from) : std::nullopt;
                    // Covers two failures: source corners that give no geometry, and a "from"
                    // point that does not map onto it.
                    if (!from_plane) {
                        message = host_text("perspective.clone: sourcePlane cannot be used.");
                        return false;
                    }
                    setup.source = *source;
                    // Chosen so that the first point plus the offset is the source point, both in
                    // plane coordinates: with the first at (2, 1) and "from" at (5, 1), the offset
                    // is (3, 0).
                    setup.source_offset = {from_plane->x - first->x, from_plane->y - first->y};
                }
                if (sample != SampleLayers::current) {
                    // Moving empties `context`, so the callback is good for a single run. The
                    // sampling choice is in place before the stroke begins.
                    canvas.set_sample_context(std::move(context.first), std::move(context.second));
                    canvas.set_sample_layers(sample);
                }
                canvas.begin_stroke(setup);
                // Starts again with the first point, so a stroke of a single point still makes one
                // stroke_to call.
                for (const PlanePoint& point : points) {
                    // A later point that does not map is left out and the stroke goes on: of A, B
                    // and C with B past the horizon, stroke_to gets A and then C.
                    if (const std::optional<PlanePoint> mapped = geometry.image_to_plane.map(point)) {
                        (void)canvas.stroke_to(*mapped);
                    }
                }
                (void)canvas.end_stroke();
                return true;
            });
        return written ? make_layer_value(host_, session, *written) : null;
    });
}

}  // namespace velmor::ui
