/*
 * Implements the object through which a script reads and changes one layer of an open document. It
 * holds a session id and a layer id instead of a pointer, and looks the layer up anew in its
 * members. Members that change the document check their input where they can, then have the host
 * prepare the mutation, through write_layer, write_layer_slot or directly, and fetch the document
 * again before touching it. Afterwards they tell the host what changed, as a pixel area, as
 * structure or as both. Transforms, filters, plug-ins and strokes are passed to the host under the
 * same two ids. Free helpers, shared with the document object, move layer trees and make or fill
 * pixel buffers.
 */
#include "scripting/objects/script_layer_object.h"

#include <functional>
#include <set>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QPointF>
#include <QRegion>

#include "core/edit/artboards.h"
#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_links.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "core/model/smart_filter_stack.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "scripting/objects/script_arguments.h"
#include "scripting/objects/script_document_object.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/session/layer_tree_copies.h"

namespace velmor::ui {

namespace {

using script_objects::ApiCall;
using script_objects::host_text;

// Looks the text up in the main window's translation context, so it must match a source text there
// word for word. Otherwise Qt returns it untranslated.
QString window_text(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// The longest side fillRect accepts. It applies to the size asked for, even where the rectangle
// would be cut to a much smaller layer.
constexpr int kMaxFillSize = 30000;
constexpr int kMaxArtboardCanvas = kArtboardCanvasLimit;

QRect render_rect(const Layer& layer) { return qrect_from_rect(layer_render_bounds(layer)); }

// The presence of the key decides. Its value is not looked at.
bool layer_carries_smart_object(const Layer& layer) {
    return layer.metadata().find("velmor.smart_object") != layer.metadata().end();
}

// Converting a double outside the target's range is undefined in C++, so this is asked before such
// casts. NaN and infinities fail as well.
bool fits_int(double value) {
    return std::isfinite(value) && value >= static_cast<double>(std::numeric_limits<int>::min()) &&
           value <= static_cast<double>(std::numeric_limits<int>::max());
}

// For sums formed in long long first: adding two ints as ints could overflow before there was
// anything to test.
bool fits_int(long long value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// Searches the whole tree, nested layers included, for another layer with the same group number,
// and stops at the first one. `except_id` keeps a layer from counting as its own partner.
bool link_group_shared(const std::vector<Layer>& layers, std::uint64_t except_id, std::uint32_t group) {
    for (const Layer& layer : layers) {
        if (layer.id() != except_id && layer.link_group() == group) {
            return true;
        }
        if (link_group_shared(layer.children(), except_id, group)) {
            return true;
        }
    }
    return false;
}

// Every rectangle the move shifts stays within the int range.
bool subtree_moves_within_range(const Layer& layer, long long dx, long long dy) {
    // Empty rectangles pass. For the others both edges count: with x 2147483000, width 600 and dx
    // 100 the left edge still fits in an int at 2147483100, but the right edge at 2147483700 does
    // not.
    const auto fits = [&](const Rect& r) {
        return r.empty() || (fits_int(r.x + dx) && fits_int(r.y + dy) && fits_int(r.x + dx + r.width) &&
                             fits_int(r.y + dy + r.height));
    };
    // The mask is tested even when it is not linked and would stay where it is, so the check leans
    // towards refusing.
    if (!fits(layer.bounds()) || (layer.artboard() && !fits(layer.artboard()->bounds)) ||
        (layer.mask() && !fits(layer.mask()->bounds))) {
        return false;
    }
    for (const Layer& child : layer.children()) {
        if (!subtree_moves_within_range(child, dx, dy)) {
            return false;
        }
    }
    return true;
}

// The layer and its descendants in tree order whose smart filters must be
// rendered again once they moved.
void collect_smart_filter_layers(const Layer& layer, std::vector<std::uint64_t>& ids) {
    // Ids are kept instead of pointers because the caller goes on using the list while the host
    // renders one layer after another.
    if (layer.smart_filter_stack() != nullptr) {
        ids.push_back(layer.id());
    }
    for (const Layer& child : layer.children()) {
        collect_smart_filter_layers(child, ids);
    }
}

}  // namespace

// ---- helpers shared by the layer and document objects ----

namespace {

// New pixels are RGB with alpha at the document's depth, or 8-bit when there is no document.
// script_fresh_pixels and script_fresh_pixel_bytes both rely on this, so the estimate matches the
// buffer made.
PixelFormat script_fresh_format(const Document* document) {
    const BitDepth depth = document != nullptr ? document_bit_depth(*document) : BitDepth::u8;
    return PixelFormat{ColorMode::rgb, depth, 4};
}

}  // namespace

PixelBuffer script_fresh_pixels(const Document* document, int width, int height) {
    return PixelBuffer(width, height, script_fresh_format(document));
}

// Counts in 64 bits and takes negative sides as 0: 30000 by 30000 pixels at 8 bits are
// 3,600,000,000 bytes, more than an int holds. Callers pass the result to check_script_memory
// before they change the layer.
std::int64_t script_fresh_pixel_bytes(const Document* document, int width, int height) {
    return std::int64_t{std::max(width, 0)} * std::max(height, 0) *
           static_cast<std::int64_t>(bytes_per_pixel(script_fresh_format(document)));
}

// Gives a three-channel layer an alpha channel so that a fill can write transparency. Empty layers
// and those with another channel count are left alone, which makes a second call do nothing.
void promote_script_rgb_pixels(Layer& layer) {
    // Refers into the layer itself, so it must not be read once set_pixels has replaced the buffer
    // below.
    const PixelBuffer& source = std::as_const(layer).pixels();
    if (source.empty() || source.format().channel_count != 3) {
        return;
    }
    PixelFormat format = source.format();
    format.channel_count = 4;
    PixelBuffer widened(source.width(), source.height(), format);
    const int width = source.width();
    const bool eight_bit = format.depth == BitDepth::u8;
    const std::size_t in_size = bytes_per_pixel(source.format());
    const std::size_t out_size = bytes_per_pixel(format);
    for (int y = 0; y < source.height(); ++y) {
        const std::uint8_t* in = source.row(y).data();
        std::uint8_t* out = widened.row(y).data();
        for (int x = 0; x < width; ++x) {
            // 8-bit pixels are copied byte by byte and made opaque. Other depths go through
            // load_pixel, which then also supplies the fourth value that store_pixel writes.
            if (eight_bit) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            } else {
                store_pixel(format, out, load_pixel(source.format(), in));
            }
            in += in_size;
            out += out_size;
        }
    }
    // Kept aside and set again after set_pixels, so the layer holds its place whatever replacing
    // the buffer does to its bounds.
    const Rect bounds = layer.bounds();
    layer.set_pixels(std::move(widened));
    layer.set_bounds(bounds);
}

// Encodes one colour in the layer's own format. Sixteen bytes hold the largest case, four 32-bit
// floats. With smaller formats the rest stays zero, and write_fill copies just the bytes of one
// pixel.
std::array<std::uint8_t, 16> script_fill_pixel(PixelFormat format, const QColor& color) {
    std::array<float, 4> value = {static_cast<float>(color.red()), static_cast<float>(color.green()),
                                  static_cast<float>(color.blue()), static_cast<float>(color.alpha())};
    // Float pixels take linear light, so the three colour channels are decoded from sRGB while
    // keeping the 0 to 255 scale: 128 is about 0.502, decodes to about 0.216 and is stored as
    // about 55. Alpha is not a colour value and stays as given.
    if (format.depth == BitDepth::f32) {
        for (int c = 0; c < 3; ++c) {
            value[static_cast<std::size_t>(c)] =
                static_cast<float>(srgb_decode(value[static_cast<std::size_t>(c)] / 255.0) * 255.0);
        }
    }
    std::array<std::uint8_t, 16> pixel{};
    store_pixel(format, pixel.data(), value);
    return pixel;
}

// The position that scripts see: the frame of an artboard, otherwise the stored bounds. The
// getters for x, y and bounds share it with move_to, so assigning x its own value works out as a
// move by zero.
Rect script_layer_position_bounds(const Layer& layer) {
    if (layer.artboard()) {
        return layer.artboard()->bounds;
    }
    return layer.bounds();
}

// Moves what travels with a layer besides its bounds: the linked raster mask, the vector shape and
// the linked vector mask. Unlinked masks stay in place. The bounds are the caller's task, as in
// offset_layer_recursive.
void translate_script_moved_layer(Layer& layer, int dx, int dy) {
    if (std::as_const(layer).mask() && layer_mask_linked(layer)) {
        layer.translate_linked_mask(dx, dy);
    }
    if (const VectorShapeContent* shape = layer.vector_shape()) {
        // The shape is shifted as a copy and handed back through the setter for translated
        // content, instead of being changed in place behind the layer's back.
        VectorShapeContent moved = *shape;
        translate_vector_shape_content(moved, dx, dy);
        layer.set_vector_shape_translated(std::move(moved));
    }
    if (const LayerVectorMask* mask = layer.vector_mask(); mask != nullptr && !mask->unlinked) {
        LayerVectorMask moved = *mask;
        translate_vector_path(moved.path, dx, dy);
        // The raster made from the path has to move by the same amount, or the two would no longer
        // lie over each other. An empty raster has no position to correct.
        if (!moved.raster.empty()) {
            moved.raster_bounds.x += dx;
            moved.raster_bounds.y += dy;
        }
        layer.set_vector_mask_translated(std::move(moved));
    }
}

// Shifts a layer and its descendants by the same amounts. It tests no ranges, so the additions
// rely on a check made beforehand, as move_to does with subtree_moves_within_range.
void offset_layer_recursive(Layer& layer, int dx, int dy, int document_width, int document_height) {
    if (layer.artboard()) {
        layer.translate_artboard(dx, dy);
    }
    const Rect bounds = layer.bounds();
    // Empty bounds are left as they are, but masks, shapes and smart object placement below still
    // move.
    if (!bounds.empty()) {
        layer.set_bounds(Rect{bounds.x + dx, bounds.y + dy, bounds.width, bounds.height});
    }
    translate_script_moved_layer(layer, dx, dy);
    translate_smart_object_placement(layer, dx, dy);
    (void)document_width;
    (void)document_height;
    // Asks through the const accessor first, so the writable child list is requested only for
    // layers that have children.
    if (!std::as_const(layer).children().empty()) {
        for (Layer& child : layer.children()) {
            offset_layer_recursive(child, dx, dy, document_width, document_height);
        }
    }
}

// ---- the layer object ----

ScriptLayerObject::ScriptLayerObject(ScriptEngineHost& host, std::int64_t session_id, std::uint64_t layer_id)
    : QObject(nullptr), host_(host), session_id_(session_id), layer_id_(layer_id) {}

// Raises the script error itself, so callers only have to return on null. A closed document and a
// deleted layer give the same message. The pointer leads into the document and must not be kept
// across a mutation.
const Layer* ScriptLayerObject::read_layer() const {
    const Document* document = script_objects::session_document_const(host_, session_id_);
    const Layer* layer = document != nullptr ? document->find_layer(layer_id_) : nullptr;
    if (layer == nullptr) {
        host_.throw_js_error(host_text("The layer no longer exists."));
    }
    return layer;
}

// Works like write_layer but returns the sibling list and the index within it, for callers that
// insert next to the layer.
std::optional<LayerLocation> ScriptLayerObject::write_layer_slot() {
    const Document* current = script_objects::session_document_const(host_, session_id_);
    // Tested before prepare_mutation, so a script still holding a deleted layer does not prepare a
    // change that never comes.
    if (current == nullptr || current->find_layer(layer_id_) == nullptr) {
        host_.throw_js_error(host_text("The layer no longer exists."));
        return std::nullopt;
    }
    if (!host_.prepare_mutation(session_id_)) {
        return std::nullopt;
    }
    // The document and the layer's place are looked up after prepare_mutation, not carried over
    // from the check above.
    Document* document = script_objects::session_document(host_, session_id_);
    std::optional<LayerLocation> slot =
        document != nullptr ? find_layer_location(document->layers(), layer_id_) : std::nullopt;
    if (!slot) {
        host_.throw_js_error(host_text("The layer no longer exists."));
    }
    return slot;
}

// The gate for changes to this layer: it checks that the layer exists, has the host prepare the
// mutation and returns a writable pointer, or null. Call it after validating arguments, because
// from here on the document counts as being changed.
Layer* ScriptLayerObject::write_layer() {
    Document* document = script_objects::session_document(host_, session_id_);
    if (document == nullptr || std::as_const(*document).find_layer(layer_id_) == nullptr) {
        host_.throw_js_error(host_text("The layer no longer exists."));
        return nullptr;
    }
    // When the host refuses, null is returned and no error is raised at this point.
    if (!host_.prepare_mutation(session_id_)) {
        return nullptr;
    }
    // Fetched a second time because the first pointer dates from before prepare_mutation.
    document = script_objects::session_document(host_, session_id_);
    Layer* layer = document != nullptr ? document->find_layer(layer_id_) : nullptr;
    if (layer == nullptr) {
        host_.throw_js_error(host_text("The layer no longer exists."));
    }
    return layer;
}

QString ScriptLayerObject::id() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QString {
        if (read_layer() == nullptr) {
            return QString();
        }
        // Given as text because a script number holds whole values exactly only up to 2 to the
        // power of 53, while ids have 64 bits.
        return QString::number(layer_id_);
    });
}

QString ScriptLayerObject::name() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QString {
        const Layer* layer = read_layer();
        return layer != nullptr ? QString::fromStdString(layer->name()) : QString();
    });
}

void ScriptLayerObject::set_name(const QString& name) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        Layer* layer = write_layer();
        if (layer == nullptr) {
            return;
        }
        layer->set_name(name.toStdString());
        host_.note_structure_changed(session_id_);
    });
}

double ScriptLayerObject::opacity() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> double {
        const Layer* layer = read_layer();
        return layer != nullptr ? script_opacity_percent(layer->opacity()) : 0.0;
    });
}

void ScriptLayerObject::set_opacity(double value) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        // Only NaN and infinities are refused here. A finite number outside 0 to 100 goes on to
        // script_opacity_fraction.
        if (!std::isfinite(value)) {
            host_.throw_js_error(host_text("opacity needs a number between 0 and 100."));
            return;
        }
        Layer* layer = write_layer();
        if (layer == nullptr) {
            return;
        }
        const QRect before = render_rect(*layer);
        layer->set_opacity(script_opacity_fraction(value));
        host_.note_pixels_changed(session_id_, before, false);
        host_.note_structure_changed(session_id_);
    });
}

bool ScriptLayerObject::visible() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> bool {
        const Layer* layer = read_layer();
        return layer != nullptr && layer->visible();
    });
}

void ScriptLayerObject::set_visible(bool on) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        Layer* layer = write_layer();
        if (layer == nullptr) {
            return;
        }
        layer->set_visible(on);
        layer->mark_render_changed();
        host_.note_pixels_changed(session_id_, render_rect(*layer), false);
        host_.note_structure_changed(session_id_);
    });
}

QString ScriptLayerObject::blend_mode() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QString {
        const Layer* layer = read_layer();
        return layer != nullptr ? script_blend_mode_id(layer->blend_mode()) : QString();
    });
}

void ScriptLayerObject::set_blend_mode(const QString& id) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        if (read_layer() == nullptr) {
            return;
        }
        BlendMode mode = BlendMode::normal;
        // The id and the document's depth are checked before write_layer, so a refused mode
        // prepares no mutation.
        if (!script_blend_mode_from_id(id, mode)) {
            host_.throw_js_error(host_text("Unknown blend mode: %1").arg(id));
            return;
        }
        const Document* document = script_objects::session_document_const(host_, session_id_);
        if (document != nullptr && !blend_mode_supported_at_depth(mode, document_bit_depth(*document))) {
            host_.throw_js_error(host_text("Blend mode %1 is not available in 32-bit documents.").arg(id));
            return;
        }
        Layer* layer = write_layer();
        if (layer == nullptr) {
            return;
        }
        layer->set_blend_mode(mode);
        host_.note_pixels_changed(session_id_, render_rect(*layer), false);
        host_.note_structure_changed(session_id_);
    });
}

bool ScriptLayerObject::locked() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> bool {
        const Layer* layer = read_layer();
        // One of the three low lock bits is enough: flags of 2 give 2 & 7 = 2, which counts as
        // locked.
        return layer != nullptr && (layer->lock_flags() & 7U) != 0;
    });
}

void ScriptLayerObject::set_locked(bool on) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        Layer* layer = write_layer();
        if (layer == nullptr) {
            return;
        }
        // Sets or clears the three low bits together and carries over just the no-auto-nesting
        // flag. A partial lock is therefore not remembered when a script locks the layer and
        // unlocks it again.
        layer->set_lock_flags((layer->lock_flags() & kLayerLockNoAutoNesting) | (on ? 7U : 0U));
        host_.note_structure_changed(session_id_);
    });
}

QString ScriptLayerObject::color_label() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QString {
        const Layer* layer = read_layer();
        if (layer == nullptr) {
            return QString();
        }
        const std::string_view id = layer_color_label_id(layer->color_label());
        // Built from pointer and length because a string_view need not end in a zero byte.
        return QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size()));
    });
}

void ScriptLayerObject::set_color_label(const QString& id) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        if (read_layer() == nullptr) {
            return;
        }
        const QByteArray bytes = id.toUtf8();
        // The view points into `bytes`, which therefore has to live at least as long as the
        // lookup.
        const auto label = layer_color_label_from_id(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!label) {
            host_.throw_js_error(host_text("Unknown layer color label: %1").arg(id));
            return;
        }
        Layer* layer = write_layer();
        if (layer == nullptr) {
            return;
        }
        layer->set_color_label(*label);
        layer->mark_render_changed();
        host_.note_structure_changed(session_id_);
    });
}

double ScriptLayerObject::link_group() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> double {
        const Layer* layer = read_layer();
        if (layer == nullptr || layer->link_group() == 0) {
            return 0;
        }
        const Document* document = script_objects::session_document_const(host_, session_id_);
        // A number that no other layer shares reads as 0. A layer whose partners were deleted thus
        // appears unlinked, although its number stays stored.
        if (document == nullptr || !link_group_shared(document->layers(), layer_id_, layer->link_group())) {
            return 0;
        }
        // The setter takes numbers up to 4294967295, but reading stops at the largest signed
        // 32-bit value: 3000000000 is reported as 2147483647.
        return static_cast<double>(std::min<std::uint32_t>(layer->link_group(), 2147483647U));
    });
}

void ScriptLayerObject::set_link_group(double group) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        if (read_layer() == nullptr) {
            return;
        }
        // Non-finite numbers and numbers beyond the stored 32 bits cannot be
        // stored as given, so they are refused like negative ones.
        if (!std::isfinite(group) || group < 0.0 || group > 4294967295.0) {
            host_.throw_js_error(host_text("linkGroup must be 0 or a positive whole number"));
            return;
        }
        Layer* layer = write_layer();
        if (layer == nullptr) {
            return;
        }
        layer->set_link_group(static_cast<std::uint32_t>(group));
        layer->mark_render_changed();
        host_.note_structure_changed(session_id_);
    });
}

double ScriptLayerObject::x() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> double {
        const Layer* layer = read_layer();
        return layer != nullptr ? script_layer_position_bounds(*layer).x : 0;
    });
}

double ScriptLayerObject::y() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> double {
        const Layer* layer = read_layer();
        return layer != nullptr ? script_layer_position_bounds(*layer).y : 0;
    });
}

void ScriptLayerObject::set_x(double value) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        const Layer* layer = read_layer();
        if (layer == nullptr) {
            return;
        }
        // The other coordinate goes along unchanged. It is a whole number already, so the rounding
        // in move_to leaves it alone and dy comes out as 0.
        const double top = script_layer_position_bounds(*layer).y;
        move_to(value, top, QStringLiteral("x"));
    });
}

void ScriptLayerObject::set_y(double value) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        const Layer* layer = read_layer();
        if (layer == nullptr) {
            return;
        }
        const double left = script_layer_position_bounds(*layer).x;
        move_to(left, value, QStringLiteral("y"));
    });
}

QJSValue ScriptLayerObject::bounds() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const Layer* layer = read_layer();
        QJSEngine* engine = host_.engine();
        if (layer == nullptr || engine == nullptr) {
            return QJSValue();
        }
        return rect_to_js(*engine, script_layer_position_bounds(*layer));
    });
}

bool ScriptLayerObject::is_group() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> bool {
        const Layer* layer = read_layer();
        return layer != nullptr && layer->kind() == LayerKind::group;
    });
}

bool ScriptLayerObject::is_text() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> bool {
        // Answered by the host from the two ids, without read_layer and its error for a missing
        // layer.
        return host_.layer_is_text_layer(session_id_, layer_id_);
    });
}

bool ScriptLayerObject::is_smart_object() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> bool {
        const Layer* layer = read_layer();
        return layer != nullptr && layer_carries_smart_object(*layer);
    });
}

QJSValue ScriptLayerObject::children() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const Layer* layer = read_layer();
        QJSEngine* engine = host_.engine();
        if (layer == nullptr || engine == nullptr) {
            return QJSValue();
        }
        // Ids first: making values runs script engine code, which must not see
        // a pointer into the document.
        std::vector<std::uint64_t> ids;
        ids.reserve(layer->children().size());
        for (const Layer& child : layer->children()) {
            ids.push_back(child.id());
        }
        QJSValue array = engine->newArray(static_cast<uint>(ids.size()));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            array.setProperty(static_cast<quint32>(i), make_layer_value(host_, session_id_, ids[i]));
        }
        return array;
    });
}

void ScriptLayerObject::moveTo(const QJSValue& x_value, const QJSValue& y_value) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        const ScriptArguments arguments(host_, QStringLiteral("moveTo"));
        const QString pixels = host_text("a number of document pixels");
        const std::optional<double> x = arguments.finite(QStringLiteral("x"), x_value, pixels);
        // y is examined only when x was accepted, so one call does not raise two errors.
        const std::optional<double> y = x ? arguments.finite(QStringLiteral("y"), y_value, pixels) : std::nullopt;
        if (x && y) {
            move_to(*x, *y, QStringLiteral("moveTo"));
        }
    });
}

// Shared by moveTo and the setters of x and y, with `member` naming the caller in messages. Range
// and canvas limits are checked on the unchanged document first. Then the tree is shifted, smart
// filters are rendered again, and the host is told. A failed rendering puts the whole document
// back.
void ScriptLayerObject::move_to(double x, double y, const QString& member) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        const Layer* current = read_layer();
        if (current == nullptr) {
            return;
        }
        // The properties x and y reach here with whatever number was assigned.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            host_.throw_js_error(host_text("%1 must be a number of document pixels, not %2.")
                                     .arg(member, script_number_text(std::isfinite(x) ? y : x)));
            return;
        }
        const Rect position = script_layer_position_bounds(*current);
        const bool is_artboard = current->artboard().has_value();
        // Rounds halves upwards: 2.5 becomes 3 and -2.5 becomes -2, where std::round would give
        // -3.
        const double new_left = std::floor(x + 0.5);
        const double new_top = std::floor(y + 0.5);
        // Has to come before the casts below, which are undefined for values too large for the
        // integer type.
        if (!fits_int(new_left) || !fits_int(new_top)) {
            host_.throw_js_error(host_text("Layer position is outside the supported range."));
            return;
        }
        const long long left = static_cast<long long>(new_left);
        const long long top = static_cast<long long>(new_top);
        // Formed in long long, since the distance between two int positions can itself exceed an
        // int.
        const long long dx = left - position.x;
        const long long dy = top - position.y;
        // Descendants and masks move too, so their edges must stay in range
        // as well.
        if (!fits_int(dx) || !fits_int(dy) || !fits_int(left + position.width) || !fits_int(top + position.height) ||
            !subtree_moves_within_range(*current, dx, dy)) {
            host_.throw_js_error(host_text("Layer position is outside the supported range."));
            return;
        }
        // A move by nothing ends before write_layer, so it prepares no mutation and reports no
        // change.
        if (dx == 0 && dy == 0) {
            return;
        }
        if (is_artboard) {
            const Document* document = script_objects::session_document_const(host_, session_id_);
            if (document == nullptr) {
                return;
            }
            // The artboard is moved in a copy of the document first. That shows whether the canvas
            // would grow past the limit while the real document is still untouched.
            Document moved = *document;
            for (Layer& top_level : moved.layers()) {
                if (top_level.id() == layer_id_ && top_level.artboard()) {
                    top_level.translate_artboard(static_cast<int>(dx), static_cast<int>(dy));
                }
            }
            if (!artboard_canvas_within_limit(moved)) {
                host_.throw_js_error(
                    host_text("Artboards cannot make the canvas larger than %1 x %1 px.").arg(kMaxArtboardCanvas));
                return;
            }
        }
        Layer* layer = write_layer();
        if (layer == nullptr) {
            return;
        }
        Document* document = script_objects::session_document(host_, session_id_);
        std::vector<std::uint64_t> rerender_ids;
        // Collected before the move, in the order parent before child, from the subtree that is
        // about to shift.
        collect_smart_filter_layers(*layer, rerender_ids);
        std::optional<Document> rollback;
        // Copying the document is costly, so it is done only when a smart filter has to be
        // rendered again, the one step that can fail after the layers have moved.
        if (!rerender_ids.empty()) {
            rollback = *document;
        }
        // Read before the shift, because the place the layer leaves must be redrawn too.
        const QRect before = render_rect(*layer);
        offset_layer_recursive(*layer, static_cast<int>(dx), static_cast<int>(dy), document->width(), document->height());
        for (const std::uint64_t id : rerender_ids) {
            if (!host_.rerender_moved_smart_filters(session_id_, id)) {
                // Restores the document as it was before the shift, so a failure does not leave a
                // half-updated tree. `rollback` is moved from here and `layer` points into
                // replaced content, so the method has to return at once.
                if (Document* target = script_objects::session_document(host_, session_id_)) {
                    *target = std::move(*rollback);
                }
                host_.throw_js_error(window_text("Could not rebuild the Smart Filter preview and cache"));
                return;
            }
        }
        // Looked up again, since the host may have worked on the document while rendering the
        // filters.
        document = script_objects::session_document(host_, session_id_);
        const Layer* moved = document != nullptr ? std::as_const(*document).find_layer(layer_id_) : nullptr;
        if (moved != nullptr && moved->artboard()) {
            // Settings are created only when the document has none, which keeps existing ones
            // intact.
            if (!document->metadata().artboard_settings) {
                document->metadata().artboard_settings = DocumentArtboardSettings{};
            }
            // The canvas grows to hold every artboard, shifting the whole
            // document when it grows up or to the left.
            static_cast<void>(grow_canvas_to_artboards(*document));
            // Returns without a pixel area: growing the canvas can shift the document, and then
            // `before` would no longer be in the same coordinates as the layer.
            host_.note_structure_changed(session_id_);
            return;
        }
        // The old and new areas are joined: a layer 10 wide that moves from x 0 to x 50 reports 0
        // to 60.
        const QRect after = moved != nullptr ? render_rect(*moved) : before;
        host_.note_pixels_changed(session_id_, before.united(after), true);
    });
}

// Checks the options completely and then passes the host either a matrix or a quad, with the other
// one empty. The layer itself is not touched here.
void ScriptLayerObject::transform(const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        if (read_layer() == nullptr) {
            return;
        }
        const QString both = host_text("layer.transform needs {matrix} or {quad}, not both.");
        if (!options.isObject() || options.isArray()) {
            host_.throw_js_error(both);
            return;
        }
        // Unknown keys are refused so that a misspelt option is reported instead of silently
        // having no effect.
        QJSValueIterator keys(options);
        while (keys.hasNext()) {
            keys.next();
            const QString key = keys.name();
            if (key != QLatin1String("matrix") && key != QLatin1String("quad") && key != QLatin1String("interpolation")) {
                host_.throw_js_error(host_text("layer.transform: unknown option %1").arg(key));
                return;
            }
        }
        // Null counts as not given, so {matrix: null, quad: [...]} is accepted as a quad alone.
        const auto given = [](const QJSValue& value) { return !value.isUndefined() && !value.isNull(); };
        const QJSValue matrix_value = options.property(QStringLiteral("matrix"));
        const QJSValue quad_value = options.property(QStringLiteral("quad"));
        // Equal answers cover both wrong cases, neither given and both given.
        if (given(matrix_value) == given(quad_value)) {
            host_.throw_js_error(both);
            return;
        }
        // Also refuses magnitudes above 10000000 and numbers written as text.
        const auto number_ok = [](const QJSValue& value) {
            return value.isNumber() && std::isfinite(value.toNumber()) && std::fabs(value.toNumber()) <= 10000000.0;
        };
        std::optional<std::array<double, 6>> matrix;
        std::optional<std::array<QPointF, 4>> quad;
        if (given(quad_value)) {
            std::array<QPointF, 4> points{};
            // `ok` ends the loop at the first bad point, and the points are used only when all
            // four have passed.
            bool ok = quad_value.isArray() && quad_value.property(QStringLiteral("length")).toUInt() == 4;
            for (quint32 i = 0; ok && i < 4; ++i) {
                const QJSValue point = quad_value.property(i);
                // A point must hold exactly two numbers, so [1, 2, 3] is refused instead of being
                // cut short.
                ok = point.isArray() && point.property(QStringLiteral("length")).toUInt() == 2 &&
                     number_ok(point.property(0)) && number_ok(point.property(1));
                if (ok) {
                    points[i] = QPointF(point.property(0).toNumber(), point.property(1).toNumber());
                }
            }
            if (!ok) {
                host_.throw_js_error(host_text("layer.transform: quad must be four [x, y] points."));
                return;
            }
            quad = points;
        } else {
            std::array<double, 6> values{};
            // Exactly six entries are needed, and their order is passed on as the script gave it.
            bool ok = matrix_value.isArray() && matrix_value.property(QStringLiteral("length")).toUInt() == 6;
            for (quint32 i = 0; ok && i < 6; ++i) {
                ok = number_ok(matrix_value.property(i));
                if (ok) {
                    values[i] = matrix_value.property(i).toNumber();
                }
            }
            if (!ok) {
                host_.throw_js_error(host_text("layer.transform: matrix must be six finite numbers."));
                return;
            }
            matrix = values;
        }
        // In the order of the resample methods, 0 automatic to 5 bicubic sharper.
        static constexpr std::array<const char*, 6> kInterpolations = {
            "automatic", "nearest", "bilinear", "bicubic", "bicubicSmoother", "bicubicSharper"};
        // Left empty when the script names no interpolation, which passes the choice on to the
        // host.
        std::optional<int> method;
        const QJSValue interpolation_value = options.property(QStringLiteral("interpolation"));
        if (given(interpolation_value)) {
            // A value that script_text cannot read becomes empty text. That matches no name and
            // leads to the error below.
            const QString interpolation = script_text(interpolation_value).value_or(QString());
            const auto known = std::find_if(kInterpolations.begin(), kInterpolations.end(),
                                            [&](const char* id) { return interpolation == QLatin1String(id); });
            if (known == kInterpolations.end()) {
                host_.throw_js_error(host_text("layer.transform: unknown interpolation %1").arg(interpolation));
                return;
            }
            // The position in the table is the method number, so "bicubic" gives 3. Reordering the
            // names would change what scripts get.
            method = static_cast<int>(known - kInterpolations.begin());
        }
        host_.transform_layer(session_id_, layer_id_, matrix, quad, method);
    });
}

void ScriptLayerObject::applyFilter(const QString& filter_id, const QJSValue& params) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        // Goes to the host with the ids alone; no layer lookup is made here, nor in applyGmic and
        // applyCameraRawFilter below.
        host_.apply_filter_to_layer(session_id_, layer_id_, filter_id, params);
    });
}

QJSValue ScriptLayerObject::applyGmic(const QString& filter_id, const QJSValue& values, const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        return host_.apply_gmic_to_layer(session_id_, layer_id_, filter_id, values, options);
    });
}

void ScriptLayerObject::applyCameraRawFilter(const QJSValue& settings) {
    ApiCall call(host_);
    return script_objects::guarded(
        host_, [&]() -> void { host_.apply_camera_raw_filter_to_layer(session_id_, layer_id_, settings); });
}

void ScriptLayerObject::applyPlugin(const QString& plugin_id, const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        // The dialog is shown unless the script passes a false `dialog`. An `options` value that
        // is not an object is ignored, and these defaults stand.
        bool show_dialog = true;
        QString capture_path;
        if (options.isObject()) {
            QJSValueIterator properties(options);
            while (properties.hasNext()) {
                properties.next();
                const QString key = properties.name();
                if (key == QLatin1String("dialog")) {
                    show_dialog = properties.value().toBool();
                } else if (key == QLatin1String("captureDialog")) {
                    capture_path = properties.value().toString();
                } else {
                    // An unknown key ends the call before the plug-in is started, even when valid
                    // keys came first.
                    host_.throw_js_error(host_text("applyPlugin: unknown option %1.").arg(key));
                    return;
                }
            }
        }
        host_.apply_legacy_plugin_to_layer(session_id_, layer_id_, plugin_id, show_dialog, capture_path);
    });
}

void ScriptLayerObject::drawStrokes(const QJSValue& strokes) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        if (read_layer() == nullptr) {
            return;
        }
        host_.draw_strokes(session_id_, layer_id_, strokes);
    });
}

// Within the same document the copy is made here and placed right after the original among its
// siblings. For another document the host does the copying. Either way the script gets an object
// for the new layer.
QJSValue ScriptLayerObject::duplicate(const QJSValue& target) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        std::int64_t target_session = session_id_;
        if (!target.isUndefined() && !target.isNull()) {
            // toQObject gives null for a value that wraps no QObject, and qobject_cast passes null
            // through, so one test catches both plain values and objects of another class.
            const auto* document_object = qobject_cast<ScriptDocumentObject*>(target.toQObject());
            if (document_object == nullptr) {
                host_.throw_js_error(host_text("duplicate needs an open document as its target."));
                return QJSValue();
            }
            target_session = document_object->session_id();
        }
        // Naming the layer's own document as the target therefore takes the same path as naming
        // none.
        if (target_session != session_id_) {
            QString message;
            const std::vector<std::uint64_t> ids = duplicate_into_session(target_session, message);
            // An empty list means failure. The host may have explained it in `message`; if not, a
            // general text is raised.
            if (ids.empty()) {
                host_.throw_js_error(message.isEmpty() ? host_text("The document is no longer open.") : message);
                return QJSValue();
            }
            return make_layer_value(host_, target_session, ids.front());
        }
        const Document* current = script_objects::session_document_const(host_, session_id_);
        if (current == nullptr) {
            host_.throw_js_error(host_text("The document is no longer open."));
            return QJSValue();
        }
        const Layer* original = current->find_layer(layer_id_);
        if (original == nullptr) {
            host_.throw_js_error(host_text("The layer no longer exists."));
            return QJSValue();
        }
        // Tested on the read-only document, so the usual refusal happens before the mutation is
        // prepared. The clone below can still fail and is checked again.
        if (!smart_filter_records_available_for_clone(*original, current->metadata().smart_filter_effects_store)) {
            host_.throw_js_error(
                host_text("Cannot duplicate: a smart object's Smart Filter results are missing or repeated."));
            return QJSValue();
        }
        const std::optional<LayerLocation> slot = write_layer_slot();
        if (!slot) {
            return QJSValue();
        }
        Document* document = script_objects::session_document(host_, session_id_);
        // Points into the live layer tree. The tree must not be rearranged between here and the
        // insertion, or list and index would no longer belong to the original.
        std::vector<Layer>* siblings = slot->siblings;
        const std::size_t index = slot->index;
        std::optional<Layer> cloned = clone_layer_tree_with_document_ids(*document, std::as_const((*siblings)[index]));
        if (!cloned) {
            host_.throw_js_error(
                host_text("Cannot duplicate: a smart object's Smart Filter results are missing or repeated."));
            return QJSValue();
        }
        Layer copy = std::move(*cloned);
        clear_background_locks_if_copy_of_background(copy, layer_id_, document->layers(), document->width(),
                                                     document->height());
        std::set<std::string> names;
        // A std::function, because a lambda cannot name itself in order to recurse. The names come
        // from the whole tree and not just the siblings, so the new name is chosen against every
        // layer in the document.
        const std::function<void(const std::vector<Layer>&)> collect = [&](const std::vector<Layer>& layers) {
            for (const Layer& each : layers) {
                names.insert(each.name());
                collect(each.children());
            }
        };
        collect(std::as_const(*document).layers());
        copy.set_name(next_duplicate_name(copy.name(), names));
        std::map<std::uint32_t, std::uint32_t> numbers;
        // Numbers for copied links start one above the largest in use: with groups 1 and 4 in the
        // document the first new one is 5, which cannot join the copy to an existing group.
        std::uint32_t next = largest_link_group(document->layers()) + 1;
        separate_copied_link_groups(copy, numbers, next);
        // Read before the copy is moved into the list, since `copy` must not be relied on
        // afterwards.
        const std::uint64_t copy_id = copy.id();
        // With the original at index 2 the copy lands at 3. Inserting may reallocate the list, so
        // references to its layers are stale after this.
        siblings->insert(siblings->begin() + static_cast<std::ptrdiff_t>(index + 1), std::move(copy));
        host_.note_structure_changed(session_id_);
        return make_layer_value(host_, session_id_, copy_id);
    });
}

std::vector<std::uint64_t> ScriptLayerObject::duplicate_into_session(std::int64_t target_session, QString& message) {
    // Sends a single id, so the first entry of the returned list is the copy that duplicate wraps.
    // Failure shows as an empty list, with the reason in `message`.
    return host_.duplicate_layers_to_session(session_id_, {layer_id_}, target_session, &message);
}

// Deletes the layer from the document but not this object. Later calls that go through read_layer
// or write_layer then raise the error for a missing layer.
void ScriptLayerObject::remove() {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        const Document* current = script_objects::session_document_const(host_, session_id_);
        if (current == nullptr || current->find_layer(layer_id_) == nullptr) {
            host_.throw_js_error(host_text("The layer no longer exists."));
            return;
        }
        if (!host_.prepare_mutation(session_id_)) {
            return;
        }
        Document* document = script_objects::session_document(host_, session_id_);
        // The result is tested although the layer was found above, because the document was
        // fetched anew after prepare_mutation.
        if (document == nullptr || !document->remove_layer(layer_id_)) {
            host_.throw_js_error(host_text("The layer no longer exists."));
            return;
        }
        host_.note_structure_changed(session_id_);
    });
}

// Dissolves the group and returns objects for the layers it released, lowest first. The kind is
// checked on the read-only document, so calling it on another kind of layer prepares no mutation.
QJSValue ScriptLayerObject::ungroup() {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const Document* current = script_objects::session_document_const(host_, session_id_);
        const Layer* layer = current != nullptr ? current->find_layer(layer_id_) : nullptr;
        if (layer == nullptr) {
            host_.throw_js_error(host_text("The layer no longer exists."));
            return QJSValue();
        }
        if (layer->kind() != LayerKind::group) {
            host_.throw_js_error(host_text("ungroup needs a group layer."));
            return QJSValue();
        }
        if (!host_.prepare_mutation(session_id_)) {
            return QJSValue();
        }
        Document* document = script_objects::session_document(host_, session_id_);
        if (document == nullptr) {
            host_.throw_js_error(host_text("The layer no longer exists."));
            return QJSValue();
        }
        std::optional<std::vector<std::uint64_t>> top_down = ungroup_layer(document->layers(), layer_id_);
        if (!top_down) {
            host_.throw_js_error(host_text("ungroup needs a group layer."));
            return QJSValue();
        }
        // ungroup_layer lists the layers from the top down, and the script gets them the other way
        // round: 7, 5, 3 becomes 3, 5, 7.
        const std::vector<std::uint64_t> released(top_down->rbegin(), top_down->rend());
        // The lowest released layer becomes active. An empty group releases none, so the active
        // layer changes only if it was the group itself, which no longer exists. Then the last
        // layer of the document takes over, or no layer when the document is empty.
        if (!released.empty()) {
            document->set_active_layer(released.front());
        } else if (document->active_layer_id() == layer_id_) {
            if (const auto top = Document::last_layer_id(document->layers())) {
                document->set_active_layer(*top);
            } else {
                document->clear_active_layer();
            }
        }
        host_.note_structure_changed(session_id_);
        QJSEngine* engine = host_.engine();
        // The ungrouping is already done and reported at this point. Without an engine only the
        // returned list is lost.
        if (engine == nullptr) {
            return QJSValue();
        }
        QJSValue array = engine->newArray(static_cast<uint>(released.size()));
        for (std::size_t i = 0; i < released.size(); ++i) {
            array.setProperty(static_cast<quint32>(i), make_layer_value(host_, session_id_, released[i]));
        }
        return array;
    });
}

namespace {

// The layer must take a solid fill: not a group and, when it has pixels,
// RGB with three or four channels. Checked before the undo step is taken.
bool fillable_pixels(const Layer& layer) {
    const PixelBuffer& pixels = layer.pixels();
    // A layer without pixels passes, because prepare_fill gives it a fresh RGBA buffer.
    if (pixels.empty()) {
        return true;
    }
    const PixelFormat format = pixels.format();
    return format.color_model == ColorMode::rgb && (format.channel_count == 3 || format.channel_count == 4);
}

// Writes the pixel into every pixel of `area` (document coordinates, inside
// the layer's bounds), replacing colour and alpha.
void write_fill(Layer& layer, const Rect& area, const std::array<std::uint8_t, 16>& pixel) {
    const Rect bounds = layer.bounds();
    PixelBuffer& buffer = layer.pixels();
    const std::size_t size = bytes_per_pixel(buffer.format());
    for (int y = area.y; y < area.y + area.height; ++y) {
        // Document coordinates become buffer positions by taking off the layer's origin: x 120 in
        // a layer starting at 100, with 4 bytes per pixel, is 80 bytes into the row. Nothing is
        // clipped here, so an area reaching past the buffer would write outside it.
        std::uint8_t* out = buffer.row(y - bounds.y).data() + static_cast<std::size_t>(area.x - bounds.x) * size;
        for (int x = 0; x < area.width; ++x) {
            std::memcpy(out, pixel.data(), size);
            out += size;
        }
    }
}

Rect to_rect(const QRect& rect) { return Rect{rect.x(), rect.y(), rect.width(), rect.height()}; }

// The layer's stored bounds limited to the buffer it really holds.
Rect stored_pixel_rect(const Layer& layer) {
    const Rect bounds = layer.bounds();
    // Bounds 100 wide over a buffer 80 wide give 80. The fills cut their area to this, which is
    // what keeps write_fill within the rows.
    return Rect{bounds.x, bounds.y, std::min(bounds.width, layer.pixels().width()),
                std::min(bounds.height, layer.pixels().height())};
}

// The checks fill and fillRect make of their layer before any change; the
// first failure is raised with the method's name.
bool check_fillable_layer(ScriptEngineHost& host, const Layer& layer, const char* method) {
    if (layer.kind() == LayerKind::group) {
        host.throw_js_error(host_text("%1 needs a pixel layer, not a group.").arg(QLatin1String(method)));
        return false;
    }
    if (layer_pixels_are_procedural(layer)) {
        host.throw_js_error(script_objects::procedural_pixels_message());
        return false;
    }
    if (!fillable_pixels(layer)) {
        host.throw_js_error(host_text("%1 supports 8-bit RGB and RGBA layers only.").arg(QLatin1String(method)));
        return false;
    }
    return true;
}

// Makes the layer ready to take a fill of `color` (snapped to the palette):
// an empty layer gets fresh pixels over `fresh_bounds`, RGB pixels gain alpha.
// Returns the pixel to write.
std::array<std::uint8_t, 16> prepare_fill(ScriptEngineHost& host, std::int64_t session_id, Layer& layer,
                                          const Rect& fresh_bounds, const QColor& color) {
    const QColor snapped = host.palette_snap_color(session_id, color);
    // Bounds are replaced only for a layer without pixels. A layer that has some keeps its size,
    // and the fill is cut to it.
    if (std::as_const(layer).pixels().empty()) {
        layer.set_pixels(script_fresh_pixels(script_objects::session_document_const(host, session_id),
                                             fresh_bounds.width, fresh_bounds.height));
        layer.set_bounds(fresh_bounds);
    }
    // Must come before the pixel is encoded: widening changes the bytes per pixel, and the format
    // read on the next line has to be the final one.
    promote_script_rgb_pixels(layer);
    return script_fill_pixel(std::as_const(layer).pixels().format(), snapped);
}

}  // namespace

// Fills the selection, or the whole canvas when there is none. The colour replaces what was there
// instead of blending over it, so a transparent colour clears. Argument, layer, region and memory
// are checked before write_layer.
void ScriptLayerObject::fill(const QJSValue& color_value) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        QColor color;
        if (!ScriptArguments(host_, QStringLiteral("fill")).color(QStringLiteral("color"), color_value, color)) {
            return;
        }
        const Layer* current = read_layer();
        if (current == nullptr) {
            return;
        }
        if (!check_fillable_layer(host_, *current, "fill")) {
            return;
        }
        const Document* read_doc = script_objects::session_document_const(host_, session_id_);
        const QRect canvas(0, 0, read_doc->width(), read_doc->height());
        // The region: the selection, else the whole canvas, cut to the canvas.
        const bool selected = host_.has_selection(session_id_);
        const QRegion region = selected ? host_.selection_region(session_id_).intersected(canvas) : QRegion(canvas);
        const Rect region_bounds = to_rect(region.boundingRect());
        // A selection that misses the canvas leaves nothing to fill. That is not an error, and no
        // mutation is prepared.
        if (region.isEmpty() || region_bounds.empty()) {
            return;
        }
        // Nothing of the region reaches the pixels the layer has: no change.
        if (!current->pixels().empty() && intersect_rect(region_bounds, stored_pixel_rect(*current)).empty()) {
            return;
        }
        // Memory is checked only where a fresh buffer will be made for the region's bounding box.
        if (current->pixels().empty() &&
            !host_.check_script_memory(script_fresh_pixel_bytes(read_doc, region_bounds.width, region_bounds.height))) {
            return;
        }
        Layer* layer = write_layer();
        if (layer == nullptr) {
            return;
        }
        const std::array<std::uint8_t, 16> pixel = prepare_fill(host_, session_id_, *layer, region_bounds, color);
        const bool soft = selected && host_.selection_has_soft_coverage(session_id_);
        std::optional<PixelBuffer> before;
        // Copied after prepare_fill, so that the earlier pixels have the same size and format as
        // the filled ones they are blended with.
        if (soft) {
            before = std::as_const(*layer).pixels();
        }
        // Computed after prepare_fill, because a layer that had no pixels has only now been given
        // its buffer and bounds.
        const Rect stored = stored_pixel_rect(*layer);
        // A QRegion iterates as rectangles that do not overlap, so an irregular selection is
        // filled piece by piece, each piece cut to the layer.
        for (const QRect& part : region) {
            const Rect area = intersect_rect(to_rect(part), stored);
            if (!area.empty()) {
                write_fill(*layer, area, pixel);
            }
        }
        // The loop above wrote the full colour everywhere in the region. Partly selected pixels
        // are now mixed with `before` according to the selection's coverage.
        if (soft) {
            host_.blend_by_selection_coverage(session_id_, layer->pixels(), *before, qrect_from_rect(layer->bounds()));
        }
        host_.note_pixels_changed(session_id_, qrect_from_rect(region_bounds), true);
    });
}

// Fills one rectangle in document coordinates and, unlike fill, pays no heed to the selection. A
// layer that has pixels is not enlarged; one without takes the rectangle as its bounds.
void ScriptLayerObject::fillRect(const QJSValue& x_value, const QJSValue& y_value, const QJSValue& width_value,
                                 const QJSValue& height_value, const QJSValue& color_value) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        const ScriptArguments arguments(host_, QStringLiteral("fillRect"));
        const QString pixels = host_text("a number of document pixels");
        std::optional<double> numbers[4];
        const std::pair<const char*, const QJSValue*> named[4] = {
            {"x", &x_value}, {"y", &y_value}, {"width", &width_value}, {"height", &height_value}};
        // Arguments are checked in the order of the call, and the first bad one ends it, so later
        // ones do not raise a second error.
        for (std::size_t i = 0; i < 4; ++i) {
            numbers[i] = arguments.finite(QLatin1String(named[i].first), *named[i].second, pixels);
            if (!numbers[i]) {
                return;
            }
        }
        // A huge size is held at the limit of int instead of wrapping round, so it still fails the
        // size check below.
        const int width = script_int_saturated(*numbers[2]);
        const int height = script_int_saturated(*numbers[3]);
        if (width <= 0 || height <= 0) {
            host_.throw_js_error(host_text("fillRect needs a positive size."));
            return;
        }
        if (width > kMaxFillSize || height > kMaxFillSize) {
            host_.throw_js_error(host_text("fillRect needs a size between 1 and %1.").arg(kMaxFillSize));
            return;
        }
        QColor color;
        if (!arguments.color(QStringLiteral("color"), color_value, color)) {
            return;
        }
        const Layer* current = read_layer();
        if (current == nullptr) {
            return;
        }
        if (!check_fillable_layer(host_, *current, "fillRect")) {
            return;
        }
        const std::optional<int> x = script_int(*numbers[0]);
        const std::optional<int> y = script_int(*numbers[1]);
        // The far edges are added in long long: x 2147483000 with width 1000 reaches 2147484000,
        // which no longer fits an int and is refused.
        if (!x || !y || !fits_int(static_cast<long long>(*x) + width) || !fits_int(static_cast<long long>(*y) + height)) {
            host_.throw_js_error(host_text("Layer position is outside the supported range."));
            return;
        }
        const Rect wanted{*x, *y, width, height};
        // A rectangle wholly outside a layer that has pixels changes nothing.
        if (!current->pixels().empty() && intersect_rect(wanted, stored_pixel_rect(*current)).empty()) {
            return;
        }
        if (current->pixels().empty() &&
            !host_.check_script_memory(script_fresh_pixel_bytes(
                script_objects::session_document_const(host_, session_id_), width, height))) {
            return;
        }
        Layer* layer = write_layer();
        if (layer == nullptr) {
            return;
        }
        const std::array<std::uint8_t, 16> pixel = prepare_fill(host_, session_id_, *layer, wanted, color);
        // Worked out again after prepare_fill, when a formerly empty layer has its buffer. It
        // limits the writing and is also the area reported as changed.
        const Rect area = intersect_rect(wanted, stored_pixel_rect(*layer));
        if (area.empty()) {
            return;
        }
        write_fill(*layer, area, pixel);
        host_.note_pixels_changed(session_id_, qrect_from_rect(area), true);
    });
}

// Returns position, size and tightly packed RGBA bytes, the same shape setPixels takes. A layer
// without pixels gives width and height 0 with an empty array, not null.
QJSValue ScriptLayerObject::getPixels() {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const Layer* layer = read_layer();
        QJSEngine* engine = host_.engine();
        if (layer == nullptr || engine == nullptr) {
            return QJSValue();
        }
        const PixelBuffer& pixels = layer->pixels();
        const Rect bounds = layer->bounds();
        const PixelFormat format = pixels.format();
        const bool empty = pixels.empty();
        // Deeper samples cut to 8 bits would come back from setPixels without
        // their precision, so they are refused rather than rounded unseen.
        if (!empty && format.depth != BitDepth::u8 && format.channel_count >= 3) {
            host_.throw_js_error(
                host_text("getPixels supports 8-bit RGB and RGBA layers only; this layer has %1 bits per channel. "
                          "Read the image as 8-bit RGBA with the document's getCompositePixels(), or convert the "
                          "document with convertBitDepth(8) first.")
                    .arg(static_cast<int>(format.depth)));
            return QJSValue();
        }
        // Catches what the depth check above lets through, such as gray or other colour models.
        if (!empty && !(format.depth == BitDepth::u8 && format.color_model == ColorMode::rgb &&
                        (format.channel_count == 3 || format.channel_count == 4))) {
            host_.throw_js_error(host_text("getPixels supports 8-bit RGB and RGBA layers only."));
            return QJSValue();
        }
        const int width = empty ? 0 : pixels.width();
        const int height = empty ? 0 : pixels.height();
        // A null byte array would convert to an unusable ArrayBuffer.
        QByteArray bytes("", 0);
        if (!empty && format.channel_count == 4) {
            // Copied in one piece, which relies on the rows lying in the buffer without gaps
            // between them.
            const auto& stored = pixels.const_bytes();
            // A real copy: the script's ArrayBuffer shares this array's storage and may write to it.
            bytes = QByteArray(reinterpret_cast<const char*>(stored.data()), static_cast<qsizetype>(stored.size()));
        } else if (!empty) {
            // Three-channel pixels are widened while copying, with alpha set to 255, so scripts
            // see four bytes per pixel in both cases. The layer itself keeps its three channels.
            bytes.resize(static_cast<qsizetype>(width) * height * 4);
            auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
            for (int row = 0; row < height; ++row) {
                const std::uint8_t* in = pixels.row(row).data();
                for (int column = 0; column < width; ++column) {
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                    out[3] = 255;
                    in += 3;
                    out += 4;
                }
            }
        }
        QJSValue block = engine->newObject();
        block.setProperty(QStringLiteral("x"), bounds.x);
        block.setProperty(QStringLiteral("y"), bounds.y);
        block.setProperty(QStringLiteral("width"), width);
        block.setProperty(QStringLiteral("height"), height);
        block.setProperty(QStringLiteral("data"), engine->toScriptValue(bytes));
        return block;
    });
}

// Replaces the layer's pixels and its size with the given block. Data, layer kind, memory and
// position are checked first, and the layer is written only after that.
void ScriptLayerObject::setPixels(const QJSValue& image_data) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> void {
        if (!image_data.isObject()) {
            host_.throw_js_error(host_text("setPixels needs a {width, height, data} object."));
            return;
        }
        // A missing or unusable size becomes 0 and is refused by the check below.
        const int width = script_int(image_data.property(QStringLiteral("width"))).value_or(0);
        const int height = script_int(image_data.property(QStringLiteral("height"))).value_or(0);
        const QByteArray bytes = qjsvalue_cast<QByteArray>(image_data.property(QStringLiteral("data")));
        // The product is formed in 64 bits and must match exactly: 2 by 3 pixels need 24 bytes.
        // The memcpy further down depends on this equality.
        if (width < 1 || height < 1 ||
            static_cast<std::int64_t>(bytes.size()) != static_cast<std::int64_t>(width) * height * 4) {
            host_.throw_js_error(host_text("setPixels: data must hold width * height * 4 RGBA bytes."));
            return;
        }
        const Layer* current = read_layer();
        if (current == nullptr) {
            return;
        }
        if (current->kind() == LayerKind::group) {
            host_.throw_js_error(host_text("setPixels needs a pixel layer, not a group."));
            return;
        }
        if (layer_pixels_are_procedural(*current)) {
            host_.throw_js_error(script_objects::procedural_pixels_message());
            return;
        }
        // Estimated at the document's depth and not at the 8 bits of the input, because the buffer
        // is converted before it is stored.
        if (!host_.check_script_memory(script_fresh_pixel_bytes(
                script_objects::session_document_const(host_, session_id_), width, height))) {
            return;
        }
        const QJSValue x_value = image_data.property(QStringLiteral("x"));
        const QJSValue y_value = image_data.property(QStringLiteral("y"));
        // Without a numeric x or y the layer stays where it is. A number that script_int cannot
        // turn into an int leaves the value empty and is refused below.
        const std::optional<int> left = x_value.isNumber() ? script_int(x_value.toNumber()) : current->bounds().x;
        const std::optional<int> top = y_value.isNumber() ? script_int(y_value.toNumber()) : current->bounds().y;
        if (!left || !top || !fits_int(static_cast<long long>(*left) + width) ||
            !fits_int(static_cast<long long>(*top) + height)) {
            host_.throw_js_error(host_text("Layer position is outside the supported range."));
            return;
        }
        Layer* layer = write_layer();
        if (layer == nullptr) {
            return;
        }
        // Kept for the final note: if the new block is smaller or lies elsewhere, the area it
        // leaves has to be redrawn as well.
        const Rect old_bounds = layer->bounds();
        // The script's bytes are 8-bit RGBA, so the buffer starts in that format whatever the
        // document's depth. Colours are snapped to the palette while still in 8 bits and converted
        // afterwards.
        PixelBuffer buffer(width, height, PixelFormat::rgba8());
        std::memcpy(buffer.mutable_bytes().data(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
        host_.palette_snap_buffer(session_id_, buffer);
        const Document* document = script_objects::session_document_const(host_, session_id_);
        const BitDepth depth = document != nullptr ? document_bit_depth(*document) : BitDepth::u8;
        if (depth != BitDepth::u8) {
            buffer = convert_pixel_buffer_depth(buffer, depth, SampleKind::color);
        }
        // The layer is fetched again after the host call above instead of reusing the pointer from
        // write_layer.
        layer = script_objects::session_document(host_, session_id_)->find_layer(layer_id_);
        layer->set_pixels(std::move(buffer));
        const Rect new_bounds{*left, *top, width, height};
        // Set after the pixels, with the size of the new buffer, so that bounds and buffer agree.
        layer->set_bounds(new_bounds);
        host_.note_pixels_changed(session_id_, qrect_from_rect(unite_rect(old_bounds, new_bounds)), true);
    });
}

}  // namespace velmor::ui
